// The summary card's drawing rules, read back from pixels: the placeholder without history, the threshold
// pill in the accent's band colour, the Min / Avg / Max row, the figure's colour and what gives way when
// a small card's figure is long; a shortened title or value shows in full in the hint.
#include <gtest/gtest.h>

#include "Common.Graphics.h"
#include "Graph.KPI.Card.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace KPICardTests
{
constexpr QRgb Accent = 0xFFD32F2F; // the warning band's colour
constexpr QRgb Calm = 0xFF2E7D32;   // the card's normal colour

QImage Paint(const TGraphKPICardSnapshot& snapshot, int height, int width = 220)
{
    TGraphKPICard card;
    card.SetSnapshot(snapshot);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    card.PaintCard(painter, QRectF(0, 0, width, height));
    painter.end();
    return image;
}

QColor Surface()
{
    return ContrastBackgroundColor(SystemAlphaColor(QPalette::Button));
}

// The colour over the surface at an alpha.
QColor Over(QRgb color, int alpha)
{
    return BlendColors(Surface(), QColor::fromRgb(qRed(color), qGreen(color), qBlue(color)), alpha / 255.0);
}

bool Near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of a region whose colour is near the colour.
int CountNear(const QImage& image, const QRect& region, const QColor& color, int tolerance = 40)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (Near(image.pixelColor(x, y), color, tolerance))
                ++count;
    return count;
}

// Pixels of a region that are not the plain surface.
int Inked(const QImage& image, const QRect& region)
{
    return region.width() * region.height() - CountNear(image, region, Surface(), 3);
}

TGraphKPICardSnapshot Large()
{
    TGraphKPICardSnapshot s;
    s.Title = QStringLiteral("Average CPU");
    s.ValueText = QStringLiteral("91%");
    s.AccentColor = Accent;
    s.History = {10, 20, 90};
    s.Thresholds = {{70, QStringLiteral("Warn"), Accent}, {95, QStringLiteral("Crit"), 0xFF000000}};
    s.MinText = QStringLiteral("10");
    s.AvgText = QStringLiteral("40");
    s.MaxText = QStringLiteral("90");
    s.MinTimeText = QStringLiteral("10:01");
    s.MaxTimeText = QStringLiteral("10:05");
    s.UnitSuffix = QStringLiteral("%");
    return s;
}

TEST(KPICard, AShortenedTitleOrValueShowsInFullInTheHint)
{
    struct TCase
    {
        int Width, Height;
        QString Value;
        bool ValueShortened;
    };
    const QString longValue = QStringLiteral("1,234,567,890 sessions on 4,096 servers");
    const TCase cases[] = {
        {220, 150, QStringLiteral("12 %"), false}, // large card, room for all
        {220, 150, longValue, true},               // large card
        {220, 100, longValue, true},               // medium card
        {160, 40, longValue, true},                // small card: the value first, the title left out
    };
    for (const TCase& c : cases)
    {
        TGraphKPICard card;
        card.resize(c.Width, c.Height);
        TGraphKPICardSnapshot snapshot;
        snapshot.Title = QStringLiteral("Average CPU of every monitored server");
        snapshot.ValueText = c.Value;
        snapshot.History = {1, 2, 3};
        card.SetSnapshot(snapshot);
        (void)card.grab(); // paints the card at its size
        EXPECT_TRUE(card.toolTip().startsWith(snapshot.Title)) << c.Height;
        EXPECT_EQ(card.toolTip().contains(c.Value), c.ValueShortened)
            << c.Height << ": " << card.toolTip().toStdString();
        // A value that fits again leaves the hint to the title.
        snapshot.ValueText = QStringLiteral("1");
        card.SetSnapshot(snapshot);
        (void)card.grab();
        EXPECT_EQ(card.toolTip(), snapshot.Title) << c.Height;
    }
}
} // namespace KPICardTests

using namespace KPICardTests;

TEST(KPICard, ThePlaceholderStandsInForTheFigureWithoutHistory)
{
    TGraphKPICardSnapshot s = Large();
    s.History.clear();
    const QImage image = Paint(s, 150);
    // From (14, 36) to (130, 60): grey 0x20808080 over the surface.
    const QColor placeholder = BlendColors(Surface(), QColor(128, 128, 128), 0x20 / 255.0);
    for (const QPoint& p : {QPoint(20, 40), QPoint(70, 48), QPoint(125, 56)})
        EXPECT_TRUE(Near(image.pixelColor(p), placeholder, 3)) << p.x() << "," << p.y();
    EXPECT_TRUE(Near(image.pixelColor(140, 48), Surface(), 3)) << "the block ends at x 130";
    EXPECT_EQ(Inked(Paint(Large(), 150), QRect(90, 38, 35, 8)), 0) << "with history, the short figure and nothing more";

    // One value: the figure line, and in the box only the grey baseline along its bottom (y 141.5).
    TGraphKPICardSnapshot single = Large();
    single.History = {42};
    single.Thresholds.clear();
    const QImage one = Paint(single, 150);
    EXPECT_GT(CountNear(one, QRect(14, 26, 60, 22), SystemAlphaColor(QPalette::WindowText), 60), 10) << "the figure";
    const QColor baseline = BlendColors(Surface(), QColor(128, 128, 128), 0x40 / 255.0);
    EXPECT_TRUE(Near(one.pixelColor(100, 141), baseline, 3)) << one.pixelColor(100, 141).name().toStdString();
    EXPECT_EQ(Inked(one, QRect(14, 108, 192, 32)), 0) << "nothing else in the box";
}

TEST(KPICard, TheThresholdOfTheAccentsBandIsMarkedAndScalesTheLine)
{
    // Large box from (14, 108) to (206, 142); history 10..90 with the warning at 70: y = 142 - 60 / 80 * 34 = 116.5,
    // the pill from 109 to 124 at x 16 in the band colour (probed above the dashed line it covers).
    const QImage marked = Paint(Large(), 150);
    EXPECT_TRUE(Near(marked.pixelColor(18, 112), Over(Accent, 0xD8)))
        << marked.pixelColor(18, 112).name().toStdString();
    EXPECT_GT(CountNear(marked, QRect(80, 116, 120, 1), Over(Accent, 0x80), 40), 20) << "the dashed line";

    // In its normal colour the card marks no threshold.
    TGraphKPICardSnapshot calm = Large();
    calm.AccentColor = Calm;
    const QImage plain = Paint(calm, 150);
    EXPECT_EQ(CountNear(plain, QRect(14, 108, 60, 20), Over(Accent, 0xD8), 30), 0);

    // The active threshold is also an anchor of the scale: history 10..30 under a warning at 70 ends at
    // y = 142 - 20 / 60 * 34 = 130.7; in the normal colour the scale ignores it and the line ends at the top.
    TGraphKPICardSnapshot low = Large();
    low.History = {10, 20, 30};
    const QImage anchored = Paint(low, 150);
    EXPECT_GT(CountNear(anchored, QRect(200, 128, 6, 5), QColor::fromRgba(Accent), 60), 0);
    EXPECT_EQ(CountNear(anchored, QRect(200, 108, 6, 4), QColor::fromRgba(Accent), 60), 0);
    low.AccentColor = Calm;
    const QImage free = Paint(low, 150);
    EXPECT_GT(CountNear(free, QRect(200, 108, 6, 4), QColor::fromRgba(Calm), 60), 0);
    EXPECT_EQ(CountNear(free, QRect(200, 128, 6, 5), QColor::fromRgba(Calm), 60), 0);
}

TEST(KPICard, StatisticsRowShowsItsFiguresOrPlaceholders)
{
    const QImage full = Paint(Large(), 150);
    // Three columns from y 62 to 102: heading, figure, time; left, centre and right.
    EXPECT_GT(Inked(full, QRect(14, 62, 40, 12)), 10) << "the min heading";
    EXPECT_GT(Inked(full, QRect(90, 62, 40, 12)), 10) << "the avg heading";
    EXPECT_GT(Inked(full, QRect(166, 62, 40, 12)), 10) << "the max heading";
    EXPECT_GT(Inked(full, QRect(14, 77, 30, 11)), 10) << "the min figure";

    TGraphKPICardSnapshot missing = Large();
    missing.MinText.clear();
    missing.MaxTimeText.clear();
    const QImage gaps = Paint(missing, 150);
    const QColor placeholder = BlendColors(Surface(), QColor(128, 128, 128), 0x20 / 255.0);
    EXPECT_TRUE(Near(gaps.pixelColor(30, 82), placeholder, 3)) << "a 44-wide bar for the missing figure";
    EXPECT_TRUE(Near(gaps.pixelColor(190, 96), placeholder, 3)) << "a 30-wide bar for the missing time";

    // A normal card (100 high) has no statistics row: its sparkline box starts at y 56.
    const QImage normal = Paint(Large(), 100);
    EXPECT_EQ(CountNear(normal, QRect(14, 62, 190, 30), placeholder, 1), 0);
}

TEST(KPICard, FigureColourAndWhatGivesWayInASmallCard)
{
    // Alerting: the figure is in the accent; otherwise in the text colour.
    TGraphKPICardSnapshot alert = Large();
    alert.AccentIsAlert = true;
    EXPECT_GT(CountNear(Paint(alert, 150), QRect(14, 26, 60, 22), QColor::fromRgba(Accent), 60), 10);
    EXPECT_EQ(CountNear(Paint(Large(), 150), QRect(14, 26, 60, 22), QColor::fromRgba(Accent), 60), 0);

    // A small card (80 high): title and figure on one line. A long figure is shortened to the card and the
    // title gives way; the figure never does.
    TGraphKPICardSnapshot small = alert;
    small.ValueText = QStringLiteral("123,456,789,012,345,678 sessions in all");
    const QImage withTitle = Paint(small, 80);
    small.Title.clear();
    const QImage withoutTitle = Paint(small, 80);
    EXPECT_EQ(withTitle, withoutTitle) << "no room for the title";
    EXPECT_GT(CountNear(withTitle, QRect(14, 30, 192, 20), QColor::fromRgba(Accent), 60), 20);
    EXPECT_EQ(Inked(withTitle, QRect(208, 30, 5, 20)), 0) << "nothing past the right padding";

    small.ValueText = QStringLiteral("42");
    small.Title = QStringLiteral("Average CPU");
    const QImage shortFigure = Paint(small, 80);
    small.Title.clear();
    EXPECT_NE(shortFigure, Paint(small, 80)) << "room enough: the title shows";
}

// A card too narrow for its texts shows its figures whole before it cuts one: the figure written shorter or in a
// smaller font, the Min / Avg / Max numbers in the unit of the figure; with room, the full texts stay.
TEST(KPICard, FiguresShowWholeBeforeTheyAreCut)
{
    TGraphKPICardSnapshot traffic = Large();
    traffic.UnitSuffix.clear();
    traffic.MinText = QStringLiteral("149.7 Mbit/s");
    traffic.AvgText = QStringLiteral("5.7 Gbit/s");
    traffic.MaxText = QStringLiteral("11.3 Gbit/s");
    TGraphKPICardSnapshot trafficFull = traffic;
    traffic.MinShortText = QStringLiteral("0.15");
    traffic.AvgShortText = QStringLiteral("5.7");
    traffic.MaxShortText = QStringLiteral("11.3");
    TGraphKPICardSnapshot trafficNumbers = trafficFull;
    trafficNumbers.MinText = traffic.MinShortText;
    trafficNumbers.AvgText = traffic.AvgShortText;
    trafficNumbers.MaxText = traffic.MaxShortText;

    TGraphKPICardSnapshot sessions = Large();
    sessions.MinText = QStringLiteral("12,345");
    sessions.UnitSuffix = QStringLiteral("sessions");
    TGraphKPICardSnapshot sessionNumbers = sessions;
    sessionNumbers.UnitSuffix.clear();

    TGraphKPICardSnapshot pair = Large();
    pair.ValueText = QStringLiteral("6.3 Gbit/s read / 3.7 Gbit/s written");
    pair.ValueShortText = QStringLiteral("6 / 4");
    TGraphKPICardSnapshot pairShort = Large();
    pairShort.ValueText = pair.ValueShortText;

    const struct
    {
        const char* What;
        int Width, Height;
        TGraphKPICardSnapshot Drawn, SameAs;
    } cases[] = {
        {"the statistics as numbers in the figure's unit", 160, 150, traffic, trafficNumbers},
        {"the unit suffix left out of the statistics", 160, 150, sessions, sessionNumbers},
        {"room for the statistics with their units", 300, 150, traffic, trafficFull},
        {"the figure written shorter", 220, 150, pair, pairShort},
        {"the figure written shorter in a normal card", 220, 100, pair, pairShort},
        {"the figure written shorter in a small card", 220, 40, pair, pairShort},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paint(c.Drawn, c.Height, c.Width), Paint(c.SameAs, c.Height, c.Width)) << c.What;

    // Without a shorter way, a figure too wide for the card's font takes a smaller one and stays whole: it is not
    // in the hint, which names only what the card cut, and nothing is drawn past the right padding.
    for (const int height : {150, 100, 40})
    {
        TGraphKPICard card;
        card.resize(220, height);
        TGraphKPICardSnapshot wide = Large();
        wide.ValueText = QStringLiteral("1,234,567 / 89,012");
        card.SetSnapshot(wide);
        const QImage image = card.grab().toImage();
        EXPECT_FALSE(card.toolTip().contains(wide.ValueText)) << height << ": " << card.toolTip().toStdString();
        EXPECT_EQ(Inked(image, QRect(208, 10, 4, height - 20)), 0) << height;
    }
}

// The hint is the title alone, or the title, an empty line and the description in lines of at most 36 characters;
// a word longer than that stands on a line of its own.
TEST(KPICard, TheHintWrapsTheDescriptionAt36Characters)
{
    const QString title = QStringLiteral("Average CPU");
    const std::pair<QString, QString> cases[] = {
        {QString(), title},
        {QStringLiteral("Busy servers"), title + QStringLiteral("\n\nBusy servers")},
        // 36 characters exactly stay on one line; one more word goes to the next.
        {QStringLiteral("The average processor load of every server"),
         title + QStringLiteral("\n\nThe average processor load of every\nserver")},
        {QStringLiteral("aaaa bbbb cccc dddd eeee ffff ggg hh ii"),
         title + QStringLiteral("\n\naaaa bbbb cccc dddd eeee ffff ggg hh\nii")},
        // A line, the blank and the next word that make 37 characters: the word goes to the next line (a limit of
        // 37 or more, or a blank left uncounted, would keep it).
        {QStringLiteral("aaaa bbbb cccc dddd eeee ffff ggg hhh"),
         title + QStringLiteral("\n\naaaa bbbb cccc dddd eeee ffff ggg\nhhh")},
        {QStringLiteral("see %1 now").arg(QString(40, u'x')),
         title + QStringLiteral("\n\nsee\n") + QString(40, u'x') + QStringLiteral("\nnow")},
    };
    for (const auto& [description, hint] : cases)
    {
        TGraphKPICard card;
        TGraphKPICardSnapshot snapshot = Large();
        snapshot.Title = title;
        snapshot.Description = description;
        card.SetSnapshot(snapshot);
        EXPECT_EQ(card.toolTip(), hint) << description.toStdString();
        for (const QString& line : card.toolTip().split(u'\n'))
            EXPECT_TRUE(line.size() <= 36 || !line.contains(u' ')) << line.toStdString();
    }
}

// The delta after the figure takes the accent while the card alerts, else the muted text colour: never the
// figure's colour, which is the text colour while the card does not alert.
TEST(KPICard, TheDeltaTakesTheAccentOnlyWhileTheCardAlerts)
{
    const QColor surface = Surface();
    const QColor muted = MutedTextColor(surface);
    const QColor text = SystemAlphaColor(QPalette::WindowText);
    ASSERT_FALSE(Near(text, muted, 40)) << "the figure's and the delta's colours must differ to tell them apart";
    // Where a pixel lies on the way from the surface to a colour: 0 on the surface, 1 at the colour, more past it.
    const auto toward = [&surface](const QColor& pixel, const QColor& color)
    {
        const double dr = color.red() - surface.red(), dg = color.green() - surface.green(),
                     db = color.blue() - surface.blue();
        const double along = (pixel.red() - surface.red()) * dr + (pixel.green() - surface.green()) * dg +
                             (pixel.blue() - surface.blue()) * db;
        return along / (dr * dr + dg * dg + db * db);
    };
    for (const bool alerting : {true, false})
    {
        TGraphKPICardSnapshot s = Large();
        s.AccentIsAlert = alerting;
        s.ValueText = QStringLiteral("9");
        s.DeltaText = QStringLiteral("+12 since 10:00");
        const QImage with = Paint(s, 150);
        s.DeltaText.clear();
        const QImage without = Paint(s, 150);
        // The delta's pixels are those the delta changed on the figure line: in its colour where the glyphs cover
        // them whole, between it and the surface at their edges, never past it.
        const QColor expected = alerting ? QColor::fromRgba(Accent) : muted;
        int changed = 0, inColour = 0;
        double deepest = 0;
        for (int y = 26; y < 50; ++y)
            for (int x = 14; x < 206; ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                {
                    ++changed;
                    inColour += Near(with.pixelColor(x, y), expected, 30) ? 1 : 0;
                    deepest = std::max(deepest, toward(with.pixelColor(x, y), expected));
                }
        ASSERT_GT(changed, 20) << "the delta was drawn";
        EXPECT_GT(inColour, 5) << (alerting ? "in the accent" : "in the muted colour");
        EXPECT_LE(deepest, 1.15) << (alerting ? "alerting" : "calm") << ": a pixel past the delta's colour";
    }
}
