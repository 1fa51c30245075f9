/*
 * Sizes and paints a one-line label with an optional close glyph, and tracks the mouse over it.
 * Setting the text or the glyph recalculates the fixed size, and a resize places the glyph's box
 * again. Enter, leave, move, press and release events change the hover and pressed state, which
 * the next paint turns into colours. Painting and hit testing share the box from CloseBox, so a
 * left release goes to OnRemove inside it and to OnChipClick elsewhere.
 */
#include "Filter.UI.Chip.h"

#include "Common.DpiUtils.h"
#include "Common.Graphics.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace FilterUIChip
{
constexpr int DesignHeight = 24;

double ScreenScale()
{
    return double(LogicalPixelsPerInch()) / DesignPixelsPerInch;
}

// Drops a palette colour's transparency, so the fill and the text don't let what lies beneath show
// through.
QColor Opaque(QColor c)
{
    c.setAlpha(255);
    return c;
}
} // namespace FilterUIChip

TModernFilterChip::TModernFilterChip(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held, and the glyph could
    // not light up on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    resize(ScaleFromDesign(100), ScaleFromDesign(FilterUIChip::DesignHeight));
}

void TModernFilterChip::SetText(const QString& value)
{
    if (value == FText)
        return;
    FText = value;
    UpdateSize();
    update();
}

void TModernFilterChip::SetShowCloseButton(bool value)
{
    if (value == FShowCloseButton)
        return;
    FShowCloseButton = value;
    FCloseButtonRect = FShowCloseButton ? CloseBox() : QRectF();
    UpdateSize();
    update();
}

// setPixelSize needs a value above zero, hence the floor of 1; at scale 1.25 the pixel size is 15.
QFont TModernFilterChip::TextFont(double scale) const
{
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(12 * scale))));
    return f;
}

// At scale 1 with the glyph, text 50.3 wide gives 6 + 50.3 + 16 + 6 = 78.3, so 79; without it,
// 62.3 gives 63.
int TModernFilterChip::CalculateWidth() const
{
    const double s = FilterUIChip::ScreenScale();
    const double text = FText.isEmpty() ? 0 : QFontMetricsF(TextFont(s)).horizontalAdvance(FText);
    return int(std::ceil(6 * s + text + (FShowCloseButton ? 16 * s : 0) + 6 * s));
}

void TModernFilterChip::UpdateSize()
{
    setFixedSize(CalculateWidth(), ScaleFromDesign(FilterUIChip::DesignHeight));
    // Must follow setFixedSize, because CloseBox works from the current width and height.
    FCloseButtonRect = FShowCloseButton ? CloseBox() : QRectF();
}

// The scale comes from the widget's height, as in paintEvent. A chip of 100 by 24 has an inset
// rectangle ending at 99.5, so the box starts at x 99.5 - 12 - 6 = 81.5 and y 12 - 6 = 6.
QRectF TModernFilterChip::CloseBox() const
{
    const double s = height() / double(FilterUIChip::DesignHeight);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double g = 12 * s;
    const double p = 6 * s;
    return QRectF(r.right() - g - p, r.center().y() - g / 2, g, g);
}

bool TModernFilterChip::OverClose(const QPointF& point) const
{
    return !FCloseButtonRect.isEmpty() && FCloseButtonRect.contains(point);
}

void TModernFilterChip::paintEvent(QPaintEvent*)
{
    const double s = height() / double(FilterUIChip::DesignHeight);
    const QPalette& pal = palette();
    const QColor face = FilterUIChip::Opaque(pal.color(QPalette::Button));
    const QColor highlight = FilterUIChip::Opaque(pal.color(QPalette::Highlight));
    QColor background = face;
    if (FState == TChipState::csHover)
        background = BlendColors(face, highlight, 0.25);
    else if (FState == TChipState::csPressed)
        background = BlendColors(face, highlight, 0.40);
    const QColor border = FilterUIChip::Opaque(pal.color(QPalette::Mid));
    const QColor text = FilterUIChip::Opaque(pal.color(QPalette::WindowText));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 4 * s;
    const double padding = 6 * s;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    painter.fillPath(path, background);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    if (!FText.isEmpty())
    {
        const QFont f = TextFont(s);
        const QFontMetricsF metrics(f);
        painter.setFont(f);
        painter.setPen(text);
        // Centres the line of text: ascent 11 and descent 3 in a 24-pixel chip give 12 + 4 = 16,
        // leaving 5 pixels above and below.
        const double baseline = r.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        const double closeRoom = FShowCloseButton ? 16 * s : 0;
        // The inset took one pixel from the width, and the + 1 gives it back, so that text
        // measured by CalculateWidth fits without an ellipsis.
        const QString shown = metrics.elidedText(FText, Qt::ElideRight, r.width() - 2 * padding - closeRoom + 1);
        painter.drawText(QPointF(r.left() + padding, baseline), shown);
    }

    if (FShowCloseButton)
    {
        FCloseButtonRect = CloseBox();
        // A cross inside the glyph box, drawn with lines (no symbol font needed).
        const QRectF cross =
            FCloseButtonRect.adjusted(FCloseButtonRect.width() * 0.22, FCloseButtonRect.height() * 0.22,
                                      -FCloseButtonRect.width() * 0.22, -FCloseButtonRect.height() * 0.22);
        painter.setPen(QPen(FCloseButtonHover ? highlight : text, std::max(1.0, 1.3 * s), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    else
        FCloseButtonRect = QRectF();
}

void TModernFilterChip::enterEvent(QEnterEvent* event)
{
    FState = TChipState::csHover;
    update();
    QWidget::enterEvent(event);
}

void TModernFilterChip::leaveEvent(QEvent* event)
{
    FState = TChipState::csNormal;
    // No move event reports the pointer leaving, so the glyph's highlight is cleared here.
    FCloseButtonHover = false;
    update();
    QWidget::leaveEvent(event);
}

void TModernFilterChip::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = OverClose(event->position());
    if (over != FCloseButtonHover)
    {
        FCloseButtonHover = over;
        update();
    }
}

void TModernFilterChip::mousePressEvent(QMouseEvent* event)
{
    // A press on the glyph leaves the state as it is; removal waits for the release.
    if (event->button() != Qt::LeftButton || OverClose(event->position()))
        return;
    FState = TChipState::csPressed;
    update();
}

void TModernFilterChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (OverClose(event->position()))
    {
        if (OnRemove)
            OnRemove(this);
        return; // the handler may have deleted the chip
    }
    FState = TChipState::csHover;
    update();
    if (OnChipClick)
        OnChipClick(this);
}

void TModernFilterChip::resizeEvent(QResizeEvent* event)
{
    FCloseButtonRect = FShowCloseButton ? CloseBox() : QRectF();
    QWidget::resizeEvent(event);
}

void TModernFilterChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

#include "moc_Filter.UI.Chip.cpp"
