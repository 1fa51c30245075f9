// The command palette: a small modeless window with a search box over a list of commands, ranked as the
// user types. Enter or a double click runs the focused entry; Esc or a click elsewhere closes it. At most
// one is open at a time.
#pragma once

#include "Commands.Palette.Entries.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

using TPaletteChosenEvent = std::function<void(const TPaletteEntry& entry)>;

class TDlgCommandPalette : public QDialog
{
public:
    TDlgCommandPalette(QWidget* parent, std::vector<TPaletteEntry> entries, bool hasFocusLevel,
                       TCommandLevel focusLevel, TPaletteChosenEvent onChosen);
    ~TDlgCommandPalette() override;

    // The palette now open, or null.
    static TDlgCommandPalette* OpenPalette();

    QLineEdit* SearchBox() const { return edtSearch; }
    QTreeWidget* EntryList() const { return vstEntries; }
    // Entry indexes in display order.
    const std::vector<int>& Order() const { return FOrder; }
    // Chooses the focused row when its entry can run, and closes.
    void ChooseFocused();
    void HideFocused();
    // Esc closes through closeEvent, so the query and the choice are kept alike.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void MoveFocus(int delta);
    int FocusedRow() const;

    QWidget* pnlSearch;
    QLineEdit* edtSearch;
    QTreeWidget* vstEntries;
    QMenu* pmEntries;
    QAction* miHide;

    std::vector<TPaletteEntry> FEntries;
    std::vector<int> FOrder;
    bool FHasFocusLevel;
    TCommandLevel FFocusLevel;
    int FChosen = -1;
    bool FClosing = false;
    TPaletteChosenEvent FOnChosen;
};

// Shows the palette over its owner window without blocking, or brings the open one forward (its entries stay those
// it opened with).
void ShowCommandPalette(QWidget* owner, std::vector<TPaletteEntry> entries, bool hasFocusLevel,
                        TCommandLevel focusLevel, TPaletteChosenEvent onChosen);
