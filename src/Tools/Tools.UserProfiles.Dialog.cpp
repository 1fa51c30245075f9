/*
 * Shows the user profiles of one or more servers in a sortable, filterable list and lets the user
 * delete, open, copy and export them. A retrieval clears the list, then reads the servers one at a
 * time through RunRead; each result is copied into rows that the tree owns, and the last one ends
 * the busy state and reports the collected errors. A deletion works on copies of the selected rows
 * and finishes by starting a new retrieval. The filter only hides rows, so the report still covers
 * them. The busy state gates the actions and turns closing into cancelling.
 */
#include "Tools.UserProfiles.Dialog.h"

#include "Common.AsciiText.h"
#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.QuotedText.h"
#include "Common.TimeUtils.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "Tools.UserProfiles.Analytics.h"
#include "Tools.UserProfiles.Export.h"
#include "Tools.UserProfiles.Service.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <vector>

namespace ToolsUserProfilesDialog
{
// Serves both as the log category and as the name handed to the base dialog.
const QString ProfDlgCategory = QStringLiteral("UserProfiles");
constexpr int ProfileColumnCount = 8;
// Default widths by column index, so a new column needs an entry here, a caption, and a case in
// both CellText and CompareUserProfiles.
const int ColumnWidths[ProfileColumnCount] = {200, 100, 110, 60, 80, 200, 130, 90};

// The English text is itself the key of the translation, so changing a literal also changes what
// is looked up.
QString ProfDlgText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Hands the same pointer back, so that a widget can be created, named and assigned in one
// expression.
template <typename W> W* ProfDlgNamed(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Needs only operator<, and avoids the overflow that subtracting two 64-bit sizes could cause. For
// booleans false comes first, so profiles that are not loaded precede the loaded ones in ascending
// order.
template <typename T> int ProfCompare3(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A small person glyph in the text colour; the disabled state greys it for profiles that are not loaded.
QIcon UserIcon()
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined content, so the background must be cleared before the shapes are
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QApplication::palette().color(QPalette::Highlight));
    painter.drawEllipse(QRectF(10, 3, 12, 12));
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 17, 22, 13), 6, 6);
    painter.drawPath(body);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
} // namespace ToolsUserProfilesDialog

using namespace ToolsUserProfilesDialog;

// Compares the values behind the cells and not their texts: sizes go by bytes and last use by
// time, however CellText words them. The result is negative, zero or positive, and a column
// without a case makes all rows equal.
int CompareUserProfiles(const TUserProfile& a, const TUserProfile& b, int column)
{
    switch (UserProfileColumnFromIndex(column))
    {
    case TUserProfileColumn::upcUser:
        return CompareTextAscii(a.GetDisplayName(), b.GetDisplayName());
    case TUserProfileColumn::upcServer:
        return CompareTextAscii(a.ServerName(), b.ServerName());
    case TUserProfileColumn::upcStatus:
        // Orders by the raw flag bits, so profiles with the same combination of flags end up next
        // to each other.
        return ProfCompare3(a.StatusFlags().Bits, b.StatusFlags().Bits);
    case TUserProfileColumn::upcLoaded:
        return ProfCompare3(a.Loaded(), b.Loaded());
    case TUserProfileColumn::upcHealth:
        return ProfCompare3(int(a.HealthStatus()), int(b.HealthStatus()));
    case TUserProfileColumn::upcLocalPath:
        return CompareTextAscii(a.LocalPath(), b.LocalPath());
    case TUserProfileColumn::upcLastUse:
        return ProfCompare3(a.LastUseTime(), b.LastUseTime());
    case TUserProfileColumn::upcSize:
        return ProfCompare3(a.Size(), b.Size());
    }
    return 0;
}

// Splits at commas and white space, and quotes keep a name with such characters together: srv1,
// "srv 2" srv3 gives three names. Empty items are dropped, so a,,b gives two. Duplicates stay, and
// such a server is read twice.
QStringList ServerNamesFromCommaText(const QString& text)
{
    QStringList names;
    qsizetype i = 0;
    while (i < text.size())
    {
        const QChar c = text[i];
        if (c == u',' || c.isSpace())
        {
            ++i;
            continue;
        }
        QString name;
        // ReadQuotedItem has to move i past the item, as the loop does not advance it here. A
        // quote counts only at the start of an item; inside a plain name it is an ordinary
        // character.
        if (c == u'"')
            name = ReadQuotedItem(text, i);
        else
        {
            const qsizetype start = i;
            while (i < text.size() && text[i] != u',' && !text[i].isSpace())
                ++i;
            name = text.mid(start, i - start);
        }
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// One retrieval over every server: which server starts next, how many run, the error line of each.
struct TDlgUserProfiles::TRetrieval
{
    // Shared by the reads of all servers, so one cancellation applies to the whole run and not
    // just to the current server.
    std::shared_ptr<ICancellationToken> Token;
    // Index of the server to start next; it equals the number of servers once the last one has
    // been started.
    int Next = 0;
    // Goes up when a read starts and down when its result arrives. As the next server starts only
    // from that result, it does not exceed 1.
    int Running = 0;
    std::vector<QString> Errors; // by server index
    // Set by the first of the servers' reads that finds the retrieval cancelled, which logs it.
    std::shared_ptr<std::atomic<bool>> CancelLogged = std::make_shared<std::atomic<bool>>(false);
};

// BuildForm has to run before ConfigureTree, which uses the tree and the popup menu created there.
// SetBusy comes last, when the parts registered with SetBusyParts exist.
TDlgUserProfiles::TDlgUserProfiles(QWidget* owner, const QString& servers)
    : TBackgroundTableDialog(owner, ProfDlgCategory), FServers(ServerNamesFromCommaText(servers))
{
    setObjectName(QStringLiteral("DlgUserProfiles"));
    setWindowTitle(ProfDlgText("User profiles"));
    setMinimumSize(200, 200);
    BuildForm();
    ConfigureTree();
    SetBusy(false);
}

// The column layout is taken from the tree while the tree is still intact, and the rows are
// cleared only afterwards.
TDlgUserProfiles::~TDlgUserProfiles()
{
    CaptureFromTree(FColumnSettings, vstProfiles);
    FColumnSettings.SaveToStorageNoFlush();
    vstProfiles->Model()->Clear(); // frees the rows' profiles while the handlers still exist
}

void TDlgUserProfiles::BuildForm()
{
    auto* root = new QVBoxLayout(this);

    auto* pnlTop = ProfDlgNamed(new QWidget, "pnlTop");
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    lblUserProfiles = ProfDlgNamed(
        new QLabel(ProfDlgText("User profiles store settings for desktop and other information related to user "
                               "account.")),
        "lblUserProfiles");
    lblUserProfiles->setWordWrap(true);
    top->addWidget(lblUserProfiles, 1);
    auto* pnlFilter = ProfDlgNamed(new QWidget, "pnlFilter");
    auto* filter = new QHBoxLayout(pnlFilter);
    filter->setContentsMargins(0, 0, 0, 0);
    // The position of each item is its meaning: ProfileMatchesFilter casts the index to
    // TUserProfileTypeFilter. Items may be translated but not reordered, and index 0 must stay the
    // one that lets every type through.
    cmbFilterProfleType = ProfDlgNamed(new QComboBox, "cmbFilterProfleType");
    for (const char* item : {LANG_TEXT("all"), LANG_TEXT("local"), LANG_TEXT("temporary"), LANG_TEXT("roaming"),
                             LANG_TEXT("mandatory"), LANG_TEXT("corrupted")})
        cmbFilterProfleType->addItem(ProfDlgText(item));
    edFilterTime = ProfDlgNamed(new QSpinBox, "edFilterTime");
    // Zero switches the inactivity filter off.
    edFilterTime->setRange(0, 1000);
    // As with the type box, the index is cast, here to TInactivityPeriodUnit, so the order must
    // follow that enumeration.
    cmbFilter = ProfDlgNamed(new QComboBox, "cmbFilter");
    for (const char* item :
         {LANG_TEXT("hours"), LANG_TEXT("days"), LANG_TEXT("weeks"), LANG_TEXT("months"), LANG_TEXT("years")})
        cmbFilter->addItem(ProfDlgText(item));
    auto* lblProfiles = ProfDlgNamed(new QLabel(ProfDlgText("Profiles")), "lblProfiles");
    lblProfiles->setBuddy(cmbFilterProfleType);
    auto* lblInactive = ProfDlgNamed(new QLabel(ProfDlgText("Inactive")), "lblInactive");
    lblInactive->setBuddy(edFilterTime);
    filter->addWidget(lblProfiles);
    filter->addWidget(cmbFilterProfleType);
    filter->addSpacing(12);
    filter->addWidget(lblInactive);
    filter->addWidget(edFilterTime);
    filter->addWidget(cmbFilter);
    top->addWidget(pnlFilter);
    root->addWidget(pnlTop);
    // Connected only after the items are in: adding the first item to an empty combo box changes
    // its current index, which would run ApplyFilter before vstProfiles is created.
    connect(cmbFilterProfleType, &QComboBox::currentIndexChanged, this,
            [this]
            {
                vstProfiles->clearSelection();
                ApplyFilter();
            });
    connect(edFilterTime, &QSpinBox::valueChanged, this, [this] { ApplyFilter(); });
    connect(cmbFilter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });

    vstProfiles = ProfDlgNamed(new TListTree, "vstProfiles");
    root->addWidget(vstProfiles, 1);

    // Hint and shortcut may be null and are then left out. A shortcut reacts only while the focus
    // is in the widget that holds the action or in one of its children.
    const auto makeProfileAction = [this](const char* name, const char* caption, const char* hint, const char* shortcut)
    {
        QAction* action = MakeTableAction(name, caption, true);
        if (hint)
            action->setToolTip(ProfDlgText(hint));
        if (shortcut)
        {
            action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        return action;
    };
    actRefresh = makeProfileAction("actRefresh", LANG_TEXT("Refresh"), LANG_TEXT("Refresh"), "F5");
    actCopySelected =
        makeProfileAction("actCopySelected", LANG_TEXT("Copy to clipboard"), LANG_TEXT("Copy selected"), "Ctrl+C");
    actCopyAll = makeProfileAction("actCopyAll", LANG_TEXT("Copy all to clipboard"), LANG_TEXT("Copy all"), nullptr);
    actExport = makeProfileAction("actExport", LANG_TEXT("Export to file"), LANG_TEXT("Export to file"), "Ctrl+E");
    actDelete = makeProfileAction("actDelete", LANG_TEXT("Delete"), nullptr, "Del");
    actOpenProfilePath = makeProfileAction("actOpenProfilePath", LANG_TEXT("Open"), nullptr, "Ctrl+O");
    actSelectAll = makeProfileAction("actSelectAll", LANG_TEXT("Select all"), nullptr, "Ctrl+A");
    // The handlers test IsBusy themselves and do not rely on the enabled state alone, as a second
    // run would clear the list under the one in progress.
    connect(actRefresh, &QAction::triggered, this,
            [this]
            {
                if (!IsBusy())
                    StartRetrieveUserProfiles();
            });
    connect(actDelete, &QAction::triggered, this,
            [this]
            {
                if (!IsBusy())
                    StartDeleteUserProfiles();
            });
    connect(actOpenProfilePath, &QAction::triggered, this, [this] { OpenProfilePath(); });
    connect(actSelectAll, &QAction::triggered, this, [this] { SelectAllRows(); });
    connect(actCopySelected, &QAction::triggered, this, [this] { CopySelectedRowsToClipboard(vstProfiles); });
    connect(actCopyAll, &QAction::triggered, this,
            [this] { CopyTreeToClipboard(vstProfiles, false, false, ListSeparator(), false, false); });
    connect(actExport, &QAction::triggered, this, [this] { ExportToFile(); });

    pmUserProfiles = ProfDlgNamed(new QMenu(this), "pmUserProfiles");
    pmUserProfiles->addAction(actOpenProfilePath);
    pmUserProfiles->addAction(actDelete);
    pmUserProfiles->addSeparator();
    pmUserProfiles->addAction(actSelectAll);
    pmUserProfiles->addAction(actCopySelected);
    pmUserProfiles->addAction(actCopyAll);
    pmUserProfiles->addAction(actExport);
    pmUserProfiles->addSeparator();
    pmUserProfiles->addAction(actRefresh);

    auto* pnlBottom = ProfDlgNamed(new QWidget, "pnlBottom");
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    // The button takes its caption from the action and later triggers it, so the menu, the
    // shortcut and the button run the same code.
    btnExportToFile = ProfDlgNamed(new QPushButton(actExport->text()), "btnExportToFile");
    btnExportHTML = ProfDlgNamed(new QPushButton(ProfDlgText("Report...")), "btnExportHTML");
    btnDelete = ProfDlgNamed(new QPushButton(actDelete->text()), "btnDelete");
    ActivityIndicator = ProfDlgNamed(new QProgressBar, "ActivityIndicator");
    // An empty range makes the bar show endless movement, as the length of a read is not known in
    // advance.
    ActivityIndicator->setRange(0, 0);
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setMaximumSize(64, 12);
    CancelBtn = NewCloseButton(pnlBottom);
    connect(btnExportToFile, &QPushButton::clicked, actExport, &QAction::trigger);
    connect(btnExportHTML, &QPushButton::clicked, this, [this] { ExportReport(); });
    connect(btnDelete, &QPushButton::clicked, actDelete, &QAction::trigger);
    bottom->addWidget(btnExportToFile);
    bottom->addWidget(btnExportHTML);
    bottom->addWidget(btnDelete);
    bottom->addWidget(ActivityIndicator);
    // The notice line takes the stretch, which keeps the export and delete buttons on the left and
    // the close button on the right.
    bottom->addWidget(new TNoticeLine(pnlBottom), 1);
    bottom->addWidget(CancelBtn);
    root->addWidget(pnlBottom);
    SetBusyParts(ActivityIndicator, CancelBtn, nullptr, {});
}

void TDlgUserProfiles::ConfigureTree()
{
    TTreeModel* model = vstProfiles->Model();
    model->SetColumnCount(ProfileColumnCount);
    SetTable(vstProfiles);
    SetPopup(pmUserProfiles, false);
    // The icon is drawn once and kept by the handler, so painting a row does not draw the glyph
    // again. Only the first column carries it.
    model->OnGetImage = [icon = UserIcon()](const TTreeNode* node, int column)
    {
        if (column != 0)
            return QIcon();
        if (node->DataAs<TUserProfile>()->Loaded())
            return icon;
        // Not loaded: the greyed variant.
        return QIcon(icon.pixmap(QSize(32, 32), QIcon::Disabled));
    };
    model->OnCompare = [](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareUserProfiles(*a->DataAs<TUserProfile>(), *b->DataAs<TUserProfile>(), column); };
    // The tree nodes own their TUserProfile through a plain pointer, and this handler is where it
    // is freed. Code that needs a profile beyond the life of its row must copy it, as the deletion
    // and the report do.
    model->OnFreeNode = [](TTreeNode* node)
    {
        delete node->DataAs<TUserProfile>();
        node->Data = nullptr;
    };

    FColumnSettings.Initialize(QStringLiteral("UserProfiles.Columns"), UserProfileColumnCaptions(), ProfileColumnCount);
    const QStringList captions = UserProfileColumnCaptions().split(u',');
    const auto defaults = [&]
    {
        // The value() call gives an empty caption when the caption list is shorter than the column
        // count, where operator[] would read out of range.
        for (int i = 0; i < ProfileColumnCount; ++i)
            FColumnSettings.FColumns.FColumns[i] =
                TColumnState::Create(captions.value(i), ColumnWidths[i],
                                     i == int(TUserProfileColumn::upcSize) ? TColumnAlignment::caRight
                                                                           : TColumnAlignment::caLeft)
                    .WithPosition(i);
    };
    // The defaults are set before loading, so the settings are complete when the stored values are
    // read. If nothing was loaded they are set again, which discards whatever the attempt may have
    // left.
    defaults();
    FColumnSettings.LoadFromStorage();
    if (!FColumnSettings.FLoadedFromStorage)
        defaults();
    ApplyToTree(FColumnSettings, vstProfiles);
    // Column 0, the user, is the one that grows and shrinks with the window.
    vstProfiles->Header()->SetAutoSizeIndex(0);
    vstProfiles->Header()->SetAutoResize(true);
    // Without a sort column the rows go back to the order of the user names.
    SortInThreeSteps(0);
}

QString TDlgUserProfiles::EmptyText() const
{
    // Drawn only while the list has no rows: a list whose rows are all filtered out shows nothing.
    return IsBusy() ? ProfDlgText("Retrieving the information...") : ProfDlgText("< No Records >");
}

// Returns an empty text for a node without data. An empty cell in the Loaded column means that the
// profile is not loaded.
QString TDlgUserProfiles::CellText(const TTreeNode* node, int column) const
{
    const TUserProfile* profile = node->DataAs<TUserProfile>();
    if (!profile)
        return QString();
    switch (UserProfileColumnFromIndex(column))
    {
    case TUserProfileColumn::upcUser:
        return profile->GetDisplayName();
    case TUserProfileColumn::upcServer:
        return profile->ServerName();
    case TUserProfileColumn::upcStatus:
        return profile->GetStatusText();
    case TUserProfileColumn::upcLoaded:
        return profile->Loaded() ? ProfDlgText("Yes") : QString();
    case TUserProfileColumn::upcHealth:
        return profile->GetHealthStatusText();
    case TUserProfileColumn::upcLocalPath:
        return profile->LocalPath();
    case TUserProfileColumn::upcLastUse:
        return profile->GetLastUseTimeText();
    case TUserProfileColumn::upcSize:
        return profile->GetSizeText();
    }
    return QString();
}

// Kept apart from the constructor because ShowUserProfilesDialog localizes the form first, and the
// title with the server name must be set after that. The message prompts reuse this title.
void TDlgUserProfiles::ApplyCaption()
{
    if (FServers.size() == 1)
        setWindowTitle(Format(ProfDlgText("User profiles - %s"), {FServers.first()}));
    else if (FServers.size() > 1)
        setWindowTitle(Format(ProfDlgText("User profiles - %d servers"), {int32_t(FServers.size())}));
    else
        setWindowTitle(ProfDlgText("User profiles"));
}

void TDlgUserProfiles::PrepareShow()
{
    vstProfiles->Header()->FillClientWidth(vstProfiles->ClientWidth());
}

// Works from the current state and keeps none of its own, so it has to be called after each change
// to the rows, the selection or the busy state. Hidden rows count as rows here: copying all and
// exporting stay enabled when the filter hides the whole list.
void TDlgUserProfiles::UpdateActions()
{
    const bool idle = !IsBusy();
    const bool rows = vstProfiles->Model()->RootNodeCount() > 0;
    const bool selected = vstProfiles->SelectedCount() > 0;
    actRefresh->setEnabled(idle);
    actCopySelected->setEnabled(idle && selected);
    actCopyAll->setEnabled(idle && rows);
    actExport->setEnabled(idle && rows);
    actDelete->setEnabled(idle && selected);
    actOpenProfilePath->setEnabled(idle && selected);
    actSelectAll->setEnabled(idle && rows);
    btnExportToFile->setEnabled(actExport->isEnabled());
    btnDelete->setEnabled(actDelete->isEnabled());
}

// A row must pass both the inactivity and the type filter. With 90 and days set, a profile used
// yesterday lies after the cut-off and is hidden, while one last used a year ago goes on to the
// type test.
bool TDlgUserProfiles::ProfileMatchesFilter(const TUserProfile& profile) const
{
    const int count = edFilterTime->value();
    const int unit = cmbFilter->currentIndex();
    // A combo box without a current item reports -1, so the index is checked at both ends before
    // the cast.
    if (count > 0 && unit >= 0 && unit <= int(TInactivityPeriodUnit::ipuYears))
    {
        const TDateTime cutoff = InactivityCutoff(TInactivityPeriodUnit(unit), count);
        // Used since the cut-off: not inactive. A profile never used is never hidden by this filter.
        if (profile.LastUseTime() > 0 && profile.LastUseTime() >= cutoff)
            return false;
    }
    const int type = cmbFilterProfleType->currentIndex();
    // Index 0 is the entry for all types, and an index outside the enumeration is treated the same
    // way.
    if (type <= 0 || type > int(TUserProfileTypeFilter::uptfCorrupted))
        return true;
    return MatchesProfileType(TUserProfileTypeFilter(type), profile.StatusFlags());
}

void TDlgUserProfiles::ApplyFilter()
{
    // Row by row, not in an update bracket: that would reset the model and lose the selection.
    TTreeModel* model = vstProfiles->Model();
    // The list is flat, so walking the children of the root reaches every row, including those
    // hidden by an earlier filter that may have to come back.
    for (TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
        model->SetFiltered(node, !ProfileMatchesFilter(*node->DataAs<TUserProfile>()));
    UpdateActions();
}

// Callers make sure that no read is running. The dialog becomes busy before the list is cleared,
// so that the empty list already shows the retrieving text and not the one for no records.
void TDlgUserProfiles::StartRetrieveUserProfiles()
{
    SetBusy(true);
    vstProfiles->Model()->Clear();
    // Row numbers start again at zero and then run on across the servers.
    FReceived = 0;
    auto retrieval = std::make_shared<TRetrieval>();
    retrieval->Token = NewReadToken();
    // Sized once for all servers, so a failed read can write its line by server index and the
    // final message keeps the order of the servers.
    retrieval->Errors.resize(size_t(FServers.size()));
    LogInfo(ProfDlgCategory, ProfDlgText("Starting user profiles retrieval for %d servers"),
            {int32_t(FServers.size())});
    // Without servers the run ends here; StartNextServer would otherwise read the first element of
    // an empty list.
    if (FServers.isEmpty())
    {
        RetrievalCompleted(*retrieval);
        return;
    }
    // One server after the other: each server's read starts when the one before has ended.
    StartNextServer(retrieval);
    UpdateActions();
}

// Starts one server and, from its completion, the next. With three servers Next is 1 after the
// first start; the first two completions raise it to 2 and 3, and the third finds no server left
// and nothing running, so it completes the retrieval.
void TDlgUserProfiles::StartNextServer(const std::shared_ptr<TRetrieval>& retrieval)
{
    const int index = retrieval->Next++;
    ++retrieval->Running;
    // The name and the token are copied into locals so that the reading function captures them and
    // does not touch the dialog or its members.
    const QString server = FServers[index];
    const std::shared_ptr<ICancellationToken> token = retrieval->Token;
    // A cancelled retrieval is logged once, by the first read that finds it so, before or after its server.
    const auto stopsHere = [token, logged = retrieval->CancelLogged]
    {
        if (!token->IsCancelled())
            return false;
        // The exchange returns the old value, so only the first caller sees false and writes the
        // line, even if two reads were to test it at once.
        if (!logged->exchange(true))
            LogInfo(ProfDlgCategory, ProfDlgText("User profiles retrieval cancelled by user"));
        return true;
    };
    RunRead(
        token,
        [server, stopsHere]
        {
            // Held by a shared pointer, so that passing the result on to the completion does not
            // copy the profiles.
            auto profiles = std::make_shared<TUserProfileCollection>();
            if (stopsHere())
                return profiles;
            TUserProfileService service(server);
            service.RetrieveProfiles(*profiles);
            // The return value is ignored on purpose: the call only logs a cancellation that came
            // during the retrieval, and the profiles are returned either way.
            stopsHere();
            return profiles;
        },
        [this, retrieval, index, server](std::optional<std::shared_ptr<TUserProfileCollection>> profiles,
                                         const QString& error)
        {
            --retrieval->Running;
            if (profiles)
                AddProfiles(**profiles);
            else
            {
                // A server that fails leaves its line and the chain goes on, so the profiles of
                // the other servers are still listed.
                retrieval->Errors[size_t(index)] = Format(QStringLiteral("%s: %s"), {server, error});
                LogError(ProfDlgCategory, ProfDlgText("Couldn't retrieve profiles from %s: %s"), {server, error});
            }
            if (retrieval->Next < int(FServers.size()))
                StartNextServer(retrieval);
            else if (retrieval->Running == 0)
                RetrievalCompleted(*retrieval);
        });
}

// Copies each profile into a row of its own, because the collection belongs to the finished read.
// From the insertion on, the node owns the copy and OnFreeNode deletes it.
void TDlgUserProfiles::AddProfiles(const TUserProfileCollection& profiles)
{
    TTreeModel* model = vstProfiles->Model();
    std::vector<void*> rows;
    rows.reserve(size_t(profiles.Count()));
    for (const auto& profile : profiles)
    {
        auto* row = new TUserProfile(profile.get());
        // If the first server delivers three profiles they get 0 to 2, and the next server goes on
        // with 3.
        row->SetIndex(FReceived++);
        rows.push_back(row);
    }
    // One insertion, which keeps the selection of the rows already listed.
    for (TTreeNode* node : model->AddChildren(nullptr, rows))
        // Rows that arrive obey the filter the controls show, so a deletion never meets rows it hides.
        if (!ProfileMatchesFilter(*node->DataAs<TUserProfile>()))
            model->SetFiltered(node, true);
    // The new rows have to be sorted in among those of earlier servers, in whatever order is shown
    // at the moment.
    SortRowsAsShown();
    UpdateActions();
    vstProfiles->viewport()->update();
}

// Ends the busy state before any message appears, so the prompt does not hold the dialog in it.
// The column fitting waits until here because only now are the rows of all servers present.
void TDlgUserProfiles::RetrievalCompleted(const TRetrieval& retrieval)
{
    SetBusy(false);
    AutoFitIfNeeded(FColumnSettings, vstProfiles);
    vstProfiles->Header()->FillClientWidth(vstProfiles->ClientWidth()); // the User column takes the rest
    QString errorText;
    // Servers that were read without an error have an empty entry and are skipped, so the user
    // gets one message with a line per failed server.
    for (const QString& line : retrieval.Errors)
        if (!line.isEmpty())
            errorText += line + QStringLiteral("\r\n");
    if (!errorText.isEmpty())
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), errorText);
    LogInfo(ProfDlgCategory, ProfDlgText("User profiles retrieval completed"));
}

// Collects and confirms first, then deletes through RunRead. Nothing changes and the dialog does
// not become busy until the user answers yes.
void TDlgUserProfiles::StartDeleteUserProfiles()
{
    // Only rows the filter shows: a selection that the filter hides is never deleted unseen.
    auto profiles = std::make_shared<std::vector<TUserProfile>>();
    bool anyLoaded = false;
    for (const TTreeNode* node : vstProfiles->SelectedNodes())
        if (vstProfiles->IsShown(node))
        {
            // A copy, so the deletion does not depend on the tree nodes, which are freed when the
            // list is cleared.
            profiles->emplace_back(node->DataAs<TUserProfile>());
            anyLoaded = anyLoaded || profiles->back().Loaded();
        }
    if (profiles->empty())
        return;
    QString question = ProfDlgText("Are you sure you want to delete the selected user profiles?");
    // What goes, named: the user, the server and the folder of each profile (a long choice ends in a count).
    constexpr size_t NamedProfiles = 8;
    QStringList named;
    // With ten profiles selected, eight are named and the last line says that there are 2 more.
    for (size_t i = 0; i < std::min(profiles->size(), NamedProfiles); ++i)
    {
        const TUserProfile& profile = (*profiles)[i];
        // The SID stands in when the profile has no user name, so that a line never lacks its
        // owner.
        named << Format(QStringLiteral("%s@%s (%s)"),
                        {profile.UserName().isEmpty() ? profile.SID() : profile.UserName(), profile.ServerName(),
                         profile.LocalPath()});
    }
    if (profiles->size() > NamedProfiles)
        named << Format(ProfDlgText("and %d more"), {int32_t(profiles->size() - NamedProfiles)});
    question += QStringLiteral("\n\n") + named.join(u'\n');
    // Only a warning: loaded profiles stay in the batch, and a failure to delete one is reported
    // like any other.
    if (anyLoaded)
        question +=
            QStringLiteral("\n\n") +
            ProfDlgText("Note: Loaded profiles cannot be deleted. Log off users before deleting their profiles.");
    // No is the default answer, and any result other than yes leaves the profiles alone.
    if (ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(), question, pbYes | pbNo, mrNo) != mrYes)
        return;
    SetBusy(true);
    LogInfo(ProfDlgCategory, ProfDlgText("Starting deletion of %d user profiles"), {int32_t(profiles->size())});
    const std::shared_ptr<ICancellationToken> token = NewReadToken();
    RunRead(
        token,
        [profiles, token]
        {
            // The profiles deleted, and a line per failure.
            std::pair<int32_t, QStringList> outcome{0, {}};
            for (const TUserProfile& profile : *profiles)
            {
                // Cancel stops the batch between two deletions.
                if (token->IsCancelled())
                    break;
                // Caught inside the loop, so one profile that cannot be deleted does not stop
                // those after it.
                try
                {
                    // The selection can span several servers, so the service is made for the
                    // server of each profile.
                    TUserProfileService service(profile.ServerName());
                    service.DeleteProfile(profile);
                    ++outcome.first;
                }
                catch (const std::exception& e)
                {
                    outcome.second << Format(QStringLiteral("%s: %s"), {profile.ServerName(), ExceptionMessage(e)});
                    LogError(ProfDlgCategory, ProfDlgText("Couldn't delete profile on %s: %s"),
                             {profile.ServerName(), ExceptionMessage(e)});
                }
            }
            return outcome;
        },
        [this, requested = int32_t(profiles->size())](std::optional<std::pair<int32_t, QStringList>> outcome,
                                                      const QString& error)
        {
            SetBusy(false);
            // Without an outcome the run as a whole failed: the count is 0 and the error text
            // becomes the only line below.
            const int32_t deleted = outcome ? outcome->first : 0;
            // With five requested and three deleted, the notice gives both numbers; the short form
            // appears only when they match.
            ShowNotice(this, deleted == requested ? TLangText("Deleted %d user profiles", {deleted})
                                                  : TLangText("Deleted %d of %d user profiles", {deleted, requested}));
            QString errorText;
            for (const QString& line : outcome ? outcome->second : QStringList{error})
                errorText += line + QStringLiteral("\r\n");
            if (!errorText.isEmpty())
                ShowMessagePrompt(TMessageKind::mkError, windowTitle(), errorText);
            // The list is read again after failures too, so it shows what the servers now hold and
            // not what the batch was meant to do.
            StartRetrieveUserProfiles();
        });
}

void TDlgUserProfiles::CancelRead()
{
    // The running step ends in the background; nothing of it reaches the list any more.
    TBackgroundTableDialog::CancelRead();
    LogDebug(ProfDlgCategory, QStringLiteral("User requested cancellation of profile retrieval"));
}

// The call that cancels leaves the window open; it takes another one, when the dialog is idle, to
// close it.
void TDlgUserProfiles::reject()
{
    // Closing the window while busy cancels too, as Cancel and Escape do.
    if (IsBusy())
        CancelRead();
    else
        QDialog::reject();
}

// Opens the folder of the first selected row only. ProfileFolderUrl turns the server and its local
// path into the address, and an invalid or empty result is refused with a message before anything
// reaches the desktop.
void TDlgUserProfiles::OpenProfilePath()
{
    const QList<TTreeNode*> selected = vstProfiles->SelectedNodes();
    if (IsBusy() || selected.isEmpty())
        return;
    const TUserProfile* profile = selected.first()->DataAs<TUserProfile>();
    const QUrl url = ProfileFolderUrl(profile->ServerName(), profile->LocalPath());
    if (!url.isValid() || url.isEmpty())
    {
        LogWarning(ProfDlgCategory, QStringLiteral("Refused to open the profile path %s of %s"),
                   {profile->LocalPath(), profile->ServerName()});
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(),
                          Format(ProfDlgText("The profile path \"%s\" cannot be opened."), {profile->LocalPath()}));
        return;
    }
    // A failed start is only logged; the user sees no message for it.
    if (!QDesktopServices::openUrl(url))
        LogWarning(ProfDlgCategory, QStringLiteral("Couldn't open %s"), {url.toString()});
}

// Walks hidden rows as well, which is why StartDeleteUserProfiles tests IsShown for each selected
// node.
void TDlgUserProfiles::SelectAllRows()
{
    for (TTreeNode* node = vstProfiles->Model()->RootNode()->FirstChild(); node; node = node->NextSibling())
        vstProfiles->SetSelected(node, true);
    UpdateActions();
}

QByteArray TDlgUserProfiles::ExportCsv() const
{
    return TreeToCsv(vstProfiles);
}

void TDlgUserProfiles::ExportToFile()
{
    // The CSV is passed as a function, so its text is built when SaveCsvFile asks for it and not
    // before.
    if (!IsBusy() && vstProfiles->Model()->RootNodeCount() > 0)
        SaveCsvFile(QStringLiteral("profiles"), [this] { return ExportCsv(); });
}

// Builds the report from the rows already listed, without asking the servers again. One server
// puts its name in the file name, several leave only the timestamp.
void TDlgUserProfiles::ExportReport()
{
    TTreeModel* model = vstProfiles->Model();
    if (model->RootNodeCount() == 0)
        return;
    const TUserProfileSectionDefs sections = TUserProfileExporter::Sections();
    const QString fileName =
        FServers.size() == 1
            ? Format(QStringLiteral("user_profiles_%s_%s.html"), {FServers.first(), FileNameTimestamp()})
            : Format(QStringLiteral("user_profiles_%s.html"), {FileNameTimestamp()});
    RunReportExport(sections, TUserProfileExporter::GetTemplateDirectory(), QStringLiteral("DlgUserProfilesExport"),
                    fileName,
                    [this, model](const TReportExportResult& options)
                    {
                        // Every row, hidden ones too, in the list's order.
                        TUserProfileCollection profiles;
                        // The collection owns its profiles, so it gets copies; handing over the
                        // row pointers would free them twice.
                        for (const TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
                            profiles.Add(std::make_unique<TUserProfile>(node->DataAs<TUserProfile>()));
                        TUserProfileSummary summary;
                        // Summary and analytics are computed from the same copies that are
                        // exported, so the figures and the listed profiles agree.
                        summary.Fill(profiles);
                        TUserProfileAnalytics analytics;
                        analytics.Calculate(profiles);
                        const QString caption = FServers.size() == 1
                                                    ? FServers.first()
                                                    : Format(QStringLiteral("%d servers"), {int32_t(FServers.size())});
                        TUserProfileExporter::ExportToHTML(options.OutputPath, options.TemplatePath, profiles, summary,
                                                           analytics, caption, options.EnabledSections);
                    });
}

// Runs the dialog modally and returns when it is closed. The size is restored before exec and
// saved after it under the same key, so the two names must stay equal.
void ShowUserProfilesDialog(const QString& servers)
{
    TDlgUserProfiles dialog(QApplication::activeWindow(), servers);
    LocalizeForm(&dialog);
    dialog.ApplyCaption();
    RestoreControlSize(&dialog, QStringLiteral("DlgUserProfiles"), 813, 539);
    dialog.exec();
    SaveFormSize(&dialog, QStringLiteral("DlgUserProfiles"));
}

#include "moc_Tools.UserProfiles.Dialog.cpp"
