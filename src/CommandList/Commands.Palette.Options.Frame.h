// The "Command palette" page of the preferences: how the palette window looks, what it searches, in which
// order it lists, and clearing what it remembers (hidden entries and history are cleared only on OK).
#pragma once

#include "Commands.Palette.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

class TPaletteOptionsFrame : public QWidget
{
public:
    explicit TPaletteOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TPaletteOptions& options);
    // False with the reason when nothing would be searched; the page's tab comes forward.
    bool Validate(QString& message);
    void SaveToOptions(TPaletteOptions& options) const;

    QTabWidget* Tabs() const { return FTabs; }

private:
    void UpdateHiddenLine();

    QTabWidget* FTabs;
    QCheckBox* chkSidebar;
    QCheckBox* chkRemember;
    QCheckBox* chkShowCategory;
    QCheckBox* chkShowShortcut;
    QComboBox* cmbRows;
    QCheckBox* chkActions;
    QCheckBox* chkCommands;
    QLabel* lblHidden;
    QPushButton* btnShowHidden;
    QCheckBox* chkFocusFirst;
    QCheckBox* chkRecent;
    QCheckBox* chkFrequent;
    QPushButton* btnClearHistory;
    QLabel* lblHistory;

    int FHiddenCount = 0;
    bool FShowHidden = false;
    bool FClearHistory = false;
};
