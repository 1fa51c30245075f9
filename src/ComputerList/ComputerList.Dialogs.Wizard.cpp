/*
 * Leads the user through three pages: choosing a source and its options, watching the search fill
 * a preview tree, and deciding where the results go. StartSearch creates a source and connects its
 * callbacks; ComputerDiscovered adds nodes to the tree and DiscoveryComplete reports the outcome.
 * The computer list itself stays untouched until Finish, when Import walks the tree and adds its
 * computers through the manager. FCurrentSource is the shared state: it lives from StartSearch to
 * StopSearch, and the ways out of a search go through StopSearch.
 */
#include "ComputerList.Dialogs.Wizard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "Common.AsciiText.h"
#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Settings.h"
#include "ComputerList.Sources.ActiveDirectory.Frame.h"
#include "ComputerList.Sources.HyperV.Frame.h"
#include "ComputerList.Sources.IPRange.Frame.h"
#include "ComputerList.Sources.Network.Frame.h"
#include "ComputerList.Sources.RDS.Frame.h"
#include "ComputerList.Sources.SCCM.Frame.h"
#include "ComputerList.Sources.WSUS.Frame.h"
#include "ComputerList.TreeView.h"
#include "ComputerList.Utils.h"
#include "LangChanger.h"
#include "Logging.Logger.h"

namespace ComputerListWizard
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// The node data of the preview tree.
constexpr int NameRole = Qt::UserRole;
// Set on computer nodes only.
constexpr int DescriptionRole = Qt::UserRole + 1;
// Tells the two kinds of node apart. Import reads these roles and not the visible text, because
// RefreshNode adds a child count or the description to that text.
constexpr int IsGroupRole = Qt::UserRole + 2;

// The frame of a source, or none for a source without options here.
TSourceFrameBase* CreateSourceFrame(TSourceID id, QWidget* owner)
{
    // A null result is allowed: the constructor then registers no frame, and CurrentFrameValid
    // lets the search start without options.
    switch (id)
    {
    case TSourceID::sidNetwork:
        return new TNetworkSourceFrame(owner);
    case TSourceID::sidIPRange:
        return new TIPRangeSourceFrame(owner);
    case TSourceID::sidHyperV:
        return new THyperVSourceFrame(owner);
    case TSourceID::sidRDS:
        return new TRDSSourceFrame(owner);
    case TSourceID::sidSCCM:
        return new TSCCMSourceFrame(owner);
    case TSourceID::sidWSUS:
        return new TWSUSSourceFrame(owner);
    case TSourceID::sidActiveDirectory:
        return new TActiveDirectorySourceFrame(owner);
    }
    return nullptr;
}

// A name from a source as a log line may show it: control characters become "?".
QString Printable(QString text)
{
    // text is a copy, so the caller's string stays as it was. A name "PC", line feed, "1" comes
    // out as "PC?1" and cannot break the log line in two.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return text;
}
} // namespace ComputerListWizard

using namespace ComputerListWizard;

// Builds the pages first, then the buttons and the timer, and fills in the sources last, because
// ShowFrame and UpdateButtons use the widgets and actions made before them.
TdlgWizardComputerList::TdlgWizardComputerList(TComputerListController* manager, QWidget* owner)
    : QDialog(owner), FManager(manager)
{
    setObjectName(QStringLiteral("dlgWizardComputerList"));
    setWindowTitle(T("Add computers from..."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(ScaleFromDesign(480, logicalDpiX()), ScaleFromDesign(380, logicalDpiY()));

    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("cpWizard"));

    // Import from
    FImportPage = new QWidget(FPages);
    FImportPage->setObjectName(QStringLiteral("crdImportFrom"));
    FImportFrom = new QComboBox(FImportPage);
    FImportFrom->setObjectName(QStringLiteral("cmbImportFrom"));
    FSourceConfig = new QWidget(FImportPage);
    FSourceConfig->setObjectName(QStringLiteral("pnlSourceConfig"));
    auto* configLayout = new QVBoxLayout(FSourceConfig);
    configLayout->setContentsMargins(0, 0, 0, 0);
    auto* importLayout = new QVBoxLayout(FImportPage);
    importLayout->addWidget(new QLabel(T("Import from"), FImportPage));
    importLayout->addWidget(FImportFrom);
    importLayout->addWidget(FSourceConfig, 1);

    // Search
    FSearchPage = new QWidget(FPages);
    FSearchPage->setObjectName(QStringLiteral("crdSearch"));
    FActivity = new QProgressBar(FSearchPage);
    FActivity->setObjectName(QStringLiteral("ActivityIndicator1"));
    // An empty range turns the bar into a busy indicator, as the number of results is not known in
    // advance.
    FActivity->setRange(0, 0);
    FActivity->setTextVisible(false);
    FActivity->setMaximumSize(ScaleFromDesign(80, logicalDpiX()), ScaleFromDesign(12, logicalDpiY()));
    FActivity->hide();
    FTree = new QTreeWidget(FSearchPage);
    FTree->setObjectName(QStringLiteral("vstComputerList"));
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setRootIsDecorated(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* searchHeader = new QHBoxLayout;
    searchHeader->addWidget(new QLabel(T("Found computers"), FSearchPage));
    FSearchStatus = new QLabel(FSearchPage);
    FSearchStatus->setObjectName(QStringLiteral("lblSearchStatus"));
    // The status takes the rest of the row, on the right, and a second line where a sentence needs one.
    FSearchStatus->setWordWrap(true);
    FSearchStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    searchHeader->addWidget(FSearchStatus, 1);
    searchHeader->addWidget(FActivity);
    auto* searchLayout = new QVBoxLayout(FSearchPage);
    searchLayout->addLayout(searchHeader);
    searchLayout->addWidget(FTree, 1);
    // A group's icon shows whether it is open, so it is refreshed on both signals.
    connect(FTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { RefreshNode(node); });
    connect(FTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) { RefreshNode(node); });

    // Finish
    FFinishPage = new QWidget(FPages);
    FFinishPage->setObjectName(QStringLiteral("crdFinish"));
    // Radio buttons exclude one another within a parent, so the two group boxes keep the target
    // choice and the duplicates choice independent.
    auto* target = new QGroupBox(T("Target group"), FFinishPage);
    FLeaveGrouping = new QRadioButton(T("Keep original grouping"), target);
    FLeaveGrouping->setObjectName(QStringLiteral("rbLeaveGroupping"));
    FAddToNewGroup = new QRadioButton(T("New group"), target);
    FAddToNewGroup->setObjectName(QStringLiteral("rbAddToNewGroup"));
    FNewGroupName = new QLineEdit(T("New group"), target);
    FNewGroupName->setObjectName(QStringLiteral("edNewGroupName"));
    FAddToExisting = new QRadioButton(T("Existing group"), target);
    FAddToExisting->setObjectName(QStringLiteral("rbAddToExisting"));
    FGroup = new QComboBox(target);
    FGroup->setObjectName(QStringLiteral("cmbGroup"));
    auto* targetLayout = new QGridLayout(target);
    targetLayout->addWidget(FLeaveGrouping, 0, 0, 1, 2);
    targetLayout->addWidget(FAddToNewGroup, 1, 0);
    targetLayout->addWidget(FNewGroupName, 1, 1);
    targetLayout->addWidget(FAddToExisting, 2, 0);
    targetLayout->addWidget(FGroup, 2, 1);
    targetLayout->setColumnStretch(1, 1);
    auto* duplicates = new QGroupBox(T("Duplicates"), FFinishPage);
    FDupAddNew = new QRadioButton(T("Add duplicate"), duplicates);
    FDupAddNew->setObjectName(QStringLiteral("rbDupAddNew"));
    FDupSkip = new QRadioButton(T("Skip duplicates"), duplicates);
    FDupSkip->setObjectName(QStringLiteral("rbDupNotAddNew"));
    FDupDeleteOld = new QRadioButton(T("Replace existing"), duplicates);
    FDupDeleteOld->setObjectName(QStringLiteral("rbDupDeleteOld"));
    auto* duplicatesLayout = new QVBoxLayout(duplicates);
    for (QRadioButton* radio : {FDupAddNew, FDupSkip, FDupDeleteOld})
        duplicatesLayout->addWidget(radio);
    auto* finishLayout = new QVBoxLayout(FFinishPage);
    finishLayout->addWidget(target);
    finishLayout->addWidget(duplicates);
    finishLayout->addStretch();
    // A change of choice toggles two buttons; rbGroupingClick reads the current state, so running
    // twice gives the same result.
    for (QRadioButton* radio : {FLeaveGrouping, FAddToNewGroup, FAddToExisting})
        connect(radio, &QRadioButton::toggled, this, [this] { rbGroupingClick(); });

    FPages->addWidget(FImportPage);
    FPages->addWidget(FSearchPage);
    FPages->addWidget(FFinishPage);

    // Buttons
    FActBack = new QAction(T("< Back"), this);
    FActBack->setObjectName(QStringLiteral("actBack"));
    FActNext = new QAction(T("Next >"), this);
    FActNext->setObjectName(QStringLiteral("actNext"));
    FActCancel = new QAction(T("Cancel"), this);
    FActCancel->setObjectName(QStringLiteral("actCancel"));
    connect(FActBack, &QAction::triggered, this, [this] { actBackExecute(); });
    connect(FActNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(FActCancel, &QAction::triggered, this, [this] { actCancelExecute(); });
    FBack = new QPushButton(FActBack->text(), this);
    FBack->setObjectName(QStringLiteral("btnBack"));
    FBack->setAutoDefault(false);
    FNext = new QPushButton(FActNext->text(), this);
    FNext->setObjectName(QStringLiteral("btnNext"));
    FNext->setDefault(true);
    FFinish = new QPushButton(T("Finish"), this);
    FFinish->setObjectName(QStringLiteral("btnFinish"));
    // UpdateButtons swaps it with Next on the last page.
    FFinish->hide();
    auto* cancel = new QPushButton(FActCancel->text(), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(FBack, &QPushButton::clicked, FActBack, &QAction::trigger);
    connect(FNext, &QPushButton::clicked, FActNext, &QAction::trigger);
    connect(FFinish, &QPushButton::clicked, this, [this] { btnFinishClick(); });
    connect(cancel, &QPushButton::clicked, FActCancel, &QAction::trigger);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {FBack, FNext, FFinish, cancel})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);

    FActionTimer = new QTimer(this);
    FActionTimer->setInterval(50);
    // Polls the source so that Next follows the end of a run even between callbacks. The buttons
    // are updated before the check, so the tick that stops the timer has refreshed them too.
    connect(FActionTimer, &QTimer::timeout, this,
            [this]
            {
                UpdateActions();
                if (!FCurrentSource || !FCurrentSource->IsRunning())
                    FActionTimer->stop();
            });

    // The sources and their frames.
    FPages->setCurrentWidget(FImportPage);
    // Row i of the list stands for FSourceClasses[i]. cmbImportFromSelect and StartSearch index by
    // row, so the list must not be sorted or given extra rows.
    FSourceClasses = TSourceRegistry::GetAvailable();
    for (TComputerSourceClass sourceClass : FSourceClasses)
        FImportFrom->addItem(sourceClass->GetDisplayName());
    const QIcon helpIcon = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    for (TComputerSourceClass sourceClass : FSourceClasses)
    {
        const TSourceID id = sourceClass->GetSourceID();
        TSourceFrameBase* frame = CreateSourceFrame(id, FSourceConfig);
        // One frame per source ID: a second class with the same ID shares the first frame, and the
        // surplus one is deleted. Deleting null is fine when the source has none.
        if (!frame || FSourceFrames.contains(int(id)))
        {
            delete frame;
            continue;
        }
        if (auto* wsus = qobject_cast<TWSUSSourceFrame*>(frame))
            wsus->SetImages(helpIcon);
        configLayout->addWidget(frame);
        // The frames share one layout, where hidden ones take up no room; ShowFrame reveals the
        // chosen one.
        frame->hide();
        // Typing changes whether the options allow a search.
        for (QLineEdit* edit : frame->findChildren<QLineEdit*>())
            connect(edit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
        FSourceFrames.insert(int(id), frame);
    }
    connect(FImportFrom, &QComboBox::activated, this, [this] { cmbImportFromSelect(); });
    // Preselects the IP range source where it is available. setCurrentIndex does not send
    // activated, so ShowFrame has to be called by hand.
    for (size_t i = 0; i < FSourceClasses.size(); ++i)
        if (FSourceClasses[i]->GetSourceID() == TSourceID::sidIPRange)
        {
            FImportFrom->setCurrentIndex(int(i));
            ShowFrame(TSourceID::sidIPRange);
            break;
        }

    // By default groups are kept and computers already in the list are left alone.
    FLeaveGrouping->setChecked(true);
    FDupSkip->setChecked(true);
    FNewGroupName->setEnabled(false);
    FGroup->setEnabled(false);
    UpdateButtons();
}

// The source's callbacks capture this, so the source is stopped while the wizard is still whole.
// The child widgets StopSearch touches are still alive, as the QWidget base destroys them later.
TdlgWizardComputerList::~TdlgWizardComputerList()
{
    StopSearch();
}

// QDialog::closeEvent may call reject(), which stops the search again; the second StopSearch finds
// no source and changes nothing more.
void TdlgWizardComputerList::closeEvent(QCloseEvent* event)
{
    StopSearch();
    QDialog::closeEvent(event);
}

void TdlgWizardComputerList::reject()
{
    // Escape and the window's close button end a running search as Cancel does.
    StopSearch();
    QDialog::reject();
}

// A source without a frame gives null here and leaves the options area empty. Next is worked out
// again because it depends on the new frame's Validate.
void TdlgWizardComputerList::ShowFrame(TSourceID id)
{
    if (FCurrentFrame)
        FCurrentFrame->hide();
    FCurrentFrame = FSourceFrames.value(int(id), nullptr);
    if (FCurrentFrame)
        FCurrentFrame->show();
    UpdateActions();
}

void TdlgWizardComputerList::cmbImportFromSelect()
{
    // currentIndex is -1 when the list is empty, hence the lower bound.
    const int index = FImportFrom->currentIndex();
    if (index >= 0 && size_t(index) < FSourceClasses.size())
        ShowFrame(FSourceClasses[size_t(index)]->GetSourceID());
}

bool TdlgWizardComputerList::CurrentFrameValid() const
{
    return !FCurrentFrame || FCurrentFrame->Validate();
}

bool TdlgWizardComputerList::TreeIsEmpty() const
{
    return FTree->topLevelItemCount() == 0;
}

// Has to follow each change of page, since nothing listens to FPages. It also moves the default
// button, so that Enter presses Finish on the last page and Next on the others.
void TdlgWizardComputerList::UpdateButtons()
{
    QWidget* page = FPages->currentWidget();
    FBack->setVisible(page != FImportPage);
    FNext->setVisible(page != FFinishPage);
    FFinish->setVisible(page == FFinishPage);
    FFinish->setDefault(page == FFinishPage);
    FNext->setDefault(page != FFinishPage);
    UpdateActions();
}

// Sets the actions and their buttons alike, as the buttons are not tied to the enabled state of
// the actions. On the search page a running source keeps Next off, and so does a finished one that
// left the tree empty.
void TdlgWizardComputerList::UpdateActions()
{
    QWidget* page = FPages->currentWidget();
    bool next = false;
    if (page == FImportPage)
        next = CurrentFrameValid();
    else if (page == FSearchPage)
        next = !FCurrentSource || (!FCurrentSource->IsRunning() && !TreeIsEmpty());
    FActNext->setEnabled(next);
    FNext->setEnabled(next);
    FActBack->setEnabled(page != FImportPage);
    FBack->setEnabled(page != FImportPage);
}

void TdlgWizardComputerList::actNextExecute()
{
    // The state may have changed since the last timer tick or callback, so it is worked out once
    // more before acting on it.
    UpdateActions();
    if (!FActNext->isEnabled())
        return;
    QWidget* page = FPages->currentWidget();
    if (page == FImportPage)
    {
        if (CurrentFrameValid())
            StartSearch();
    }
    else if (page == FSearchPage)
    {
        if ((!FCurrentSource || !FCurrentSource->IsRunning()) && !TreeIsEmpty())
        {
            // The finish page is filled on each visit, because the groups and the suggested name
            // depend on what the manager holds at that moment.
            PrepareFinishPage();
            FPages->setCurrentWidget(FFinishPage);
            UpdateButtons();
        }
    }
}

// Leaving the search page drops the source, but the tree keeps its nodes until the next
// StartSearch. Going back from the finish page keeps both the source and the tree, so Next can
// return there without a new search.
void TdlgWizardComputerList::actBackExecute()
{
    QWidget* page = FPages->currentWidget();
    if (page == FSearchPage)
    {
        StopSearch();
        FPages->setCurrentWidget(FImportPage);
    }
    else if (page == FFinishPage)
        FPages->setCurrentWidget(FSearchPage);
    UpdateButtons();
}

// Calls the base's reject directly, as the override would just stop the search a second time.
void TdlgWizardComputerList::actCancelExecute()
{
    StopSearch();
    QDialog::reject();
}

// Ends a previous run, creates the source for the selected row and prepares it fully before
// StartDiscovery: callbacks first, then the manager's check settings, then the frame's options.
void TdlgWizardComputerList::StartSearch()
{
    StopSearch();
    const int index = FImportFrom->currentIndex();
    if (index < 0 || size_t(index) >= FSourceClasses.size())
        return;
    FCurrentSource = FSourceClasses[size_t(index)]->Create();
    FCurrentSource->OnComputerDiscovered = [this](TComputerSourceBase*, const TDiscoveredComputer& computer)
    { ComputerDiscovered(computer); };
    FCurrentSource->OnComplete = [this](TComputerSourceBase*, int32_t, const QString& error)
    { DiscoveryComplete(error); };
    FCurrentSource->SetCheckState(FManager->CheckState());
    FCurrentSource->SetCheckTimeout(FManager->CheckTimeout());
    FCurrentSource->SetCheckTCPPort(FManager->CheckTCPPort());
    if (FCurrentFrame)
        FCurrentFrame->ApplyToSource(*FCurrentSource);

    // The page, the cleared tree and the status come before StartDiscovery, because a source may
    // report from within that call. Clearing later would lose those results, and showing the
    // activity bar later would undo the hiding in DiscoveryComplete.
    FPages->setCurrentWidget(FSearchPage);
    UpdateButtons();
    FTree->clear();
    FActivity->show();
    FSearchStatus->setText(T("Searching..."));
    FCurrentSource->StartDiscovery();
    UpdateActions();
    // Started last, since StopSearch at the top has stopped it.
    FActionTimer->start();
}

// Can be called at any time and repeatedly; without a source it just resets the indicators. The
// source is cancelled before it is destroyed, and after reset() FCurrentSource is null, which the
// other methods test for. Because it destroys the source, it must not be called from that source's
// own callbacks. The tree is left as it is.
void TdlgWizardComputerList::StopSearch()
{
    FActionTimer->stop();
    if (FCurrentSource)
    {
        FCurrentSource->Cancel();
        FCurrentSource.reset();
    }
    FActivity->hide();
    FSearchStatus->clear();
}

// Looks at top-level nodes only, where ComputerDiscovered puts the groups. The group flag matters:
// an ungrouped computer named "Sales" sits on the same level and must not be taken for the group
// "Sales".
QTreeWidgetItem* TdlgWizardComputerList::FindGroupNode(const QString& name) const
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* node = FTree->topLevelItem(i);
        if (node->data(0, IsGroupRole).toBool() && SameTextAscii(node->data(0, NameRole).toString(), name))
            return node;
    }
    return nullptr;
}

// Rebuilds the visible text and icon from the node's roles, so it can be repeated freely. A group
// named "Sales" with three children reads "Sales (3)"; callers therefore refresh a group after
// adding to it. Without an image list the icons are left alone.
void TdlgWizardComputerList::RefreshNode(QTreeWidgetItem* node) const
{
    const TNamedImageList* images = FManager->ImageList();
    if (node->data(0, IsGroupRole).toBool())
    {
        node->setText(0, Format(QStringLiteral("%s (%d)"), {node->data(0, NameRole).toString(), node->childCount()}));
        if (images)
            node->setIcon(
                0, images->Icon(node->isExpanded() ? QStringLiteral("opened-folder") : QStringLiteral("folder")));
        return;
    }
    node->setText(0, FormatCaption(node->data(0, NameRole).toString(), node->data(0, DescriptionRole).toString(),
                                   GetComputerCaptionStyle()));
    if (images)
        node->setIcon(0, images->Icon(QStringLiteral("computer")));
}

void TdlgWizardComputerList::ComputerDiscovered(const TDiscoveredComputer& computer)
{
    // Names come from outside the program, so one that fails the check is logged in printable form
    // and never reaches the tree or the import.
    if (!IsValidDiscoveredName(computer.Name))
    {
        LogDebug(QStringLiteral("Discovery"), QStringLiteral("Skipped a name that is not a host name: \"%s\""),
                 {Printable(computer.Name)});
        return;
    }
    // Stays null for a computer without a group, which then becomes a top-level node. Otherwise
    // the group node is created with its first computer and reused for later ones, so the tree is
    // never deeper than two levels.
    QTreeWidgetItem* group = nullptr;
    if (!computer.GroupName.isEmpty())
    {
        group = FindGroupNode(computer.GroupName);
        if (!group)
        {
            group = new QTreeWidgetItem(FTree);
            group->setData(0, NameRole, computer.GroupName);
            group->setData(0, IsGroupRole, true);
        }
    }
    auto* node = group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(FTree);
    node->setData(0, NameRole, computer.Name);
    node->setData(0, DescriptionRole, computer.Description);
    node->setData(0, IsGroupRole, false);
    RefreshNode(node);
    // A group that is already open sends no itemExpanded, so its count, say from (2) to (3), is
    // brought up to date by the explicit refresh. It has to come after the child was added.
    if (group)
    {
        group->setExpanded(true);
        RefreshNode(group);
    }
    UpdateActions();
}

// Called by the source when the run ends, with an empty error on success. The results found so far
// stay in the tree even when there is an error.
void TdlgWizardComputerList::DiscoveryComplete(const QString& error)
{
    FActivity->hide();
    FTree->expandAll();
    // A search that found nothing says so: an empty list alone reads like one still running or broken.
    int computers = 0;
    // Counts the leaves, not the groups: two groups with three computers each and one ungrouped
    // computer give 7.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        computers += (*it)->data(0, IsGroupRole).toBool() ? 0 : 1;
    // A run that could not reach all it was asked to search says why beside its count.
    const QString note = FCurrentSource ? FCurrentSource->ReachNote() : QString();
    // The advice to go back is shown only without a note; with one, the short sentence is used and
    // the note gives the reason.
    QString status = computers == 0 ? note.isEmpty()
                                          ? T("No computers found. Go back to choose another source or other options.")
                                          : T("No computers found.")
                                    : Format(T("%d computers found"), {computers});
    // The text for no computers already ends in a full stop and the count does not, hence the two
    // separators: "5 computers found" is followed by ". " and the note.
    if (!note.isEmpty())
        status += (computers == 0 ? QStringLiteral(" ") : QStringLiteral(". ")) + note;
    FSearchStatus->setText(status);
    // The message box below holds up this method until it is closed, so the buttons are updated
    // before it and once more afterwards.
    UpdateActions();
    if (!error.isEmpty())
        ShowMessagePrompt(TMessageKind::mkError, QString(), error, pbOK);
    UpdateActions();
}

// Tries the plain name first and then numbers from 2: with "New group" and "New group (2)" taken,
// the result is "New group (3)". Names are compared against every group GetAllGroups returns, and
// the loop ends because that list is finite.
QString TdlgWizardComputerList::GenerateNewGroupName() const
{
    const QString base = T("New group");
    const QList<TGroupObject*> groups = FManager->GetAllGroups();
    const auto taken = [&groups](const QString& name)
    {
        return std::any_of(groups.begin(), groups.end(),
                           [&name](const TGroupObject* g) { return SameTextAscii(g->Name(), name); });
    };
    QString candidate = base;
    for (int32_t n = 2; taken(candidate); ++n)
        candidate = Format(QStringLiteral("%s (%d)"), {base, n});
    return candidate;
}

void TdlgWizardComputerList::PrepareFinishPage()
{
    FGroup->clear();
    // Each row carries its group as an untyped pointer, which Import casts back to TGroupObject,
    // so both places must agree on the type. The rows are rebuilt on each visit, so an earlier
    // selection falls back to the first group.
    for (TGroupObject* group : FManager->GetAllGroups())
        FGroup->addItem(group->Path(), QVariant::fromValue(static_cast<void*>(group)));
    if (FGroup->count() > 0)
        FGroup->setCurrentIndex(0);
    // Replaces the name on the first visit, or while the edit still shows the last suggestion. A
    // name typed by the user differs from it and is kept when the page is visited again.
    if (FGeneratedGroupName.isEmpty() || FNewGroupName->text() == FGeneratedGroupName)
    {
        FGeneratedGroupName = GenerateNewGroupName();
        FNewGroupName->setText(FGeneratedGroupName);
    }
    // The number of groups may have changed without any radio button being toggled, so the enabled
    // states are set here as well.
    rbGroupingClick();
}

void TdlgWizardComputerList::rbGroupingClick()
{
    FNewGroupName->setEnabled(FAddToNewGroup->isChecked());
    // An empty list has nothing to choose from, so it stays disabled even when its option is
    // selected.
    FGroup->setEnabled(FAddToExisting->isChecked() && FGroup->count() > 0);
}

void TdlgWizardComputerList::btnFinishClick()
{
    // Comes before accept(), so that the imported names are ready when exec() returns to
    // ShowImportWizard.
    Import();
    accept();
}

// Applies the duplicates choice to one computer. Skip returns early when the name exists, replace
// deletes the old entries first, and add goes straight on to the new object. imported receives the
// names actually added, so skipped ones are left out.
void TdlgWizardComputerList::ImportComputer(const QString& name, const QString& description, TGroupObject* group,
                                            QStringList& imported)
{
    TComputerObject* existing = FManager->FindComputerByName(name, nullptr, false, true);
    if (existing && FDupSkip->isChecked())
        return;
    // Searches again after each deletion, because existing must not be used once deleted and
    // several computers may share the name.
    if (FDupDeleteOld->isChecked())
        for (; existing; existing = FManager->FindComputerByName(name, nullptr, false, true))
            FManager->DeleteItem(existing);
    FManager->AddComputerObject(name, description, group);
    imported << name;
}

// A null target stands for keeping the original grouping. With a target, all computers go into it
// and the groups of the tree are not created: PC1 and PC2 under "Sales" both end up directly in
// the target.
void TdlgWizardComputerList::Import()
{
    TGroupObject* target = nullptr;
    // The new group is created once, before the walk, so that all computers land in the same
    // object.
    if (FAddToNewGroup->isChecked())
        target = FManager->AddGroupObject(FNewGroupName->text(), QString(), nullptr);
    else if (FAddToExisting->isChecked() && FGroup->currentIndex() >= 0)
        target = static_cast<TGroupObject*>(FGroup->currentData().value<void*>());

    QStringList imported;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* node = FTree->topLevelItem(i);
        const QString name = node->data(0, NameRole).toString();
        if (!node->data(0, IsGroupRole).toBool())
        {
            // An ungrouped computer goes into the target, or is added with a null group when the
            // original grouping is kept.
            ImportComputer(name, node->data(0, DescriptionRole).toString(), target, imported);
            continue;
        }
        TGroupObject* group = target;
        if (!group)
        {
            // A group of that name already in the list is reused; a new one is added only when the
            // search finds none.
            group = FManager->FindGroupByName(name, nullptr, false, false);
            if (!group)
                group = FManager->AddGroupObject(name, QString(), nullptr);
        }
        // One pass over the children is enough, as ComputerDiscovered never puts a group inside a
        // group.
        for (int c = 0; c < node->childCount(); ++c)
            ImportComputer(node->child(c)->data(0, NameRole).toString(),
                           node->child(c)->data(0, DescriptionRole).toString(), group, imported);
    }
    FImportedNames = imported;
}

bool ShowImportWizard(TComputerListController* manager, QStringList& names)
{
    // Cleared first, so a cancelled wizard leaves no old names with the caller. True with an empty
    // list is possible too, for instance when every computer found was skipped as a duplicate.
    names.clear();
    TdlgWizardComputerList wizard(manager, QApplication::activeWindow());
    LocalizeForm(&wizard);
    if (wizard.exec() != QDialog::Accepted)
        return false;
    names = wizard.GetImportedNames();
    return true;
}

#include "moc_ComputerList.Dialogs.Wizard.cpp"
