/*
 * Shows log records as rows of a tree view, with filtering, sorting, a record limit, copy and
 * export. Write stores copies of the records in a map under a lock, then queues steps that change
 * the tree on the main thread; Clear, the filter calls and scrolling queue steps in the same way.
 * Steps hold the shared state and a cancellation token instead of the writer, so they can still
 * run after it has gone, and check both before touching the tree. Each row's Data points at its
 * record and the record points back at its row; that link must be cut before either side goes.
 */
#include "Logging.Writer.VirtualStringTree.h"

#include "Common.AsciiText.h"
#include "Common.AtomicFile.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Common.JsonWriter.h"
#include "Common.RegEx.h"
#include "Common.RunOnMain.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Filter

struct TVSTLogFilter::TCategoryMatcher
{
    // The pattern this matcher was built from; Matches compares it with CategoryPattern to see
    // whether the expression is still current.
    QString Pattern;
    std::optional<TRegEx> Expression; // none when the pattern is no valid expression
};

TVSTLogFilter TVSTLogFilter::Create(const QString& textSearch, TLogLevel minLevel)
{
    TVSTLogFilter filter;
    filter.TextSearch = textSearch;
    filter.MinLevel = minLevel;
    return filter;
}

void TVSTLogFilter::Clear()
{
    *this = TVSTLogFilter();
}

// True when no record would be turned away, which lets AddStep skip Matches for each row.
bool TVSTLogFilter::IsEmpty() const
{
    return MinLevel == TLogLevel::llDebug && CategoryPattern.isEmpty() && TextSearch.isEmpty();
}

// Level, category and text must all pass, and the cheap level test comes first. With MinLevel at
// llWarning, an info record is refused before any pattern is looked at.
bool TVSTLogFilter::Matches(const TLogRecord& record) const
{
    if (static_cast<int>(record.Level()) < static_cast<int>(MinLevel))
        return false;
    if (!CategoryPattern.isEmpty())
    {
        // The expression is compiled on first use and again only after CategoryPattern has
        // changed, not once per record. As this const method writes FMatcher, one filter object
        // must not be matched on two threads at once; the steps work on their own copies.
        if (!FMatcher || FMatcher->Pattern != CategoryPattern)
        {
            auto matcher = std::make_shared<TCategoryMatcher>();
            matcher->Pattern = CategoryPattern;
            if (TRegEx::IsValid(CategoryPattern, roIgnoreCase))
                matcher->Expression.emplace(CategoryPattern, roIgnoreCase);
            FMatcher = std::move(matcher);
        }
        // A pattern that is no valid expression is searched as plain text: "net[" has an unclosed
        // bracket, so it finds categories that contain those four characters. Both ways ignore
        // case.
        const bool matched = FMatcher->Expression ? FMatcher->Expression->IsMatch(record.Category())
                                                  : record.Category().contains(CategoryPattern, Qt::CaseInsensitive);
        if (!matched)
            return false;
    }
    // Only the message is searched here; text that occurs just in the category does not count.
    return TextSearch.isEmpty() || record.Message().contains(TextSearch, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Tree delegate

TVSTLogTreeDelegate::TVSTLogTreeDelegate(TListTree* tree) : TTreeItemDelegate(tree), FTree(tree) {}

// Returns the tree's delegate if it already has this type, otherwise installs a new one in place
// of whatever was there. Repeated calls therefore keep the callbacks and images set earlier.
TVSTLogTreeDelegate* TVSTLogTreeDelegate::Of(TListTree* tree)
{
    if (!tree)
        return nullptr;
    if (auto* delegate = dynamic_cast<TVSTLogTreeDelegate*>(tree->itemDelegate()))
        return delegate;
    auto* delegate = new TVSTLogTreeDelegate(tree);
    tree->setItemDelegate(delegate);
    return delegate;
}

void TVSTLogTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TTreeItemDelegate::initStyleOption(option, index);
    // The callback runs after the base has filled the option, so its font and colours win.
    if (OnPaintText)
    {
        OnPaintText(*option, FTree->NodeOfViewIndex(index), index.column());
        // The callback may have made the font bold. With the old metrics, paint would measure the
        // text too narrow and shorten it in the wrong place.
        option->fontMetrics = QFontMetrics(option->font);
    }
}

// Paints in layers: the OnBeforeCellPaint background, then the style's panel, selection and image,
// then the text. Without OnDrawText the style draws the text as well.
void TVSTLogTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const TTreeNode* node = FTree->NodeOfViewIndex(index);
    const int column = index.column();
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    if (OnBeforeCellPaint)
    {
        // Saved and restored around the callback, so that a pen, brush or clip it sets does not
        // leak into the drawing that follows.
        painter->save();
        OnBeforeCellPaint(painter, cell, node, column);
        painter->restore();
    }
    if (!OnDrawText)
    {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        return;
    }
    // Panel, selection, image and focus as usual; the text is drawn here or by OnDrawText.
    QStyleOptionViewItem bare = cell;
    // With the text emptied, the style draws everything but the text. The full text stays in cell,
    // which is still needed to measure the text rectangle and for the fallback below.
    bare.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, cell.widget);
    // The inset that Qt's common style leaves beside item text, so text drawn here lines up with
    // text the style draws in other cells.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget).adjusted(margin, 0, -margin, 0);
    painter->save();
    // True means the callback has drawn the text itself; on false the plain text is drawn below,
    // so a callback can handle just some cells.
    const bool drawn = OnDrawText(painter, cell, textRect, node, column);
    painter->restore();
    if (drawn)
        return;
    // Picks the colour as a style would: disabled cells first, then by whether the window is
    // active, with the highlighted colour for selected rows.
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role = (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    QString text = cell.text;
    // Keeps a message of several lines on one row. Each character is replaced by itself, so
    // "a\r\nb" becomes "a", two spaces, "b".
    text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, role));
    painter->drawText(textRect, int(cell.displayAlignment),
                      cell.fontMetrics.elidedText(text, cell.textElideMode, textRect.width()));
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Writer state and the steps queued to the main thread

struct TVSTLogWriter::TState
{
    std::mutex Lock; // guards the fields up to FTotalFiltered
    // The records currently shown (or about to be), oldest first; a record leaves the map when its
    // row goes, and is freed by whoever takes it out.
    std::map<uint64_t, std::unique_ptr<TVSTLogRecord>> FRecords;
    // Serials only go up, so the map's key order is arrival order and its first entry is the
    // oldest record.
    uint64_t FNextSerial = 1;
    // Applied in Write; a negative value counts as 0, which keeps no records at all.
    int FMaxRecords = 0;
    TVSTLogFilter FCurrentFilter;
    TLogRecordFilterEvent FOnFilterRecord;
    // Rows visible and rows hidden by the current filter. The mark that FOnFilterRecord sets on a
    // row does not enter either count.
    int FTotalDisplayed = 0;
    int FTotalFiltered = 0;

    std::shared_ptr<ICancellationToken> Token;
    // Main thread only.
    QPointer<TListTree> FTree;
    // The order the rows were last put in by a step (column -2: none yet); a header that asks for
    // another one re-sorts every row with the next batch.
    int FSortedColumn = -2;
    Qt::SortOrder FSortedOrder = Qt::AscendingOrder;
};

namespace LoggingWriterVST
{
using TState = TVSTLogWriter::TState;
using TOwnedRecords = std::vector<std::unique_ptr<TVSTLogRecord>>;

// Keys into the delegate's Images, indexed by the level's ordinal, so the order here must follow
// TLogLevel.
const QString ImageNames[LogLevelCount] = {QString(), QStringLiteral("info"), QStringLiteral("warning"),
                                           QStringLiteral("error"), QStringLiteral("fatal")};

// Null for a missing node and also for a row whose record was unlinked, so callers have to check
// the result.
TVSTLogRecord* RecordOf(const TTreeNode* node)
{
    return node ? node->DataAs<TVSTLogRecord>() : nullptr;
}

// Row and record forget each other; the record may then be freed while the row stays.
void Unlink(TVSTLogRecord* record)
{
    if (TTreeNode* node = record->Node())
        node->Data = nullptr;
    record->SetNode(nullptr);
}

// Repaints once at the end, while the selection and the scroll position stay.
class TTreeUpdate
{
public:
    // Tying the two calls to a scope keeps them paired when a step returns early or throws. The
    // tree must outlive this object.
    explicit TTreeUpdate(TListTree* tree) : FTree(tree) { FTree->Header()->BeginUpdate(); }
    ~TTreeUpdate() { FTree->Header()->EndUpdate(); }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TListTree* FTree;
};

// Runs a step on the main thread. The application object outlives every step; a step dropped
// because there is none frees what it carries with its functor.
template <typename TStep> void Queue(TStep step)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        RunOnMain(application, std::move(step));
}

// Asked at the start of a step, not when it is queued: in between, the token may have been
// cancelled or the tree detached or destroyed, which empties the QPointer. Main thread only,
// because FTree is.
bool CanTouchTree(const TState& state, const ICancellationToken& token)
{
    return !token.IsCancelled() && state.FTree;
}

// The rows shown and hidden, adjusted by what one step added or removed.
void AdjustCounts(TState& state, int displayed, int filtered)
{
    std::lock_guard guard(state.Lock);
    // Clear zeroes the counts at once, while a removal queued earlier may still be waiting. If
    // that step then takes away 3 visible rows, 0 - 3 is held at 0 instead of going negative.
    state.FTotalDisplayed = std::max(0, state.FTotalDisplayed + displayed);
    state.FTotalFiltered = std::max(0, state.FTotalFiltered + filtered);
}

// Counts from the rows themselves, for steps that change more than they can add up. The walk runs
// without the lock, so a Write on another thread waits only for the two assignments. Without a
// tree both counts become 0.
void Recount(TState& state)
{
    int displayed = 0;
    int filtered = 0;
    if (TListTree* tree = state.FTree)
    {
        const TTreeModel* model = tree->Model();
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
            ++(node->IsVisible() ? displayed : filtered);
    }
    std::lock_guard guard(state.Lock);
    state.FTotalDisplayed = displayed;
    state.FTotalFiltered = filtered;
}

int CompareRecordsBy(const TVSTLogRecord* first, const TVSTLogRecord* second, int column);

// Gives a batch stored by Write its rows. It receives serials, not pointers, because a record may
// have been evicted or cleared before this step runs; a serial that is no longer found is skipped.
void AddStep(const std::shared_ptr<TState>& state, const ICancellationToken& token,
             const std::vector<uint64_t>& serials, const TVSTLogFilter& filter,
             const TLogRecordFilterEvent& onFilterRecord)
{
    if (!CanTouchTree(*state, token))
    {
        // Declared before the guard and so destroyed after it: the records are freed once the lock
        // is released.
        TOwnedRecords dropped;
        std::lock_guard guard(state->Lock);
        for (uint64_t serial : serials)
            if (auto found = state->FRecords.find(serial); found != state->FRecords.end())
            {
                dropped.push_back(std::move(found->second));
                state->FRecords.erase(found);
            }
        return;
    }
    // Records taken out since the batch arrived (by the limit or Clear) are not added; the rest
    // stay valid here, as only the main thread frees them.
    std::vector<TVSTLogRecord*> records;
    {
        std::lock_guard guard(state->Lock);
        for (uint64_t serial : serials)
            if (auto found = state->FRecords.find(serial); found != state->FRecords.end())
                records.push_back(found->second.get());
    }
    if (records.empty())
        return;
    TListTree* tree = state->FTree;
    TTreeModel* model = tree->Model();
    int displayed = 0;
    int filtered = 0;
    {
        TTreeUpdate update(tree);
        // The batch goes in as one block where the sort order puts it (newest first or last), so
        // the rows already shown stay where they are; only a batch that belongs among them re-sorts.
        const TTreeHeader* header = tree->Header();
        // A negative column means that no sorting is asked for; the batch is then appended in
        // arrival order.
        const int column = header->SortColumn();
        const Qt::SortOrder order = header->SortDirection();
        // Strictly before in the order shown on screen: with a descending header the later record
        // comes first. Equal records are not before each other.
        const auto before = [column, order](const TVSTLogRecord* a, const TVSTLogRecord* b)
        {
            const int result = CompareRecordsBy(a, b, column);
            return order == Qt::AscendingOrder ? result < 0 : result > 0;
        };
        // The placing below looks only at the batch's two ends, so the batch must be in order
        // first. A stable sort leaves records of equal level, category or message in arrival
        // order.
        if (column >= 0)
            std::stable_sort(records.begin(), records.end(), before);
        const TTreeNode* root = model->RootNode();
        const int count = root->ChildCount();
        const TVSTLogRecord* firstShown = count > 0 ? RecordOf(root->Child(0)) : nullptr;
        const TVSTLogRecord* lastShown = count > 0 ? RecordOf(root->Child(count - 1)) : nullptr;
        int at = -1;
        // The rows can only serve as a guide if they are in the order the header asks for now.
        // FSortedColumn starts at -2, so the first batch under a sorted header takes this path
        // too.
        bool resort = column >= 0 && (column != state->FSortedColumn || order != state->FSortedOrder);
        if (column >= 0 && count > 0 && !resort)
        {
            // Ascending by time with rows from 10:00 to 10:05, a batch of 10:06 and 10:07 does not
            // start before the last row and is appended. Descending, the same batch is 10:07,
            // 10:06; its last record belongs before the first row, 10:05, so it goes in at 0. A
            // batch at 10:03 in either order fits neither end and forces a sort.
            if (!lastShown || !before(records.front(), lastShown))
                at = -1;
            else if (firstShown && before(records.back(), firstShown))
                at = 0;
            else
                resort = true;
        }
        // The nodes get plain pointers; the records stay owned by FRecords. The loop below relies
        // on nodes coming back in the order of records.
        const std::vector<TTreeNode*> nodes =
            model->AddChildren(nullptr, std::vector<void*>(records.begin(), records.end()), at);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            TTreeNode* node = nodes[i];
            TVSTLogRecord* record = records[i];
            // The link back lets DeleteStep find the row when this record is evicted.
            record->SetNode(node);
            const bool visible = filter.IsEmpty() || filter.Matches(*record);
            if (!visible)
                model->SetVisible(node, false);
            ++(visible ? displayed : filtered);
            // A second mark beside visibility: a row can be visible and filtered at once, and
            // ScrollToBottom skips it in that case.
            if (onFilterRecord)
                model->SetFiltered(node, onFilterRecord(record));
        }
        if (resort)
            model->Sort(nullptr, column, order, false);
        // Noted also when the column is negative, so that choosing a sort column later counts as a
        // change and sorts the rows with the next batch.
        state->FSortedColumn = column;
        state->FSortedOrder = order;
    }
    AdjustCounts(*state, displayed, filtered);
}

// Removes the rows of records that Write has evicted. These records are already out of FRecords
// and owned by the vector, so FreeNode does not find them there and leaves freeing them to this
// step.
void DeleteStep(const std::shared_ptr<TState>& state, const ICancellationToken& token, TOwnedRecords& records)
{
    if (CanTouchTree(*state, token))
    {
        TListTree* tree = state->FTree;
        std::vector<TTreeNode*> nodes;
        int displayed = 0;
        int filtered = 0;
        // A record without a node has no row to remove, and visibility has to be read before the
        // nodes are deleted.
        for (const auto& record : records)
            if (TTreeNode* node = record->Node())
            {
                nodes.push_back(node);
                ++(node->IsVisible() ? displayed : filtered);
            }
        {
            // The oldest rows go: one run at one end of the list, one removal.
            TTreeUpdate update(tree);
            tree->Model()->DeleteNodes(std::move(nodes));
        }
        AdjustCounts(*state, -displayed, -filtered);
    }
    // The records must outlive the removal above, as the rows still point at them while they go.
    // If the tree was not touched, rows may remain, so the link is cut before the memory is
    // released.
    for (const auto& record : records)
        Unlink(record.get());
    records.clear();
}

// Empties the tree for Clear, which has already moved the records out of FRecords. They are kept
// until the rows are gone and freed at the end.
void ClearStep(const std::shared_ptr<TState>& state, const ICancellationToken& token, TOwnedRecords& records)
{
    if (CanTouchTree(*state, token))
    {
        TListTree* tree = state->FTree;
        {
            TTreeUpdate update(tree);
            tree->Model()->Clear();
        }
        // The model was emptied as a whole, so the counts are taken afresh instead of being
        // adjusted row by row.
        Recount(*state);
    }
    for (const auto& record : records)
        Unlink(record.get());
    records.clear();
}

// The level names LogLevelName gives, which the view shows translated.
[[maybe_unused]] const char* const TranslatedLevelNames[] = {
    LANG_TEXT("DEBUG"), LANG_TEXT("INFO"), LANG_TEXT("WARNING"), LANG_TEXT("ERROR"), LANG_TEXT("FATAL")};

// An ordinal outside the known levels is passed on to LogLevelName untranslated.
QString LevelText(TLogLevel level)
{
    const int ordinal = static_cast<int>(level);
    if (ordinal >= 0 && ordinal < LogLevelCount)
        return TLangChanger::T(LogLevelName(ordinal));
    return LogLevelName(ordinal);
}

QString CellText(const TTreeNode* node, int column)
{
    const TVSTLogRecord* record = RecordOf(node);
    if (!record)
        return QString();
    switch (column)
    {
    case TVSTLogWriter::ColTime:
        return record->TimestampToString();
    case TVSTLogWriter::ColLevel:
        return LevelText(record->Level());
    case TVSTLogWriter::ColCategory:
        return record->Category();
    case TVSTLogWriter::ColMessage:
        return record->Message();
    default:
        return QString();
    }
}

// Records of one time are in arrival order, so a new batch always sorts to one end.
int CompareRecordsBy(const TVSTLogRecord* first, const TVSTLogRecord* second, int column)
{
    // A row that lost its record compares equal to anything, so it has no defined place in the
    // order.
    if (!first || !second)
        return 0;
    switch (column)
    {
    case TVSTLogWriter::ColTime:
        if (first->Timestamp() != second->Timestamp())
            return first->Timestamp() < second->Timestamp() ? -1 : 1;
        // Two records with the same timestamp and serials 7 and 8 give -1, so by time no two
        // different records are equal.
        return first->Serial() < second->Serial() ? -1 : first->Serial() > second->Serial() ? 1 : 0;
    case TVSTLogWriter::ColLevel:
        // Only the sign matters. Records of one level give 0 here; there is no serial to separate
        // them as there is for the time column.
        return static_cast<int>(first->Level()) - static_cast<int>(second->Level());
    case TVSTLogWriter::ColCategory:
        return CompareTextAscii(first->Category(), second->Category());
    case TVSTLogWriter::ColMessage:
        return CompareTextAscii(first->Message(), second->Message());
    default:
        return 0;
    }
}

// The model's own sorting goes through the same comparison as AddStep. If the two differed, a
// batch put at one end could be out of place among rows the model had sorted.
int CompareRecords(const TTreeNode* a, const TTreeNode* b, int column)
{
    return CompareRecordsBy(RecordOf(a), RecordOf(b), column);
}

// A node is going: its record leaves the list and is freed, unless a step has already taken it
// out (the step frees it).
void FreeNode(const std::weak_ptr<TState>& weakState, TTreeNode* node)
{
    TVSTLogRecord* record = RecordOf(node);
    if (!record)
        return;
    // The link is cut in every case, because the node goes whoever owns the record.
    Unlink(record);
    const std::shared_ptr<TState> state = weakState.lock();
    if (!state)
        return;
    // Declared before the guard, so the record is freed after the lock is released.
    std::unique_ptr<TVSTLogRecord> freed;
    std::lock_guard guard(state->Lock);
    // The entry must hold this very record; one that a step has moved out is no longer in the map
    // and stays with that step.
    if (auto found = state->FRecords.find(record->Serial());
        found != state->FRecords.end() && found->second.get() == record)
    {
        freed = std::move(found->second);
        state->FRecords.erase(found);
    }
}

// Fills every cell with the palette's Base colour, mixed with a red for errors and a dark red for
// fatal records. It runs before the style draws, so a selection lies on top.
void FillRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const TTreeNode* node)
{
    const TVSTLogRecord* record = RecordOf(node);
    const QColor window = option.palette.color(QPalette::Base);
    QColor colour = window;
    if (record && record->Level() == TLogLevel::llError)
        colour = BlendColors(window, QColor(240, 128, 128), 0.25);
    else if (record && record->Level() == TLogLevel::llFatal)
        colour = BlendColors(window, QColor(139, 0, 0), 0.35);
    painter->fillRect(option.rect, colour);
}

void StyleRowText(QStyleOptionViewItem& option, const TTreeNode* node)
{
    const TVSTLogRecord* record = RecordOf(node);
    if (!record)
        return;
    const TLogLevel level = record->Level();
    if (level == TLogLevel::llWarning || level == TLogLevel::llError || level == TLogLevel::llFatal)
        option.font.setBold(true);
    const QColor text = level == TLogLevel::llDebug ? option.palette.color(QPalette::Disabled, QPalette::Text)
                                                    : option.palette.color(QPalette::Active, QPalette::Text);
    // Without a colour group, setColor writes to all of them, so debug rows keep the disabled text
    // colour in active and inactive windows alike. Selected rows use HighlightedText and are not
    // affected.
    option.palette.setColor(QPalette::Text, text);
}

// Connects a tree to the state by setting the model's and the delegate's callbacks. It adds no
// rows for records already stored. Main thread only; Detach undoes it.
void Attach(const std::shared_ptr<TState>& state, TListTree* tree)
{
    state->FTree = tree;
    TTreeModel* model = tree->Model();
    // Guarded because the image callback lives in the model, which may still call it after the
    // delegate has been replaced and deleted.
    QPointer<TVSTLogTreeDelegate> delegate = TVSTLogTreeDelegate::Of(tree);
    model->OnGetText = &CellText;
    model->OnGetImage = [delegate](const TTreeNode* node, int column)
    {
        const TVSTLogRecord* record = RecordOf(node);
        const int ordinal = record ? static_cast<int>(record->Level()) : -1;
        // Only the level column has an icon, and the range check keeps the ordinal within
        // ImageNames.
        if (!delegate || column != TVSTLogWriter::ColLevel || ordinal < 0 || ordinal >= LogLevelCount)
            return QIcon();
        return delegate->Images.value(ImageNames[ordinal]);
    };
    model->OnCompare = &CompareRecords;
    // Held weakly, so that the callback in the tree's model does not keep the state and all its
    // records alive.
    model->OnFreeNode = [weakState = std::weak_ptr<TState>(state)](TTreeNode* node) { FreeNode(weakState, node); };
    delegate->OnBeforeCellPaint = [](QPainter* painter, const QStyleOptionViewItem& option, const TTreeNode* node, int)
    { FillRowBackground(painter, option, node); };
    delegate->OnPaintText = [](QStyleOptionViewItem& option, const TTreeNode* node, int)
    { StyleRowText(option, node); };
    tree->viewport()->update();
}

// Undoes Attach on the main thread. Records and rows both stay, but unlinked from each other, so
// either can go first from then on.
void Detach(TState& state)
{
    TListTree* tree = state.FTree;
    // Emptied first, so that steps still in the queue find no tree and leave it alone.
    state.FTree = nullptr;
    if (!tree)
        return;
    TTreeModel* model = tree->Model();
    model->OnGetText = nullptr;
    model->OnGetImage = nullptr;
    model->OnCompare = nullptr;
    model->OnFreeNode = nullptr;
    // The tree may have been given another delegate since Attach; only one of this type has
    // callbacks to take back.
    if (auto* delegate = dynamic_cast<TVSTLogTreeDelegate*>(tree->itemDelegate()))
    {
        delegate->OnBeforeCellPaint = nullptr;
        delegate->OnPaintText = nullptr;
    }
    // The rows stay, but no longer refer to records that may go from now on.
    for (TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        if (TVSTLogRecord* record = RecordOf(node))
            Unlink(record);
    tree->viewport()->update();
}

// The file's suffix picks the format without regard to case: "Log.CSV" gives CSV, "log.json" an
// indented array, and anything else plain lines. JSON returns early, as it is one value and not a
// line per record.
QString ExportText(const QList<const TVSTLogRecord*>& records, const QString& filePath)
{
    const QString extension = LowerAscii(QFileInfo(filePath).suffix());
    const QString lineBreak = QStringLiteral("\r\n");
    QString text;
    if (extension == u"json")
    {
        TJsonValue array = TJsonValue::Array();
        for (const TVSTLogRecord* record : records)
            array.Append(record->ToJSON());
        TJsonWriteOptions options;
        options.IndentWidth = 2;
        options.EscapeNonAscii = true;
        return JsonToString(array, options);
    }
    // Written before the records, so an export without rows still has its header line.
    if (extension == u"csv")
        text = TLogRecord::CSVHeader() + lineBreak;
    for (const TVSTLogRecord* record : records)
        text += (extension == u"csv" ? record->ToCSV() : record->ToString()) + lineBreak;
    return text;
}
} // namespace LoggingWriterVST

using namespace LoggingWriterVST;

// ---------------------------------------------------------------------------------------------
// Writer

TVSTLogWriter::TVSTLogWriter(TListTree* tree, int maxRecords) : FState(std::make_shared<TState>())
{
    FState->FMaxRecords = maxRecords;
    FState->Token = FDestroyTokenSource->GetToken();
    // A writer may start without a tree; SetTree can attach one later.
    if (tree)
        Attach(FState, tree);
    // Queues a step that removes rows the tree may have held before this writer took it over.
    Clear();
}

TVSTLogWriter::~TVSTLogWriter()
{
    // Called here because, once this destructor is done, a virtual call from the base would no
    // longer reach this class's Shutdown.
    Shutdown();
    // The records still listed go with the state: now, or after the last queued step has run.
}

void TVSTLogWriter::Shutdown()
{
    if (IsShutDown())
        return;
    TLogWriter::Shutdown();
    std::shared_ptr<TState> state = FState;
    QPointer<TListTree> tree = state->FTree;
    if (!tree)
        return;
    // Detach touches widgets and must run on the tree's thread. From another thread it is queued
    // with its own hold on the state, so it still works when the writer has gone by then.
    if (QThread::currentThread() == tree->thread())
        Detach(*state);
    else
        RunOnMain(tree, [state] { Detach(*state); });
}

void TVSTLogWriter::LeaveRecordsAtExit()
{
    KeepUntilProcessEnd(FState);
}

TListTree* TVSTLogWriter::Tree() const
{
    return FState->FTree;
}

// Main thread only. Records already shown in the old tree are not carried over; the new one fills
// with the batches whose steps run from now on. After Shutdown the old tree is let go and no other
// is attached.
void TVSTLogWriter::SetTree(TListTree* tree)
{
    if (tree == FState->FTree)
        return;
    Detach(*FState);
    if (tree && !IsShutDown())
        Attach(FState, tree);
}

int TVSTLogWriter::MaxRecords() const
{
    std::lock_guard guard(FState->Lock);
    return FState->FMaxRecords;
}

// Only stores the limit. Lowering it from 1000 to 100 removes nothing until the next Write, which
// then evicts the surplus.
void TVSTLogWriter::SetMaxRecords(int value)
{
    std::lock_guard guard(FState->Lock);
    FState->FMaxRecords = value;
}

TLogRecordFilterEvent TVSTLogWriter::OnFilterRecord() const
{
    std::lock_guard guard(FState->Lock);
    return FState->FOnFilterRecord;
}

// Takes effect for batches written from now on; rows already added keep their mark. AddStep calls
// it on the main thread, whichever thread wrote the records.
void TVSTLogWriter::SetOnFilterRecord(TLogRecordFilterEvent callback)
{
    std::lock_guard guard(FState->Lock);
    FState->FOnFilterRecord = std::move(callback);
}

TVSTLogFilter TVSTLogWriter::CurrentFilter() const
{
    std::lock_guard guard(FState->Lock);
    return FState->FCurrentFilter;
}

// Stores the filter for later batches without touching existing rows; ApplyFilter does both.
void TVSTLogWriter::SetCurrentFilter(const TVSTLogFilter& filter)
{
    std::lock_guard guard(FState->Lock);
    FState->FCurrentFilter = filter;
}

// Write does not change this number itself; it moves when the queued step has run on the main
// thread. Clear sets it to 0 at once.
int TVSTLogWriter::TotalDisplayed() const
{
    std::lock_guard guard(FState->Lock);
    return FState->FTotalDisplayed;
}

int TVSTLogWriter::TotalFiltered() const
{
    std::lock_guard guard(FState->Lock);
    return FState->FTotalFiltered;
}

// Does all the bookkeeping under one lock, then queues the tree work, so the calling thread never
// touches the tree's rows itself.
void TVSTLogWriter::Write(const TLogRecordArray& records)
{
    if (records.empty() || IsShutDown())
        return;
    // Shared, because a lambda that held the unique pointers directly could not be copied.
    auto evicted = std::make_shared<TOwnedRecords>();
    // Outlives the locked block, so these records are freed after the lock is released.
    TOwnedRecords neverShown;
    std::vector<uint64_t> added;
    TVSTLogFilter filter;
    TLogRecordFilterEvent onFilterRecord;
    {
        std::lock_guard guard(FState->Lock);
        // Tells this batch from older records: serials from here on have no row yet.
        const uint64_t firstSerial = FState->FNextSerial;
        for (const TLogRecord* record : records)
        {
            const uint64_t serial = FState->FNextSerial++;
            // The list keeps its own copy under a new serial, so it does not depend on how long
            // the caller's record lives.
            FState->FRecords.emplace(serial, std::make_unique<TVSTLogRecord>(*record, serial));
        }
        // The oldest beyond the limit go. Records of this batch among them were never shown: they
        // are freed here and no row is added for them.
        const qsizetype excess = qsizetype(FState->FRecords.size()) - qMax(0, FState->FMaxRecords);
        // With 1000 records stored, a limit of 1000 and a batch of 1200, the excess is 2200 - 1000
        // = 1200. The 1000 old ones go to evicted, the first 200 of the batch to neverShown, and
        // the last 1000 get rows.
        for (qsizetype i = 0; i < excess; ++i)
        {
            auto oldest = FState->FRecords.begin();
            (oldest->first >= firstSerial ? neverShown : *evicted).push_back(std::move(oldest->second));
            FState->FRecords.erase(oldest);
        }
        for (auto it = FState->FRecords.lower_bound(firstSerial); it != FState->FRecords.end(); ++it)
            added.push_back(it->first);
        // Copied under the same lock, so the whole batch is judged by one filter. A filter applied
        // later reaches these rows through RefreshVisibility.
        filter = FState->FCurrentFilter;
        onFilterRecord = FState->FOnFilterRecord;
    }
    // The steps capture the token and the state, not this, because they may run after the writer
    // has been destroyed.
    const std::shared_ptr<ICancellationToken> token = FDestroyTokenSource->GetToken();
    std::shared_ptr<TState> state = FState;
    // Queued before the new rows, so the batch is placed against the rows that remain and the tree
    // does not grow past the limit in between.
    if (!evicted->empty())
        Queue([state, token, evicted] { DeleteStep(state, *token, *evicted); });
    if (!added.empty())
        Queue([state, token, added = std::move(added), filter, onFilterRecord]
              { AddStep(state, *token, added, filter, onFilterRecord); });
}

void TVSTLogWriter::Clear()
{
    // The records are handed to the step and not freed here, because rows in the tree still point
    // at them until it runs.
    auto records = std::make_shared<TOwnedRecords>();
    {
        std::lock_guard guard(FState->Lock);
        for (auto& [serial, record] : FState->FRecords)
            records->push_back(std::move(record));
        FState->FRecords.clear();
        FState->FTotalDisplayed = 0;
        FState->FTotalFiltered = 0;
    }
    const std::shared_ptr<ICancellationToken> token = FDestroyTokenSource->GetToken();
    Queue([state = FState, token, records] { ClearStep(state, *token, *records); });
}

void TVSTLogWriter::ApplyFilter(const QString& text, TLogLevel minLevel)
{
    ApplyFilter(TVSTLogFilter::Create(text, minLevel));
}

void TVSTLogWriter::ApplyFilter(const TVSTLogFilter& filter)
{
    // Stored first, because RefreshVisibility reads it back and batches written from here on must
    // already use it.
    SetCurrentFilter(filter);
    RefreshVisibility();
}

void TVSTLogWriter::ClearFilter()
{
    ApplyFilter(TVSTLogFilter());
}

// Applies the stored filter to all rows in one queued step. The step has its own copy of the
// filter, so the category expression is compiled once for the whole walk and no lock is held
// during it.
void TVSTLogWriter::RefreshVisibility()
{
    const TVSTLogFilter filter = CurrentFilter();
    const std::shared_ptr<ICancellationToken> token = FDestroyTokenSource->GetToken();
    Queue(
        [state = FState, token, filter]
        {
            if (!CanTouchTree(*state, *token))
                return;
            TListTree* tree = state->FTree;
            {
                TTreeUpdate update(tree);
                TTreeModel* model = tree->Model();
                // Rows without a record keep the visibility they have, and the mark set by the
                // filter callback is left alone.
                for (TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
                    if (const TVSTLogRecord* record = RecordOf(node))
                        model->SetVisible(node, filter.Matches(*record));
            }
            Recount(*state);
        });
}

void TVSTLogWriter::ScrollToBottom()
{
    if (IsShutDown())
        return;
    const std::shared_ptr<ICancellationToken> token = FDestroyTokenSource->GetToken();
    Queue(
        [state = FState, token]
        {
            if (!CanTouchTree(*state, *token))
                return;
            TListTree* tree = state->FTree;
            const TTreeNode* root = tree->Model()->RootNode();
            // Searches upwards from the last row. With rows 0 to 9 and the last two hidden, row 7
            // is selected. This is the bottom as displayed: sorted newest first, it is the oldest
            // matching record. If no row qualifies, nothing changes.
            for (int row = root->ChildCount() - 1; row >= 0; --row)
            {
                TTreeNode* node = root->Child(row);
                if (!node->IsVisible() || node->IsFiltered())
                    continue;
                tree->SetFocusedNode(node);
                tree->SetSelected(node, true);
                tree->scrollTo(tree->ViewIndexOf(node), QAbstractItemView::PositionAtCenter);
                return;
            }
        });
}

// Works at once instead of queuing a step, so it must be called on the main thread.
void TVSTLogWriter::CopySelectedToClipboard()
{
    TListTree* tree = FState->FTree;
    if (IsShutDown() || !tree)
        return;
    QString text;
    for (const TTreeNode* node : tree->SelectedNodes())
        if (const TVSTLogRecord* record = RecordOf(node))
            text += record->ToString() + QStringLiteral("\r\n");
    // With nothing to copy, the clipboard keeps its previous content.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Must be called on the main thread: it reads the rows directly, and the collected pointers stay
// valid because listed records are freed only there.
void TVSTLogWriter::ExportVisible(const QString& filePath)
{
    if (IsShutDown())
        return;
    QList<const TVSTLogRecord*> records;
    if (TListTree* tree = FState->FTree)
    {
        const TTreeModel* model = tree->Model();
        // Follows the display order and leaves out hidden rows. Rows marked by the filter callback
        // are included as long as they are visible.
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
            if (const TVSTLogRecord* record = RecordOf(node); record && node->IsVisible())
                records.append(record);
    }
    try
    {
        // The UTF-8 byte order mark goes in front for every format. With no rows or no tree the
        // file is still written.
        WriteFileAtomically(filePath, QByteArray("\xEF\xBB\xBF") + ExportText(records, filePath).toUtf8());
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
}

// Walks the rows on the main thread, so it shows the tree as it is now, whereas TotalDisplayed
// reads a stored count and can be asked from any thread. Gives 0 after Shutdown or without a tree.
int TVSTLogWriter::GetVisibleCount() const
{
    TListTree* tree = FState->FTree;
    if (IsShutDown() || !tree)
        return 0;
    int count = 0;
    const TTreeModel* model = tree->Model();
    for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
        if (node->IsVisible())
            ++count;
    return count;
}
