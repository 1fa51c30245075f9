/*
 * Builds a log page with a filter bar, a four-column record tree and a context menu, and feeds the
 * tree from the global logger through a throttled writer. Toolbar handlers store what the user
 * chose in a level mask, a category and a text; ApplyFilters then tests the rows already present
 * against these, and the same test is handed to the writer for records that arrive later. The
 * constructor builds the widgets, but records flow only after Initialize, and Finalize has to
 * detach the writers while the tree still exists. Changes in the rows come back through model
 * signals, which refresh the actions and the count.
 */
#include "Logging.Viewer.Frame.h"

#include "Common.DpiUtils.h"
#include "Common.EditHint.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.RunOnMain.h"
#include "LangChanger.Manager.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace LoggingViewerFrame
{
const QString LogCategory = QStringLiteral("LoggingViewer");
// One bit per level, with the ordinal as bit number: five levels give 32 - 1 = 31. The mask is
// kept in eight bits, so it has room for at most eight levels.
constexpr uint8_t AllLevels = (1u << LogLevelCount) - 1;
constexpr int IconSize = 16;
// Indexed by the level's ordinal, as is LevelCaptions below, so both must keep the order of
// TLogLevel.
const char* const LevelButtonNames[LogLevelCount] = {"sbLevelDebug", "sbLevelInfo", "sbLevelWarning", "sbLevelError",
                                                     "sbLevelFatal"};
// These stay in English; LocalizeUI translates them afresh each time, so a second change of
// language does not start from text that is already translated.
const char* const LevelCaptions[LogLevelCount] = {LANG_TEXT("Debug"), LANG_TEXT("Info"), LANG_TEXT("Warning"),
                                                  LANG_TEXT("Error"), LANG_TEXT("Fatal")};
const QString ColumnCaptions = LANG_TEXT(QStringLiteral("Time,Level,Category,Message"));
// Design pixels in column order, 1126 in total. BuildTree scales them and treats them as minimums.
constexpr int ColumnWidths[] = {140, 80, 100, 806};

// An editable combo box that says when its list is about to drop down.
class TDropDownComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Runs before the list opens, so the items can still be replaced in time for this popup.
    std::function<void()> OnDropDown;

    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename TWidget> TWidget* Named(TWidget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

int Scaled(int designPixels)
{
    return ScaleFromDesign(designPixels, LogicalPixelsPerInch());
}

QFrame* Separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Lightness runs from 0 to 255, so the middle of the range divides dark from light.
bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// The program's small images, painted: a 16-pixel design drawn at twice the size for sharp
// edges on high-density screens.
template <typename TDraw> QIcon PaintedIcon(TDraw draw)
{
    // The pixmap is 32 by 32 real pixels. The painter's scale of 2 lets the drawing code keep
    // 16-pixel coordinates, and the device pixel ratio of 2 set at the end makes the result count
    // as 16 by 16 again.
    QPixmap pixmap(IconSize * 2, IconSize * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and copied into the icon;
        // a pixmap should not be used that way while it is still being painted on.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        draw(painter);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Leaves its font and pen set on the painter, so the callers draw the shape first and the glyph
// last.
void DrawGlyph(QPainter& painter, const QRectF& area, const QString& glyph, const QColor& colour)
{
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, glyph);
}

// A level without a case, such as llDebug, gives a fully transparent icon that is not null.
// BuildToolBar therefore passes an empty QIcon for Debug itself, otherwise ToggleButton would
// reserve room for a blank picture.
QIcon LevelIcon(TLogLevel level)
{
    return PaintedIcon(
        [level](QPainter& painter)
        {
            const QRectF area(1, 1, 14, 14);
            painter.setPen(Qt::NoPen);
            switch (level)
            {
            case TLogLevel::llInfo:
                painter.setBrush(QColor(0, 120, 212));
                painter.drawEllipse(area);
                DrawGlyph(painter, area, QStringLiteral("i"), Qt::white);
                break;
            case TLogLevel::llWarning:
            {
                QPainterPath triangle;
                triangle.moveTo(8, 1);
                triangle.lineTo(15, 14.5);
                triangle.lineTo(1, 14.5);
                triangle.closeSubpath();
                painter.setBrush(QColor(240, 170, 0));
                painter.drawPath(triangle);
                // The glyph's box is centred at y = 9.5 instead of 8, which moves the mark down
                // into the wide part of the triangle.
                DrawGlyph(painter, QRectF(1, 4, 14, 11), QStringLiteral("!"), QColor(40, 30, 0));
                break;
            }
            case TLogLevel::llError:
                painter.setBrush(QColor(209, 52, 56));
                painter.drawEllipse(area);
                DrawGlyph(painter, area, QStringLiteral("\u00d7"), Qt::white);
                break;
            case TLogLevel::llFatal:
            {
                QPolygonF octagon;
                for (const auto& [x, y] : {std::pair{5.0, 1.0},
                                           {11.0, 1.0},
                                           {15.0, 5.0},
                                           {15.0, 11.0},
                                           {11.0, 15.0},
                                           {5.0, 15.0},
                                           {1.0, 11.0},
                                           {1.0, 5.0}})
                    octagon << QPointF(x, y);
                painter.setBrush(QColor(139, 0, 0));
                painter.drawPolygon(octagon);
                DrawGlyph(painter, area, QStringLiteral("!"), Qt::white);
                break;
            }
            default:
                break;
            }
        });
}

QIcon LineIcon(const QColor& colour, const std::function<void(QPainter&)>& draw)
{
    // Capturing by reference is enough here, because PaintedIcon runs the drawing function before
    // it returns and does not keep it.
    return PaintedIcon(
        [&](QPainter& painter)
        {
            QPen pen(colour, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            draw(painter);
        });
}

QIcon CheckIcon(const QColor& colour)
{
    return LineIcon(colour,
                    [](QPainter& painter) {
                        painter.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)});
                    });
}

QIcon SearchIcon(const QColor& colour)
{
    return LineIcon(colour,
                    [](QPainter& painter)
                    {
                        painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
                        painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
                    });
}

QIcon ClearIcon(const QColor& colour)
{
    return LineIcon(colour,
                    [](QPainter& painter)
                    {
                        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
                        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
                    });
}

// Buttons start checked to match a filter mask that starts as AllLevels. A null icon selects the
// text-only style.
QToolButton* ToggleButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon)
{
    auto* button = Named(new QToolButton(parent), name);
    button->setText(caption);
    button->setCheckable(true);
    button->setChecked(true);
    button->setAutoRaise(true);
    if (!icon.isNull())
    {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    else
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QAction* NamedAction(QObject* parent, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Control characters would break the one-line cell; they are drawn as blanks.
QString DisplayText(QString text)
{
    // One character replaces one character, so the length and all positions stay the same: "a",
    // line feed, "b" becomes "a b". Tabs and DEL are replaced as well.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    return text;
}
} // namespace LoggingViewerFrame

using namespace LoggingViewerFrame;

// The build steps depend on each other: BuildActions connects to the tree, and LocalizeUI touches
// the toolbar, the tree and the actions, so it comes after all three. No log writer exists yet;
// Initialize creates them.
TLoggingViewerFrame::TLoggingViewerFrame(QWidget* parent)
    : QWidget(parent), FFilterLevels(AllLevels), FFilterTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("LoggingViewerFrame"));
    FFilterTimer->setObjectName(QStringLiteral("FilterTimer"));
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(FilterDelayMs);
    connect(FFilterTimer, &QTimer::timeout, this, &TLoggingViewerFrame::FilterTimerTimer);

    BuildToolBar();
    BuildTree();
    BuildActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    layout->addWidget(FTree, 1);

    LocalizeUI();
    SubscribeLanguageChange(TLanguageChangeNotify(this, &TLoggingViewerFrame::LocalizeUI));
    UpdateActions();
}

// The child widgets are destroyed only later, by the base class, so Finalize can still shut down
// the writers while the tree they write to is alive.
TLoggingViewerFrame::~TLoggingViewerFrame()
{
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TLoggingViewerFrame::LocalizeUI));
    Finalize();
}

void TLoggingViewerFrame::BuildToolBar()
{
    FToolBar = Named(new QWidget(this), "pnlToolbar");
    auto* bar = new QHBoxLayout(FToolBar);
    const int margin = Scaled(4);
    bar->setContentsMargins(margin, margin, margin, margin);
    bar->setSpacing(Scaled(4));
    const QColor textColour = palette().color(QPalette::Text);

    // Designed texts are English; LocalizeUI translates them and moves the cue into a hint hook.
    FFilterEdit = Named(new QLineEdit(FToolBar), "edFilterText");
    FFilterEdit->setPlaceholderText(TLangChanger::T(QStringLiteral("Search logs...")));
    FFilterEdit->setFixedWidth(Scaled(300));
    FFilterEdit->addAction(SearchIcon(textColour), QLineEdit::LeadingPosition)
        ->setObjectName(QStringLiteral("edFilterTextLeftButton"));
    FFilterEditClear = FFilterEdit->addAction(ClearIcon(textColour), QLineEdit::TrailingPosition);
    FFilterEditClear->setObjectName(QStringLiteral("edFilterTextRightButton"));
    FFilterEditClear->setVisible(false);
    // A change of text only starts the timer; the rows are filtered when it fires. The category
    // box further down filters at once.
    connect(FFilterEdit, &QLineEdit::textChanged, this, &TLoggingViewerFrame::edFilterTextChange);
    connect(FFilterEditClear, &QAction::triggered, this, &TLoggingViewerFrame::edFilterTextRightButtonClick);
    bar->addWidget(FFilterEdit);
    bar->addWidget(Separator(FToolBar));

    for (int i = 0; i < LogLevelCount; ++i)
    {
        // The loop index serves as level, as array slot and as bit number in the filter mask,
        // which is what sbLevelClick relies on when it turns a button back into a level.
        const auto level = static_cast<TLogLevel>(i);
        QToolButton* button = ToggleButton(FToolBar, LevelButtonNames[i], QString::fromLatin1(LevelCaptions[i]),
                                           level == TLogLevel::llDebug ? QIcon() : LevelIcon(level));
        // Connected to clicked, which only a user action sends. SetLevelButtons can therefore call
        // setChecked without coming back into the handler.
        connect(button, &QToolButton::clicked, this, [this, button] { sbLevelClick(button); });
        FLevelButtons[i] = button;
        bar->addWidget(button);
    }
    FLevelAll = ToggleButton(FToolBar, "sbLevelAll", QStringLiteral("All"), CheckIcon(textColour));
    connect(FLevelAll, &QToolButton::clicked, this, &TLoggingViewerFrame::sbLevelAllClick);
    bar->addWidget(FLevelAll);
    bar->addWidget(Separator(FToolBar));

    FCategoryLabel = Named(new QLabel(FToolBar), "lblCategory");
    auto* categoryBox = Named(new TDropDownComboBox(FToolBar), "cmbCategory");
    categoryBox->setEditable(true);
    // Typed text is a filter and must not become a list entry when Enter is pressed.
    categoryBox->setInsertPolicy(QComboBox::NoInsert);
    categoryBox->setMaxVisibleItems(12);
    categoryBox->setPlaceholderText(TLangChanger::T(QStringLiteral("All categories")));
    categoryBox->setFixedWidth(Scaled(120));
    // Refills the list each time it opens, so it shows the categories of the rows present at that
    // moment.
    categoryBox->OnDropDown = [this] { cmbCategoryDropDown(); };
    FCategoryBox = categoryBox;
    FCategoryLabel->setBuddy(FCategoryBox);
    // Fires both for typing and for picking an entry, so a part of a category name filters as well
    // as a whole one.
    connect(FCategoryBox, &QComboBox::editTextChanged, this, &TLoggingViewerFrame::cmbCategoryChange);
    bar->addWidget(FCategoryLabel);
    bar->addWidget(FCategoryBox);

    FClearFilter = Named(new QToolButton(FToolBar), "sbClearFilter");
    FClearFilter->setText(TLangChanger::T(QStringLiteral("Clear")));
    FClearFilter->setToolTip(TLangChanger::T(QStringLiteral("Clear all filters")));
    FClearFilter->setIcon(ClearIcon(textColour));
    FClearFilter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FClearFilter->setAutoRaise(true);
    // Hidden until UpdateStatus finds a filter active.
    FClearFilter->setVisible(false);
    connect(FClearFilter, &QToolButton::clicked, this, &TLoggingViewerFrame::sbClearFilterClick);
    bar->addWidget(FClearFilter);

    FStatus = Named(new QLabel(FToolBar), "lblStatus");
    FStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = FStatus->palette();
    const QColor text = palette().color(QPalette::WindowText), window = palette().color(QPalette::Window);
    grey.setColor(QPalette::WindowText, ReadableTextColor(BlendColors(text, window, 0.45), text, window));
    FStatus->setPalette(grey);
    // The stretch gives the label all the width the other controls leave, which puts its
    // right-aligned text at the far edge of the bar.
    bar->addWidget(FStatus, 1);
}

void TLoggingViewerFrame::BuildTree()
{
    FTree = Named(new TListTree(this), "vstLog");
    FTree->setRootIsDecorated(false);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    TTreeHeader* header = FTree->Header();
    header->SetCount(4);
    SetColumnCaptions(FTree, ColumnCaptions);
    // The default widths suit a common system font; the time and level columns
    // are widened where this platform's font needs more room for a full time stamp or level name.
    QFont bold = FTree->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int padding = Scaled(12);
    // Measured in bold, the wider case. The level column also needs room for its icon and a second
    // padding. The zeros let Category and Message keep their scaled design widths in the maximum
    // below.
    const int needed[] = {boldMetrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000")) + padding,
                          boldMetrics.horizontalAdvance(QStringLiteral("WARNING")) + Scaled(IconSize) + 2 * padding, 0,
                          0};
    int designClientWidth = 0;
    for (int column = 0; column < 4; ++column)
    {
        header->SetWidth(column, std::max(Scaled(ColumnWidths[column]), needed[column]));
        designClientWidth += header->Width(column);
    }
    // The Message column takes up every change of the client width, starting with the first size
    // the tree gets, as if it had been laid out at the width of its columns.
    FTree->viewport()->installEventFilter(this);
    // Sum of the widths really set, kept until the first resize. A value above zero tells
    // eventFilter that this first adjustment is still to be done.
    FDesignClientWidth = designClientWidth;
    header->SetAutoSizeIndex(TVSTLogWriter::ColMessage);
    header->SetAutoResize(true);
    // Descending by time puts the newest records at the top.
    header->SetSortDirection(Qt::DescendingOrder);
    header->SetSortColumn(TVSTLogWriter::ColTime);
    // A click on a header flips the sort indicator; the rows follow it.
    connect(header->View(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order)
            {
                // Qt can report column -1 when no column carries the sort indicator; such a value
                // must not reach the model.
                if (column >= 0 && column < FTree->Header()->Count())
                    FTree->Model()->Sort(nullptr, column, order, false);
            });

    TVSTLogTreeDelegate* delegate = TVSTLogTreeDelegate::Of(FTree);
    // Debug has no entry, in line with its button, which has no icon either.
    delegate->Images = {{QStringLiteral("info"), LevelIcon(TLogLevel::llInfo)},
                        {QStringLiteral("warning"), LevelIcon(TLogLevel::llWarning)},
                        {QStringLiteral("error"), LevelIcon(TLogLevel::llError)},
                        {QStringLiteral("fatal"), LevelIcon(TLogLevel::llFatal)}};
    delegate->OnDrawText = [this](QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect,
                                  const TTreeNode* node, int column)
    { return DrawSearchHighlight(painter, option, textRect, node, column); };

    // Rows come and go one by one within a batch; the actions and the count follow once per batch.
    TTreeModel* model = FTree->Model();
    // The first change in a batch sets the flag and queues one call; later ones see the flag and
    // return. A batch of 50 inserted rows thus costs one update instead of 50.
    auto rowsChanged = [this]
    {
        if (FRowsChangePending)
            return;
        FRowsChangePending = true;
        RunOnMain(this,
                  [this]
                  {
                      // Cleared before the updates run, so a row change that happens during them
                      // can queue a new call.
                      FRowsChangePending = false;
                      UpdateActions();
                      // UpdateStatus walks all rows to count them, which is wasted work without a
                      // filter, as the label is blank then.
                      if (IsFilterActive())
                          UpdateStatus();
                  });
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
    // Copying a row depends on the selection and copying a cell on the focused node; the two can
    // change separately, so both signals are needed.
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TLoggingViewerFrame::UpdateActions);
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TLoggingViewerFrame::UpdateActions);
}

void TLoggingViewerFrame::BuildActions()
{
    FActCopySelected = NamedAction(this, "actCopySelected", QStringLiteral("Copy row"));
    FActCopyCell = NamedAction(this, "actCopyCell", QStringLiteral("Copy cell"));
    FActCopyAll = NamedAction(this, "actCopyAll", QStringLiteral("Copy all rows"));
    FActExport = NamedAction(this, "actExport", QStringLiteral("Export to file..."));
    FActClear = NamedAction(this, "actClear", QStringLiteral("Clear log"));
    connect(FActCopySelected, &QAction::triggered, this, &TLoggingViewerFrame::actCopySelectedExecute);
    connect(FActCopyCell, &QAction::triggered, this, &TLoggingViewerFrame::actCopyCellExecute);
    connect(FActCopyAll, &QAction::triggered, this, &TLoggingViewerFrame::actCopyAllExecute);
    connect(FActExport, &QAction::triggered, this, &TLoggingViewerFrame::actExportExecute);
    connect(FActClear, &QAction::triggered, this, &TLoggingViewerFrame::actClearExecute);

    FPopupMenu = Named(new QMenu(this), "pmLog");
    FPopupMenu->addAction(FActCopySelected);
    FPopupMenu->addAction(FActCopyCell);
    FPopupMenu->addAction(FActCopyAll);
    FPopupMenu->addSeparator();
    FPopupMenu->addAction(FActExport);
    FPopupMenu->addSeparator();
    FPopupMenu->addAction(FActClear);
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position)
            {
                // Row changes refresh the actions only through a queued call, so the states are
                // brought up to date before the menu shows them.
                UpdateActions();
                if (FPopupMenu)
                    FPopupMenu->popup(FTree->viewport()->mapToGlobal(position));
            });
}

// Builds the chain from logger to throttled writer to tree writer. A second call does nothing, and
// its maxRecords is ignored, until Finalize has run.
void TLoggingViewerFrame::Initialize(int maxRecords)
{
    if (FInitialized)
        return;
    FMaxRecords = maxRecords;
    FVSTWriter = std::make_shared<TVSTLogWriter>(FTree, maxRecords);
    // New records pass the same test as ApplyFilters uses, so rows that arrive while a filter is
    // set follow it at once. The callback holds a plain pointer to this frame, another reason why
    // Finalize must run before the frame goes.
    FVSTWriter->SetOnFilterRecord([this](const TVSTLogRecord* record) { return IsRecordFilteredOut(record); });
    FThrottledWriter = std::make_shared<TThrottledLogWriter>(FVSTWriter, ThrottleBatchSize, ThrottleTimeoutMs);
    // Without a global logger the writers still exist and the frame counts as initialized;
    // Finalize then shuts the chain down itself.
    if (const std::shared_ptr<TLogger> logger = Logger())
        logger->AddWriter(FThrottledWriter);
    FInitialized = true;
}

// Harmless to call twice, so an owner may call it before the destructor does.
void TLoggingViewerFrame::Finalize()
{
    if (!FInitialized)
        return;
    // Removing the throttled writer shuts it down, and it shuts down the live view writer.
    if (const std::shared_ptr<TLogger> logger = Logger())
        logger->RemoveWriter(FThrottledWriter);
    else
        FThrottledWriter->Shutdown();
    // Released only after the shutdown above. From here on FVSTWriter is null, which is why the
    // methods that use it test it first. Initialize may then be called again.
    FThrottledWriter.reset();
    FVSTWriter.reset();
    FInitialized = false;
}

void TLoggingViewerFrame::LeaveRecordsAtExit()
{
    if (FVSTWriter)
        FVSTWriter->LeaveRecordsAtExit();
}

// Runs once from the constructor and again at each change of language. The order matters: captions
// are set first, then the widths are measured from them.
void TLoggingViewerFrame::LocalizeUI()
{
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateComponent(this);
    // The run-time texts, from their English originals, so that a change of language reaches them too.
    const auto t = [](const char* text) { return TLangChanger::T(QString::fromLatin1(text)); };
    FFilterEdit->setPlaceholderText(t("Search logs..."));
    for (int i = 0; i < LogLevelCount; ++i)
        FLevelButtons[i]->setText(t(LevelCaptions[i]));
    FLevelAll->setText(t("All"));
    FCategoryLabel->setText(t("Category"));
    FCategoryBox->setPlaceholderText(t("All categories"));
    FClearFilter->setText(t("Clear"));
    FClearFilter->setToolTip(t("Clear all filters"));
    FActCopySelected->setText(t("Copy row"));
    FActCopyCell->setText(t("Copy cell"));
    FActCopyAll->setText(t("Copy all rows"));
    FActExport->setText(t("Export to file..."));
    FActClear->setText(t("Clear log"));
    ApplyEditTextHint(FFilterEdit, 0.62f);
    // An editable combo box shows the cue of its inner line edit, so the translated text is copied
    // there.
    FCategoryBox->lineEdit()->setPlaceholderText(FCategoryBox->placeholderText());
    SetLevelButtons();
    // The count is a translated sentence too and has to be built again.
    UpdateStatus();

    auto textWidth = [](const QWidget* widget, const QString& text)
    { return widget->fontMetrics().horizontalAdvance(text); };
    // Fixed widths follow the translated caption. At a scale of 1, a 40-pixel caption gives 40 +
    // 16 = 56 for Debug, and 40 + 16 + 20 = 76 for a level with an icon.
    for (QToolButton* button : FLevelButtons)
        button->setFixedWidth(textWidth(button, button->text()) + Scaled(16) +
                              (button->icon().isNull() ? 0 : Scaled(20)));
    FLevelAll->setFixedWidth(textWidth(FLevelAll, FLevelAll->text()) + Scaled(16) + Scaled(20));
    FClearFilter->setFixedWidth(textWidth(FClearFilter, FClearFilter->text()) + Scaled(36));
    FCategoryLabel->setFixedWidth(textWidth(FCategoryLabel, FCategoryLabel->text()));
    SetColumnCaptions(FTree, TLangChanger::T(ColumnCaptions));
}

// Watches the tree's viewport without consuming anything: the event goes on to the base class.
bool TLoggingViewerFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == FTree->viewport() && FDesignClientWidth > 0)
    {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // An invalid old size marks the first real size of the viewport. With a design width of
        // 1126 and a first width of 1400, the header is told of a change from 1126 to 1400.
        // Setting the field to 0 afterwards keeps this from happening twice.
        if (!resize->oldSize().isValid() && resize->size().width() > 0)
        {
            FTree->Header()->ClientWidthChanged(FDesignClientWidth, resize->size().width());
            FDesignClientWidth = 0;
        }
    }
    // The Message column never leaves room unused: a width taken over while the page was smaller or
    // hidden (or restored from the stored layout) would otherwise stay fixed while the window has room.
    // Queued, so that it follows the tree's own handling of the same resize.
    if (event->type() == QEvent::Resize && watched == FTree->viewport())
        RunOnMain(this, [this] { FTree->Header()->FillClientWidth(FTree->viewport()->width()); });
    return QWidget::eventFilter(watched, event);
}

void TLoggingViewerFrame::ScrollToBottom()
{
    if (FVSTWriter)
        FVSTWriter->ScrollToBottom();
}

// Resets the stored filter and the controls together, then filters once. The signals are blocked
// because the category box would otherwise start a filter pass of its own, and the text box would
// restart the timer that was just stopped.
void TLoggingViewerFrame::ClearFilters()
{
    FFilterLevels = AllLevels;
    FFilterCategory.clear();
    FFilterText.clear();
    FFilterTimer->stop();
    SetLevelButtons();
    {
        const QSignalBlocker blockCategory(FCategoryBox);
        FCategoryBox->setEditText(QString());
    }
    {
        const QSignalBlocker blockText(FFilterEdit);
        FFilterEdit->clear();
    }
    // The blocked signal did not reach edFilterTextChange, so the clear button is hidden by hand.
    FFilterEditClear->setVisible(false);
    ApplyFilters();
}

// True means hide. All three conditions must hold for a record to stay. With mask 24 (Error and
// Fatal), category "net" and text "time", an Error from "Network" saying "Timeout" stays, while an
// Info record is hidden because its bit, 2, is not in 24. A node without a record is left visible.
bool TLoggingViewerFrame::IsRecordFilteredOut(const TVSTLogRecord* record) const
{
    if (!record)
        return false;
    const int level = static_cast<int>(record->Level());
    // The range is checked before the shift, which would be undefined for a negative or very large
    // level.
    if (level < 0 || level >= LogLevelCount || !(FFilterLevels & (1u << level)))
        return true;
    if (!FFilterCategory.isEmpty() && !record->Category().contains(FFilterCategory, Qt::CaseInsensitive))
        return true;
    return !FFilterText.isEmpty() && !record->Message().contains(FFilterText, Qt::CaseInsensitive);
}

bool TLoggingViewerFrame::IsFilterActive() const
{
    return FFilterLevels != AllLevels || !FFilterCategory.isEmpty() || !FFilterText.isEmpty();
}

// Marks rows as filtered without removing them, so loosening a filter brings them back. The header
// update brackets the whole pass and must be closed before the status is refreshed.
void TLoggingViewerFrame::ApplyFilters()
{
    TTreeModel* model = FTree->Model();
    FTree->Header()->BeginUpdate();
    for (TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        model->SetFiltered(node, IsRecordFilteredOut(node->DataAs<TVSTLogRecord>()));
    FTree->Header()->EndUpdate();
    UpdateStatus();
}

void TLoggingViewerFrame::UpdateStatus()
{
    const bool active = IsFilterActive();
    FClearFilter->setVisible(active);
    if (!active)
    {
        FStatus->clear();
        return;
    }
    const TTreeModel* model = FTree->Model();
    int shown = 0;
    // Counts the rows that are neither hidden nor filtered; the total is the number of root nodes.
    // With 35 of 200 rows passing, the text reads "Showing 35 of 200".
    for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        if (node->IsVisible() && !node->IsFiltered())
            ++shown;
    FStatus->setText(Format(TLangChanger::T(QStringLiteral("Showing %d of %d")), {shown, model->RootNodeCount()}));
}

void TLoggingViewerFrame::SetLevelButtons()
{
    for (int i = 0; i < LogLevelCount; ++i)
        FLevelButtons[i]->setChecked(FFilterLevels & (1u << i));
    // "All" is lit only when each level bit is set.
    FLevelAll->setChecked(FFilterLevels == AllLevels);
}

void TLoggingViewerFrame::UpdateActions()
{
    const bool hasRows = FTree->Model()->RootNodeCount() > 0;
    FActCopySelected->setEnabled(FTree->SelectedCount() > 0);
    FActCopyCell->setEnabled(FTree->FocusedNode() != nullptr);
    FActCopyAll->setEnabled(hasRows);
    FActClear->setEnabled(hasRows);
    FActExport->setEnabled(hasRows);
}

void TLoggingViewerFrame::sbLevelClick(QToolButton* button)
{
    // The position in the array is the level. A button that is not in it gives the index past the
    // end, which the next test rejects.
    const int level = int(std::find(std::begin(FLevelButtons), std::end(FLevelButtons), button) - FLevelButtons);
    if (level >= LogLevelCount)
        return;
    // The button has already changed state when clicked arrives. Switching Warning (bit 4) off
    // turns mask 31 into 27, and "All" goes dark; switching it on again gives 31.
    if (button->isChecked())
        FFilterLevels |= uint8_t(1u << level);
    else
        FFilterLevels &= uint8_t(~(1u << level));
    FLevelAll->setChecked(FFilterLevels == AllLevels);
    ApplyFilters();
}

void TLoggingViewerFrame::sbLevelAllClick()
{
    // Switching "All" off sets the mask to 0, so no record passes the level test until a level is
    // switched on.
    FFilterLevels = FLevelAll->isChecked() ? AllLevels : 0;
    SetLevelButtons();
    ApplyFilters();
}

void TLoggingViewerFrame::cmbCategoryChange()
{
    FFilterCategory = FCategoryBox->currentText();
    ApplyFilters();
}

void TLoggingViewerFrame::cmbCategoryDropDown()
{
    RefreshCategoryList();
}

// Collects from filtered rows too, so a category that the current filter hides can still be
// chosen.
void TLoggingViewerFrame::RefreshCategoryList()
{
    const QString text = FCategoryBox->currentText();
    QStringList categories;
    const TTreeModel* model = FTree->Model();
    for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        if (const auto* record = node->DataAs<TVSTLogRecord>(); record && !record->Category().isEmpty())
            categories.append(record->Category());
    // std::unique drops only equal neighbours, so the sort has to use the same case-insensitive
    // comparison. "Net" and "net" end up as one entry.
    std::sort(categories.begin(), categories.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    categories.erase(std::unique(categories.begin(), categories.end(),
                                 [](const QString& a, const QString& b)
                                 { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                     categories.end());
    FCategories = categories;

    // Clearing the list also empties the edit text. Unblocked, that would wipe the category filter
    // and run a pass over the rows; instead the text is saved above and put back below unnoticed.
    const QSignalBlocker block(FCategoryBox);
    FCategoryBox->clear();
    FCategoryBox->addItems(FCategories);
    FCategoryBox->setEditText(text);
    int widest = 0;
    for (const QString& category : FCategories)
        widest = std::max(widest, FCategoryBox->fontMetrics().horizontalAdvance(category));
    // At a scale of 1, a widest name of 90 pixels gives 114 and is raised to 120, 200 gives 224,
    // and 300 gives 324, which is cut to 250.
    FCategoryBox->setFixedWidth(std::clamp(widest + Scaled(24), Scaled(120), Scaled(250)));
}

void TLoggingViewerFrame::edFilterTextChange()
{
    FFilterEditClear->setVisible(!FFilterEdit->text().isEmpty());
    // Starting a running timer restarts it, so fast typing leads to one filter pass, FilterDelayMs
    // after the last change.
    FFilterTimer->start();
}

void TLoggingViewerFrame::FilterTimerTimer()
{
    FFilterTimer->stop();
    // Only here does the typed text become the active filter; until then the rows and the
    // highlight go by the old one.
    FFilterText = FFilterEdit->text();
    ApplyFilters();
}

// Clears the text filter at once instead of waiting for the timer. The signal is blocked so that
// the timer is not started again.
void TLoggingViewerFrame::edFilterTextRightButtonClick()
{
    {
        const QSignalBlocker block(FFilterEdit);
        FFilterEdit->clear();
    }
    FFilterEditClear->setVisible(false);
    FFilterTimer->stop();
    FFilterText.clear();
    ApplyFilters();
}

void TLoggingViewerFrame::actCopySelectedExecute()
{
    if (FVSTWriter)
        FVSTWriter->CopySelectedToClipboard();
}

void TLoggingViewerFrame::actCopyCellExecute()
{
    const QModelIndex current = FTree->currentIndex();
    // There may be no current cell, for instance in an empty tree.
    if (current.isValid())
        CopyFocusedCellToClipboard(FTree, current.column());
}

void TLoggingViewerFrame::actCopyAllExecute()
{
    CopyTreeToClipboard(FTree, false, true, ListSeparator(), true, false);
}

void TLoggingViewerFrame::actClearExecute()
{
    // The writer is tested after the answer, not before, as the frame could have been finalized
    // while the prompt was open.
    if (ShowMessagePrompt(TMessageKind::mkConfirmation, QString(),
                          TLangChanger::T(QStringLiteral("Clear all application log entries?")), pbYes | pbNo,
                          mrNo) == mrYes &&
        FVSTWriter)
        FVSTWriter->Clear();
}

void TLoggingViewerFrame::actExportExecute()
{
    if (!FVSTWriter)
        return;
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = TLangChanger::T(QStringLiteral("Export log"));
    dialog.Filter = TLangChanger::T(QStringLiteral(
        "CSV files (*.csv)|*.csv|JSON files (*.json)|*.json|Text files (*.txt)|*.txt|All files (*.*)|*.*"));
    dialog.DefaultExt = QStringLiteral("csv");
    dialog.OverwritePrompt = true;
    // Cancelling the dialog ends the export without a message.
    if (!ExecuteFileDialog(dialog))
        return;
    try
    {
        FVSTWriter->ExportVisible(dialog.FileName);
    }
    catch (const Exception& e)
    {
        // The failure is logged as well as shown, so it reaches the log's other writers too.
        LogError(LogCategory, QStringLiteral("Export to %s failed: %s"), {dialog.FileName, e.Message()});
        ShowMessagePrompt(TMessageKind::mkError, QString(), e.Message());
    }
}

// Returns true only after it has drawn the cell's text itself. False means nothing was painted:
// another column, no active text filter, no node or no match.
bool TLoggingViewerFrame::DrawSearchHighlight(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QRect& textRect, const TTreeNode* node, int column) const
{
    if (column != TVSTLogWriter::ColMessage || FFilterText.isEmpty() || !node)
        return false;
    // Works on the one-line form of the text, so that the positions found match the characters
    // drawn.
    const QString text = DisplayText(option.text);
    QList<QPair<qsizetype, qsizetype>> found;
    // Each search starts after the previous match, so matches do not overlap: "aa" is found in
    // "aaaa" at 0 and 2. The filter text is not empty here, so the loop moves forward each time.
    for (qsizetype at = text.indexOf(FFilterText, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(FFilterText, at + FFilterText.size(), Qt::CaseInsensitive))
        found.append({at, FFilterText.size()});
    if (found.isEmpty())
        return false;

    const QFontMetrics& metrics = option.fontMetrics;
    const int width = metrics.horizontalAdvance(text);
    // Finds where the text starts for the cell's alignment. For a cell from x = 10 with width 100
    // and a text 40 wide, right alignment gives 109 + 1 - 40 = 70 and centring gives 10 + 30 = 40.
    int left = textRect.left();
    if (option.displayAlignment & Qt::AlignRight)
        left = textRect.right() + 1 - width;
    else if (option.displayAlignment & Qt::AlignHCenter)
        left = textRect.left() + (textRect.width() - width) / 2;
    QRegion marks;
    for (const auto& [start, length] : found)
    {
        // A mark begins after the width of all the text before it. Its rectangle is cut to the
        // cell, so a match beyond the edge leaves no colour outside.
        const int x = left + metrics.horizontalAdvance(text.left(start));
        marks += QRect(x, textRect.top(), metrics.horizontalAdvance(text.mid(start, length)), textRect.height())
                     .intersected(textRect);
    }

    const bool dark = IsDark(option.palette);
    const QColor markColour = dark ? QColor(130, 100, 0) : QColor(255, 221, 0);
    const QColor markText = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor normalText = option.palette.color(
        QPalette::Active, (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    // The start already includes the alignment, so the text is drawn left-aligned from there. The
    // rectangle is at least as wide as the text; the clip, not this width, limits what is seen.
    const QRect line(left, textRect.top(), std::max(width, textRect.width()) + 1, textRect.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    painter->setFont(option.font);
    painter->setClipRect(textRect);
    for (const QRect& mark : marks)
        painter->fillRect(mark, markColour);
    // The whole line is drawn twice at the same place, first outside the marks in the normal
    // colour, then inside them in the mark's colour. Drawing the matches as separate pieces could
    // shift letters where kerning crosses a border.
    painter->setClipRegion(QRegion(textRect) - marks);
    painter->setPen(normalText);
    painter->drawText(line, flags, text);
    painter->setClipRegion(marks);
    painter->setPen(markText);
    painter->drawText(line, flags, text);
    return true;
}

#include "moc_Logging.Viewer.Frame.cpp"
