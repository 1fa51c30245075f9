// The control helpers of the main window: the scroll corner of a list and the layout functions that stack
// and shrink the bottom panes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "Common.Controls.h"
#include "Common.DpiUtils.h"
#include "Common.Graphics.h"

namespace CommonControlsTests
{
// Records which widget a mouse press reaches.
class TPressSpy : public QObject
{
public:
    QObject* Receiver = nullptr;

protected:
    // Keeps the first receiver only: Qt offers an ignored press to the parent widget next, and
    // that second delivery would otherwise overwrite the widget that was really hit. Returning
    // false lets the event travel on as if nobody watched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !Receiver)
            Receiver = watched;
        return false;
    }
};

// The host owns the panel. The panel starts at y = 0, so any other y in a test comes from the
// layout function. Since the host is hidden, isVisible() is false for every panel, and the
// functions under test have to tell shown from hidden by the panel's own hide state.
QWidget* Panel(QWidget* host, int x, int height, int minimumHeight = 0)
{
    auto* panel = new QWidget(host);
    panel->setGeometry(x, 0, 100, height);
    panel->setMinimumHeight(minimumHeight);
    panel->show(); // shown as far as it goes: its host is never on screen
    return panel;
}
} // namespace CommonControlsTests

using namespace CommonControlsTests;

TEST(ScrollCorner, ShowsOnlyWhileBothBarsDoAndLetsClicksThrough)
{
    QScrollArea area;
    auto* content = new QWidget;
    // 600 x 80 inside 200 x 150 is too wide but not too high, so just the horizontal bar appears.
    content->resize(600, 80);
    area.setWidget(content);
    area.resize(200, 150);
    TScrollCornerSync* sync = AttachScrollCorner(&area);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->parent(), &area) << "owned by the list";
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_TRUE(area.horizontalScrollBar()->isVisible());
    ASSERT_FALSE(area.verticalScrollBar()->isVisible());
    // Both states are accepted here: no corner created yet, or one that exists but is hidden.
    EXPECT_TRUE(!sync->Corner() || !sync->Corner()->isVisible()) << "one bar: no corner";
    EXPECT_EQ(area.horizontalScrollBar()->width(), area.viewport()->width()) << "the lone bar keeps its length";

    // The second bar brings the corner, exactly where the bars cross.
    // The bars and the corner follow the content's size as the queued layout runs.
    content->resize(600, 600);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return area.verticalScrollBar()->isVisible() && sync->Corner() && sync->Corner()->isVisible(); }, 5000));
    TScrollCornerWindow* corner = sync->Corner();
    // mapTo() brings both bars into the coordinates of the list. Their own positions are relative
    // to their direct parents and could not be compared.
    const QRect vertical(area.verticalScrollBar()->mapTo(&area, QPoint()), area.verticalScrollBar()->size());
    const QRect horizontal(area.horizontalScrollBar()->mapTo(&area, QPoint()), area.horizontalScrollBar()->size());
    // The crossing takes left and width from the vertical bar, top and height from the horizontal
    // one.
    const QRect expected(vertical.left(), horizontal.top(), vertical.width(), horizontal.height());
    EXPECT_EQ(QRect(corner->mapTo(&area, QPoint()), corner->size()), expected);
    EXPECT_EQ(corner->focusPolicy(), Qt::NoFocus);
    QImage painted = corner->grab().toImage();
    EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() / 2), area.palette().color(QPalette::Button))
        << "filled with the button face";

    // A click on the square reaches what lies under it, never the corner.
    const QPoint middle = expected.center();
    // childAt() passes over widgets that are transparent for mouse events, so finding the corner
    // here would mean it takes clicks.
    EXPECT_NE(area.childAt(middle), corner);
    TPressSpy spy;
    // Both candidates are watched, so a press that wrongly stops at the corner is recorded as well
    // instead of going unnoticed.
    area.installEventFilter(&spy);
    corner->installEventFilter(&spy);
    // The click goes to the window handle, which makes Qt search for the widget under the point. A
    // click sent to a widget would be delivered to it directly and prove nothing.
    QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(spy.Receiver, &area);

    // Back to one bar: hidden again. A corner freed elsewhere is forgotten, and the list's next change of
    // size brings a new one.
    content->resize(600, 80);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !corner->isVisible(); }, 30000));
    // From here on the local pointer dangles; later checks ask the sync object for its corner
    // again.
    delete corner;
    EXPECT_EQ(sync->Corner(), nullptr);
    content->resize(600, 600);
    // The content alone would bring back the second bar, but after a deletion it is the list's own
    // resize that has to create the new corner.
    area.resize(220, 160);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sync->Corner() && sync->Corner()->isVisible(); }, 30000));
    EXPECT_EQ(AttachScrollCorner(nullptr), nullptr);
}

TEST(ControlLayout, StackFromBottomPlacesTheShownPanelsWithoutGaps)
{
    QWidget host;
    host.resize(300, 200);
    QWidget* first = Panel(&host, 5, 30);
    QWidget* hidden = Panel(&host, 5, 40);
    QWidget* third = Panel(&host, 7, 50);
    hidden->hide();
    // The list runs from the bottom up: 200 - 30 = 170 is the top of the first, 170 - 50 = 120
    // that of the third. The x positions and widths stay as the panels had them.
    StackFromBottom(&host, {first, hidden, third});
    EXPECT_EQ(first->geometry(), QRect(5, 170, 100, 30)) << "the first is the lowest";
    EXPECT_EQ(third->geometry(), QRect(7, 120, 100, 50)) << "right above it: the hidden one leaves no gap";
    EXPECT_EQ(hidden->height(), 40);

    // Heights change, bottoms stay; the space above is measured from the area's top.
    SetHeightKeepBottom(third, 20);
    // The lower edge was at 120 + 50 = 170, so a height of 20 moves the top to 150.
    EXPECT_EQ(third->geometry(), QRect(7, 150, 100, 20));
    QWidget area(&host);
    area.setGeometry(0, 10, 300, 190);
    // The highest shown panel starts at 150 and the area at 10, which leaves 140.
    EXPECT_EQ(SpaceAboveControls(&area, {first, hidden, third}), 140);
    first->hide();
    third->hide();
    EXPECT_EQ(SpaceAboveControls(&area, {first, hidden, third}), 190) << "none shown: the whole area";
}

TEST(ControlLayout, ShrinkStackToFitGivesBackHeightDownToEachMinimumAndLeavesSplitters)
{
    // The stack takes 80 + 5 + 100 = 185 of 300, leaving 115 above it. A minimum of 150 lacks 35,
    // so the lower panel goes from 80 to 45. A minimum of 200 lacks 85: the lower gives 50 down to
    // its minimum of 30, the upper gives the other 35. A minimum of 400 lacks 285, but only 50 +
    // 40 can be given.
    const struct
    {
        int AreaMinimum;
        int Lower, Upper; // the heights after the shrink
        const char* What;
    } cases[] = {{100, 80, 100, "room enough: nothing changes"},
                 {150, 45, 100, "the lower panel gives what is needed"},
                 {200, 30, 65, "the lower one down to its minimum, the upper one the rest"},
                 {400, 30, 60, "not enough to give: both at their minimums"}};
    for (const auto& c : cases)
    {
        QWidget host;
        host.resize(300, 300);
        QWidget area(&host);
        area.setGeometry(0, 0, 300, 300);
        area.setMinimumHeight(c.AreaMinimum);
        QWidget* lower = Panel(&host, 0, 80, 30);
        auto* splitter = new QSplitter(Qt::Vertical, &host);
        splitter->setGeometry(0, 0, 100, 5);
        splitter->show();
        QWidget* upper = Panel(&host, 0, 100, 60);
        const QList<QWidget*> stack = {lower, splitter, upper};
        StackFromBottom(&host, stack); // tops 220, 215 and 115
        ShrinkStackToFit(&host, &area, stack);
        EXPECT_EQ(lower->height(), c.Lower) << c.What;
        EXPECT_EQ(upper->height(), c.Upper) << c.What;
        // QRect::bottom() is the last row inside: 220 + 80 - 1 = 299, and 115 + 100 - 1 = 214 for
        // the upper panel. Panels shrink from their tops and are not stacked again, so the
        // splitter stays put too.
        EXPECT_EQ(lower->geometry().bottom(), 299) << c.What;
        EXPECT_EQ(upper->geometry().bottom(), 214) << c.What;
        EXPECT_EQ(splitter->geometry(), QRect(0, 215, 100, 5)) << c.What;
    }
    QWidget host;
    // A missing area or host has to be accepted without a crash.
    ShrinkStackToFit(&host, nullptr, {});
    ShrinkStackToFit(nullptr, &host, {});
}

TEST(ControlLayout, CaptionWidthsAndHintLabels)
{
    QPushButton button(QStringLiteral("OK"));
    button.setMinimumWidth(120);
    FitButtonWidthToText(&button, 10);
    EXPECT_EQ(button.width(), 120) << "a short caption keeps the minimum width";
    const QString caption = QStringLiteral("Refresh every server now, please");
    SetButtonTextIfChanged(&button, caption);
    EXPECT_EQ(button.text(), caption);
    FitButtonWidthToText(&button, 10);
    // The margin of 10 is a design value and is scaled to the button's DPI before it is added to
    // the text width.
    EXPECT_EQ(button.width(),
              button.fontMetrics().horizontalAdvance(caption) + ScaleFromDesign(10, button.logicalDpiX()));

    QLabel label(QStringLiteral("Filter the list"));
    StyleHintLabel(&label, 6, true);
    // The expected colour is derived from the label's own button colour, so the check holds under
    // any system theme.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), MutedTextColor(label.palette().color(QPalette::Button)));
    EXPECT_EQ(label.width(), 6 + label.fontMetrics().horizontalAdvance(label.text())) << "the extra is not scaled";
    const int width = label.width();
    // The longer text would need more width, so an unchanged width shows that the last argument
    // alone decides about fitting.
    label.setText(QStringLiteral("A much longer hint than before"));
    StyleHintLabel(&label, 6, false);
    EXPECT_EQ(label.width(), width) << "without fit the width stays";
}
