/*
 * Shows a search box over a ranked list, lets the keyboard work the list while the focus stays in
 * the box, and hands the chosen entry to the caller as the window closes. Typing calls Refresh,
 * which ranks FEntries into FOrder and rebuilds the rows, so a row number reaches its entry
 * through FOrder. ChooseFocused notes the entry's index and calls close; closeEvent then saves the
 * query, records the use and posts the caller's handler. Esc, a choice and a loss of activation
 * all end in closeEvent, where FClosing keeps that work to one run.
 */
#include "Commands.Palette.Form.h"

#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Search.h"
#include "Common.RunOnMain.h"
#include "LangChanger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PaletteFormUnit
{
constexpr int PageRows = 8;
// A QPointer turns null by itself when the dialog is destroyed, so a palette deleted along with
// its parent leaves no dangling pointer here.
QPointer<TDlgCommandPalette>& Remembered()
{
    static QPointer<TDlgCommandPalette> palette;
    return palette;
}

QString FormText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}
} // namespace PaletteFormUnit

using namespace PaletteFormUnit;

TDlgCommandPalette::TDlgCommandPalette(QWidget* parent, std::vector<TPaletteEntry> entries, bool hasFocusLevel,
                                       TCommandLevel focusLevel, TPaletteChosenEvent onChosen)
    : QDialog(parent), FEntries(std::move(entries)), FHasFocusLevel(hasFocusLevel), FFocusLevel(focusLevel),
      FOnChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("DlgCommandPalette"));
    // Closing deletes the dialog, so it must be created with new and no plain pointer to it may be
    // kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(FormText("Command palette"));
    setModal(false);

    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    edtSearch = new QLineEdit(pnlSearch);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(FormText("Type a command"));
    edtSearch->setClearButtonEnabled(true);
    // The box keeps the keyboard focus; the filter takes Enter, the arrows and the page keys
    // before the box handles them.
    edtSearch->installEventFilter(this);
    auto* searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    searchLayout->addWidget(edtSearch);

    vstEntries = new QTreeWidget(this);
    vstEntries->setObjectName(QStringLiteral("vstEntries"));
    // The column numbers are a fixed contract: Refresh fills them in this order and showEvent
    // hides 1 and 2 by number.
    vstEntries->setColumnCount(3);
    vstEntries->setHeaderLabels({FormText("Command"), FormText("Category"), FormText("Shortcut")});
    vstEntries->setRootIsDecorated(false);
    vstEntries->setUniformRowHeights(true);
    vstEntries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vstEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstEntries->setColumnWidth(0, 330);
    vstEntries->setColumnWidth(1, 140);
    vstEntries->setColumnWidth(2, 90);
    vstEntries->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstEntries, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseFocused(); });

    pmEntries = new QMenu(this);
    pmEntries->setObjectName(QStringLiteral("pmEntries"));
    miHide = pmEntries->addAction(FormText("Hide from the palette"));
    miHide->setObjectName(QStringLiteral("miHide"));
    connect(miHide, &QAction::triggered, this, [this] { HideFocused(); });
    connect(vstEntries, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at)
            {
                // With no current row, as in an empty list, there is nothing to hide and the item
                // is disabled.
                miHide->setEnabled(FocusedRow() >= 0);
                pmEntries->popup(vstEntries->viewport()->mapToGlobal(at));
            });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlSearch);
    layout->addWidget(vstEntries);
    resize(560, 380);

    connect(edtSearch, &QLineEdit::textChanged, this, [this] { Refresh(); });
}

TDlgCommandPalette::~TDlgCommandPalette()
{
    if (Remembered() == this)
        Remembered() = nullptr;
}

TDlgCommandPalette* TDlgCommandPalette::OpenPalette()
{
    return Remembered();
}

void TDlgCommandPalette::showEvent(QShowEvent* event)
{
    // Read at each show, so options changed in the preferences take hold when the palette next
    // opens.
    const TPaletteOptions options = GetPaletteManager().GetOptions();
    vstEntries->setColumnHidden(1, !options.ShowCategory);
    vstEntries->setColumnHidden(2, !options.ShowShortcut);
    // One probe row tells the list's row height in the current style.
    const int rowHeight =
        vstEntries->sizeHintForRow(0) > 0 ? vstEntries->sizeHintForRow(0) : vstEntries->fontMetrics().height() + 6;
    // With 12 visible rows of 22 pixels the rows take 264; the search panel, the header and 4
    // spare pixels come on top.
    const int height = pnlSearch->sizeHint().height() + vstEntries->header()->sizeHint().height() +
                       options.VisibleRows * rowHeight + 4;
    resize(width(), height);
    // The move follows the resize because rect() must already have the new size for the palette to
    // be centred on its owner.
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    if (options.RememberQuery)
        edtSearch->setText(options.LastQuery);
    // setText refreshes through textChanged only when the text differs, so this call fills the
    // list when the box stays empty.
    Refresh();
    edtSearch->setFocus();
    // The remembered query is selected, so the first typed character replaces it.
    edtSearch->selectAll();
    QDialog::showEvent(event);
}

void TDlgCommandPalette::Refresh()
{
    // FOrder holds indexes into FEntries: with {4, 0, 2}, row 1 shows entry 0. The rows are
    // rebuilt together with it, or a row would choose the wrong entry.
    FOrder = RankEntries(FEntries, edtSearch->text(), GetPaletteManager().GetOptions(), FHasFocusLevel, FFocusLevel);
    vstEntries->clear();
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(FOrder.size()));
    for (const int index : FOrder)
    {
        const TPaletteEntry& entry = FEntries[size_t(index)];
        auto* row = new QTreeWidgetItem({entry.Title, entry.Category, entry.ShortCut});
        for (int column = 0; column < 3; ++column)
        {
            row->setToolTip(column, entry.UnavailableReason);
            if (!entry.Available)
                row->setForeground(column, grey);
        }
        rows.append(row);
    }
    vstEntries->addTopLevelItems(rows);
    // The top-ranked row becomes current, so Enter works without an arrow key first.
    if (!rows.isEmpty())
        vstEntries->setCurrentItem(rows.first());
}

int TDlgCommandPalette::FocusedRow() const
{
    QTreeWidgetItem* item = vstEntries->currentItem();
    return item ? vstEntries->indexOfTopLevelItem(item) : -1;
}

void TDlgCommandPalette::MoveFocus(int delta)
{
    const int count = vstEntries->topLevelItemCount();
    if (count == 0)
        return;
    const int current = FocusedRow();
    // Moves stop at the ends and don't wrap: from row 15 of 20, Page Down asks for 23 and gets 19;
    // from row 3, Page Up gives 0.
    const int row = current < 0 ? 0 : std::clamp(current + delta, 0, count - 1);
    QTreeWidgetItem* item = vstEntries->topLevelItem(row);
    vstEntries->setCurrentItem(item);
    vstEntries->scrollToItem(item);
}

void TDlgCommandPalette::ChooseFocused()
{
    const int row = FocusedRow();
    if (row < 0 || size_t(row) >= FOrder.size())
        return;
    const int index = FOrder[size_t(row)];
    // An entry that can't run leaves the palette open; its row's tooltip carries the reason.
    if (!FEntries[size_t(index)].Available)
        return;
    // Set before close(), because closeEvent takes a value of 0 or more as a choice made.
    FChosen = index;
    close();
}

void TDlgCommandPalette::HideFocused()
{
    const int row = FocusedRow();
    if (row < 0 || size_t(row) >= FOrder.size())
        return;
    // The key is stored first, since Refresh fetches the options anew for its ranking.
    GetPaletteManager().HideEntry(FEntries[size_t(FOrder[size_t(row)])].Key);
    Refresh();
}

bool TDlgCommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSearch && event->type() == QEvent::KeyPress)
    {
        switch (static_cast<QKeyEvent*>(event)->key())
        {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ChooseFocused();
            // True consumes the key, so neither the line edit nor the dialog's own Enter handling
            // acts on it as well.
            return true;
        case Qt::Key_Up:
            MoveFocus(-1);
            return true;
        case Qt::Key_Down:
            MoveFocus(1);
            return true;
        case Qt::Key_PageUp:
            MoveFocus(-PageRows);
            return true;
        case Qt::Key_PageDown:
            MoveFocus(PageRows);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// FClosing stops the deactivation that closing itself brings from posting another close, and the
// visible context menu is exempt because opening it may take the activation away.
void TDlgCommandPalette::changeEvent(QEvent* event)
{
    // A click into another window closes the palette; posted, so the activation change completes first.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !FClosing &&
        !pmEntries->isVisible())
        RunOnMain(this, [this] { close(); });
    QDialog::changeEvent(event);
}

void TDlgCommandPalette::reject()
{
    // QDialog::closeEvent calls reject() on a visible dialog. By then FClosing is set and the base
    // reject hides the window; calling close() again would go round in a circle.
    if (FClosing)
        QDialog::reject();
    else
        close();
}

void TDlgCommandPalette::closeEvent(QCloseEvent* event)
{
    // A close event that arrives during closing goes straight to the base, so the query and the
    // use aren't recorded twice.
    if (FClosing)
    {
        QDialog::closeEvent(event);
        return;
    }
    FClosing = true;
    TPaletteManager& manager = GetPaletteManager();
    manager.NoteQuery(edtSearch->text());
    if (FChosen >= 0)
    {
        // The posted lambda holds copies of the entry and the handler and is tied to qApp, because
        // this dialog may be deleted before it runs.
        const TPaletteEntry chosen = FEntries[size_t(FChosen)];
        manager.RecordUse(chosen.Key);
        // Runs after the palette is gone, so what the entry opens gets the focus.
        if (FOnChosen)
            RunOnMain(qApp,
                      [handler = FOnChosen, chosen]
                      {
                          if (!QCoreApplication::closingDown())
                              handler(chosen);
                      });
    }
    QDialog::closeEvent(event);
}

void ShowCommandPalette(QWidget* owner, std::vector<TPaletteEntry> entries, bool hasFocusLevel,
                        TCommandLevel focusLevel, TPaletteChosenEvent onChosen)
{
    // A second call drops its handler along with its entries; the open palette still reports to
    // the first caller.
    if (TDlgCommandPalette* open = TDlgCommandPalette::OpenPalette())
    {
        open->raise();
        open->activateWindow();
        open->SearchBox()->setFocus();
        return;
    }
    auto* palette = new TDlgCommandPalette(owner, std::move(entries), hasFocusLevel, focusLevel, std::move(onChosen));
    Remembered() = palette;
    palette->show();
    palette->raise();
    palette->activateWindow();
}
