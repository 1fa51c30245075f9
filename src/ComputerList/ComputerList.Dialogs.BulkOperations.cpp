/*
 * Runs one bulk operation on a computer list from a dialog: the user picks the operation and its
 * parameters, sees the items it would touch, confirms, and the engine applies it to those items.
 * Each parameter change leads to UpdatePreview, at once or through a short timer, which collects
 * the items directly or, for templates that need look-ups, on a pool thread that posts its finds
 * back to the main thread. The OK state is derived from the input, the collected items and the
 * running task. Init has to come before any use of the engine, and the destructor waits for pool
 * work because that work holds a plain engine pointer.
 */
#include "ComputerList.Dialogs.BulkOperations.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Common.Prompts.h"
#include "Common.RunOnPool.h"
#include "Common.StrUtils.h"
#include "Common.WorkerPools.h"
#include "ComputerList.TreeView.h"
#include "LangChanger.h"

#include <optional>

namespace ComputerListBulkDialog
{
// Translates a literal taken as UTF-8, so texts with characters outside ASCII reach the
// translation unharmed.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Returns the text without its outer blanks. The toString call makes an owned string while the
// temporary returned by text() is still alive.
QString Trimmed(const QLineEdit* edit)
{
    return TrimBlanks(edit->text()).toString();
}

// The text is translated here, so callers pass the untranslated literal. Wrapping is off unless
// asked for, which keeps short captions on one line and lets the long explanations break.
QLabel* Label(const char* text, QWidget* owner, bool wrap = false)
{
    auto* label = new QLabel(T(text), owner);
    label->setWordWrap(wrap);
    return label;
}

// Hands the widget back with its own type, so that creating, naming and assigning it to a member
// fit in one expression.
template <typename W> W* Named(W* widget, const char* objectName)
{
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// The order of the items matters: callers cast the current index straight to an enum such as
// TRenameMode, so an item added or moved here needs the same change in that enum.
QComboBox* Combo(QWidget* owner, const char* objectName, std::initializer_list<const char*> items)
{
    auto* combo = Named(new QComboBox(owner), objectName);
    for (const char* item : items)
        combo->addItem(T(item));
    return combo;
}

// Width of a value edit that has its row to itself. It is a design width, so callers pass it
// through ScaleFromDesign before use.
int WideEdit()
{
    return 425;
}

// Width of each of the two edits that share a row in the replace modes, again before scaling.
int NarrowEdit()
{
    return 209;
}

// Status colours taken when the status is shown, so that they read on light and dark styles alike (a fixed
// grey and maroon were unreadable on dark ones).
QColor MutedStatusColor(const QWidget* widget)
{
    return MutedTextColor(widget->palette().color(QPalette::Window));
}
} // namespace ComputerListBulkDialog

using namespace ComputerListBulkDialog;

// Builds all widgets and connections but shows no preview: there is no engine until Init, and
// UpdatePreview returns at once without one.
TdlgBulkOperations::TdlgBulkOperations(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgBulkOperations"));
    setWindowTitle(T("Bulk operations"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    cbOperation = Named(new QComboBox(this), "cbOperation");
    cbOperation->setMaxVisibleItems(20);
    // The operation number is stored as item data as well as being the position, and
    // GetSelectedOperation reads the data.
    for (int i = 0; i < OperationCount; ++i)
        cbOperation->addItem(BulkOperationName(i), i);
    FPages = Named(new QStackedWidget(this), "pcPages");
    // Has to run before the connections below, since it creates the edits and combo boxes they
    // refer to.
    BuildPages();

    vstPreview = Named(new QTreeWidget(this), "vstPreview");
    vstPreview->setRootIsDecorated(false);
    vstPreview->setUniformRowHeights(true);
    vstPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstPreview->header()->setStretchLastSection(true);
    lblStatus = Named(new QLabel(T("Select an operation"), this), "lblStatus");
    aiProgress = Named(new QProgressBar(this), "aiProgress");
    // An empty range from 0 to 0 turns the bar into a busy indicator without a percentage; the
    // counts are shown in lblStatus instead.
    aiProgress->setRange(0, 0);
    aiProgress->setTextVisible(false);
    aiProgress->setMaximumSize(ScaleFromDesign(60, logicalDpiX()), ScaleFromDesign(12, logicalDpiY()));
    aiProgress->hide();
    actExecute = Named(new QAction(T("OK"), this), "actExecute");
    btnOK = Named(new QPushButton(T("OK"), this), "btnOK");
    btnOK->setDefault(true);
    auto* cancel = Named(new QPushButton(T("Cancel"), this), "btnCancel");
    // Without this, Cancel would become the default button when it gets the focus, and Enter would
    // then cancel.
    cancel->setAutoDefault(false);
    // The button only triggers the action, so both go through the same enabled state: triggering a
    // disabled action does nothing.
    connect(btnOK, &QPushButton::clicked, actExecute, &QAction::trigger);
    connect(actExecute, &QAction::triggered, this, [this] { actExecuteExecute(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setObjectName(QStringLiteral("PreviewTimer"));
    FUpdateTimer->setInterval(PreviewDelayMs);
    // Single shot, so one pause in typing gives one preview and the timer then rests until the
    // next change.
    FUpdateTimer->setSingleShot(true);
    connect(FUpdateTimer, &QTimer::timeout, this, [this] { UpdatePreview(); });
    FTaskWatcher = new QFutureWatcher<void>(this);
    // The end of the task is a separate event from the end of its preview. OK is evaluated again
    // here because actExecuteUpdate keeps it disabled while the task is still active, even if the
    // results are already on screen.
    connect(FTaskWatcher, &QFutureWatcher<void>::finished, this, [this] { actExecuteUpdate(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(aiProgress);
    bottom->addWidget(btnOK);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbOperation);
    layout->addWidget(FPages);
    layout->addWidget(Label("Affected items", this));
    layout->addWidget(vstPreview, 1);
    layout->addLayout(bottom);
    resize(ScaleFromDesign(560, logicalDpiX()), ScaleFromDesign(520, logicalDpiY()));

    // The change signals are connected after the combo boxes are filled, because adding the first
    // item to an empty box already emits currentIndexChanged. Choices made in a combo box or the
    // spin box refresh the preview at once, while typed text goes through the timer.
    connect(cbOperation, &QComboBox::currentIndexChanged, this, [this] { cbOperationChange(); });
    connect(edtPattern, &QLineEdit::textChanged, this, [this] { RestartPreviewTimer(); });
    connect(cbStyle, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    // The controls are adapted first, so that the labels and edits already fit the new mode when
    // the preview reports its status.
    connect(cbRenameMode, &QComboBox::currentIndexChanged, this,
            [this]
            {
                UpdateRenameControls();
                UpdatePreview();
            });
    for (QLineEdit* edit : {edtRenameValue, edtRenameReplaceTo, edtDescFilter, edtDescTemplate, edtDescReplaceTo})
        connect(edit, &QLineEdit::textChanged, this, [this] { RestartPreviewTimer(); });
    connect(cbGroupByCriteria, &QComboBox::currentIndexChanged, this,
            [this]
            {
                UpdateGroupByControls();
                UpdatePreview();
            });
    connect(nbGroupByDepth, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(cbSubnetMask, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(cbSubnetFormat, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(cbDescriptionMode, &QComboBox::currentIndexChanged, this,
            [this]
            {
                UpdateDescriptionControls();
                UpdatePreview();
            });
    connect(chkOnlyEmpty, &QCheckBox::clicked, this, [this] { RestartPreviewTimer(); });
}

// The order counts: first nothing new may start, then running work is told to stop and waited for,
// and last the calls it queued for this dialog are dealt with. Members, the engine among them, are
// destroyed only after this body.
TdlgBulkOperations::~TdlgBulkOperations()
{
    // Keeps a finished signal from calling actExecuteUpdate while the dialog is being taken down.
    FTaskWatcher->disconnect(this);
    FUpdateTimer->stop();
    // Cancelling before the wait keeps it short; otherwise closing the dialog would last until
    // every look-up was through.
    CancelPreview();
    // The previews stop at their next token check and are waited for before the engine goes; nothing they queued
    // may run once the dialog is gone.
    for (QFuture<void>& run : FRuns)
        run.waitForFinished();
    (void)FRunsEnded->load(std::memory_order_acquire);
    FRuns.clear();
    // Has to follow the wait: as long as a preview runs, it can still queue calls that capture
    // this dialog.
    DrainMainCalls(this);
}

// The page takes the next free index in FPages, so the order of the AddPage calls decides which
// operation it belongs to.
QWidget* TdlgBulkOperations::AddPage(const char* objectName)
{
    auto* page = Named(new QWidget(FPages), objectName);
    FPages->addWidget(page);
    return page;
}

// Creates one page per operation, in the order of TOperation, because cbOperationChange uses the
// operation number as the page index. Flattening, for example, is number 4 and therefore the fifth
// page. An operation inserted in the enum needs its page at the same place here.
void TdlgBulkOperations::BuildPages()
{
    QWidget* page = AddPage("tsRemoveInactive");
    (new QVBoxLayout(page))
        ->addWidget(Label("Removes all computers that are currently offline (not responding to ping).", page, true));
    page = AddPage("tsRemoveDuplicates");
    (new QVBoxLayout(page))
        ->addWidget(Label("Removes duplicate computers (same name, case-insensitive). Keeps the first occurrence.",
                          page, true));
    page = AddPage("tsRemoveEmptyGroups");
    (new QVBoxLayout(page))->addWidget(Label("Removes all groups that contain no computers or subgroups.", page, true));

    page = AddPage("tsRemoveByPattern");
    edtPattern = Named(new QLineEdit(page), "edtPattern");
    auto* pattern = new QFormLayout(page);
    pattern->addRow(T("Pattern"), edtPattern);
    pattern->addRow(Label("Removes computers matching the pattern.{ENTER}Use * for any characters, ? for single "
                          "character.{ENTER}Examples: TEST-*, *-OLD, PC-??",
                          page, true));

    page = AddPage("tsFlatten");
    (new QVBoxLayout(page))
        ->addWidget(
            Label("Moves all computers to the root level and removes all groups.{ENTER}{ENTER}Use this to reset the "
                  "group structure.",
                  page, true));

    page = AddPage("tsNormalize");
    // The item order follows TNormalizeStyle, to which UpdatePreviewSync casts the index.
    cbStyle = Combo(page, "cbStyle", {"UPPERCASE", "lowercase", "Title Case"});
    auto* normalize = new QFormLayout(page);
    normalize->addRow(T("Convert to"), cbStyle);
    normalize->addRow(
        new QLabel(T("Converts all computer names to the selected case.") + u'\n' + T("Example:") +
                       QStringLiteral("\nweb-Server-01 \u2192 WEB-SERVER-01, web-server-01, Web-Server-01"),
                   page));

    page = AddPage("tsRename");
    cbRenameMode =
        Combo(page, "cbRenameMode", {"Add prefix", "Add suffix", "Remove prefix", "Remove suffix", "Replace text"});
    lblRenameValue = Named(Label("Text", page), "lblRenameValue");
    edtRenameValue = Named(new QLineEdit(page), "edtRenameValue");
    lblRenameReplaceTo = Named(Label("Replace with", page), "lblRenameReplaceTo");
    edtRenameReplaceTo = Named(new QLineEdit(page), "edtRenameReplaceTo");
    auto* rename = new QGridLayout(page);
    rename->addWidget(Label("Operation", page), 0, 0);
    rename->addWidget(cbRenameMode, 0, 1, 1, 3);
    rename->addWidget(lblRenameValue, 1, 0);
    rename->addWidget(edtRenameValue, 1, 1);
    rename->addWidget(lblRenameReplaceTo, 1, 2);
    rename->addWidget(edtRenameReplaceTo, 1, 3);
    // Column 4 and row 2 hold no widget; giving them the stretch lets them take up the spare room,
    // so the controls stay together at the top left.
    rename->setColumnStretch(4, 1);
    rename->setRowStretch(2, 1);

    page = AddPage("tsGroupBy");
    cbGroupByCriteria = Combo(page, "cbGroupByCriteria", {"Name prefix", "IP address / subnet", "Domain name"});
    lblGroupByParam = Named(Label("Prefix segments", page), "lblGroupByParam");
    nbGroupByDepth = Named(new QSpinBox(page), "nbGroupByDepth");
    nbGroupByDepth->setRange(1, 10);
    nbGroupByDepth->setValue(1);
    cbSubnetMask = Named(new QComboBox(page), "cbSubnetMask");
    // The position, not the text, goes to the engine as the grouping parameter: /24 is passed as
    // 0, /16 as 1 and /8 as 2.
    cbSubnetMask->addItems({T("/24 (255.255.255.0)"), T("/16 (255.255.0.0)"), T("/8 (255.0.0.0)")});
    lblSubnetFormat = Named(Label("Format", page), "lblSubnetFormat");
    cbSubnetFormat = Combo(page, "cbSubnetFormat", {"192.168.x.x (Wildcard)", "192.168.0.0/16 (CIDR)"});
    lblDescGroupBy = Named(Label("Select grouping criteria above", page, true), "lblDescGroupBy");
    auto* groupBy = new QGridLayout(page);
    groupBy->addWidget(Label("Group by", page), 0, 0);
    groupBy->addWidget(cbGroupByCriteria, 0, 1, 1, 2);
    groupBy->addWidget(lblGroupByParam, 1, 0);
    groupBy->addWidget(nbGroupByDepth, 1, 1);
    groupBy->addWidget(cbSubnetMask, 1, 2);
    groupBy->addWidget(lblSubnetFormat, 2, 0);
    groupBy->addWidget(cbSubnetFormat, 2, 1, 1, 2);
    // The explanation spans the stretching column 3 too, which gives the wrapped text the full
    // width of the page.
    groupBy->addWidget(lblDescGroupBy, 3, 0, 1, 4);
    groupBy->setColumnStretch(3, 1);

    page = AddPage("tsFormatDescriptions");
    cbDescriptionMode = Combo(
        page, "cbDescriptionMode",
        {"Set from template", "Clear descriptions", "Copy from name", "Add prefix", "Add suffix", "Replace text"});
    edtDescFilter = Named(new QLineEdit(page), "edtDescFilter");
    // The placeholder shows only while the edit is empty; an empty filter does not count as
    // missing input in HasRequiredInput.
    edtDescFilter->setPlaceholderText(T("Text or wildcard (*, ?)"));
    lblDescTemplate = Named(Label("Template", page), "lblDescTemplate");
    edtDescTemplate = Named(new QLineEdit(page), "edtDescTemplate");
    lblDescReplaceTo = Named(Label("Replace with", page), "lblDescReplaceTo");
    edtDescReplaceTo = Named(new QLineEdit(page), "edtDescReplaceTo");
    lblDescHelp = Named(Label("Placeholders: {name}, {prefix}, {prefix1}, {prefix2}, {suffix}, {desc}, {upper}, "
                              "{lower}, {group}, {ip}, {mac}",
                              page, true),
                        "lblDescHelp");
    chkOnlyEmpty = Named(new QCheckBox(T("Only empty descriptions"), page), "chkOnlyEmpty");
    auto* describe = new QGridLayout(page);
    describe->addWidget(Label("Operation", page), 0, 0);
    describe->addWidget(cbDescriptionMode, 0, 1, 1, 3);
    describe->addWidget(Label("Filter", page), 1, 0);
    describe->addWidget(edtDescFilter, 1, 1, 1, 3);
    describe->addWidget(lblDescTemplate, 2, 0);
    describe->addWidget(edtDescTemplate, 2, 1);
    describe->addWidget(lblDescReplaceTo, 2, 2);
    describe->addWidget(edtDescReplaceTo, 2, 3);
    describe->addWidget(lblDescHelp, 3, 0, 1, 5);
    describe->addWidget(chkOnlyEmpty, 4, 0, 1, 4);
    describe->setColumnStretch(4, 1);
}

// Creates the engine and puts every choice back to its first entry, then runs a single preview. A
// running preview holds a plain pointer to the engine, so this must not be called again while one
// is active.
void TdlgBulkOperations::Init(TComputerList* computerList, const TNamedImageList* imageList)
{
    FEngine = std::make_unique<TBulkOperationsEngine>(computerList);
    FImageList = imageList;
    for (QComboBox* combo : {cbStyle, cbRenameMode, cbGroupByCriteria, cbSubnetMask, cbSubnetFormat, cbDescriptionMode})
    {
        // Blocked signals keep the resets from starting a preview for each box. As the slots do
        // not run either, the three Update...Controls calls below bring the pages in line by hand.
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(0);
    }
    UpdateRenameControls();
    UpdateGroupByControls();
    UpdateDescriptionControls();
    {
        const QSignalBlocker quiet(cbOperation);
        cbOperation->setCurrentIndex(0);
    }
    // Called directly because the signal is blocked above, and because setting an index that is
    // already current would emit nothing anyway.
    cbOperationChange();
}

// With nothing selected the index is -1, and the first operation, number 0, is taken, so callers
// always get a usable page index.
int TdlgBulkOperations::GetSelectedOperation() const
{
    return cbOperation->currentIndex() < 0 ? 0 : cbOperation->currentData().toInt();
}

// The columns are set up before the preview, since AddPreviewNode fills in two or three texts
// depending on the same operation.
void TdlgBulkOperations::cbOperationChange()
{
    FPages->setCurrentIndex(GetSelectedOperation());
    SetupPreviewColumns();
    UpdatePreview();
}

// Operations from opNormalize on show a current and a new value, the earlier ones a single info
// column. The width is shared out evenly at first: a viewport of 600 pixels with three columns
// gives 200 each. The test must match the one in AddPreviewNode.
void TdlgBulkOperations::SetupPreviewColumns()
{
    QStringList columns{T("Name")};
    if (GetSelectedOperation() >= opNormalize)
        columns << T("Current") << T("New");
    else
        columns << T("Info");
    vstPreview->setColumnCount(int(columns.size()));
    vstPreview->setHeaderLabels(columns);
    const int width = vstPreview->viewport()->width() / int(columns.size());
    // The last column is left out, as the header stretches it over whatever remains.
    for (int i = 0; i + 1 < columns.size(); ++i)
        vstPreview->setColumnWidth(i, width);
}

// Only replacing needs two values. The first edit then becomes the search text and shrinks to
// leave room for the second; in the other modes it takes the wide size.
void TdlgBulkOperations::UpdateRenameControls()
{
    const bool replace = cbRenameMode->currentIndex() == int(TRenameMode::rmReplace);
    lblRenameReplaceTo->setVisible(replace);
    edtRenameReplaceTo->setVisible(replace);
    lblRenameValue->setText(replace ? T("Find") : T("Text"));
    edtRenameValue->setFixedWidth(ScaleFromDesign(replace ? NarrowEdit() : WideEdit(), logicalDpiX()));
    edtRenameReplaceTo->setFixedWidth(ScaleFromDesign(NarrowEdit(), logicalDpiX()));
}

void TdlgBulkOperations::UpdateGroupByControls()
{
    // An index of -1 would be no valid criterion, so it is raised to 0 and the page shows the
    // controls of the first entry.
    const auto criteria = static_cast<TGroupByCriteria>(std::max(0, cbGroupByCriteria->currentIndex()));
    const bool prefix = criteria == TGroupByCriteria::gbcPrefix;
    const bool subnet = criteria == TGroupByCriteria::gbcSubnet;
    lblGroupByParam->setVisible(prefix || subnet);
    // The same label serves two controls: it names the depth box for prefixes and the mask box for
    // subnets, and is hidden for domains, which take no parameter.
    lblGroupByParam->setText(subnet ? T("Subnet mask") : T("Segments"));
    nbGroupByDepth->setVisible(prefix);
    cbSubnetMask->setVisible(subnet);
    lblSubnetFormat->setVisible(subnet);
    cbSubnetFormat->setVisible(subnet);
    const QString indent = QStringLiteral("  ");
    if (prefix)
        lblDescGroupBy->setText(T("Groups computers by name prefix (segments separated by -, _, or .)") + u'\n' +
                                T("Examples:") + u'\n' + indent +
                                T("SRV-DB-01, SRV-DB-02 -> group \"SRV\" (1 seg) or \"SRV-DB\" (2 seg)") + u'\n' +
                                indent + T("PC_SALES_001 -> group \"PC\" (1 seg) or \"PC_SALES\" (2 seg)"));
    else if (subnet)
        lblDescGroupBy->setText(T("Groups computers by IP address subnet.") + u'\n' +
                                T("Computer name must be an IP address (e.g., 192.168.1.100)."));
    else
        lblDescGroupBy->setText(T("Groups computers by domain suffix (part after first dot).") + u'\n' +
                                T("Examples:") + u'\n' + indent +
                                T("web1.sales.corp, web2.sales.corp -> group \"sales.corp\"") + u'\n' + indent +
                                T("db1.hr.corp -> group \"hr.corp\""));
}

// One edit serves as template, search text or added text depending on the mode, and its label
// follows. Clearing and copying from the name need no text, so both label and edit disappear; the
// placeholder help appears for templates only.
void TdlgBulkOperations::UpdateDescriptionControls()
{
    const auto mode = static_cast<TDescriptionMode>(std::max(0, cbDescriptionMode->currentIndex()));
    const bool templated = mode == TDescriptionMode::dmSetFromTemplate;
    const bool replace = mode == TDescriptionMode::dmReplace;
    const bool text =
        templated || replace || mode == TDescriptionMode::dmAddPrefix || mode == TDescriptionMode::dmAddSuffix;
    lblDescTemplate->setVisible(text);
    edtDescTemplate->setVisible(text);
    lblDescTemplate->setText(templated ? T("Template") : replace ? T("Find") : T("Text"));
    edtDescTemplate->setFixedWidth(ScaleFromDesign(replace ? NarrowEdit() : WideEdit(), logicalDpiX()));
    lblDescReplaceTo->setVisible(replace);
    edtDescReplaceTo->setVisible(replace);
    edtDescReplaceTo->setFixedWidth(ScaleFromDesign(NarrowEdit(), logicalDpiX()));
    lblDescHelp->setVisible(templated);
}

// Decides whether a preview makes sense and whether OK may be enabled. Operations that work
// without text, such as removing duplicates, always pass.
bool TdlgBulkOperations::HasRequiredInput() const
{
    switch (GetSelectedOperation())
    {
    case opRemoveByPattern:
        return !Trimmed(edtPattern).isEmpty();
    case opRename:
        return !Trimmed(edtRenameValue).isEmpty();
    case opFormatDescriptions:
        switch (static_cast<TDescriptionMode>(cbDescriptionMode->currentIndex()))
        {
        case TDescriptionMode::dmSetFromTemplate:
            // A template of blanks alone counts as missing, whereas the prefix, suffix and replace
            // modes below test the untrimmed text: a single space is a valid thing to add or to
            // search for.
            return !Trimmed(edtDescTemplate).isEmpty();
        case TDescriptionMode::dmAddPrefix:
        case TDescriptionMode::dmAddSuffix:
        case TDescriptionMode::dmReplace:
            return !edtDescTemplate->text().isEmpty();
        default:
            return true;
        }
    default:
        return true;
    }
}

// Tells whether the preview has to go to the pool. Only these two placeholders count: "{NAME}
// desk" gives true, as the case is ignored, while "{group} desk" gives false and is previewed
// directly.
bool TdlgBulkOperations::NeedsResolution() const
{
    if (GetSelectedOperation() != opFormatDescriptions)
        return false;
    const QString lowered = edtDescTemplate->text().toLower();
    return lowered.contains(QStringLiteral("{name}")) || lowered.contains(QStringLiteral("{ip}"));
}

bool TdlgBulkOperations::AsyncPreviewRunning() const
{
    return IsTaskActive(FTask);
}

// Every change starts the pause afresh. With keystrokes 100 ms apart, five of them give one
// preview, 300 ms after the last.
void TdlgBulkOperations::RestartPreviewTimer()
{
    FUpdateTimer->stop();
    FUpdateTimer->start();
}

// Does not wait for the task. Calls the cancelled preview has already queued find their token
// cancelled and do nothing, so a new preview can start right away.
void TdlgBulkOperations::CancelPreview()
{
    FOperationManager.CancelCurrent();
    aiProgress->hide();
}

// Changes a copy of the label's palette and sets it back, so only the text colour differs and the
// other roles stay as they were.
void TdlgBulkOperations::SetStatus(const QString& text, const QColor& color)
{
    lblStatus->setText(text);
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::WindowText, color);
    lblStatus->setPalette(palette);
}

// The single entry for all refreshes. It cancels the old preview before clearing the lists and the
// tree, so that no late find lands among the new rows, and ends by evaluating OK.
void TdlgBulkOperations::UpdatePreview()
{
    if (!FEngine)
        return;
    CancelPreview();
    FAffectedItems.clear();
    FAffectedItemsList.clear();
    vstPreview->clear();
    if (!HasRequiredInput())
    {
        SetStatus(T("Enter the pattern"), MutedStatusColor(this));
        // Without this, a preview cancelled just before would leave the flag set, although none is
        // running any more.
        FAsyncMode = false;
        actExecuteUpdate();
        return;
    }
    ++FPreviewCount;
    // Look-ups can take long and would freeze the window if made here, so only they go to the
    // pool; everything else is collected at once.
    if (NeedsResolution())
        UpdatePreviewAsync();
    else
        UpdatePreviewSync();
    actExecuteUpdate();
}

// Collects on the main thread and fills the tree in one go. The combo indexes are cast to the
// engine's enums, which relies on the item order set in BuildPages.
void TdlgBulkOperations::UpdatePreviewSync()
{
    FAsyncMode = false;
    switch (GetSelectedOperation())
    {
    case opRemoveInactive:
        FAffectedItems = FEngine->CollectInactive();
        break;
    case opRemoveDuplicates:
        FAffectedItems = FEngine->CollectDuplicates();
        break;
    case opRemoveEmptyGroups:
        FAffectedItems = FEngine->CollectEmptyGroups();
        break;
    case opRemoveByPattern:
        FAffectedItems = FEngine->CollectByPattern(Trimmed(edtPattern));
        break;
    case opFlatten:
        FAffectedItems = FEngine->CollectForFlatten();
        break;
    case opNormalize:
        FAffectedItems = FEngine->CollectForNormalize(static_cast<TNormalizeStyle>(cbStyle->currentIndex()));
        break;
    case opRename:
        FAffectedItems = FEngine->CollectForRename(static_cast<TRenameMode>(cbRenameMode->currentIndex()),
                                                   Trimmed(edtRenameValue), Trimmed(edtRenameReplaceTo));
        break;
    case opGroupBy:
        switch (static_cast<TGroupByCriteria>(cbGroupByCriteria->currentIndex()))
        {
        case TGroupByCriteria::gbcPrefix:
            // Prefix grouping has no use for a subnet format, so a fixed one is passed. The second
            // argument changes its meaning with the criterion: segments here, the mask index for
            // subnets, and 0 for domains.
            FAffectedItems = FEngine->CollectForGroupBy(TGroupByCriteria::gbcPrefix, nbGroupByDepth->value(),
                                                        TSubnetFormat::sfWildcard);
            break;
        case TGroupByCriteria::gbcSubnet:
            FAffectedItems = FEngine->CollectForGroupBy(TGroupByCriteria::gbcSubnet, cbSubnetMask->currentIndex(),
                                                        static_cast<TSubnetFormat>(cbSubnetFormat->currentIndex()));
            break;
        case TGroupByCriteria::gbcDomain:
            FAffectedItems = FEngine->CollectForGroupBy(TGroupByCriteria::gbcDomain, 0, TSubnetFormat::sfWildcard);
            break;
        }
        break;
    case opFormatDescriptions:
        // The null token and callbacks make this a plain call whose result is the returned list;
        // the asynchronous preview uses the same engine method with all three set.
        FAffectedItems = FEngine->CollectForFormatDescriptions(
            static_cast<TDescriptionMode>(cbDescriptionMode->currentIndex()), Trimmed(edtDescFilter),
            edtDescTemplate->text(), edtDescReplaceTo->text(), chkOnlyEmpty->isChecked(), nullptr, nullptr, nullptr);
        break;
    }
    ShowAffectedItems();
}

// Starts the collecting on the probe pool and returns at once. Finds arrive through AddLiveItem
// and the end through FinishAsyncPreview, both on the main thread.
void TdlgBulkOperations::UpdatePreviewAsync()
{
    // Keeps OK disabled until FinishAsyncPreview clears it, so a partly filled list cannot be
    // executed.
    FAsyncMode = true;
    SetStatus(T("Resolving DNS..."), MutedStatusColor(this));
    aiProgress->show();
    FAffectedItems.clear();
    const std::shared_ptr<ICancellationToken> token = FOperationManager.StartNew();
    // The widgets are read here and their values captured by copy, because widgets may be used
    // only on the main thread.
    const auto mode = static_cast<TDescriptionMode>(cbDescriptionMode->currentIndex());
    const QString filter = Trimmed(edtDescFilter);
    const QString templateText = edtDescTemplate->text();
    const QString replaceWith = edtDescReplaceTo->text();
    const bool onlyEmpty = chkOnlyEmpty->isChecked();
    // A plain pointer is enough, as the destructor waits for every run in FRuns before the engine
    // is destroyed.
    TBulkOperationsEngine* engine = FEngine.get();
    // Finished previews need no waiting any more; a cancelled one may still be ending beside the new one (both
    // only read the list, and what the cancelled one finds is dropped).
    std::erase_if(FRuns, [](const QFuture<void>& run) { return run.isFinished(); });
    // The items and the progress come as they are found, each checking the token when it is queued and when it
    // runs; the completion comes through the kit only while the dialog lives and the token stands. A failed or
    // cancelled preview ends without its completion: a new parameter change starts over.
    FTask = RunOnPool(
        ProbePool(), this, token,
        [this, token, mode, filter, templateText, replaceWith, onlyEmpty, engine, ended = FRunsEnded]
        {
            // The guard counts the run on every way out, including an exception thrown by the
            // engine.
            const auto done = qScopeGuard([&ended] { ended->fetch_add(1, std::memory_order_release); });
            const TBulkProgressCallback progress = [this, token](int32_t current, int32_t total)
            {
                if (token->IsCancelled())
                    return;
                RunOnMain(
                    this,
                    [this, token, current, total]
                    {
                        // The token is tested again because a cancel may come between queuing and
                        // running. A total of zero gives no meaningful progress and is passed
                        // over.
                        if (!token->IsCancelled() && total > 0)
                            SetStatus(Format(T("Resolving DNS: %d of %d"), {current, total}), MutedStatusColor(this));
                    });
            };
            const TBulkItemCallback item = [this, token](const TBulkAffectedItem& found)
            {
                if (token->IsCancelled())
                    return;
                // The item is captured by copy, since the reference given to the callback need not
                // outlive the call.
                RunOnMain(this,
                          [this, token, found]
                          {
                              if (!token->IsCancelled())
                                  AddLiveItem(found);
                          });
            };
            engine->CollectForFormatDescriptions(mode, filter, templateText, replaceWith, onlyEmpty, token, progress,
                                                 item);
            return true;
        },
        [this](std::optional<bool> done, const QString&)
        {
            // An empty value means there is no result. FAsyncMode then stays set, and OK stays
            // disabled until another preview runs.
            if (done)
                FinishAsyncPreview();
        });
    // Kept beside FTask because a later preview overwrites that member, while the destructor still
    // has to wait for this run.
    FRuns.push_back(FTask);
    // The watcher follows one future at a time, so from here on it reports the end of the newest
    // preview.
    FTaskWatcher->setFuture(FTask);
}

// Adds one row, used by both kinds of preview. An entry without an item gets an empty name;
// without an item or an image list the row is complete as it stands, with no icon.
void TdlgBulkOperations::AddPreviewNode(const TBulkAffectedItem& item)
{
    QStringList texts{item.Item ? item.Item->Name() : QString(), item.Info};
    if (GetSelectedOperation() >= opNormalize)
        texts << item.NewValue;
    auto* node = new QTreeWidgetItem(vstPreview, texts);
    if (!FImageList || !item.Item)
        return;
    QString image = QStringLiteral("folder");
    // The cast is valid only because the type was tested first; groups keep the folder icon.
    if (item.Item->ItemType() == TComputerListItemType::itComputer)
        image = static_cast<const TComputerObject*>(item.Item)->IsOnline() ? QStringLiteral("computer")
                                                                           : QStringLiteral("monitor-offline");
    QIcon icon = FImageList->Icon(image);
    // Relies on the removals being the first operations of TOperation, up to opRemoveByPattern.
    if (GetSelectedOperation() <= opRemoveByPattern && !icon.isNull())
    {
        // Items about to go are drawn ghosted.
        const int size = vstPreview->style()->pixelMetric(QStyle::PM_SmallIconSize);
        icon = QIcon(icon.pixmap(size, size, QIcon::Disabled));
    }
    node->setIcon(0, icon);
    WidenPreviewColumns(node);
}

// Columns only grow here and never shrink, so one long name sets the width until
// SetupPreviewColumns divides it anew.
void TdlgBulkOperations::WidenPreviewColumns(const QTreeWidgetItem* node)
{
    // A column other than the last (which stretches) grows to show the whole name of every row.
    const QStyle* style = vstPreview->style();
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vstPreview) + 1);
    const int iconRoom = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, vstPreview) +
                         style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vstPreview) * 2;
    for (int column = 0; column + 1 < vstPreview->columnCount(); ++column)
    {
        // With a focus margin of 2, margin is 2 * (2 + 1) = 6. A name 100 pixels wide then needs
        // 112, and with a 16 pixel icon another 16 + 4, so 132 in all.
        int needed = vstPreview->fontMetrics().horizontalAdvance(node->text(column)) + 2 * margin;
        if (!node->icon(column).isNull())
            needed += iconRoom;
        if (needed > vstPreview->columnWidth(column))
            vstPreview->setColumnWidth(column, needed);
    }
}

// Runs on the main thread for each find. The item goes to FAffectedItemsList, not to
// FAffectedItems, which stays empty and so unusable for OK until the preview is complete.
void TdlgBulkOperations::AddLiveItem(const TBulkAffectedItem& item)
{
    FAffectedItemsList.append(item);
    AddPreviewNode(item);
    ShowPreviewStatus(int32_t(FAffectedItemsList.size()), true);
}

// Turns the live list into the final one. The rows are already in the tree, so only the status and
// the OK state are left to update.
void TdlgBulkOperations::FinishAsyncPreview()
{
    FAsyncMode = false;
    aiProgress->hide();
    FAffectedItems = FAffectedItemsList;
    ShowPreviewStatus(int32_t(FAffectedItems.size()), false);
    // The task queued this as its last step; the watcher enables OK once it has ended.
    actExecuteUpdate();
}

void TdlgBulkOperations::ShowAffectedItems()
{
    // Painting is held back while the rows are added, so a long list is drawn once instead of row
    // by row.
    vstPreview->setUpdatesEnabled(false);
    for (const TBulkAffectedItem& item : std::as_const(FAffectedItems))
        AddPreviewNode(item);
    vstPreview->setUpdatesEnabled(true);
    ShowPreviewStatus(int32_t(FAffectedItems.size()), false);
}

// While resolving, the count is provisional and muted. Afterwards a count above zero gets the
// warning colour, as it tells how many items OK will change.
void TdlgBulkOperations::ShowPreviewStatus(int32_t count, bool resolving)
{
    if (resolving)
        SetStatus(Format(T("Resolving: %d found"), {count}), MutedStatusColor(this));
    else if (count > 0)
        SetStatus(Format(T("%d item(s) will be affected"), {count}), StatusBadColor());
    else
        SetStatus(T("No matching items"), MutedStatusColor(this));
}

// OK needs all four: enough input, at least one collected item, no preview still gathering, and no
// task still active. The last two differ, since results can be shown shortly before their task has
// ended.
void TdlgBulkOperations::actExecuteUpdate()
{
    const bool enabled = HasRequiredInput() && !FAffectedItems.isEmpty() && !FAsyncMode && !AsyncPreviewRunning();
    actExecute->setEnabled(enabled);
    btnOK->setEnabled(enabled);
}

// Picks the question for the operation and puts in the number of previewed items. Only mrYes
// counts as consent; any other answer returns false and leaves the dialog open.
bool TdlgBulkOperations::ConfirmExecute() const
{
    const int32_t n = int32_t(FAffectedItems.size());
    QString text;
    switch (GetSelectedOperation())
    {
    case opRemoveInactive:
        text = Format(T("Are you sure you want to remove %d inactive computer(s)?"), {n});
        break;
    case opRemoveDuplicates:
        text = Format(T("Are you sure you want to remove %d duplicate computer(s)?"), {n});
        break;
    case opRemoveEmptyGroups:
        text = Format(T("Are you sure you want to remove %d empty group(s)?"), {n});
        break;
    case opRemoveByPattern:
        text = Format(T("Are you sure you want to remove %d computer(s) matching \"%s\"?"), {n, Trimmed(edtPattern)});
        break;
    case opFlatten:
        // The question speaks of the whole list, so the count follows as a sentence of its own.
        text = T("Are you sure you want to move all computers to root and remove all groups?") +
               QStringLiteral("\n\n") + Format(T("%d item(s) will be affected."), {n});
        break;
    case opNormalize:
    case opRename:
        text = Format(T("Are you sure you want to rename %d computer(s)?"), {n});
        break;
    case opGroupBy:
        text = Format(T("Are you sure you want to move %d computer(s) to new groups?"), {n});
        break;
    case opFormatDescriptions:
        text = Format(T("Are you sure you want to update descriptions for %d computer(s)?"), {n});
        break;
    default:
        text = Format(T("%d item(s) will be affected. Continue?"), {n});
        break;
    }
    text += QStringLiteral("\n\n") + T("This action cannot be undone.");
    return ShowMessagePrompt(TMessageKind::mkConfirmation, QString(), text, pbYes | pbNo) == mrYes;
}

// Applies the operation to the items of the last preview; the engine gets the collected list and
// not the parameters. Declining the question changes nothing.
void TdlgBulkOperations::actExecuteExecute()
{
    // Evaluated afresh, so the decision rests on the present state and not on the one at the last
    // refresh.
    actExecuteUpdate();
    if (!actExecute->isEnabled() || !ConfirmExecute())
        return;
    // Taken before the list changes: flattening frees the groups among the affected items.
    FAffectedNames = CollectAffectedNames();
    switch (GetSelectedOperation())
    {
    case opRemoveInactive:
    case opRemoveDuplicates:
    case opRemoveEmptyGroups:
    case opRemoveByPattern:
        FEngine->RemoveItems(FAffectedItems);
        break;
    case opFlatten:
        FEngine->Flatten(FAffectedItems);
        break;
    case opNormalize:
        FEngine->Normalize(FAffectedItems);
        break;
    case opRename:
        FEngine->Rename(FAffectedItems);
        break;
    case opGroupBy:
        FEngine->GroupBy(FAffectedItems);
        break;
    case opFormatDescriptions:
        FEngine->FormatDescriptions(FAffectedItems);
        break;
    }
    // Ends exec() with Accepted, on which ShowBulkOperationsDialog hands the names to its caller.
    accept();
}

// Gives the names the computers will bear after the operation, although it runs before it. If SRV1
// is to become srv1, the list holds srv1; when grouping or changing descriptions the name stays
// and is taken from the item. Groups are passed over, and removals return an empty list.
QStringList TdlgBulkOperations::CollectAffectedNames() const
{
    const int operation = GetSelectedOperation();
    QStringList names;
    if (operation <= opRemoveByPattern)
        return names;
    for (const TBulkAffectedItem& item : FAffectedItems)
    {
        if (!item.Item || item.Item->ItemType() != TComputerListItemType::itComputer)
            continue;
        // For descriptions NewValue is not a computer name, so it is used only for the two
        // operations that rename.
        if ((operation == opNormalize || operation == opRename) && !item.NewValue.isEmpty())
            names << item.NewValue;
        else
            names << item.Item->Name();
    }
    return names;
}

bool ShowBulkOperationsDialog(TComputerList* computerList, const TNamedImageList* imageList,
                              TBulkBeforeRemoveEvent beforeRemove, TBulkItemChangedEvent itemChanged,
                              QStringList& affectedNames)
{
    // Cleared first, so that after a cancel the caller finds an empty list and not its old
    // content.
    affectedNames.clear();
    TdlgBulkOperations dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    dialog.Init(computerList, imageList);
    // Engine() returns null before Init, so the callbacks can be set only now. They are in place
    // before exec(), and thus before the user can execute anything.
    dialog.Engine()->SetOnBeforeRemoveItem(std::move(beforeRemove));
    dialog.Engine()->SetOnItemChanged(std::move(itemChanged));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Copied out while the dialog still exists, as it is destroyed on return.
    affectedNames = dialog.GetAffectedNames();
    return true;
}

#include "moc_ComputerList.Dialogs.BulkOperations.cpp"
