#include "Common.ProgramStyle.h"

#include "Common.Graphics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

#include <optional>

namespace CommonProgramStyle
{
// The overflow chevron of a tool bar (two arrows pointing where the hidden buttons are), painted in the palette
// of the moment: the tool bar takes its icon once, so a later switch to a dark palette must not leave a dark glyph.
class TChevronIconEngine : public QIconEngine
{
public:
    // Without a palette, the application's of the moment.
    explicit TChevronIconEngine(bool horizontal, const QPalette* palette = nullptr)
        : FHorizontal(horizontal), FPalette(palette ? std::optional<QPalette>(*palette) : std::nullopt)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = FPalette.value_or(QApplication::palette());
        QColor ink =
            palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        QPainterPath path;
        for (const qreal start : {0.22, 0.52})
        {
            // One ">" (or "v") of the pair.
            const qreal a = start, b = start + 0.24;
            if (FHorizontal)
            {
                path.moveTo(box.left() + side * a, box.top() + side * 0.25);
                path.lineTo(box.left() + side * b, box.top() + side * 0.5);
                path.lineTo(box.left() + side * a, box.top() + side * 0.75);
            }
            else
            {
                path.moveTo(box.left() + side * 0.25, box.top() + side * a);
                path.lineTo(box.left() + side * 0.5, box.top() + side * b);
                path.lineTo(box.left() + side * 0.75, box.top() + side * a);
            }
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(ink, std::max(1.0, side / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new TChevronIconEngine(FHorizontal, FPalette ? &*FPalette : nullptr); }

private:
    bool FHorizontal;
    std::optional<QPalette> FPalette;
};
} // namespace CommonProgramStyle

TProgramStyle::TProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor TProgramStyle::IndicatorFrameColor(const QPalette& palette)
{
    return ColorWithContrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 3.0);
}

void TProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Fusion outlines both in the window colour made a little darker: on a dark window the box or circle of an
    // unchecked control all but vanishes. The outline is drawn again in a colour that stands out from the window.
    if ((element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) || !option || !painter)
        return;
    if (qobject_cast<const QAbstractItemView*>(widget))
        return; // the lists draw their row check boxes' frames against the row's own colour
    const QColor frame = (option->state & State_Enabled) ? IndicatorFrameColor(option->palette)
                                                         : BlendColors(IndicatorFrameColor(option->palette),
                                                                       option->palette.color(QPalette::Window), 0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 1.5, 1.5);
    painter->restore();
}

void TProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                       const QWidget* widget) const
{
    // A tool bar's overflow button: its chevron in the colour of the face it is drawn on.
    const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (control == CC_ToolButton && button && widget && widget->objectName() == QLatin1String("qt_toolbar_ext_button"))
    {
        const auto* bar = qobject_cast<const QToolBar*>(widget->parentWidget());
        QStyleOptionToolButton chevron(*button);
        chevron.icon = QIcon(
            new CommonProgramStyle::TChevronIconEngine(!bar || bar->orientation() == Qt::Horizontal, &button->palette));
        QProxyStyle::drawComplexControl(control, &chevron, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new CommonProgramStyle::TChevronIconEngine(standardIcon == SP_ToolBarHorizontalExtensionButton));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void InstallProgramStyle()
{
    QApplication::setStyle(new TProgramStyle);
}
