#include "WTS.LiveCellPainter.h"

#include "Common.Math.h"
#include "Tree.Highlight.h"
#include "WTS.Columns.h"
#include "WTS.LiveListModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace WTSLiveCellPainter
{
// Room between the series icon and the row's image.
constexpr int SeriesIconGap = 2;
// The text a bar leaves room for beside it.
const QString& BarTextSample()
{
    static const QString sample = QStringLiteral(" 000.00%");
    return sample;
}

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

QColor HeatColorForPercent(double percent)
{
    if (percent >= 75)
        return QColor(0x22, 0xC5, 0x5E);
    if (percent >= 50)
        return QColor(0xEA, 0xB3, 0x08);
    if (percent >= 25)
        return QColor(0xF9, 0x73, 0x16);
    return QColor(0xEF, 0x44, 0x44);
}

QRect CellBarRect(const QRect& cell, int margin, int textWidth, bool reserveRight)
{
    int left = cell.left();
    int right = cell.left() + cell.width(); // exclusive
    if (reserveRight)
    {
        left = cell.left() + margin;
        right = cell.left() + cell.width() - 2 * margin - textWidth;
    }
    else
    {
        left = cell.left() + 2 * margin + textWidth;
        right = cell.left() + cell.width() - margin;
    }
    if (right - left < 2 * margin)
        return QRect();
    return QRect(left, cell.top(), right - left, cell.height());
}

void TFlatCellBars::Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
                         int textInset) const
{
    (void)textInset; // the line runs under the whole cell
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const double p = std::clamp(double(percent), 0.0, 100.0);
    const int height = MulDiv(3, pixelsPerInch, 96);
    const int bottom = rect.top() + rect.height() - MulDiv(1, pixelsPerInch, 96); // exclusive
    const QRect bar(rect.left(), bottom - height, rect.width(), height);
    const int filled = int(std::lround(rect.width() * p / 100));
    painter.save();
    painter.setOpacity(std::lround(80 * 2.55) / 255.0);
    painter.fillRect(bar, QApplication::palette().color(QPalette::Button));
    if (filled > 0)
        painter.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()),
                         HeatColorForPercent(invertColors ? 100 - p : p));
    painter.restore();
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
    FBars = bars ? std::move(bars) : std::make_shared<TFlatCellBars>();
}

QModelIndex TLiveCellPainter::LiveIndex(const QModelIndex& index)
{
    QModelIndex source = index;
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
    const auto* model = static_cast<const TLiveListModel*>(liveIndex.model());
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
    if (!IsSeriesIconCell(LiveIndex(index)))
        return;
    // Room for the series icon before the row's image: the decoration area grows by the icon and
    // the image is drawn at its right end, so the text and the hit tests move with it.
    const int size = SeriesIconSize(option->widget);
    const bool hasImage = (option->features & QStyleOptionViewItem::HasDecoration) && !option->icon.isNull();
    option->features |= QStyleOptionViewItem::HasDecoration;
    if (hasImage)
    {
        option->decorationSize = QSize(size + SeriesIconGap + option->decorationSize.width(),
                                       std::max(size, option->decorationSize.height()));
        option->decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    else
        option->decorationSize = QSize(size, size);
}

QString TLiveCellPainter::SearchTextFor(const QModelIndex& liveIndex) const
{
    if (!FQuickSearch.isEmpty() || !liveIndex.isValid())
        return FQuickSearch;
    return static_cast<const TLiveListModel*>(liveIndex.model())->QuickSearch();
}

void TLiveCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QModelIndex live = LiveIndex(index);
    const TWTSEntity* entity = live.isValid() ? TLiveListModel::EntityOf(live) : nullptr;
    if (!entity)
    {
        TTreeItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    PaintCell(*painter, cell, SearchTextFor(live));
    const int column = live.column();
    if ((column == FCPUColumn || column == FMemoryColumn) && entity->ShowsBars())
        PaintBar(*painter, cell, *entity, column == FCPUColumn);
    else if (IsSeriesIconCell(live))
        PaintSeriesIcon(*painter, cell, *entity);
}

void TLiveCellPainter::PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QString& searchText) const
{
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QString display = WithBlanks(option.text);
    // A cell without a hit is drawn by the style as always.
    if (searchText.isEmpty() || searchText.size() > display.size() || !display.contains(searchText, Qt::CaseInsensitive))
    {
        style->drawControl(QStyle::CE_ItemViewItem, &option, &painter, widget);
        return;
    }
    QStyleOptionViewItem withoutText = option;
    withoutText.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &withoutText, &painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
    const QColor textColor = option.palette.color(
        group, (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    const int flags = int(QStyle::visualAlignment(option.direction, option.displayAlignment)) | Qt::TextSingleLine;
    painter.save();
    painter.setFont(option.font);
    bool defaultDraw = true;
    DrawHighlightedText(painter, display, searchText, textRect, defaultDraw, flags, false, textColor);
    if (defaultDraw) // the locale's lower case found nothing after all: the plain text
    {
        painter.setPen(textColor);
        painter.drawText(textRect, flags,
                         QFontMetrics(option.font).elidedText(display, option.textElideMode, textRect.width()));
    }
    painter.restore();
}

void TLiveCellPainter::PaintBar(QPainter& painter, const QStyleOptionViewItem& option, const TWTSEntity& entity,
                                bool cpu) const
{
    const QWidget* widget = option.widget;
    QRect rect = option.rect;
    if (!FBars->TakesWholeCell())
    {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int textWidth = QFontMetrics(option.font).horizontalAdvance(BarTextSample());
        const bool textOnRight = !(QStyle::visualAlignment(option.direction, option.displayAlignment) & Qt::AlignLeft);
        rect = CellBarRect(option.rect, margin, textWidth, textOnRight);
        if (rect.isEmpty())
            return;
    }
    const auto* tree = qobject_cast<const TListTree*>(widget);
    const int ppi = tree ? tree->PixelsPerInch() : 96;
    const double percent = cpu ? entity.CPUUsage() : entity.MemoryUsagePercent();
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
    const QRect decoration = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, widget);
    const QRect icon(decoration.left(), option.rect.top() + (option.rect.height() - size) / 2, size, size);
    painter.save();
    painter.setClipRect(option.rect, Qt::IntersectClip);
    entity.SeriesStyle()->DrawLegendIcon(painter, QRectF(icon), false);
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
    cpuColumn = memoryColumn = -1;
}

TLiveCellPainter* InstallLiveCellPainter(TListTree& tree, TEntityKind kind)
{
    int cpuColumn = -1;
    int memoryColumn = -1;
    LiveBarColumns(kind, cpuColumn, memoryColumn);
    auto* painter = new TLiveCellPainter(cpuColumn, memoryColumn, &tree);
    QAbstractItemDelegate* old = tree.itemDelegate();
    tree.setItemDelegate(painter);
    if (old && old->parent() == &tree)
        old->deleteLater();
    return painter;
}

#include "moc_WTS.LiveCellPainter.cpp"
