// The manage-presets dialog: all presets of one list, found by name, ordered by dragging or with Up and Down,
// added, edited and removed, with the focused preset's conditions shown as chips. Every change goes to the
// presets manager at once; OK and Cancel only decide what the dialog reports.
#pragma once

#include "Filter.Fields.Base.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;
struct TFilterPreset;
class TFilterPresetsManager;

class TDlgManageFilterPresets : public QDialog
{
    Q_OBJECT

public:
    TDlgManageFilterPresets(QWidget* owner, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets);

    bool Modified() const { return FModified; }
    TFilterPreset* FocusedPreset() const;
    void ReloadPresetTree();
    void UpdatePreview();
    void UpdateActions();

    void MoveUp();
    void MoveDown();
    void AddPreset();
    void EditPreset();
    void RemovePreset();

private:
    void SearchChanged(const QString& text);
    void RowsMoved(int from, int to);
    void SelectPreset(const TFilterPreset* preset);

    QString FSearchFilter;
    IFilterFieldsProviderPtr FFieldsProvider;
    TFilterPresetsManager* FPresetsManager;
    bool FModified = false;

    QLineEdit* edtSearch;
    QListWidget* vstPresets;
    QWidget* pnlPreviewChips;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnRemove;
};

// True only when closed with OK after something was changed.
bool ShowManageFilterPresets(IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets, QWidget* owner = nullptr);
