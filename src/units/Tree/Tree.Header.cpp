/*
 * Wraps a tree view's QHeaderView and keeps beside it what Qt does not: minimum widths per column,
 * the widths of hidden columns, and whether a change came from the user or from code. Captions,
 * hints, alignment and the main column go to the column model, while sizes, order and visibility
 * go to the view. Setters that change the view raise FInternal for their duration, and the view's
 * signals come back into SectionResized and SectionMoved, which read it. The two width vectors are
 * indexed by column, so they must follow the model's column count; SectionCountChanged does that.
 */
#include "Tree.Header.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTreeView>

#include "Tree.Model.h"

namespace TreeHeader
{
// Marks a change as made by the program, so the user-driven events stay quiet.
class TInternalChange
{
public:
    // A counter instead of a flag lets scopes nest, as when AutoFitColumns triggers
    // SectionResized. The destructor takes the count back on every way out, early returns
    // included.
    explicit TInternalChange(int& counter) : FCounter(counter) { ++FCounter; }
    ~TInternalChange() { --FCounter; }

private:
    // Refers to the header's FInternal, so the scope must end before the header does.
    int& FCounter;
};

// Elides a caption to its label's own rectangle, in the font it is drawn with. Qt elides header captions
// before it knows the section's rectangle, so a caption wider than its column was only clipped, and a
// right-aligned one lost its start without an ellipsis.
class TElidingHeaderStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    // Changes only the label's text; other elements go to the base style untouched.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderLabel || !header)
        {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QFont font = painter->font();
        if (header->state & State_On)
            font.setBold(true); // as the label draws it
        // The icon and a gap of 2 come off the text's room: a label 100 wide with a 16-pixel icon
        // leaves 82. The result can go negative in a very narrow column, hence the max with 0
        // below.
        int width = header->rect.width();
        if (!header->icon.isNull())
            width -= pixelMetric(PM_SmallIconSize, header, widget) + 2;
        // The option passed in is const and belongs to the caller, so the shortened text goes into
        // a copy.
        QStyleOptionHeader elided = *header;
        elided.text =
            QFontMetrics(font, painter->device()).elidedText(header->text, Qt::ElideRight, std::max(0, width));
        QProxyStyle::drawControl(element, &elided, painter, widget);
    }
};
} // namespace TreeHeader

using TreeHeader::TInternalChange;

TTreeHeader::TTreeHeader(QTreeView* view, ITreeColumns* columns) : QObject(view), FView(view), FModel(columns)
{
    QHeaderView* header = View();
    // Lets Qt accept any size; the minimum is applied per column in SectionResized.
    header->setMinimumSectionSize(0);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setDefaultSectionSize(100);
    // Mouse events arrive at the viewport, not at the header widget itself.
    header->viewport()->installEventFilter(this);
    // QProxyStyle takes ownership of its base style, so it gets a fresh instance instead of the
    // application's own. setStyle takes no ownership, which is why the header is made the parent.
    auto* style = new TreeHeader::TElidingHeaderStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(header);
    header->setStyle(style);
    connect(header, &QHeaderView::sectionResized, this, &TTreeHeader::SectionResized);
    connect(header, &QHeaderView::sectionMoved, this, &TTreeHeader::SectionMoved);
    connect(header, &QHeaderView::sectionCountChanged, this, &TTreeHeader::SectionCountChanged);
    // Runs for clicks and for SetSortColumn and SetSortDirection alike, so the stored pair follows
    // the indicator in both cases.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order)
            {
                FSortColumn = Valid(column) ? column : -1;
                FSortDirection = order;
            });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column)
            {
                if (OnHeaderClick && Valid(column))
                    OnHeaderClick(column);
            });
    // The model may already have columns, and no count signal comes for those.
    SectionCountChanged();
}

void TTreeHeader::SetColumns(ITreeColumns* columns)
{
    // Must come first, because Count() reads FModel. Widths already stored for the same indexes
    // are kept.
    FModel = columns;
    SectionCountChanged();
}

QHeaderView* TTreeHeader::View() const
{
    return FView->header();
}

int TTreeHeader::Count() const
{
    return FModel->ColumnCount();
}

void TTreeHeader::SetCount(int count)
{
    // Columns added or removed here must not look like the user's resizing.
    TInternalChange internal(FInternal);
    FModel->SetColumnCount(count);
    SectionCountChanged();
}

void TTreeHeader::SectionCountChanged()
{
    const size_t count = size_t(std::max(0, Count()));
    // Existing entries stay and only new ones get the defaults: going from 3 to 5 columns leaves 0
    // to 2 alone and gives 3 and 4 a minimum of 10. Calling this again with the same count changes
    // nothing.
    FMinWidths.resize(count, DefaultMinWidth);
    FHiddenWidths.resize(count, View()->defaultSectionSize());
    if (!Valid(FSortColumn))
        FSortColumn = -1;
}

QString TTreeHeader::Caption(int column) const
{
    return Valid(column) ? FModel->Column(column).Caption : QString();
}

void TTreeHeader::SetCaption(int column, const QString& caption)
{
    if (!Valid(column))
        return;
    // The model takes whole column records, so the current one is read, changed in one field and
    // written back.
    TTreeColumn value = FModel->Column(column);
    value.Caption = caption;
    FModel->SetColumn(column, value);
}

QString TTreeHeader::Hint(int column) const
{
    return Valid(column) ? FModel->Column(column).Hint : QString();
}

void TTreeHeader::SetHint(int column, const QString& hint)
{
    if (!Valid(column))
        return;
    TTreeColumn value = FModel->Column(column);
    value.Hint = hint;
    FModel->SetColumn(column, value);
}

Qt::Alignment TTreeHeader::Alignment(int column) const
{
    return Valid(column) ? FModel->Column(column).Alignment : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TTreeHeader::SetAlignment(int column, Qt::Alignment alignment)
{
    if (!Valid(column))
        return;
    TTreeColumn value = FModel->Column(column);
    value.Alignment = alignment;
    FModel->SetColumn(column, value);
}

int TTreeHeader::Width(int column) const
{
    if (!Valid(column))
        return 0;
    // Qt reports size 0 for a hidden section, so its remembered width is returned instead.
    return View()->isSectionHidden(column) ? FHiddenWidths[size_t(column)] : View()->sectionSize(column);
}

void TTreeHeader::SetWidth(int column, int width)
{
    if (!Valid(column))
        return;
    // With a minimum of 10, a request for 4 gives 10. Negative widths are raised the same way.
    width = std::max(width, FMinWidths[size_t(column)]);
    TInternalChange internal(FInternal);
    // SetColumnVisible applies this value when the column is shown again.
    if (View()->isSectionHidden(column))
        FHiddenWidths[size_t(column)] = width;
    View()->resizeSection(column, width);
}

int TTreeHeader::MinWidth(int column) const
{
    return Valid(column) ? FMinWidths[size_t(column)] : 0;
}

void TTreeHeader::SetMinWidth(int column, int minWidth)
{
    if (!Valid(column))
        return;
    FMinWidths[size_t(column)] = std::max(0, minWidth);
    // Raising the minimum widens a column that is now too narrow; lowering it leaves the width as
    // it is.
    if (Width(column) < minWidth)
        SetWidth(column, minWidth);
}

bool TTreeHeader::IsColumnVisible(int column) const
{
    return Valid(column) && !View()->isSectionHidden(column);
}

void TTreeHeader::SetColumnVisible(int column, bool visible)
{
    // Hiding a hidden column again would overwrite its remembered width with 0.
    if (!Valid(column) || IsColumnVisible(column) == visible)
        return;
    TInternalChange internal(FInternal);
    if (visible)
    {
        View()->showSection(column);
        View()->resizeSection(column, FHiddenWidths[size_t(column)]);
    }
    else
    {
        // Read before hiding, since the size is 0 afterwards.
        FHiddenWidths[size_t(column)] = View()->sectionSize(column);
        // Makes SectionResized ignore the shrink to 0; otherwise it would push the section back to
        // its minimum width in the middle of hiding.
        FHidingColumn = column;
        View()->hideSection(column);
        FHidingColumn = -1;
    }
}

int TTreeHeader::Position(int column) const
{
    return Valid(column) ? View()->visualIndex(column) : -1;
}

void TTreeHeader::SetPosition(int column, int position)
{
    if (!Valid(column) || position < 0 || position >= Count())
        return;
    TInternalChange internal(FInternal);
    // moveSection takes visual positions on both sides, so the index is translated first.
    View()->moveSection(View()->visualIndex(column), position);
}

int TTreeHeader::ColumnAt(int position) const
{
    if (position < 0 || position >= Count())
        return -1;
    return View()->logicalIndex(position);
}

void TTreeHeader::ResetPositions()
{
    // Going upwards, each step leaves the columns already placed where they are. From the order 2,
    // 0, 1, placing column 0 gives 0, 2, 1 and placing column 1 gives 0, 1, 2.
    for (int column = 0; column < Count(); ++column)
        SetPosition(column, column);
}

QList<int> TTreeHeader::VisibleColumns() const
{
    QList<int> columns;
    for (int position = 0; position < Count(); ++position)
    {
        const int column = ColumnAt(position);
        if (IsColumnVisible(column))
            columns.append(column);
    }
    return columns;
}

int TTreeHeader::ColumnLeft(int column) const
{
    return Valid(column) ? View()->sectionViewportPosition(column) : 0;
}

int TTreeHeader::ColumnRight(int column) const
{
    // A hidden column has equal left and right edges.
    return ColumnLeft(column) + (IsColumnVisible(column) ? View()->sectionSize(column) : 0);
}

void TTreeHeader::SetSortColumn(int column)
{
    FSortColumn = Valid(column) ? column : -1;
    TInternalChange internal(FInternal);
    // The view takes column and direction together, so the stored direction is passed along
    // unchanged.
    View()->setSortIndicator(FSortColumn, FSortDirection);
}

void TTreeHeader::SetSortDirection(Qt::SortOrder direction)
{
    FSortDirection = direction;
    TInternalChange internal(FInternal);
    View()->setSortIndicator(FSortColumn, FSortDirection);
}

int TTreeHeader::MainColumn() const
{
    return FModel->MainColumn();
}

void TTreeHeader::SetMainColumn(int column)
{
    if (!Valid(column))
        return;
    FModel->SetMainColumn(column);
    // The model and the view each keep the main column; the view draws the branches and expand
    // marks there.
    FView->setTreePosition(column);
}

void TTreeHeader::AutoFitColumns(int first, int last)
{
    // An out-of-range last means the last column. With no columns it becomes -1 and the loop does
    // not run.
    if (last < 0 || last >= Count())
        last = Count() - 1;
    TInternalChange internal(FInternal);
    for (int column = std::max(0, first); column <= last; ++column)
        if (IsColumnVisible(column))
        {
            FView->resizeColumnToContents(column);
            if (View()->sectionSize(column) < FMinWidths[size_t(column)])
                View()->resizeSection(column, FMinWidths[size_t(column)]);
        }
}

// Example: client 500, A 100 wanting 180, B 100 wanting 100, auto-size C 300 wanting 200. The free
// room is 0, plus 100 that C can spare. A grows by 80 to 180, the others then take 280, and C
// shrinks to the remaining 220.
void TTreeHeader::WidenCutColumns(int clientWidth)
{
    const QList<int> columns = VisibleColumns();
    if (columns.isEmpty() || clientWidth <= 0)
        return;
    const bool autoSize = FAutoResize && Valid(FAutoSizeIndex) && IsColumnVisible(FAutoSizeIndex);
    std::vector<int> wanted(size_t(Count()), 0);
    int room = clientWidth;
    for (int column : columns)
    {
        // QTreeView keeps its content width protected; the item view's is public, and the same.
        const QAbstractItemView* view = FView;
        // The wider of the cell content and the header's own size hint, so captions count as
        // content too.
        wanted[size_t(column)] = std::max(view->sizeHintForColumn(column), View()->sectionSizeHint(column));
        room -= Width(column);
    }
    // An auto-size column that already cuts its content has nothing to spare, hence the max with
    // 0.
    if (autoSize)
        room += std::max(0, Width(FAutoSizeIndex) - wanted[size_t(FAutoSizeIndex)]);
    if (room <= 0)
        return;
    TInternalChange internal(FInternal);
    BeginUpdate();
    int others = 0;
    for (int column : columns)
    {
        if (autoSize && column == FAutoSizeIndex)
            continue;
        // Earlier columns in display order are served first; the last one reached may get only
        // part of what it lacks.
        if (const int missing = wanted[size_t(column)] - Width(column); missing > 0 && room > 0)
        {
            const int added = std::min(missing, room);
            SetWidth(column, Width(column) + added);
            room -= added;
        }
        others += Width(column);
    }
    // The auto-size column gives up what the others took of its room beyond its content, or widens into what they
    // left when it cuts its own.
    if (autoSize)
    {
        const int left = clientWidth - others;
        const int current = Width(FAutoSizeIndex);
        const int content = wanted[size_t(FAutoSizeIndex)];
        // Too wide for what is left: shrink to it, but not below the content, or not at all if the
        // content is already cut. Cutting its content: grow up to the content or the room, so 50
        // wide with content 120 and 90 left becomes 90. Otherwise it stays.
        const int target = current > left      ? std::max(left, std::min(content, current))
                           : current < content ? std::min(content, left)
                                               : current;
        if (target != current)
            SetWidth(FAutoSizeIndex, target);
    }
    EndUpdate();
}

void TTreeHeader::BeginUpdate()
{
    // Only the outermost call switches painting off, so brackets may nest.
    if (FUpdateCount++ == 0)
    {
        View()->setUpdatesEnabled(false);
        FView->viewport()->setUpdatesEnabled(false);
    }
}

void TTreeHeader::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored instead of driving the count below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
    {
        View()->setUpdatesEnabled(true);
        FView->viewport()->setUpdatesEnabled(true);
        View()->viewport()->update();
        FView->viewport()->update();
    }
}

void TTreeHeader::ClientWidthChanged(int oldWidth, int newWidth)
{
    // An old width of 0 or less means there is no earlier layout to measure the change from.
    if (!FAutoResize || !IsColumnVisible(FAutoSizeIndex) || oldWidth <= 0 || oldWidth == newWidth)
        return;
    // From 800 to 860, a column of 200 becomes 260. SetWidth stops a shrinking one at its minimum.
    SetWidth(FAutoSizeIndex, Width(FAutoSizeIndex) + newWidth - oldWidth);
}

void TTreeHeader::FillClientWidth(int clientWidth)
{
    // Works whether or not AutoResize is on; only the index has to name a visible column.
    if (!Valid(FAutoSizeIndex) || !IsColumnVisible(FAutoSizeIndex) || clientWidth <= 0)
        return;
    int others = 0;
    for (int column = 0; column < Count(); ++column)
        if (column != FAutoSizeIndex && IsColumnVisible(column))
            others += Width(column);
    // With a client of 600 and others of 450, a column of 100 grows to 150, while one of 200
    // stays.
    if (clientWidth - others > Width(FAutoSizeIndex))
        SetWidth(FAutoSizeIndex, clientWidth - others);
}

void TTreeHeader::SectionResized(int column, int, int newSize)
{
    if (!Valid(column) || column == FHidingColumn || View()->isSectionHidden(column))
        return;
    const int minWidth = FMinWidths[size_t(column)];
    if (newSize < minWidth)
    {
        // The correction sends this signal again with the minimum width; that inner call passes
        // the size test and, as FInternal is raised, does not mark the column as tracked.
        TInternalChange internal(FInternal);
        View()->resizeSection(column, minWidth);
        return;
    }
    // Only remembered here, as a drag sends many resizes; eventFilter reports the column once, on
    // release.
    if (FInternal == 0)
        FTrackedColumn = column;
}

void TTreeHeader::SectionMoved(int column, int oldPosition, int newPosition)
{
    if (FInternal == 0 && OnHeaderDragged && Valid(column))
        OnHeaderDragged(column, oldPosition, newPosition);
}

// A press starts a new round: it notes the column under the pointer and forgets any resize tracked
// before. Resizes until the release set FTrackedColumn, and the release reports it. The base call
// returns false, so the header still handles every event itself.
bool TTreeHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
    {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int column = View()->logicalIndexAt(mouse->position().toPoint());
        FClickIndex = Valid(column) ? column : -1;
        FTrackedColumn = -1;
    }
    else if (event->type() == QEvent::MouseButtonRelease && FTrackedColumn >= 0)
    {
        const int column = FTrackedColumn;
        // Cleared before the handler runs, so the same drag is not reported twice.
        FTrackedColumn = -1;
        if (OnAfterColumnWidthTracking)
            OnAfterColumnWidthTracking(column);
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_Tree.Header.cpp"
