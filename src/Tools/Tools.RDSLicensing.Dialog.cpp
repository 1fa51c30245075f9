/*
 * Shows the licence key packs of one server in a sortable table under three header values, and
 * copies them or exports them as CSV. A read starts in StartRetrieveLicenses, which clears the
 * view and gives RunRead a reading function and a completion; the completion fills the header and
 * the rows through ShowLicenseInfo. Each row owns a heap copy of its key pack, and sorting, icons,
 * cell texts and the export work from these records. The busy state decides which actions are
 * enabled, what the empty table says and whether closing cancels the read or ends the dialog.
 */
#include "Tools.RDSLicensing.Dialog.h"

#include "Common.AsciiText.h"
#include "Common.DateTime.h"
#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "LangChanger.Manager.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "Tools.WMI.Helpers.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ToolsRDSLicensingDialog
{
const QString LicDlgCategory = QStringLiteral("RDSLicensing");
// The columns are known by number in Columns, ColumnCaptions, CompareKeyPacks, CellText and the
// image handler, so adding or moving one means changing them together.
constexpr int ColumnCount = 8;
constexpr int TypeColumn = 1;
constexpr int StatusColumn = 6;

QString LicDlgText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Returns the widget with its own type, so creating, naming and assigning it fit in one
// expression.
template <typename W> W* LicDlgNamed(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starting width and alignment of a column. The width is a lower bound, which ConfigureTree raises
// for Type and Status when their texts need more.
struct TColumnDef
{
    int Width;
    TColumnAlignment Alignment;
};

const TColumnDef Columns[ColumnCount] = {{150, TColumnAlignment::caLeft}, {80, TColumnAlignment::caLeft},
                                         {70, TColumnAlignment::caRight}, {70, TColumnAlignment::caRight},
                                         {80, TColumnAlignment::caRight}, {100, TColumnAlignment::caLeft},
                                         {60, TColumnAlignment::caLeft},  {54, TColumnAlignment::caLeft}};

// The captions are translated as one string and split at the commas afterwards, so a translation
// must keep eight parts in this order and no comma inside a caption.
QString ColumnCaptions()
{
    return LicDlgText("Product,Type,Total,Issued,Available,Expiration,Status,Description");
}

// Compares instead of subtracting, which could overflow for integers far apart, and so serves the
// dates as well. Compare3(3, 5) gives -1, Compare3(5, 3) gives 1, and equal values give 0.
template <typename T> int Compare3(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// One cell of the export: always quoted, inner quotes doubled, an empty cell a single blank between the
// quotes; a cell a spreadsheet would take for a formula gets a leading apostrophe.
QString LicDlgCsvCell(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("\" \"");
    QString cell = text;
    // Only the first character counts: =A1 becomes '=A1 and -5 becomes '-5, while 10-5 stays as it
    // is. front() needs a non-empty text, which the return above ensures.
    if (QStringLiteral("=+-@").contains(cell.front()) || cell.front() == QLatin1Char('\t') ||
        cell.front() == QLatin1Char('\r'))
        cell.prepend(QLatin1Char('\''));
    // Inner quotes are doubled before the outer ones are added, otherwise the outer ones would be
    // doubled too. The text 5" disk ends up as "5"" disk".
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QIcon StatusIcon(TLicenseStatus status)
{
    QStyle* style = QApplication::style();
    switch (status)
    {
    case TLicenseStatus::lsOK:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TLicenseStatus::lsWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    // A status other than OK and warning falls through to the critical icon, so a new enum value
    // would show as the worst case until it gets its own branch.
    default:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    }
}
} // namespace ToolsRDSLicensingDialog

using namespace ToolsRDSLicensingDialog;

// Orders two packs by the value behind the column, not by the text shown: totals compare as
// numbers, so 9 comes before 10, and Type and Status follow their enum values, which keeps the
// order the same in every language. An unknown column answers 0, which counts as equal.
int CompareKeyPacks(const TLicenseKeyPack& a, const TLicenseKeyPack& b, int column)
{
    switch (column)
    {
    case 0:
        return CompareTextAscii(a.ProductVersion, b.ProductVersion);
    case 1:
        return Compare3(int(a.KeyPackType), int(b.KeyPackType));
    case 2:
        return Compare3(a.TotalLicenses, b.TotalLicenses);
    case 3:
        return Compare3(a.IssuedLicenses, b.IssuedLicenses);
    case 4:
        return Compare3(a.AvailableLicenses, b.AvailableLicenses);
    case 5:
        return Compare3(a.ExpirationDate, b.ExpirationDate);
    case 6:
        return Compare3(int(a.GetStatus()), int(b.GetStatus()));
    case 7:
        return CompareTextAscii(a.Description, b.Description);
    default:
        return 0;
    }
}

TDlgRDSLicensing::TDlgRDSLicensing(QWidget* owner, const QString& serverName, const QString& userName,
                                   const QString& password)
    : TBackgroundTableDialog(owner, LicDlgCategory), FServerName(serverName), FUserName(userName), FPassword(password)
{
    setObjectName(QStringLiteral("DlgRDSLicensing"));
    setWindowTitle(LicDlgText("RDS licenses"));
    setMinimumSize(500, 300);
    // The order matters: BuildForm creates the table and the menu that ConfigureTree then sets up,
    // and SetBusy needs the parts that BuildForm registers through SetBusyParts.
    BuildForm();
    ConfigureTree();
    SetBusy(false);
}

TDlgRDSLicensing::~TDlgRDSLicensing()
{
    // The column layout is read from the live table, so this has to happen here, before the base
    // class and the child widgets are destroyed.
    CaptureFromTree(FColumnSettings, vstLicenses);
    FColumnSettings.SaveToStorageNoFlush();
    WipeSecret(FPassword);
    vstLicenses->Model()->Clear(); // frees the rows' records while the handlers still exist
}

void TDlgRDSLicensing::BuildForm()
{
    auto* root = new QVBoxLayout(this);
    auto* pnlHeader = LicDlgNamed(new QWidget, "pnlHeader");
    auto* grid = new QGridLayout(pnlHeader);
    const auto valueLabel = [](const char* name)
    {
        auto* label = LicDlgNamed(new QLabel, name);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    lblLicenseServerValue = valueLabel("lblLicenseServerValue");
    lblGracePeriodValue = valueLabel("lblGracePeriodValue");
    lblSummaryValue = LicDlgNamed(new QLabel, "lblSummaryValue");
    grid->addWidget(LicDlgNamed(new QLabel(LicDlgText("License server")), "lblLicenseServer"), 0, 0);
    grid->addWidget(lblLicenseServerValue, 0, 1);
    grid->addWidget(LicDlgNamed(new QLabel(LicDlgText("Grace period")), "lblGracePeriod"), 1, 0);
    grid->addWidget(lblGracePeriodValue, 1, 1);
    grid->addWidget(LicDlgNamed(new QLabel(LicDlgText("Summary")), "lblSummary"), 2, 0);
    grid->addWidget(lblSummaryValue, 2, 1);
    grid->setColumnStretch(1, 1);
    ActivityIndicator = LicDlgNamed(new QProgressBar, "ActivityIndicator");
    // An empty range turns QProgressBar into a moving busy bar without a percentage, as the read
    // reports no progress.
    ActivityIndicator->setRange(0, 0);
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setMaximumSize(64, 12);
    grid->addWidget(ActivityIndicator, 0, 2);
    root->addWidget(pnlHeader);

    vstLicenses = LicDlgNamed(new TListTree, "vstLicenses");
    root->addWidget(vstLicenses, 1);

    // Creates an action and adds it to the dialog itself, without which its shortcut would not
    // react. The shortcut context limits the key to the dialog and its child widgets; a null
    // shortcut leaves the action without a key.
    const auto makeAction = [this](const char* name, const char* caption, const char* shortcut)
    {
        auto* action = LicDlgNamed(new QAction(LicDlgText(caption), this), name);
        if (shortcut)
        {
            action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(action);
        return action;
    };
    actRefresh = makeAction("actRefresh", LANG_TEXT("Refresh"), "F5");
    actExport = makeAction("actExport", LANG_TEXT("Export to file"), nullptr);
    actCopySelected = makeAction("actCopySelected", LANG_TEXT("Copy selected"), "Ctrl+C");
    actCopyAll = makeAction("actCopyAll", LANG_TEXT("Copy all"), nullptr);
    actClose = makeAction("actClose", LANG_TEXT("Close"), nullptr);
    // Checks the busy state itself, because StartRetrieveLicenses clears the rows and takes a new
    // token without asking whether a read is running.
    connect(actRefresh, &QAction::triggered, this,
            [this]
            {
                if (!IsBusy())
                    StartRetrieveLicenses();
            });
    connect(actExport, &QAction::triggered, this, [this] { ExportToFile(); });
    connect(actCopySelected, &QAction::triggered, this, [this] { CopySelectedRowsToClipboard(vstLicenses); });
    connect(actCopyAll, &QAction::triggered, this, [this] { CopyAllRowsToClipboard(vstLicenses); });
    // Close takes the same way as Escape, through reject(), so during a read it cancels instead of
    // closing.
    connect(actClose, &QAction::triggered, this, [this] { reject(); });

    pmLicenses = LicDlgNamed(new QMenu(this), "pmLicenses");
    pmLicenses->addAction(actCopySelected);
    pmLicenses->addAction(actCopyAll);
    pmLicenses->addSeparator();
    pmLicenses->addAction(actExport);
    pmLicenses->addSeparator();
    pmLicenses->addAction(actRefresh);

    auto* pnlButtons = LicDlgNamed(new QWidget, "pnlButtons");
    auto* buttons = new QHBoxLayout(pnlButtons);
    btnExport = LicDlgNamed(new QPushButton(actExport->text()), "btnExport");
    btnRefresh = LicDlgNamed(new QPushButton(actRefresh->text()), "btnRefresh");
    btnClose = LicDlgNamed(new QPushButton(actClose->text()), "btnClose");
    // The buttons trigger the actions instead of calling the methods, so button, menu and shortcut
    // share one handler.
    connect(btnExport, &QPushButton::clicked, actExport, &QAction::trigger);
    connect(btnRefresh, &QPushButton::clicked, actRefresh, &QAction::trigger);
    connect(btnClose, &QPushButton::clicked, actClose, &QAction::trigger);
    buttons->addWidget(btnExport);
    buttons->addWidget(new TNoticeLine(pnlButtons), 1);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClose);
    root->addWidget(pnlButtons);
    // Stands at the end because it passes pointers that must already be assigned.
    SetBusyParts(ActivityIndicator, btnClose, nullptr, {});
}

void TDlgRDSLicensing::ConfigureTree()
{
    TTreeModel* model = vstLicenses->Model();
    model->SetColumnCount(ColumnCount);
    SetTable(vstLicenses);
    SetPopup(pmLicenses, false);
    model->OnGetImage = [](const TTreeNode* node, int column)
    {
        if (column != 6)
            return QIcon();
        return StatusIcon(node->DataAs<TLicenseKeyPack>()->GetStatus());
    };
    model->OnCompare = [](const TTreeNode* a, const TTreeNode* b, int column)
    { return CompareKeyPacks(*a->DataAs<TLicenseKeyPack>(), *b->DataAs<TLicenseKeyPack>(), column); };
    // A node owns the key pack that FillKeyPackList allocated for it, and this handler is where
    // the pack is deleted. It must be set before the first row is added and stay set until the
    // last one is gone.
    model->OnFreeNode = [](TTreeNode* node)
    {
        delete node->DataAs<TLicenseKeyPack>();
        node->Data = nullptr;
    };

    FColumnSettings.Initialize(QStringLiteral("RDSLicensing.Columns"), ColumnCaptions(), ColumnCount);
    const QStringList captions = ColumnCaptions().split(QLatin1Char(','));
    // Without a stored layout every column starts at the width of its table entry, the Type and Status columns
    // widened to hold their longest text of the current language in the list's font (margins and, for Status, its
    // icon included).
    const QFontMetrics metrics = vstLicenses->fontMetrics();
    // Measures in pixels with the list's own font, adds the extra space and converts the sum with
    // ScaleToDesign, so that the result can be compared with the widths in Columns.
    const auto widest = [&](const QStringList& texts, int extra)
    {
        int width = 0;
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text));
        return ScaleToDesign(width + extra, vstLicenses->PixelsPerInch());
    };
    QStringList types;
    // Runs through the type numbers -1 to 6 to find the longest translated name; a type outside
    // this range would not be counted in the width.
    for (int32_t type = -1; type <= 6; ++type)
        types << KeyPackTypeToText(KeyPackTypeFromInt(type));
    QStringList statuses;
    for (const TLicenseStatus status : {TLicenseStatus::lsOK, TLicenseStatus::lsWarning, TLicenseStatus::lsCritical})
        statuses << LicenseStatusToText(status);
    // Allows the icon's width plus 16; 32 stands in for both when the list has no valid icon size.
    // An icon 20 wide gives 36.
    const int iconAndMargins = vstLicenses->iconSize().isValid() ? vstLicenses->iconSize().width() + 16 : 32;
    std::array<int, ColumnCount> least{};
    least[TypeColumn] = widest(types, 16);
    least[StatusColumn] = widest(statuses, iconAndMargins);
    // Takes the larger of the table entry and the measured width. Type has 80 in the table, so a
    // text that needs 95 gives 95 and one that needs 70 leaves 80; columns that were not measured
    // have 0 in least and keep their entry.
    const auto defaults = [&]
    {
        for (int i = 0; i < ColumnCount; ++i)
            FColumnSettings.FColumns.FColumns[i] =
                TColumnState::Create(captions.value(i).trimmed(), std::max(Columns[i].Width, least[size_t(i)]),
                                     Columns[i].Alignment)
                    .WithPosition(i);
    };
    // Filled before loading so that each column has a caption, alignment and position to start
    // from, and filled again below when nothing was loaded, whatever the attempt left behind.
    defaults();
    // A stored layout is applied as stored: a column the user narrowed stays so.
    FColumnSettings.LoadFromStorage();
    if (!FColumnSettings.FLoadedFromStorage)
        defaults();
    ApplyToTree(FColumnSettings, vstLicenses);
    vstLicenses->Header()->SetAutoSizeIndex(ColumnCount - 1);
    vstLicenses->Header()->SetAutoResize(true);
    SortInThreeSteps(-1);
}

// StartRetrieveLicenses empties the table before it goes busy, so the first text belongs to a
// running read and the second to one that ended without rows.
QString TDlgRDSLicensing::EmptyText() const
{
    return IsBusy() ? LicDlgText("Retrieving the information...") : LicDlgText("< No License Packs >");
}

// The single source of the cell texts: ExportCsv calls it too, so the file holds what the table
// shows. A node without a record gives an empty text.
QString TDlgRDSLicensing::CellText(const TTreeNode* node, int column) const
{
    const TLicenseKeyPack* pack = node->DataAs<TLicenseKeyPack>();
    if (!pack)
        return QString();
    switch (column)
    {
    case 0:
        return pack->ProductVersion;
    case 1:
        return pack->GetKeyPackTypeName();
    case 2:
        return QString::number(pack->TotalLicenses);
    case 3:
        return QString::number(pack->IssuedLicenses);
    case 4:
        return QString::number(pack->AvailableLicenses);
    case 5:
        // A pack without an expiration gives an empty cell instead of a meaningless date.
        return pack->HasExpiration() ? LocalDateText(DateTimeToQDateTime(pack->ExpirationDate).date()) : QString();
    case 6:
        return LicenseStatusToText(pack->GetStatus());
    case 7:
        return pack->Description;
    default:
        return QString();
    }
}

void TDlgRDSLicensing::PrepareShow()
{
    vstLicenses->Header()->FillClientWidth(vstLicenses->ClientWidth()); // the description takes the rest
}

// Works out the enabled states anew from the busy flag, the row count and the selection, so it has
// to run after a change to one of them. The buttons come last because they copy the state of their
// actions.
void TDlgRDSLicensing::UpdateActions()
{
    const bool idle = !IsBusy();
    const bool rows = vstLicenses->Model()->RootNodeCount() > 0;
    actRefresh->setEnabled(idle && !IsLoading());
    actExport->setEnabled(idle && rows);
    actCopySelected->setEnabled(idle && vstLicenses->SelectedCount() > 0);
    actCopyAll->setEnabled(idle && rows);
    btnExport->setEnabled(actExport->isEnabled());
    btnRefresh->setEnabled(actRefresh->isEnabled());
}

// Empties the view, goes busy and starts the read. The caller must make sure that no read is
// running, as the refresh handler does.
void TDlgRDSLicensing::StartRetrieveLicenses()
{
    LogInfo(LicDlgCategory, LicDlgText("Starting license retrieval for server: %s"), {FServerName});
    const std::shared_ptr<ICancellationToken> token = NewReadToken();
    vstLicenses->Model()->Clear();
    lblLicenseServerValue->clear();
    lblGracePeriodValue->clear();
    lblSummaryValue->clear();
    SetBusy(true);
    // The reading function gets copies and does not capture this, so it touches no member or
    // widget of the dialog while it runs. Its lambda is mutable because it wipes its own password
    // copy.
    const QString server = FServerName, user = FUserName;
    QString password = FPassword;
    RunRead(
        token,
        [server, user, password]() mutable
        {
            TLicenseServerInfo info;
            try
            {
                info = RetrieveLicenseInfo(server, user, password);
            }
            catch (const std::exception& e)
            {
                // Turns the exception into an ordinary result, which ShowLicenseInfo then reports
                // like any other key pack error. Nothing read before the exception survives, since
                // info is assigned only when RetrieveLicenseInfo returns.
                info.ServerName = server;
                info.KeyPacksError = ExceptionMessage(e);
            }
            // Placed behind the try block so that it runs after a successful read as well as after
            // a caught exception.
            WipeSecret(password);
            return info;
        },
        [this](std::optional<TLicenseServerInfo> info, const QString&)
        {
            // Busy ends before anything is shown: UpdateActions, called while the rows are filled,
            // enables nothing as long as IsBusy() holds, and an error message should not appear
            // over a form that still looks at work.
            SetBusy(false);
            try
            {
                // Without a result the view stays as cleared at the start.
                if (info)
                    ShowLicenseInfo(*info);
            }
            catch (const std::exception& e)
            {
                LogError(LicDlgCategory, LicDlgText("Error in license retrieval completion handler: %s"),
                         {ExceptionMessage(e)});
            }
        });
    // The rows are gone and the dialog is busy, so this switches the actions off for the time of
    // the read.
    UpdateActions();
}

// The base class does the cancelling; this override adds the log records.
void TDlgRDSLicensing::CancelRead()
{
    TBackgroundTableDialog::CancelRead();
    LogDebug(LicDlgCategory, QStringLiteral("License retrieval cancelled for server: %s"), {FServerName});
    LogDebug(LicDlgCategory, QStringLiteral("User requested cancellation of license retrieval"));
}

void TDlgRDSLicensing::ShowLicenseInfo(const TLicenseServerInfo& info)
{
    // What was read shows even when another part failed.
    FillHeaderValues(info);
    FillKeyPackList(info);
    // Only a key pack error brings up a message and skips the completion record. Errors of the
    // licence server or the grace period appear just in their header labels.
    if (!info.KeyPacksError.isEmpty())
    {
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), info.KeyPacksError);
        return;
    }
    LogInfo(LicDlgCategory, LicDlgText("License retrieval completed for %s: %d packs, Total: %d, Available: %d"),
            {info.ServerName, info.KeyPacks.size(), info.TotalLicenses, info.TotalAvailable});
}

void TDlgRDSLicensing::FillKeyPackList(const TLicenseServerInfo& info)
{
    TTreeModel* model = vstLicenses->Model();
    // The rows are swapped inside one update, so the table need not follow each single change.
    // They arrive in the order of info.KeyPacks and are sorted afterwards, which keeps the order
    // the user chose across a refresh.
    model->BeginUpdate();
    model->Clear();
    // Each row needs its own copy, because info belongs to the completion and is gone after it;
    // OnFreeNode deletes the copy.
    for (const TLicenseKeyPack& pack : info.KeyPacks)
        model->AddChild(nullptr, new TLicenseKeyPack(pack));
    model->EndUpdate();
    SortRowsAsShown();
    UpdateActions();
}

// The three values have separate error texts, so a part that failed reads as unknown with its
// reason while the others still show what was read.
void TDlgRDSLicensing::FillHeaderValues(const TLicenseServerInfo& info)
{
    const QString unknown = LicDlgText("Unknown (%s)");
    if (!info.LicenseServerError.isEmpty())
        lblLicenseServerValue->setText(Format(unknown, {info.LicenseServerError}));
    else
        lblLicenseServerValue->setText(info.LicenseServerName.isEmpty() ? LicDlgText("Not configured")
                                                                        : info.LicenseServerName);

    QPalette palette = lblGracePeriodValue->palette();
    // Starts from the application's text colour on every fill, otherwise the red of an earlier
    // read would stay after a refresh.
    QColor colour = QApplication::palette().color(QPalette::WindowText);
    // An error takes precedence. IsGracePeriodActive() then selects the text for a server without
    // a grace period; a period that is still running is told by IsInGracePeriod() below.
    if (!info.GracePeriodError.isEmpty())
        lblGracePeriodValue->setText(Format(unknown, {info.GracePeriodError}));
    else if (info.IsGracePeriodActive())
        lblGracePeriodValue->setText(LicDlgText("Active (no grace period)"));
    else
    {
        // Both remaining cases are shown in red: with 12 days left the label reads "12 days
        // remaining", and once the period is over "Expired".
        lblGracePeriodValue->setText(info.IsInGracePeriod()
                                         ? Format(LicDlgText("%d days remaining"), {info.GracePeriodDays})
                                         : LicDlgText("Expired"));
        colour = QColor(Qt::red);
    }
    palette.setColor(QPalette::WindowText, colour);
    lblGracePeriodValue->setPalette(palette);

    if (!info.KeyPacksError.isEmpty())
        lblSummaryValue->setText(Format(unknown, {info.KeyPacksError}));
    else
        lblSummaryValue->setText(Format(LicDlgText("%d total, %d issued, %d available"),
                                        {info.TotalLicenses, info.TotalIssued, info.TotalAvailable}));
}

void TDlgRDSLicensing::ExportToFile()
{
    // Repeats the condition under which UpdateActions enables the action, so a direct call writes
    // no file without rows or in the middle of a read.
    if (IsBusy() || vstLicenses->Model()->RootNodeCount() == 0)
        return;
    // ExportCsv is passed as a function, to be called by SaveCsvFile when it needs the content. An
    // empty file name skips the log record.
    const QString fileName = SaveCsvFile(QStringLiteral("rds_licenses"), [this] { return ExportCsv(); });
    if (!fileName.isEmpty())
        LogInfo(LicDlgCategory, LicDlgText("RDS licenses exported to file: %s"), {fileName});
}

// Writes one caption line and one line per row, each ended by CR LF, the last one included. The
// rows follow the model's sibling order, while the columns go by number, not by the position the
// user may have dragged them to. toUtf8 adds no byte order mark.
QByteArray TDlgRDSLicensing::ExportCsv() const
{
    const TTreeModel* model = vstLicenses->Model();
    QStringList cells;
    for (int column = 0; column < ColumnCount; ++column)
        cells << LicDlgCsvCell(vstLicenses->Header()->Caption(column));
    QString text = cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TTreeNode* node = model->RootNode()->FirstChild(); node; node = node->NextSibling())
    {
        cells.clear();
        for (int column = 0; column < ColumnCount; ++column)
            cells << LicDlgCsvCell(CellText(node, column));
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// During a read the first call only cancels and leaves the dialog open; once it is idle, the next
// call closes it.
void TDlgRDSLicensing::reject()
{
    if (IsBusy())
        CancelRead();
    else
        QDialog::reject();
}

void ShowRDSLicensingDialog(const QString& serverName, const QString& userName, const QString& password)
{
    LogInfo(LicDlgCategory, LicDlgText("Opening RDS Licenses dialog for server: %s"), {serverName});
    TDlgRDSLicensing dialog(QApplication::activeWindow(), serverName, userName, password);
    // The title with the server name is set after LocalizeForm, so that the translation pass
    // cannot replace it.
    LocalizeForm(&dialog);
    dialog.setWindowTitle(Format(LicDlgText("Remote Desktop Services licenses - %s"), {serverName}));
    RestoreControlSize(&dialog, QStringLiteral("DlgRDSLicensing"), 700, 420);
    // Blocks until the dialog is closed. The size is saved under the name it was restored from,
    // while the dialog still exists; its destructor then saves the columns.
    dialog.exec();
    SaveFormSize(&dialog, QStringLiteral("DlgRDSLicensing"));
}

#include "moc_Tools.RDSLicensing.Dialog.cpp"
