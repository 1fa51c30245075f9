/*
 * Builds a two-tab options page in code and carries its values to and from a TPaletteOptions.
 * LoadFromOptions fills the controls and resets the pending flags, Validate refuses a page that
 * would search nothing, and SaveToOptions writes the controls back. The two clearing buttons only
 * set FShowHidden and FClearHistory and change the text shown; the lists themselves are emptied in
 * SaveToOptions, so leaving the page without saving loses nothing. LoadFromOptions must run before
 * the page is used, since the constructor leaves the boxes unchecked and the labels empty.
 */
#include "Commands.Palette.Options.Frame.h"

#include "Common.Format.h"
#include "LangChanger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace PaletteOptionsFrameUnit
{
QString FrameText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Returns the widget it names, with its own type, so creating, naming and storing a control fit in
// one expression.
template <typename TWidget> TWidget* FrameNamed(TWidget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace PaletteOptionsFrameUnit

using namespace PaletteOptionsFrameUnit;

TPaletteOptionsFrame::TPaletteOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaletteOptionsFrame"));
    FTabs = FrameNamed(new QTabWidget(this), "pcPalette");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTabs);

    auto* windowTab = new QWidget;
    auto* windowGroup = new QGroupBox(FrameText("Window"), windowTab);
    chkSidebar =
        FrameNamed(new QCheckBox(FrameText("Show the Command palette button in the sidebar"), windowTab), "chkSidebar");
    // Created without a parent: the group box takes ownership when its layout receives the widget.
    // The tab pages likewise pass to FTabs in addTab.
    chkRemember = FrameNamed(new QCheckBox(FrameText("Open with the query typed last time")), "chkRemember");
    chkShowCategory = FrameNamed(new QCheckBox(FrameText("Show the category column")), "chkShowCategory");
    chkShowShortcut = FrameNamed(new QCheckBox(FrameText("Show the shortcut column")), "chkShowShortcut");
    cmbRows = FrameNamed(new QComboBox, "cmbRows");
    // SaveToOptions parses these texts as numbers and LoadFromOptions selects them by position, so
    // a change here must be matched in both.
    cmbRows->addItems({QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("16")});
    auto* rows = new QFormLayout;
    rows->addRow(FrameText("Rows shown"), cmbRows);
    auto* windowBox = new QVBoxLayout(windowGroup);
    for (QWidget* w : {static_cast<QWidget*>(chkRemember), static_cast<QWidget*>(chkShowCategory),
                       static_cast<QWidget*>(chkShowShortcut)})
        windowBox->addWidget(w);
    windowBox->addLayout(rows);
    auto* windowLayout = new QVBoxLayout(windowTab);
    windowLayout->addWidget(chkSidebar);
    windowLayout->addWidget(windowGroup);
    windowLayout->addStretch();
    FTabs->addTab(windowTab, FrameText("Window"));

    auto* searchTab = new QWidget;
    auto* whatGroup = new QGroupBox(FrameText("What it searches"));
    chkActions = FrameNamed(new QCheckBox(FrameText("Menu commands")), "chkActions");
    chkCommands = FrameNamed(new QCheckBox(FrameText("Tools commands")), "chkCommands");
    lblHidden = FrameNamed(new QLabel, "lblHidden");
    btnShowHidden = FrameNamed(new QPushButton(FrameText("Show hidden entries again")), "btnShowHidden");
    auto* whatBox = new QVBoxLayout(whatGroup);
    whatBox->addWidget(chkActions);
    whatBox->addWidget(chkCommands);
    auto* hiddenRow = new QHBoxLayout;
    hiddenRow->addWidget(lblHidden, 1);
    hiddenRow->addWidget(btnShowHidden);
    whatBox->addLayout(hiddenRow);
    auto* orderGroup = new QGroupBox(FrameText("Order"));
    chkFocusFirst = FrameNamed(new QCheckBox(FrameText("Tools commands for the selected row first")), "chkFocusFirst");
    chkRecent = FrameNamed(new QCheckBox(FrameText("Recently used entries first")), "chkRecent");
    chkFrequent = FrameNamed(new QCheckBox(FrameText("Often used entries next")), "chkFrequent");
    auto* orderBox = new QVBoxLayout(orderGroup);
    orderBox->addWidget(chkFocusFirst);
    orderBox->addWidget(chkRecent);
    orderBox->addWidget(chkFrequent);
    auto* historyGroup = new QGroupBox(FrameText("What it remembers"));
    btnClearHistory = FrameNamed(new QPushButton(FrameText("Clear history")), "btnClearHistory");
    lblHistory = FrameNamed(new QLabel, "lblHistory");
    auto* historyBox = new QHBoxLayout(historyGroup);
    historyBox->addWidget(btnClearHistory);
    historyBox->addWidget(lblHistory, 1);
    auto* searchLayout = new QVBoxLayout(searchTab);
    searchLayout->addWidget(whatGroup);
    searchLayout->addWidget(orderGroup);
    searchLayout->addWidget(historyGroup);
    searchLayout->addStretch();
    FTabs->addTab(searchTab, FrameText("Search and order"));

    connect(btnShowHidden, &QPushButton::clicked, this,
            [this]
            {
                // Only a request so far; UpdateHiddenLine already shows the result as if the keys
                // were gone.
                FShowHidden = true;
                UpdateHiddenLine();
            });
    connect(btnClearHistory, &QPushButton::clicked, this,
            [this]
            {
                FClearHistory = true;
                // One click is enough, and the button stays off until LoadFromOptions runs again.
                btnClearHistory->setEnabled(false);
                lblHistory->setText(FrameText("Cleared when you press OK"));
            });
}

void TPaletteOptionsFrame::LoadFromOptions(const TPaletteOptions& options)
{
    chkSidebar->setChecked(options.ShowSidebarButton);
    chkRemember->setChecked(options.RememberQuery);
    chkShowCategory->setChecked(options.ShowCategory);
    chkShowShortcut->setChecked(options.ShowShortcut);
    // Picks the nearest choice, with a tie going to the smaller: 10 selects 8, 11 to 14 select 12,
    // and 15 selects 16. Saving then writes the selected number, so a stored 10 becomes 8.
    cmbRows->setCurrentIndex(options.VisibleRows <= 10 ? 0 : options.VisibleRows <= 14 ? 1 : 2);
    chkActions->setChecked(options.SearchActions);
    chkCommands->setChecked(options.SearchCommands);
    chkFocusFirst->setChecked(options.FocusLevelFirst);
    chkRecent->setChecked(options.RecentOnTop);
    chkFrequent->setChecked(options.FrequentOnTop);
    // Only the number of hidden keys is kept, for the label; the keys stay in the options.
    FHiddenCount = int(options.HiddenKeys.size());
    // Loading drops clearing requests left from an earlier use of the page, which would otherwise
    // be carried out at the next save.
    FShowHidden = false;
    FClearHistory = false;
    // Either list alone is enough to give the button something to clear.
    btnClearHistory->setEnabled(!options.Recent.isEmpty() || !options.UsedKeys.isEmpty());
    lblHistory->clear();
    UpdateHiddenLine();
}

// Combines the loaded count with the pending request: with 3 keys the label reads "3 hidden" and
// the button is on; after a click it reads "Nothing is hidden" and the button is off.
void TPaletteOptionsFrame::UpdateHiddenLine()
{
    if (FShowHidden || FHiddenCount == 0)
        lblHidden->setText(FrameText("Nothing is hidden"));
    else
        lblHidden->setText(Format(FrameText("%d hidden"), {FHiddenCount}));
    btnShowHidden->setEnabled(FHiddenCount > 0 && !FShowHidden);
}

bool TPaletteOptionsFrame::Validate(QString& message)
{
    if (chkActions->isChecked() || chkCommands->isChecked())
        return true;
    // Index 1 is the search tab, added second in the constructor; it holds the two boxes the
    // message speaks of. The message is left untouched when the page is valid.
    FTabs->setCurrentIndex(1);
    message = FrameText("Choose at least one thing for the palette to search.");
    return false;
}

// Overwrites only the fields this page has controls for; history and hidden keys stay as they came
// unless a clearing was requested.
void TPaletteOptionsFrame::SaveToOptions(TPaletteOptions& options) const
{
    options.ShowSidebarButton = chkSidebar->isChecked();
    options.RememberQuery = chkRemember->isChecked();
    // Turning the memory off also forgets the stored query, so it isn't kept in the settings
    // unseen.
    if (!options.RememberQuery)
        options.LastQuery.clear();
    options.ShowCategory = chkShowCategory->isChecked();
    options.ShowShortcut = chkShowShortcut->isChecked();
    bool ok = false;
    const int rows = cmbRows->currentText().toInt(&ok);
    // 12 stands in when the combo's text isn't a number, for instance when nothing is selected.
    options.VisibleRows = ok ? rows : 12;
    options.SearchActions = chkActions->isChecked();
    options.SearchCommands = chkCommands->isChecked();
    options.FocusLevelFirst = chkFocusFirst->isChecked();
    options.RecentOnTop = chkRecent->isChecked();
    options.FrequentOnTop = chkFrequent->isChecked();
    // Empties the whole list in the options passed in, whatever number was counted at loading.
    if (FShowHidden)
        options.HiddenKeys.clear();
    if (FClearHistory)
        options.ClearHistory();
}
