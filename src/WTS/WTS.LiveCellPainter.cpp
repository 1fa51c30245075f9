/*
 * Draws the cells of a live list and keeps what it laid out for the next paint. The delegate's
 * paint maps the view's index down to the live model, fills a style option from it, takes the
 * cell's layout from a cache keyed by entity and column, and then draws background, text and
 * either a percent bar or a chart line icon. Whether the bar comes before or after the text is up
 * to the bar object. A second cache holds texts laid out by string, which feeds the first. The
 * functions at the end install the delegate on a tree and run the timer that repaints its time
 * columns.
 */
#include "WTS.LiveCellPainter.h"

#include "Graph.Renderer.h"

#include "Common.Graphics.h"
#include "Common.Math.h"
#include "ProgressBar.Renderer.h"
#include "Tree.Highlight.h"
#include "WTS.Columns.h"
#include "WTS.LiveListModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace WTSLiveCellPainter
{
// Room between the series icon and the row's image.
constexpr int SeriesIconGap = 2;
// The text a bar leaves room for beside it.
const QString& BarTextSample()
{
    // The leading blank is part of the measured width, so it becomes the gap between bar and
    // number.
    static const QString sample = QStringLiteral(" 000.00%");
    return sample;
}

// One character is swapped for one, so the length and the positions of search hits stay the same;
// a line break becomes a blank and the cell keeps to a single line.
QString WithBlanks(QString text)
{
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}
} // namespace WTSLiveCellPainter

using namespace WTSLiveCellPainter;

// ---------------------------------------------------------------------------------------------------------------------
// Bars

bool TRendererCellBars::TakesWholeCell() const
{
    // The renderer is used without a null check here and in the methods below, so the object must
    // be built with a real one.
    return FRenderer->TakesWholeCell();
}

bool TRendererCellBars::DrawsBehindText() const
{
    return FRenderer->DrawsBehindText();
}

bool TRendererCellBars::DrawsNothing() const
{
    // The renderer says whether it draws, this interface whether it does not, hence the negation.
    // When true, paint skips the bar altogether.
    return !FRenderer->DrawsIndicator();
}

void TRendererCellBars::Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
                             int textInset) const
{
    FRenderer->Draw(painter, rect, percent, pixelsPerInch, invertColors, textInset);
}

void TFlatCellBars::Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
                         int textInset) const
{
    (void)textInset; // the line runs under the whole cell
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Clamping keeps the filled part inside the cell: 130 % fills the full width and no more.
    const double p = std::clamp(double(percent), 0.0, 100.0);
    const int height = MulDiv(3, pixelsPerInch, 96);
    // One scaled pixel stays free under the line. At 96 ppi, a cell with top 0 and height 20 gives
    // bottom 19 and a bar over rows 16 to 18.
    const int bottom = rect.top() + rect.height() - MulDiv(1, pixelsPerInch, 96); // exclusive
    const QRect bar(rect.left(), bottom - height, rect.width(), height);
    // Rounded to the nearest pixel: 37.5 % of a 100 pixel wide cell fills 38. A tiny value can
    // round to 0, and then only the background line is drawn.
    const int filled = int(std::lround(rect.width() * p / 100));
    painter.save();
    // 80 % is first rounded to a whole alpha step: 80 * 2.55 gives 204, and 204 / 255 is 0.8.
    painter.setOpacity(std::lround(80 * 2.55) / 255.0);
    painter.fillRect(bar, QApplication::palette().color(QPalette::Button));
    // With invertColors a load of 90 asks for the colour of 10, while the filled length still
    // follows 90.
    if (filled > 0)
        painter.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()),
                         HeatColorForPercent(invertColors ? 100 - p : p));
    painter.restore();
}

// ---------------------------------------------------------------------------------------------------------------------
// Texts

QStaticText TCellTextCache::Get(const QString& text, const QFont& font)
{
    // The font is no part of the keys, so both tables must go when it changes. The size test comes
    // before the look-up, so a full cache is dropped even when it holds the text asked for.
    if (!(font == FFont) || FTexts.size() >= MaxTexts || FElided.size() >= MaxTexts)
    {
        FTexts.clear();
        FElided.clear();
        FFont = font;
    }
    const auto found = FTexts.constFind(text);
    if (found != FTexts.cend())
        return *found;
    QStaticText laidOut(text);
    // Without this, Qt could take a text that looks like markup for rich text.
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out now, in the font it will be drawn with; otherwise size() would be measured
    // with another font.
    laidOut.prepare(QTransform(), font);
    FTexts.insert(text, laidOut);
    return laidOut;
}

QStaticText TCellTextCache::Fitted(const QString& text, const QFont& font, Qt::TextElideMode mode, int width)
{
    // This call comes before the look-up in FElided because Get drops both tables on a font
    // change; looking first could return a form elided for the old font.
    QStaticText whole = Get(text, font);
    if (whole.size().width() <= width)
        return whole;
    // The elide mode has four values, 0 to 3, so width * 4 leaves room for it and no two pairs
    // collide: width 50 with ElideRight (1) gives 201, width 51 with ElideLeft (0) gives 204.
    const auto key = std::make_pair(text, width * 4 + int(mode));
    const auto found = FElided.constFind(key);
    if (found != FElided.cend())
        return *found;
    // The shortened text goes through Get as well, so widths that lead to the same shortened text
    // share one layout. Get may empty the tables here, which is why the insertion follows it.
    QStaticText elided = Get(QFontMetrics(font).elidedText(text, mode, width), font);
    FElided.insert(key, elided);
    return elided;
}

TCellLayout& TCellLayoutCache::Entry(const void* row, int column, const QFont& font, const QStyle* style)
{
    // Font and style are not in the key, so a change of either makes all the entries worthless at
    // once.
    if (style != FStyle || !(font == FFont) || FCells.size() >= MaxCells)
    {
        FCells.clear();
        FFont = font;
        FStyle = style;
    }
    // Inserts an empty entry when there is none. The reference holds only until the next insertion
    // or clear, so a caller must be done with it before asking for another cell. The row pointer
    // is just a key and is not followed.
    return FCells[std::make_pair(row, column)];
}

// ---------------------------------------------------------------------------------------------------------------------
// The painter

TLiveCellPainter::TLiveCellPainter(int cpuColumn, int memoryColumn, QObject* parent)
    : TTreeItemDelegate(parent), FCPUColumn(cpuColumn), FMemoryColumn(memoryColumn),
      FBars(std::make_shared<TFlatCellBars>())
{
}

void TLiveCellPainter::SetBars(std::shared_ptr<const ILiveCellBars> bars)
{
    // FBars is never left null, so paint and Bars() use it without a test. Nothing here asks for a
    // repaint; the new look shows when the cells are next painted.
    FBars = bars ? std::move(bars) : std::make_shared<TFlatCellBars>();
}

QModelIndex TLiveCellPainter::LiveIndex(const QModelIndex& index)
{
    QModelIndex source = index;
    // Goes down one proxy per turn. It ends at the live model, at a proxy that maps the index to
    // nothing, or at a model of another kind; the last two give an invalid index.
    while (source.isValid() && !qobject_cast<const TLiveListModel*>(source.model()))
    {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model());
        if (!proxy)
            return QModelIndex();
        source = proxy->mapToSource(source);
    }
    return source;
}

bool TLiveCellPainter::IsSeriesIconCell(const QModelIndex& liveIndex) const
{
    if (!FShowSeriesIcon || !liveIndex.isValid())
        return false;
    const int column = liveIndex.column();
    // The cast needs no check because the index comes from LiveIndex, which returns a valid one
    // only for a TLiveListModel.
    const auto* model = static_cast<const TLiveListModel*>(liveIndex.model());
    // The bar columns are left out, so a cell has either a bar or a series icon, never both.
    return column == model->MainColumn() && column != FCPUColumn && column != FMemoryColumn;
}

int TLiveCellPainter::SeriesIconSize(const QWidget* widget) const
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
}

void TLiveCellPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TTreeItemDelegate::initStyleOption(option, index);
    // This must follow the base call, which fills in the icon, features and decoration size that
    // are changed below.
    if (!IsSeriesIconCell(LiveIndex(index)))
        return;
    // Room for the series icon before the row's image: the decoration area grows by the icon and
    // the image is drawn at its right end, so the text and the hit tests move with it.
    const int size = SeriesIconSize(option->widget);
    // Read before the next line sets HasDecoration, after which the flag no longer tells whether
    // the row has an image of its own.
    const bool hasImage = (option->features & QStyleOptionViewItem::HasDecoration) && !option->icon.isNull();
    option->features |= QStyleOptionViewItem::HasDecoration;
    if (hasImage)
    {
        // With a 16 pixel series icon and a 16 x 16 image the area is 16 + 2 + 16 = 34 wide and 16
        // high.
        option->decorationSize = QSize(size + SeriesIconGap + option->decorationSize.width(),
                                       std::max(size, option->decorationSize.height()));
        option->decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    else
        option->decorationSize = QSize(size, size);
}

QString TLiveCellPainter::SearchTextFor(const QModelIndex& liveIndex) const
{
    // The painter's own text wins over the model's. Under an invalid index there is no model to
    // ask, and the empty text marks nothing.
    if (!FQuickSearch.isEmpty() || !liveIndex.isValid())
        return FQuickSearch;
    return static_cast<const TLiveListModel*>(liveIndex.model())->QuickSearch();
}

void TLiveCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QModelIndex live = LiveIndex(index);
    const TWTSEntity* entity = live.isValid() ? TLiveListModel::EntityOf(live) : nullptr;
    // Cells of another model, or without an entity, get the base delegate's painting with the
    // option as it came.
    if (!entity)
    {
        TTreeItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The last values of a server that stopped answering are shown greyed, not as current ones.
    if (entity->IsStale())
        cell.state &= ~QStyle::State_Enabled;
    // The column of the live model, not of the view: a proxy may order its columns differently,
    // and the bar columns are numbered as in the live model.
    const int column = live.column();
    // Fetched once, then used by both PaintCell and PaintBar. No other entry is asked for during
    // this paint, so the pointer stays good.
    TCellLayout* layout = CellLayout(*entity, column, cell);
    const bool bar = (column == FCPUColumn || column == FMemoryColumn) && entity->ShowsBars() && !FBars->DrawsNothing();
    // A bar behind the text has to be drawn in the middle of PaintCell, after the background and
    // before the text, so it goes in as a callback. The callback runs before PaintCell returns,
    // which makes capturing by reference sound.
    if (bar && FBars->DrawsBehindText())
    {
        PaintCell(*painter, cell, SearchTextFor(live), layout,
                  [&] { PaintBar(*painter, cell, *entity, column == FCPUColumn, layout); });
        return;
    }
    // Any other bar, and the series icon, is drawn over the finished cell.
    PaintCell(*painter, cell, SearchTextFor(live), layout);
    if (bar)
        PaintBar(*painter, cell, *entity, column == FCPUColumn, layout);
    else if (IsSeriesIconCell(live))
        PaintSeriesIcon(*painter, cell, *entity);
}

TCellLayout* TLiveCellPainter::CellLayout(const TWTSEntity& entity, int column,
                                          const QStyleOptionViewItem& option) const
{
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    TCellLayout& entry = FLayouts.Entry(&entity, column, option.font, style);
    // Besides the cell's own changes, this comparison catches an entry left by a deleted entity
    // whose address a new one has taken: it is reused only where text and geometry agree, and then
    // it is right for the new one too.
    if (entry.Valid && entry.Size == option.rect.size() && entry.Features == int(option.features) &&
        entry.DecorationSize == option.decorationSize && entry.DecorationPosition == int(option.decorationPosition) &&
        entry.Alignment == int(option.displayAlignment) && entry.Direction == int(option.direction) &&
        entry.ElideMode == int(option.textElideMode) && entry.Text == option.text)
        return &entry;
    // Starting from a fresh entry also puts BarTextWidth back to -1, so the bar's room is measured
    // again for the new text.
    entry = TCellLayout();
    entry.Valid = true;
    entry.Text = option.text;
    entry.Size = option.rect.size();
    entry.Features = int(option.features);
    entry.DecorationSize = option.decorationSize;
    entry.DecorationPosition = int(option.decorationPosition);
    entry.Alignment = int(option.displayAlignment);
    entry.Direction = int(option.direction);
    entry.ElideMode = int(option.textElideMode);
    // Nothing to place. PaintCell stops at an empty text before it reads the layout, while
    // PaintBar can still keep its width in the entry.
    if (option.text.isEmpty())
        return &entry;
    // Without a text the style lays the cell out without measuring one; the text gets the rest.
    QStyleOptionViewItem withoutText = option;
    withoutText.text.clear();
    // The same inset Qt's common style puts on each side of an item's text, so the text lands
    // where the style would have drawn it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &withoutText, widget).adjusted(margin, 0, -margin, 0);
    // Kept relative to the cell, so scrolling, which moves the cell but not its contents, leaves
    // the entry valid. PaintCell adds the position back.
    entry.TextRect = textRect.translated(-option.rect.topLeft());
    entry.Display = WithBlanks(option.text);
    // The column is too narrow for any text. Fitted stays empty, and PaintCell makes the same
    // width test before drawing.
    if (textRect.width() <= 0)
        return &entry;
    entry.Fitted = FTexts.Fitted(entry.Display, option.font, option.textElideMode, textRect.width());
    const QSizeF size = entry.Fitted.size();
    // Swaps left and right for a right-to-left layout, so the tests below deal with sides of the
    // screen.
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, option.displayAlignment);
    // With TextRect at left 3 and 94 wide, a text 40 wide starts at 3 when left aligned, at 57
    // when right aligned and at 30 when centred. Left plus width is used because QRect::right() is
    // one pixel less.
    qreal x = entry.TextRect.left();
    if (alignment & Qt::AlignRight)
        x = entry.TextRect.left() + entry.TextRect.width() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = entry.TextRect.left() + (entry.TextRect.width() - size.width()) / 2;
    // Centred unless top or bottom is asked for: a text 15 high in a rectangle 20 high starts 2.5
    // below its top.
    qreal y = entry.TextRect.top() + (entry.TextRect.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = entry.TextRect.top();
    else if (alignment & Qt::AlignBottom)
        y = entry.TextRect.top() + entry.TextRect.height() - size.height();
    entry.TextAt = QPointF(x, y);
    return &entry;
}

void TLiveCellPainter::PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QString& searchText,
                                 TCellLayout* layout, const std::function<void()>& underText) const
{
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Panel, selection, check box and image by the style; the text here.
    QStyleOptionViewItem withoutText = option;
    // Keeps the style from drawing the text a second time under the one drawn here.
    withoutText.text.clear();
    // A cell with nothing but its text (no image, check box, selection, hover, focus or own background)
    // gets nothing from the style: most cells of a live list are such.
    const bool plain =
        !(option.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) &&
        !(option.state & (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus)) &&
        option.backgroundBrush.style() == Qt::NoBrush;
    if (!plain)
    {
        style->drawControl(QStyle::CE_ItemViewItem, &withoutText, &painter, widget);
        DrawCheckFrame(painter, option);
    }
    // Comes before the test for an empty text, so a cell without a number still gets its bar.
    if (underText)
        underText();
    if (option.text.isEmpty())
        return;
    QRect textRect;
    QString display;
    if (layout)
    {
        textRect = layout->TextRect.translated(option.rect.topLeft());
        display = layout->Display;
    }
    else
    {
        // Without a text the style lays the cell out without measuring one; the text gets the rest.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        textRect =
            style->subElementRect(QStyle::SE_ItemViewItemText, &withoutText, widget).adjusted(margin, 0, -margin, 0);
        display = WithBlanks(option.text);
    }
    // Disabled is tested first, so a stale row is greyed in the active window as well.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    QColor textColor = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // A greyed row (the last values of a server that stopped answering) still reads on its row.
    if (group == QPalette::Disabled && !selected)
    {
        // The background the text will stand on, in order of precedence: the cell's own brush, the
        // alternate row colour, the plain base colour.
        const QColor row = option.backgroundBrush.style() != Qt::NoBrush ? option.backgroundBrush.color()
                           : option.features & QStyleOptionViewItem::Alternate
                               ? option.palette.color(QPalette::Active, QPalette::AlternateBase)
                               : option.palette.color(QPalette::Active, QPalette::Base);
        textColor = ReadableTextColor(textColor, option.palette.color(QPalette::Active, QPalette::Text), row);
    }
    painter.save();
    painter.setFont(option.font);
    // Handed to DrawHighlightedText below; the ordinary drawing further down runs only while it is
    // still true.
    bool defaultDraw = true;
    // The length test is cheap and comes first, sparing most misses with a long search text the
    // case-insensitive scan.
    if (!searchText.isEmpty() && searchText.size() <= display.size() &&
        display.contains(searchText, Qt::CaseInsensitive))
    {
        // The same visual alignment as for the unmarked text, so the text does not jump to another
        // side when a search begins.
        const int flags = int(QStyle::visualAlignment(option.direction, option.displayAlignment)) | Qt::TextSingleLine;
        DrawHighlightedText(painter, display, searchText, textRect, defaultDraw, flags, false, textColor);
    }
    if (defaultDraw && layout)
    {
        if (textRect.width() > 0)
        {
            painter.setPen(textColor);
            // Intersecting keeps the clip already set on the painter. It also cuts a text that is
            // still wider than its rectangle, as with ElideNone; the restore at the end takes the
            // clip off again.
            painter.setClipRect(textRect, Qt::IntersectClip);
            painter.drawStaticText(option.rect.topLeft() + layout->TextAt, layout->Fitted);
        }
    }
    else if (defaultDraw)
        DrawPlainText(painter, option, textRect, display, textColor);
    painter.restore();
}

void TLiveCellPainter::DrawPlainText(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textRect,
                                     const QString& text, const QColor& colour) const
{
    if (textRect.width() <= 0)
        return;
    // No cell entry is at hand here, so the text comes from the shared text cache and the position
    // is worked out by the same steps as in CellLayout.
    const QStaticText laidOut = FTexts.Fitted(text, option.font, option.textElideMode, textRect.width());
    const QSizeF size = laidOut.size();
    const Qt::Alignment alignment = QStyle::visualAlignment(option.direction, option.displayAlignment);
    qreal x = textRect.left();
    if (alignment & Qt::AlignRight)
        x = textRect.left() + textRect.width() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = textRect.left() + (textRect.width() - size.width()) / 2;
    qreal y = textRect.top() + (textRect.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = textRect.top();
    else if (alignment & Qt::AlignBottom)
        y = textRect.top() + textRect.height() - size.height();
    painter.setPen(colour);
    painter.setClipRect(textRect, Qt::IntersectClip);
    painter.drawStaticText(QPointF(x, y), laidOut);
}

void TLiveCellPainter::PaintBar(QPainter& painter, const QStyleOptionViewItem& option, const TWTSEntity& entity,
                                bool cpu, TCellLayout* layout) const
{
    const QWidget* widget = option.widget;
    QRect rect = option.rect;
    if (!FBars->TakesWholeCell())
    {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // Room for the cell's own number as well: a longer text (another locale, a wider font) is never
        // drawn over.
        int textWidth = layout ? layout->BarTextWidth : -1;
        // -1 means not yet measured. The kept width depends only on text and font: a new text
        // resets the entry, a new font drops the whole cache.
        if (textWidth < 0)
        {
            const QFontMetrics metrics(option.font);
            // The sample sets a minimum, so bars beside short numbers start and end alike down the
            // column; only a cell with a wider text gets a shorter bar.
            textWidth = std::max(metrics.horizontalAdvance(BarTextSample()),
                                 metrics.horizontalAdvance(u' ' + WithBlanks(option.text)));
            if (layout)
                layout->BarTextWidth = textWidth;
        }
        // Anything not left aligned counts as right, centred text included.
        const bool textOnRight = !(QStyle::visualAlignment(option.direction, option.displayAlignment) & Qt::AlignLeft);
        rect = CellBarRect(option.rect, margin, textWidth, textOnRight);
        // No room is left beside the number, so the bar is dropped and the number stays readable.
        if (rect.isEmpty())
            return;
    }
    const auto* tree = qobject_cast<const TListTree*>(widget);
    // A widget that is not a TListTree is taken to be at 96 ppi, where sizes are not scaled.
    const int ppi = tree ? tree->PixelsPerInch() : 96;
    const double percent = cpu ? entity.CPUUsage() : entity.MemoryUsagePercent();
    // Colours are inverted because a high load is the bad end of the scale. The inset is 0 since
    // the rectangle already leaves out the text where it has to.
    FBars->Draw(painter, rect, float(percent), ppi, true, 0);
}

void TLiveCellPainter::PaintSeriesIcon(QPainter& painter, const QStyleOptionViewItem& option,
                                       const TWTSEntity& entity) const
{
    if (!entity.SeriesStyle()) // unchecked: the room stays empty
        return;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int size = SeriesIconSize(widget);
    // initStyleOption has widened this area, and the row's image sits at its right end. Of 34
    // pixels the icon takes the first 16, then come the gap of 2 and the image.
    const QRect decoration = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, widget);
    const QRect icon(decoration.left(), option.rect.top() + (option.rect.height() - size) / 2, size, size);
    painter.save();
    // In a column narrower than the icon, this keeps it from running into the next cell.
    painter.setClipRect(option.rect, Qt::IntersectClip);
    // The scale is relative to a 16 pixel icon: 16 gives 1.0 and 24 gives 1.5.
    TSeriesStyleRenderer::DrawLegendIcon(painter, icon, entity.SeriesStyle().get(), false, float(size) / 16.0f);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------------------------------
// Installing

void LiveBarColumns(TEntityKind kind, int& cpuColumn, int& memoryColumn)
{
    switch (kind)
    {
    case TEntityKind::ekServer:
        cpuColumn = scCPUUsage;
        memoryColumn = scMemoryPercent;
        return;
    case TEntityKind::ekUser:
        cpuColumn = ucCPUUsage;
        memoryColumn = ucMemoryPercent;
        return;
    case TEntityKind::ekProcess:
        cpuColumn = pcCPUUsage;
        memoryColumn = pcMemoryPercent;
        return;
    }
    // No column has the number -1, so a list of another kind simply gets no bars.
    cpuColumn = memoryColumn = -1;
}

QRect TimeColumnsRect(const TListTree& tree)
{
    QAbstractItemModel* model = tree.model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    const auto* live = qobject_cast<const TLiveListModel*>(model);
    // The last test turns away a tree that shows the live model through a proxy: the column
    // numbers below are the live model's and would pick the wrong header sections there.
    if (!live || !live->TimeColumns() || live->rowCount() == 0 || model != tree.model())
        return QRect();
    const QHeaderView* header = tree.header();
    const int height = tree.viewport()->height();
    QRect rect;
    // The time columns come as a bit mask, and the loop stops at 64 so that no bit beyond that is
    // asked for. The result is one bounding rectangle: time columns at 0 to 49 and 100 to 149 also
    // cover what lies between them.
    for (int column = 0; column < live->ColumnCount() && column < 64; ++column)
        if ((live->TimeColumns() & ColumnBit(column)) && !header->isSectionHidden(column))
            rect |= QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), height);
    // Columns scrolled out of view are cut away; if all of them are, the result is empty and
    // nothing is repainted.
    return rect & tree.viewport()->rect();
}

void RepaintTimeColumns(TListTree& tree)
{
    // The timer keeps running while the tree is hidden, so this test is what spares the work.
    if (!tree.isVisible())
        return;
    // update() only schedules the painting, so Qt can merge it with other pending repaints.
    if (const QRect rect = TimeColumnsRect(tree); !rect.isEmpty())
        tree.viewport()->update(rect);
}

TLiveCellPainter* InstallLiveCellPainter(TListTree& tree, TEntityKind kind)
{
    int cpuColumn = -1;
    int memoryColumn = -1;
    LiveBarColumns(kind, cpuColumn, memoryColumn);
    // The tree is made the parent because setItemDelegate does not take ownership.
    auto* painter = new TLiveCellPainter(cpuColumn, memoryColumn, &tree);
    // The time columns advance every second without a model signal: repaint what the tree shows of them.
    auto* clock = new QTimer(painter);
    clock->setObjectName(QStringLiteral("TimeColumnsRepaint"));
    clock->setInterval(TimeColumnsRepaintMs);
    // With the painter as context the connection ends when the painter goes, and the painter goes
    // with the tree at the latest, so the captured pointer does not outlive its tree.
    QObject::connect(clock, &QTimer::timeout, painter, [view = &tree] { RepaintTimeColumns(*view); });
    clock->start();
    // Must be read before setItemDelegate, after which the tree returns the new painter.
    QAbstractItemDelegate* old = tree.itemDelegate();
    tree.setItemDelegate(painter);
    // Only a delegate the tree owns is deleted; one with another parent may serve other views.
    // Installing a second time thus removes the earlier painter together with its timer.
    if (old && old->parent() == &tree)
        old->deleteLater();
    return painter;
}

#include "moc_WTS.LiveCellPainter.cpp"
