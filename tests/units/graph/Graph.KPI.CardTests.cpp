// A summary card shortens what does not fit its width; its hint then holds the whole text.
#include <gtest/gtest.h>

#include "Graph.KPI.Card.h"

namespace KPICardTests
{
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
