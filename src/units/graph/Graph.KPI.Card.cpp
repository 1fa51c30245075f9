/*
 * Paints a card for one figure: a title, the value with its change and subject, a min/avg/max row
 * when there is height for it, and a progress bar or sparkline below. SetSnapshot stores the data
 * and asks for a repaint; paintEvent and PaintCard both lead to PaintCardTo, which picks the
 * layout by height and fits each text to the room left. paintEvent also learns from that pass
 * whether the value was shortened, and if so the tooltip gives it in full. Colours are worked out
 * afresh on each paint, while the fonts are made once in the constructor.
 */
#include "Graph.KPI.Card.h"

#include "Common.Graphics.h"
#include "Graph.Theme.h"
#include "LangChanger.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace
{
constexpr double Pad = 14;
// Text that follows the figure, or shares a line with it, is left out when less than this width
// remains.
constexpr double MinTextRoom = 26;
constexpr double TextGap = 12;
// Below this height a card is one line: title and figure.
constexpr double SmallHeight = 86;
// The value is ARGB: mid grey at alpha 0x20, 32 of 255, so the surface shows through.
const QColor PlaceholderGrey = QColor::fromRgba(0x20808080);

QFont CardFont(float pixels, bool bold, int weight = -1)
{
    // A positive weight replaces the one that bold chose; the default -1 leaves it.
    QFont font = GraphFont(GetUIFontName(QStringLiteral("Segoe UI")), pixels, bold);
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    return font;
}

// Draws the text shortened to the room, left-aligned at x (or right-aligned when right is set); returns
// the drawn width, 0 when there is no room. Sets cut when the text was shortened or left out. With keepLastWord the
// cut is made before the last word.
double DrawFitted(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x,
                  double baseline, double room, bool right = false, bool* cut = nullptr, bool keepLastWord = false)
{
    // An empty text is not a shortened one, so cut stays as it was.
    if (text.isEmpty())
        return 0;
    if (room <= 0)
    {
        if (cut)
            *cut = true;
        return 0;
    }
    const QFontMetricsF metrics(font);
    double width = 0;
    const QString shown =
        keepLastWord ? EllipsizeBeforeLastWord(text, metrics, room, width) : EllipsizeText(text, metrics, room, width);
    // The flag is only ever raised here, never cleared, so one flag can gather the result of
    // several calls.
    if (cut && shown != text)
        *cut = true;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(right ? x - width : x, baseline), shown);
    return width;
}

// The way of writing a figure that a card draws: its text, font and width; cut when even the last way had to
// be shortened.
struct TFigureFit
{
    QString Text;
    const QFont* Font = nullptr;
    double Width = 0;
    bool Cut = false;
};

// The first way that fits the room, the largest font first and in each font the full text before the shorter
// one; when none fits, the shorter text in the smallest font, shortened to the room.
TFigureFit FitFigure(const QString& full, const QString& shorter, std::initializer_list<const QFont*> fonts,
                     double room)
{
    // Leaves Font null, which is why DrawFigure tests the text before it uses the font.
    if (full.isEmpty())
        return {};
    for (const QFont* font : fonts)
    {
        const QFontMetricsF metrics(*font);
        // With room 70, a full text of 90 and a shorter one of 60 in the first font, the shorter
        // one wins at once, even if the full text would fit in a smaller font.
        for (const QString* text : {&full, &shorter})
            if (!text->isEmpty())
                if (const double width = metrics.horizontalAdvance(*text); width <= room)
                    return {*text, font, width, false};
    }
    TFigureFit fit;
    // Relies on the caller listing at least one font, with the smallest last.
    fit.Font = *std::prev(fonts.end());
    fit.Text = EllipsizeText(shorter.isEmpty() ? full : shorter, QFontMetricsF(*fit.Font), room, fit.Width);
    fit.Cut = true;
    return fit;
}

// Draws the fitted figure left-aligned at x, or right-aligned when right is set.
void DrawFigure(QPainter& painter, const TFigureFit& fit, const QColor& color, double x, double baseline, bool right)
{
    if (fit.Text.isEmpty())
        return;
    painter.setFont(*fit.Font);
    painter.setPen(color);
    painter.drawText(QPointF(right ? x - fit.Width : x, baseline), fit.Text);
}

void Placeholder(QPainter& painter, const QRectF& rect, double radius)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlaceholderGrey);
    painter.drawRoundedRect(rect, radius, radius);
}
} // namespace

TGraphKPICard::TGraphKPICard(QWidget* owner)
    : QWidget(owner), FFontEyebrow(CardFont(12, true)), FFontValue(CardFont(22, false, 600)),
      FFontValueCompact(CardFont(15, false, 600)), FFontValueSmall(CardFont(12, false, 600)),
      FFontDelta(CardFont(11, false)), FFontStat(CardFont(10, false)), FFontMarker(CardFont(10, false, 600))
{
    // Tells Qt not to clear the background first, so PaintCardTo has to cover the whole rectangle,
    // including the corners outside the rounded shape.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(220, 150);
}

void TGraphKPICard::SetSnapshot(const TGraphKPICardSnapshot& snapshot)
{
    FSnapshot = snapshot;
    // FValueCut still describes the previous paint here; the repaint asked for below corrects the
    // hint if the new value fits differently.
    UpdateHint();
    update();
}

void TGraphKPICard::UpdateHint()
{
    // The hint names the card; a value the card had to shorten is there in full.
    QString hint = KPICardHint(FSnapshot.Title, FSnapshot.Description);
    if (FValueCut && !FSnapshot.ValueText.isEmpty())
    {
        // The value goes in after the first line: "Load\nMean of all cores" with value "12.5 %"
        // becomes "Load\n12.5 %\nMean of all cores". Without a line break it goes at the end.
        const qsizetype end = hint.indexOf(u'\n');
        hint.insert(end < 0 ? hint.size() : end, QString(u'\n' + FSnapshot.ValueText));
    }
    if (hint != toolTip())
        setToolTip(hint);
}

void TGraphKPICard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TCutTexts cut;
    PaintCardTo(painter, QRectF(rect()), &cut);
    // Whether the value fits is known only after painting, as it depends on width and fonts. The
    // hint is rebuilt only when the answer changes.
    if (cut.Value != FValueCut)
    {
        FValueCut = cut.Value;
        UpdateHint();
    }
}

void TGraphKPICard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the card, so a press can be called off by dragging away. The
    // base class is called after the signal, so a directly connected slot must not delete the
    // card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TGraphKPICard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

// Paints into another painter and rectangle without touching FValueCut or the tooltip, which
// belong to the card on screen.
void TGraphKPICard::PaintCard(QPainter& painter, const QRectF& r) const
{
    PaintCardTo(painter, r, nullptr);
}

void TGraphKPICard::PaintCardTo(QPainter& painter, const QRectF& r, TCutTexts* cut) const
{
    TCutTexts ignored;
    // With no receiver the flags go to a local, so the code below can write them without testing
    // for null.
    TCutTexts& cuts = cut ? *cut : ignored;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QWidget* parent = parentWidget();
    // The parent's window colour fills the corners outside the rounded surface, so they blend with
    // what surrounds the card.
    const QColor background = parent ? parent->palette().color(QPalette::Window) : SystemAlphaColor(QPalette::Button);
    painter.fillRect(r, background);
    const QColor surface = ContrastBackgroundColor(background);
    const QColor muted = MutedTextColor(surface);
    const QColor text = SystemAlphaColor(QPalette::WindowText);
    const QColor accent = QColor::fromRgba(FSnapshot.AccentColor);
    const QColor figure = FSnapshot.AccentIsAlert ? accent : text;
    painter.setPen(Qt::NoPen);
    painter.setBrush(surface);
    painter.drawRoundedRect(r, 8, 8);

    const double h = r.height();
    // There are three layouts: below 86 one line, from 86 to under 138 title, figure and chart,
    // and from 138 also the statistics. This early return needs its own restore to match the save
    // above.
    if (h < SmallHeight)
    {
        PaintSmall(painter, r, figure, muted, cuts);
        painter.restore();
        return;
    }
    const bool large = h >= 138;
    const double l = r.left(), t = r.top(), right = r.right();
    DrawFitted(painter, FSnapshot.Title, FFontEyebrow, muted, l + Pad, t + 18, TitleRoom(r), false, &cuts.Title,
               FTitleKeepsLastWord);
    // The area for the bar or sparkline; it starts lower in the large layout to clear the
    // statistics. A 220x150 card at the origin gets x 14..206 and y 108..142; at height 100 it
    // gets y 56..92.
    const QRectF box(QPointF(l + Pad, t + (large ? 108 : 56)), QPointF(right - Pad, r.bottom() - 8));
    // An empty history is taken as no data yet, and a grey block stands where the figure would be.
    if (!FSnapshot.History.isEmpty())
    {
        const double baseline = t + 46;
        double x = l + Pad;
        // The whole figure: a shorter way of writing it or a smaller font before an ellipsis.
        const TFigureFit fit = FitFigure(FSnapshot.ValueText, FSnapshot.ValueShortText,
                                         {&FFontValue, &FFontValueCompact, &FFontValueSmall}, (right - Pad) - x);
        DrawFigure(painter, fit, figure, x, baseline, false);
        cuts.Value = cuts.Value || fit.Cut;
        x += fit.Width;
        x += TextGap;
        const QColor deltaColor = FSnapshot.AccentIsAlert ? accent : muted;
        // The line is filled from the left, and each part gets only what is left. On a 220 wide
        // card with a figure of 100, x becomes 126 and 80 remain; a change text of 50 moves x to
        // 188, and the 18 left are below 26, so the subject is dropped.
        if ((right - Pad) - x >= MinTextRoom)
        {
            const double w =
                DrawFitted(painter, FSnapshot.DeltaText, FFontDelta, deltaColor, x, baseline, (right - Pad) - x);
            // An empty change text adds no gap, so its space goes to the subject.
            if (w > 0)
                x += w + TextGap;
        }
        if ((right - Pad) - x >= MinTextRoom)
            DrawFitted(painter, FSnapshot.SubjectText, FFontStat, muted, right - Pad, baseline, (right - Pad) - x,
                       true);
    }
    else
        Placeholder(
            painter,
            QRectF(QPointF(l + Pad, t + 36), QPointF(std::min(l + 130, right - Pad), std::min(t + 60, box.top()))), 4);
    if (large)
        PaintStats(painter, r, text, muted);
    if (FSnapshot.HasProgress)
    {
        // On a very small card the margins can use up the box or even turn it inside out.
        if (box.width() > 1 && box.height() > 1)
        {
            const double thickness = std::min(5.0, box.height());
            const QRectF track(box.left(), box.center().y() - thickness / 2, box.width(), thickness);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(WithAlpha(FSnapshot.AccentColor, 0x2E)));
            painter.drawRoundedRect(track, thickness / 2, thickness / 2);
            const double progress = std::clamp<double>(FSnapshot.Progress, 0, 1);
            if (progress > 0)
            {
                QRectF fill = track;
                // The fill is never narrower than it is thick, so its round ends keep their shape:
                // 1% of a 192 wide track is 1.92 but is drawn 5 wide. Zero progress draws no fill
                // at all.
                fill.setWidth(std::max(thickness, track.width() * progress));
                painter.setBrush(accent);
                painter.drawRoundedRect(fill, thickness / 2, thickness / 2);
            }
        }
    }
    else
        PaintSparkline(painter, box, surface);
    painter.restore();
}

void TGraphKPICard::PaintSmall(QPainter& painter, const QRectF& r, const QColor& figure, const QColor& muted,
                               TCutTexts& cut) const
{
    // Puts the baseline 5.4 below the middle of the card: at height 40 it is (40 + 10.8) / 2 =
    // 25.4.
    const double baseline = r.top() + (r.height() + 10.8) / 2;
    // The fonts and room must match those in TitleRoom, which fits the figure again to learn its
    // width; if they differ, the title can run into the figure.
    const TFigureFit fit = FitFigure(FSnapshot.ValueText, FSnapshot.ValueShortText,
                                     {&FFontValueCompact, &FFontValueSmall}, r.width() - 2 * Pad);
    DrawFigure(painter, fit, figure, r.right() - Pad, baseline, true);
    cut.Value = cut.Value || fit.Cut;
    if (const double room = TitleRoom(r); room > 0)
        DrawFitted(painter, FSnapshot.Title, FFontEyebrow, muted, r.left() + Pad, baseline, room, false, &cut.Title,
                   FTitleKeepsLastWord);
    else if (!FSnapshot.Title.isEmpty())
        cut.Title = true;
}

double TGraphKPICard::TitleRoom(const QRectF& r) const
{
    if (r.height() >= SmallHeight)
        return r.width() - 2 * Pad;
    // One line: the title gets what the figure leaves, when that is worth a word.
    const TFigureFit fit = FitFigure(FSnapshot.ValueText, FSnapshot.ValueShortText,
                                     {&FFontValueCompact, &FFontValueSmall}, r.width() - 2 * Pad);
    // On a 220 wide card a figure of 100 leaves 206 - 100 - 14 - 12 = 80 for the title. A figure
    // of 160 leaves 20, below MinTextRoom, so the title gets 0 and is left out.
    const double room = (r.right() - Pad - fit.Width) - (r.left() + Pad) - TextGap;
    return room >= MinTextRoom ? room : 0;
}

// Gives the title as shortened at its end for the card's present size, whatever
// FTitleKeepsLastWord says.
QString TGraphKPICard::TitleCutAtEnd() const
{
    double width = 0;
    return EllipsizeText(FSnapshot.Title, QFontMetricsF(FFontEyebrow), TitleRoom(QRectF(rect())), width);
}

void TGraphKPICard::SetTitleKeepsLastWord(bool keep)
{
    if (keep == FTitleKeepsLastWord)
        return;
    FTitleKeepsLastWord = keep;
    update();
}

void TGraphKPICard::PaintStats(QPainter& painter, const QRectF& r, const QColor& text, const QColor& muted) const
{
    const auto withUnit = [this](const QString& figure) -> QString
    {
        // An empty figure stays empty, without a lone unit, so that the row below draws a
        // placeholder for it.
        if (figure.isEmpty() || FSnapshot.UnitSuffix.isEmpty())
            return figure;
        // The percent sign is joined directly, other units after a space: "45%" but "45 ms".
        if (FSnapshot.UnitSuffix == u"%")
            return figure + FSnapshot.UnitSuffix;
        return figure + u' ' + FSnapshot.UnitSuffix;
    };
    struct TColumn
    {
        QString Marker, Label, Figure, Number, Time;
        int Align; // -1 left, 0 centre, 1 right
        bool HasTime;
    };
    // Falls back to the plain figure when there is no shorter way of writing it; no unit is added
    // in either case.
    const auto number = [](const QString& shorter, const QString& figure)
    { return shorter.isEmpty() ? figure : shorter; };
    const TColumn columns[] = {
        {QStringLiteral("▼"), TLangChanger::T(QStringLiteral("Min")), withUnit(FSnapshot.MinText),
         number(FSnapshot.MinShortText, FSnapshot.MinText), FSnapshot.MinTimeText, -1, true},
        {QStringLiteral("●"), TLangChanger::T(QStringLiteral("Avg")), withUnit(FSnapshot.AvgText),
         number(FSnapshot.AvgShortText, FSnapshot.AvgText), QString(), 0, false},
        {QStringLiteral("▲"), TLangChanger::T(QStringLiteral("Max")), withUnit(FSnapshot.MaxText),
         number(FSnapshot.MaxShortText, FSnapshot.MaxText), FSnapshot.MaxTimeText, 1, true},
    };
    // The columns hang from the left margin, the middle and the right margin, and Align tells
    // which side of the anchor the text lies on.
    const double anchors[] = {r.left() + Pad, (r.left() + r.right()) / 2, r.right() - Pad};
    const QFontMetricsF metrics(FFontStat);
    // Each column may use a third of the inner width: (220 - 28) / 3 = 64.
    const double columnRoom = (r.width() - 2 * Pad) / 3;
    // When one figure does not fit its column, all three are written as numbers in the unit of the card's
    // figure above them, so that none loses digits to an ellipsis.
    const bool numbersOnly =
        std::any_of(std::begin(columns), std::end(columns),
                    [&](const TColumn& c) { return metrics.horizontalAdvance(c.Figure) > columnRoom; });
    painter.setFont(FFontStat);
    for (int i = 0; i < 3; ++i)
    {
        const TColumn& c = columns[i];
        // Takes the width actually drawn, so heading, figure and time each line up on the column's
        // anchor by themselves.
        const auto startOf = [&](double width) {
            return c.Align < 0 ? anchors[i] : c.Align == 0 ? anchors[i] - width / 2 : anchors[i] - width;
        };
        const QString heading = c.Marker + u' ' + c.Label;
        painter.setPen(muted);
        painter.drawText(QPointF(startOf(metrics.horizontalAdvance(heading)), r.top() + 72), heading);
        const auto line = [&](const QString& value, const QColor& color, double baseline, double placeholderWidth)
        {
            if (value.isEmpty())
            {
                // The block is 10 high and ends 1 below the baseline: for baseline 86 it covers 77
                // to 87.
                Placeholder(painter, QRectF(startOf(placeholderWidth), baseline + 1 - 10, placeholderWidth, 10), 2);
                return;
            }
            double width = 0;
            const QString shown = EllipsizeText(value, metrics, columnRoom, width);
            painter.setPen(color);
            painter.drawText(QPointF(startOf(width), baseline), shown);
        };
        line(numbersOnly ? c.Number : c.Figure, text, r.top() + 86, 44);
        // HasTime tells a column without a time, which draws nothing, from a time that is still
        // empty, which draws a placeholder.
        if (c.HasTime)
            line(c.Time, muted, r.top() + 100, 30);
    }
}

void TGraphKPICard::PaintSparkline(QPainter& painter, const QRectF& box, const QColor& surface) const
{
    // The active threshold is the one whose colour equals the accent; if several match, the last
    // one wins. None leaves the sparkline without a marker.
    const TGraphKPIThreshold* active = nullptr;
    for (const TGraphKPIThreshold& threshold : FSnapshot.Thresholds)
        if (threshold.Color == FSnapshot.AccentColor)
            active = &threshold;
    TSparklineStyle style;
    style.StrokeColor = FSnapshot.AccentColor;
    style.StrokeWidth = 1.5f;
    style.FillColor = WithAlpha(FSnapshot.AccentColor, 0x2E);
    style.BaselineColor = 0x40808080;
    if (active)
        style.VisibleYAnchors << active->Value;
    const bool pair = !FSnapshot.History2.isEmpty();
    // Each series gets the other as anchors, along with the threshold's value, so both calls work
    // from the same set of values and can share a scale.
    if (pair)
        style.VisibleYAnchors << FSnapshot.History2;
    DrawSparkline(painter, box, FSnapshot.History, style);
    if (pair)
    {
        TSparklineStyle second;
        // A second colour of 0 means none was given; the accent at alpha 0x9C, about 61%, is used
        // then.
        second.StrokeColor = FSnapshot.Accent2Color ? FSnapshot.Accent2Color : WithAlpha(FSnapshot.AccentColor, 0x9C);
        second.StrokeWidth = 1.5f;
        if (active)
            second.VisibleYAnchors << active->Value;
        second.VisibleYAnchors << FSnapshot.History;
        DrawSparkline(painter, box, FSnapshot.History2, second);
    }
    if (!active || active->Caption.isEmpty())
        return;
    const std::optional<TSparklineRange> range = SparklineRange(FSnapshot.History, {active->Value});
    if (!range || box.width() <= 1 || box.height() <= 1)
        return;
    // Kept inside the box, so a value at or past the edge still shows its line along that edge.
    const double y = std::clamp(SparklineValueY(box, *range, active->Value), box.top(), box.bottom());
    QPen dash(QColor::fromRgba(WithAlpha(active->Color, 0x80)), 1, Qt::CustomDashLine);
    // Dash lengths are in units of the pen width, which is 1 here, so 3 on and 3 off.
    dash.setDashPattern({3, 3});
    painter.setPen(dash);
    painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    const QFontMetricsF metrics(FFontMarker);
    // Centres the 15 high label on the line and keeps it in the box. For a box of 108..142, a line
    // at 110 gives 102.5, moved to 108, and one at 140 gives 132.5, moved to 127. The inner max
    // keeps the upper limit from falling below the lower one in a box under 15 high, as std::clamp
    // requires.
    const double pillTop = std::clamp(y - 7.5, box.top(), std::max(box.top(), box.bottom() - 15));
    const double left = box.left() + 2;
    // The 12 is the 6 of space before the caption, used again when it is drawn, and the same after
    // it.
    const QRectF pill(left, pillTop, metrics.horizontalAdvance(active->Caption) + 12, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(WithAlpha(active->Color, 0xD8)));
    painter.drawRoundedRect(pill, 3, 3);
    // 216 of 255 is the label's alpha 0xD8, so the text colour is chosen against the mix of label
    // and surface, not the pure threshold colour. Change the two numbers together.
    const QColor shown = BlendColors(surface, QColor::fromRgba(active->Color), 216.0 / 255.0);
    painter.setFont(FFontMarker);
    painter.setPen(ContrastTextColor(shown));
    painter.drawText(QPointF(left + 6, pill.bottom() - 4), active->Caption);
}
