/*
 * Shows directory details of one account or computer in a two-column tree, or a message while
 * there is nothing to list. SetSubject copies the names, Decide picks the page state from them and
 * the directory manager, and SetState brings buttons, menu and timer in line. While asking, the
 * timer polls the manager until the answer is found, missing or failed. Answers are kept in FUser,
 * FAnswer and FComputer, from which RebuildSections makes FSections and the nodes. Nodes hold no
 * data: their texts are looked up in FSections by index, so both have to be rebuilt together.
 */
#include "WTS.Inspector.Advanced.Frame.h"

#include "Common.DpiUtils.h"
#include "Directory.Manager.h"
#include "Inspector.Tree.h"
#include "LangChanger.Core.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"
#include "WTS.Servers.h"
#include "WTS.Users.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{
constexpr int AskIntervalMs = 400;
constexpr int NameColumnWidth = 150;
constexpr int ValueColumnWidth = 122;
constexpr int TreeIndent = 16;

int Scaled(int designPixels)
{
    return ScaleFromDesign(designPixels);
}

template <typename TObject> TObject* Named(TObject* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Must accept the same keys as HandlePropertyTreeCopyKey: eventFilter claims the key with this
// test and copies with that one.
bool IsCopyKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_C && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
} // namespace

TWTSInspectorAdvancedFrame::TWTSInspectorAdvancedFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WTSInspectorAdvancedFrame"));
    resize(Scaled(352), Scaled(300));
    // The order matters: Localize and Clear both work on the controls made here, and Clear also
    // reaches the timer through SetState.
    BuildControls();
    Localize();
    Clear();
}

void TWTSInspectorAdvancedFrame::BuildControls()
{
    pnlAction = Named(new QWidget(this), "pnlAction");
    pnlAction->setFixedHeight(Scaled(41));
    auto* actionLayout = new QHBoxLayout(pnlAction);
    const int margin = Scaled(8);
    actionLayout->setContentsMargins(margin, margin, margin, margin);
    actionLayout->setSpacing(margin);
    btnRetry = Named(new QPushButton(pnlAction), "btnRetry");
    btnSettings = Named(new QPushButton(pnlAction), "btnSettings");
    for (QPushButton* button : {btnRetry, btnSettings})
    {
        button->setMinimumSize(Scaled(105), Scaled(25));
        actionLayout->addWidget(button);
    }
    actionLayout->addStretch(1);
    btnSettings->setVisible(false);
    pnlAction->setVisible(false);
    connect(btnRetry, &QPushButton::clicked, this, &TWTSInspectorAdvancedFrame::btnRetryClick);
    connect(btnSettings, &QPushButton::clicked, this, &TWTSInspectorAdvancedFrame::btnSettingsClick);

    vstAdvanced = Named(new TListTree(this), "vstAdvanced");
    vstAdvanced->setFrameShape(QFrame::NoFrame);
    vstAdvanced->setHeaderHidden(true);
    vstAdvanced->setRootIsDecorated(true);
    vstAdvanced->setIndentation(Scaled(TreeIndent));
    vstAdvanced->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstAdvanced->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstAdvanced->setExpandsOnDoubleClick(true);
    vstAdvanced->setMouseTracking(true);
    vstAdvanced->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection shows only while the tree has the focus.
    QPalette palette = vstAdvanced->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    vstAdvanced->setPalette(palette);
    TTreeHeader* header = vstAdvanced->Header();
    header->SetCount(2);
    header->SetWidth(0, Scaled(NameColumnWidth));
    header->SetWidth(1, Scaled(ValueColumnWidth));
    header->SetAutoSizeIndex(1);
    header->View()->setStretchLastSection(true);
    header->View()->setSectionResizeMode(QHeaderView::Interactive);

    TTreeModel* model = vstAdvanced->Model();
    // Texts are fetched when needed and not stored in the nodes, so a change in FSections shows at
    // the next paint.
    model->OnGetText = [this](const TTreeNode* node, int column) { return NodeText(node, column); };
    // The message is painted over the empty tree, so SetState only has to repaint the viewport to
    // change it.
    vstAdvanced->OnAfterPaint = [this](QPainter& painter)
    {
        if (vstAdvanced->Model()->RootNodeCount() == 0)
            DrawEmptyTreeText(vstAdvanced, painter, StateMessage());
    };
    // Both need the filter: key events go to the tree, tool tip events to its viewport.
    vstAdvanced->installEventFilter(this);
    vstAdvanced->viewport()->installEventFilter(this);

    pmAdvanced = Named(new QMenu(this), "pmAdvanced");
    actCopyValue = Named(pmAdvanced->addAction(QString()), "actCopyValue");
    actCopyValue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // With this context the shortcut stays bound to the menu that owns the action, where it is
    // shown beside the text. Ctrl+C in the tree itself is handled by eventFilter.
    actCopyValue->setShortcutContext(Qt::WidgetShortcut);
    actCopyNameAndValue = Named(pmAdvanced->addAction(QString()), "actCopyNameAndValue");
    actCopyAll = Named(pmAdvanced->addAction(QString()), "actCopyAll");
    pmAdvanced->addSeparator();
    actRefresh = Named(pmAdvanced->addAction(QString()), "actRefresh");
    actRefresh->setEnabled(false);
    connect(actCopyValue, &QAction::triggered, this, [this] { CopyPropertyTreeSelection(vstAdvanced, false); });
    connect(actCopyNameAndValue, &QAction::triggered, this, [this] { CopyPropertyTreeSelection(vstAdvanced, true); });
    connect(actCopyAll, &QAction::triggered, this, [this] { CopyPropertyTreeAll(vstAdvanced); });
    connect(actRefresh, &QAction::triggered, this, &TWTSInspectorAdvancedFrame::actRefreshExecute);
    connect(vstAdvanced, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { pmAdvanced->popup(vstAdvanced->viewport()->mapToGlobal(position)); });

    tmrAsk = Named(new QTimer(this), "tmrAsk");
    tmrAsk->setInterval(AskIntervalMs);
    connect(tmrAsk, &QTimer::timeout, this, &TWTSInspectorAdvancedFrame::tmrAskTimer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlAction);
    layout->addWidget(vstAdvanced, 1);
}

void TWTSInspectorAdvancedFrame::Localize()
{
    btnRetry->setText(TLangChanger::T(QStringLiteral("Try again")));
    btnSettings->setText(TLangChanger::T(QStringLiteral("Preferences")));
    actCopyValue->setText(TLangChanger::T(QStringLiteral("Copy value")));
    actCopyNameAndValue->setText(TLangChanger::T(QStringLiteral("Copy name and value")));
    actCopyAll->setText(TLangChanger::T(QStringLiteral("Copy all")));
    actRefresh->setText(TLangChanger::T(QStringLiteral("Refresh")));
    // The header is hidden, but "Copy all" leaves out columns without a caption.
    LocalizePropertyTreeHeader(vstAdvanced);
    // The state message is translated while painting, so a repaint is enough to change its
    // language.
    vstAdvanced->viewport()->update();
}

// The result also tells SetSubject which cast it may make: asvAccount stands for a TWTSUser and
// asvComputer for a TWTServer. A process is treated like no entity.
TAdvancedSubject TWTSInspectorAdvancedFrame::SubjectKindOf(const TWTSEntity* entity)
{
    if (!entity)
        return TAdvancedSubject::asvNothing;
    switch (entity->Kind())
    {
    case TEntityKind::ekUser:
        return TAdvancedSubject::asvAccount;
    case TEntityKind::ekServer:
        return TAdvancedSubject::asvComputer;
    case TEntityKind::ekProcess:
        break;
    }
    return TAdvancedSubject::asvNothing;
}

// Copies the names out of the entity, so the later polling works from FSubject and the fields
// derived from it. FEntity is kept here only to compare addresses, not to read through it.
void TWTSInspectorAdvancedFrame::SetSubject(TWTSEntity* entity)
{
    TSubject subject;
    subject.Kind = SubjectKindOf(entity);
    if (subject.Kind == TAdvancedSubject::asvAccount)
    {
        const auto* user = static_cast<const TWTSUser*>(entity);
        subject.UserName = user->Data().UserName;
        subject.DomainName = user->Data().DomainName;
        subject.ServerName = user->ServerName();
    }
    else if (subject.Kind == TAdvancedSubject::asvComputer)
        subject.ServerName = static_cast<const TWTServer*>(entity)->ServerName();
    // An entity freed and another made at its address is a new subject, unless it names the same thing.
    if (entity && entity == FEntity && subject == FSubject)
        return;
    // Clear resets FEntity and FSubject too, so they are set after it; Decide reads FSubject and
    // therefore comes last.
    Clear();
    FEntity = entity;
    FSubject = subject;
    Decide();
}

void TWTSInspectorAdvancedFrame::SetActive(bool value)
{
    if (value == FActive)
        return;
    FActive = value;
    // The page state is left alone: going inactive only halts the polling, and going active again
    // resumes it if the page is still asking.
    UpdateTimer();
}

void TWTSInspectorAdvancedFrame::Clear()
{
    FEntity = nullptr;
    FSubject = TSubject();
    FKind = TAdvancedSubject::asvNothing;
    FDomain.clear();
    FAccount.clear();
    FHost.clear();
    FServer.clear();
    FUser = TDirectoryUser();
    FAnswer = TDirectoryAdvanced();
    FComputer = TDirectoryComputer();
    // FKind is asvNothing by now, so this empties FSections and the tree.
    RebuildSections();
    SetState(TAdvancedPageState::apsNothing);
}

void TWTSInspectorAdvancedFrame::LanguageChanged()
{
    Localize();
    // The names in FSections are stored texts, so they are made anew from the kept answers; the
    // directory is not asked again.
    RebuildSections();
}

void TWTSInspectorAdvancedFrame::DirectoryOptionsChanged()
{
    // Clear wipes the subject, so it is saved and put back before Decide judges it under the new
    // options. The names copied by SetSubject are enough for that; the entity is not read again.
    const TWTSEntity* entity = FEntity;
    const TSubject subject = FSubject;
    Clear();
    FEntity = entity;
    FSubject = subject;
    Decide();
}

// The checks run from the general to the particular, and the first that applies names the state.
// FKind and the names to ask for are set only on the way to apsAsking, so after any other outcome
// FKind is still asvNothing, as Clear left it, and neither refresh nor retry has anything to send.
void TWTSInspectorAdvancedFrame::Decide()
{
    TDirectoryManager& manager = GetDirectoryManager();
    if (FSubject.Kind == TAdvancedSubject::asvNothing)
        return SetState(TAdvancedPageState::apsNothing);
    if (!manager.Available())
        return SetState(TAdvancedPageState::apsNoDirectory);
    if (!manager.Ready())
        return SetState(TAdvancedPageState::apsTurnedOff);
    if (FSubject.Kind == TAdvancedSubject::asvAccount)
    {
        if (FSubject.UserName.isEmpty())
            return SetState(TAdvancedPageState::apsNothing);
        if (!manager.WillAnswer(FSubject.DomainName, FSubject.ServerName))
            return SetState(TAdvancedPageState::apsLocalAccount);
        // Poll, retry and refresh use these fields and not FSubject, so they must be set before
        // the asking state starts the timer.
        FDomain = FSubject.DomainName;
        FAccount = FSubject.UserName;
        FServer = FSubject.ServerName;
        FKind = TAdvancedSubject::asvAccount;
        return SetState(TAdvancedPageState::apsAsking);
    }
    if (!manager.WillAnswerAbout(FSubject.ServerName))
        return SetState(TAdvancedPageState::apsAddress);
    FHost = FSubject.ServerName;
    FKind = TAdvancedSubject::asvComputer;
    SetState(TAdvancedPageState::apsAsking);
}

void TWTSInspectorAdvancedFrame::SetState(TAdvancedPageState state)
{
    // Set first, because the repainted message and UpdateTimer both read FState.
    FState = state;
    vstAdvanced->viewport()->update();
    const bool refreshable = state == TAdvancedPageState::apsAnswered || state == TAdvancedPageState::apsMissing ||
                             state == TAdvancedPageState::apsFailed;
    // Asked only when it matters: the directory's readiness waits for the farm while the window is made.
    const bool canRetry = refreshable && GetDirectoryManager().CanRetry();
    // Only a failure shows the button; a found or missing entry can be asked for again through the
    // menu's refresh action alone.
    btnRetry->setVisible(state == TAdvancedPageState::apsFailed && canRetry);
    btnSettings->setVisible(state == TAdvancedPageState::apsTurnedOff);
    // isHidden reads each button's own flag. isVisible would be false for as long as the panel is
    // hidden, and the panel would never appear.
    pnlAction->setVisible(!btnRetry->isHidden() || !btnSettings->isHidden());
    actRefresh->setEnabled(canRetry);
    UpdateTimer();
}

void TWTSInspectorAdvancedFrame::UpdateTimer()
{
    // Restarting gives the full interval again. The first request goes out in Poll, on the first
    // tick, so a subject replaced within 400 ms is never asked for, which spares the directory
    // while the user steps through a list.
    tmrAsk->stop();
    if (FActive && FState == TAdvancedPageState::apsAsking)
        tmrAsk->start();
}

QString TWTSInspectorAdvancedFrame::StateMessage() const
{
    const bool computer = FSubject.Kind == TAdvancedSubject::asvComputer;
    switch (FState)
    {
    case TAdvancedPageState::apsNothing:
        return TLangChanger::T(QStringLiteral("Nothing to show"));
    case TAdvancedPageState::apsTurnedOff:
        return TLangChanger::T(QStringLiteral("Active Directory details are turned off."));
    case TAdvancedPageState::apsNoDirectory:
        // A failed look-up is no proof that the computer is outside a domain.
        if (GetDirectoryManager().JoinUnknown())
            return TLangChanger::T(
                QStringLiteral("Couldn't find out whether this computer is joined to a domain, so Active Directory "
                               "isn't searched."));
        return TLangChanger::T(QStringLiteral("This computer isn't joined to a domain."));
    case TAdvancedPageState::apsAddress:
        return TLangChanger::T(
            QStringLiteral("Active Directory can't be searched by address, so add this server by name."));
    case TAdvancedPageState::apsLocalAccount:
        return TLangChanger::T(QStringLiteral("This is a local account, not a domain one."));
    case TAdvancedPageState::apsAsking:
        return TLangChanger::T(QStringLiteral("Retrieving the information..."));
    // Seen only when the entry was found but gave no sections, since the message is painted just
    // for a tree without nodes.
    case TAdvancedPageState::apsAnswered:
        return computer ? TLangChanger::T(QStringLiteral("No further details for this server."))
                        : TLangChanger::T(QStringLiteral("No further details for this account."));
    case TAdvancedPageState::apsMissing:
        return computer ? TLangChanger::T(QStringLiteral("This server isn't in Active Directory."))
                        : TLangChanger::T(QStringLiteral("This account isn't in Active Directory."));
    case TAdvancedPageState::apsFailed:
        return TLangChanger::T(QStringLiteral("Couldn't get the details from Active Directory."));
    }
    return QString();
}

void TWTSInspectorAdvancedFrame::tmrAskTimer()
{
    // The timer keeps running while the page is hidden, but its ticks do nothing, so no request is
    // sent before the page is shown.
    if (!isVisible())
        return;
    TDirectoryManager& manager = GetDirectoryManager();
    // The directory may have stopped being ready since Decide ran. Starting over lets Decide pick
    // the fitting state, and any state other than apsAsking stops the timer.
    if (FKind == TAdvancedSubject::asvNothing || !manager.Ready())
        return DirectoryOptionsChanged();
    if (FKind == TAdvancedSubject::asvAccount)
    {
        // The server was added by address and its name is still being looked up.
        if (!manager.ServerNameKnown(FServer))
            return;
        // Judged again on each tick, because the server's name may have become known only after
        // Decide accepted the account.
        if (!manager.WillAnswer(FDomain, FServer))
            return SetState(TAdvancedPageState::apsLocalAccount);
    }
    else if (manager.AddressUnresolved(FHost))
        return SetState(TAdvancedPageState::apsAddress);

    bool newAnswer = false;
    const TDirectoryLookupState state = Poll(newAnswer);
    // An answer can come while the state is still pending: the user's data may be found before the
    // advanced data. Its rows are then shown at once and the polling goes on.
    if (newAnswer)
        RebuildSections();
    switch (state)
    {
    case TDirectoryLookupState::dlsFound:
        return SetState(TAdvancedPageState::apsAnswered);
    case TDirectoryLookupState::dlsMissing:
        return SetState(TAdvancedPageState::apsMissing);
    case TDirectoryLookupState::dlsFailed:
        return SetState(TAdvancedPageState::apsFailed);
    // Both leave the page in apsAsking with the timer running, so the next tick polls again.
    case TDirectoryLookupState::dlsUnknown:
    case TDirectoryLookupState::dlsPending:
        break;
    }
}

// For an account two look-ups feed the page, but the returned state is that of the advanced one
// alone; the user's data only adds to the sections. newAnswer tells the caller to rebuild them.
TDirectoryLookupState TWTSInspectorAdvancedFrame::Poll(bool& newAnswer)
{
    newAnswer = false;
    TDirectoryManager& manager = GetDirectoryManager();
    if (FKind == TAdvancedSubject::asvAccount)
    {
        // The manager asks only for what is neither cached nor being asked.
        manager.RequestAdvanced(FDomain, FAccount);
        // Once found, the user's data is not fetched again. Otherwise newAnswer would be set on
        // every tick while the advanced data is pending, and the tree would be rebuilt each time.
        if (FUser.State != TDirectoryLookupState::dlsFound)
        {
            TDirectoryUser user;
            manager.TryGet(FDomain, FAccount, user);
            if (user.State == TDirectoryLookupState::dlsFound)
            {
                FUser = user;
                newAnswer = true;
            }
        }
        TDirectoryAdvanced advanced;
        manager.TryGetAdvanced(FDomain, FAccount, advanced);
        if (advanced.State == TDirectoryLookupState::dlsFound)
        {
            FAnswer = advanced;
            newAnswer = true;
        }
        return advanced.State;
    }
    if (FKind == TAdvancedSubject::asvComputer)
    {
        manager.RequestComputer(FHost);
        TDirectoryComputer computer;
        manager.TryGetComputer(FHost, computer);
        if (computer.State == TDirectoryLookupState::dlsFound)
        {
            FComputer = computer;
            newAnswer = true;
        }
        return computer.State;
    }
    return TDirectoryLookupState::dlsUnknown;
}

void TWTSInspectorAdvancedFrame::btnRetryClick()
{
    TDirectoryManager& manager = GetDirectoryManager();
    // Asks again with the names already accepted by Decide, so the page goes straight back to
    // asking without a new decision.
    if (FKind == TAdvancedSubject::asvAccount)
        manager.RetryAdvanced(FDomain, FAccount);
    else if (FKind == TAdvancedSubject::asvComputer)
        manager.RetryComputer(FHost);
    // The answers on screen stay until new ones arrive.
    SetState(TAdvancedPageState::apsAsking);
}

void TWTSInspectorAdvancedFrame::btnSettingsClick()
{
    if (OnOpenSettings)
        OnOpenSettings(this);
}

// Unlike btnRetryClick this drops the old answers, so the page shows the asking message until new
// ones come. Without a subject being asked for it does nothing.
void TWTSInspectorAdvancedFrame::actRefreshExecute()
{
    TDirectoryManager& manager = GetDirectoryManager();
    if (FKind == TAdvancedSubject::asvAccount)
        manager.RefreshAdvanced(FDomain, FAccount);
    else if (FKind == TAdvancedSubject::asvComputer)
        manager.RetryComputer(FHost);
    else
        return;
    // FUser has to be emptied for Poll to fetch it again, as it skips a user already found.
    FUser = TDirectoryUser();
    FAnswer = TDirectoryAdvanced();
    FComputer = TDirectoryComputer();
    RebuildSections();
    SetState(TAdvancedPageState::apsAsking);
}

// FSections is replaced before the nodes, so the new nodes find their texts. Each section becomes
// a top-level node and its rows the children: sections of 3 and 0 rows give two top nodes, the
// first expanded with three children, the second without any.
void TWTSInspectorAdvancedFrame::RebuildSections()
{
    if (FKind == TAdvancedSubject::asvAccount)
        FSections = AccountSections(FUser, FAnswer);
    else if (FKind == TAdvancedSubject::asvComputer)
        FSections = ComputerSections(FComputer);
    else
        FSections.clear();
    TTreeModel* model = vstAdvanced->Model();
    model->BeginUpdate();
    try
    {
        model->Clear();
        for (const TAdvancedSection& section : FSections)
        {
            TTreeNode* sectionNode = model->AddChild(nullptr);
            // The rows carry null data, as they are found by their index.
            model->AddChildren(sectionNode, std::vector<void*>(size_t(section.Rows.size()), nullptr));
            model->SetExpandedFlag(sectionNode, !section.Rows.isEmpty());
        }
    }
    catch (...)
    {
        // BeginUpdate needs its EndUpdate on this path as well, or the model would stay in its
        // updating state.
        model->EndUpdate();
        throw;
    }
    model->EndUpdate();
    FitNameColumn();
}

// Only names of rows with a value count towards the width. If there are none, the width stays as
// it was.
void TWTSInspectorAdvancedFrame::FitNameColumn()
{
    const QFontMetrics metrics(vstAdvanced->font());
    int widest = 0;
    for (const TAdvancedSection& section : FSections)
        for (const TAdvancedRow& row : section.Rows)
            if (!row.Value.isEmpty())
                widest = std::max(widest, metrics.horizontalAdvance(row.Name));
    // Two indentation steps for the section and row levels, the widest name, and a margin of four
    // digits: indentation 16, name 100 and "00" 14 wide give 32 + 100 + 28 = 160.
    if (widest > 0)
        vstAdvanced->Header()->SetWidth(0, 2 * vstAdvanced->indentation() + widest +
                                               2 * metrics.horizontalAdvance(QStringLiteral("00")));
}

// Null for a section, for no node and for an index outside FSections. The pointer leads into
// FSections, so it must not be kept past the next RebuildSections.
const TAdvancedRow* TWTSInspectorAdvancedFrame::RowOf(const TTreeNode* node) const
{
    int section = -1;
    int row = -1;
    // The tree may show an older structure than the sections for one paint.
    if (!TryGetRowIndex(vstAdvanced, node, section, row) || section >= FSections.size() ||
        row >= FSections[section].Rows.size())
        return nullptr;
    return &FSections[section].Rows[row];
}

QString TWTSInspectorAdvancedFrame::NodeText(const TTreeNode* node, int column) const
{
    int section = -1;
    // A section shows its name in the first column only; column -1, used for a tree without
    // columns, counts as the first. The size check covers a node left from an older structure.
    if (TryGetSectionIndex(vstAdvanced, node, section))
        return section < FSections.size() && column <= 0 ? FSections[section].Name : QString();
    const TAdvancedRow* row = RowOf(node);
    if (!row)
        return QString();
    if (column <= 0)
        return row->Name;
    return column == 1 ? row->Value : QString();
}

void TWTSInspectorAdvancedFrame::ShowHint(const QPoint& viewportPos, const QPoint& globalPos)
{
    const TAdvancedRow* row = RowOf(vstAdvanced->NodeAt(viewportPos));
    if (!row || row->Value.isEmpty())
    {
        // Takes away a hint still open from another row when the mouse is over a section, a row
        // without a value or empty space.
        QToolTip::hideText();
        return;
    }
    // Directory values are outside input: the hint is plain text, whatever markup it may look like.
    const QString text = JoinNonEmptyLines({row->Name, row->Value}, 1);
    QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), vstAdvanced->viewport());
}

bool TWTSInspectorAdvancedFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == vstAdvanced)
    {
        // Ctrl+C is the tree's own: no window shortcut takes it, and the view's copy of the current cell
        // never runs (a section copies nothing).
        if (event->type() == QEvent::ShortcutOverride && IsCopyKey(static_cast<QKeyEvent*>(event)))
        {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which the
            // branch below turns into the copy.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
        {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            int key = keyEvent->key();
            HandlePropertyTreeCopyKey(vstAdvanced, key, keyEvent->modifiers());
            // HandlePropertyTreeCopyKey sets the key to 0 when it took it. Other keys go on to the
            // tree, so moving and searching still work.
            if (key == 0)
                return true;
        }
    }
    else if (watched == vstAdvanced->viewport() && event->type() == QEvent::ToolTip)
    {
        auto* help = static_cast<QHelpEvent*>(event);
        ShowHint(help->pos(), help->globalPos());
        // Reported as handled even when no hint is shown, so the view does not put up a tool tip
        // of its own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
