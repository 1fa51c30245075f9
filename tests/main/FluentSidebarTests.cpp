/*
 * Drives a sidebar rail with synthetic key, mouse and wheel input and checks the focus, selection,
 * geometry and painting that result. The fixture swaps the program's clock for a manual one, so a
 * test moves delays and animations on by calling Step, which advances the clock and lets the
 * rail's timer read it. The rail's callbacks append short texts to Events, so a test can compare
 * which were raised and in what order, and Veto makes the selection callback refuse.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "FluentSidebar.h"
#include "SVGIconImageCollection.h"
#include "Shell.Icons.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace ShellRailTests
{
using K = TFluentSidebarItemKind;

// A shown rail on a manual clock, with the events it raised.
class FluentSidebar : public ::testing::Test
{
protected:
    // The clock is replaced before the rail is built, so the rail does not start from real time.
    // The wheel lines are set to 3 so that the expected scroll distances do not depend on what was
    // in force before.
    void SetUp() override
    {
        FPreviousClock = SetClock(Clock);
        TFluentSidebar::SetWheelScrollLines(3);
        Rail = std::make_unique<TFluentSidebar>();
        Rail->OnSelectionChanging = [this](TFluentSidebar*, TFluentSidebarItem* item, bool& allow)
        {
            // The event is noted before the answer is given, so a vetoed selection still leaves
            // its "changing" entry.
            Events << QStringLiteral("changing ") + item->Caption();
            allow = !Veto;
        };
        Rail->OnItemClick = [this](TFluentSidebar*, TFluentSidebarItem* item)
        { Events << QStringLiteral("click ") + item->Caption(); };
        Rail->OnSelectSection = [this](TFluentSidebar*, TFluentSidebarItem* item)
        { Events << QStringLiteral("select ") + item->Caption(); };
        Rail->OnCommand = [this](TFluentSidebar*, TFluentSidebarItem* item)
        { Events << QStringLiteral("command ") + item->Caption(); };
        Rail->OnOpenedChanged = [this](TFluentSidebar*) { Events << QStringLiteral("opened"); };
    }
    void TearDown() override
    {
        // The rail goes first, while the manual clock is still installed and the members its
        // callbacks write to still exist.
        Rail.reset();
        TFluentSidebar::SetWheelScrollLines(INT_MIN);
        SetClock(FPreviousClock);
    }

    void Show(int height = 400)
    {
        // Only the height is the test's choice; the width stays what the rail has given itself.
        Rail->resize(Rail->width(), height);
        Rail->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Rail.get()));
    }
    // Only for rows that have a band, as the result is dereferenced.
    QPoint RowCentre(int index) const { return Rail->ItemBand(index)->center(); }
    // Advances the clock and lets one heartbeat read it: waits for the beat itself, so a busy machine that
    // runs the timer late does not take the rail's state before the beat for the state after it.
    void Step(int ms)
    {
        QTimer* heartbeat = Rail->findChild<QTimer*>();
        QSignalSpy beats(heartbeat, &QTimer::timeout);
        Clock->Advance(ms);
        // With the timer stopped no beat would come, so 40 ms of event processing stand in for it.
        if (heartbeat && heartbeat->isActive())
            EXPECT_TRUE(beats.wait(5000));
        else
            QTest::qWait(40);
    }
    void Click(const QPoint& at)
    {
        // The rail acts on a press and a release over the same target, so both go to one point.
        QTest::mousePress(Rail.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Rail.get(), Qt::LeftButton, {}, at);
    }
    void Wheel(const QPoint& at, int delta)
    {
        // The angle delta counts 120 per notch, and a negative one scrolls down. sendEvent returns
        // after the rail has handled the event, so the result can be checked at once.
        QWheelEvent event(at, Rail->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Rail.get(), &event);
    }

    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    std::unique_ptr<TFluentSidebar> Rail;
    QStringList Events;
    bool Veto = false;

private:
    std::shared_ptr<IClock> FPreviousClock;
};
} // namespace ShellRailTests
using namespace ShellRailTests;

TEST_F(FluentSidebar, KeysMoveTheFocusOverSelectableRowsAndWrap)
{
    // Rows by index: 0 A, 1 the separator, 2 B disabled, 3 C, 4 the command D, 5 the footer E. The
    // keyboard focus can rest on 0, 3 and 5.
    TFluentSidebarItems& items = Rail->Items();
    items.AddSection(QStringLiteral("A"));
    items.AddSeparator();
    items.AddSection(QStringLiteral("B"))->SetEnabled(false);
    items.AddSection(QStringLiteral("C"));
    items.AddCommand(QStringLiteral("D"));
    items.AddFooter(QStringLiteral("E"));
    Show();
    Rail->setFocus();

    const auto press = [&](Qt::Key key)
    {
        QTest::keyClick(Rail.get(), key);
        return Rail->FocusedIndex();
    };
    EXPECT_EQ(press(Qt::Key_Up), 5) << "with no focus, Up reaches the last selectable row";
    EXPECT_EQ(press(Qt::Key_Down), 0) << "wraps";
    EXPECT_EQ(press(Qt::Key_Down), 3) << "skips the separator and the disabled row";
    EXPECT_EQ(press(Qt::Key_Down), 5) << "commands are not reachable from the keyboard";
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(press(Qt::Key_End), 5);
    // Moving the focus raises nothing by itself; selecting takes Return or Space.
    EXPECT_TRUE(Events.isEmpty());

    // From the keyboard the permission is asked before the click is reported, while with the mouse
    // the click comes first. Hence a veto leaves one event here and two in the mouse test.
    QTest::keyClick(Rail.get(), Qt::Key_Return);
    EXPECT_EQ(Rail->SelectedIndex(), 5);
    EXPECT_EQ(Events, (QStringList{"changing E", "click E", "select E"}));

    Events.clear();
    Veto = true;
    press(Qt::Key_Home);
    QTest::keyClick(Rail.get(), Qt::Key_Space);
    EXPECT_EQ(Events, QStringList{"changing A"}) << "a vetoed keyboard selection raises nothing more";
    EXPECT_EQ(Rail->SelectedIndex(), 5);
}

TEST_F(FluentSidebar, MouseActivationSelectsSectionsAndRunsCommands)
{
    QAction action(QStringLiteral("Run"));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    TFluentSidebarItems& items = Rail->Items();
    items.AddSection(QStringLiteral("A"));
    items.AddSection(QStringLiteral("B"));
    items.AddCommand(QString(), -1, &action);
    items.AddCommand(QStringLiteral("Own"), -1, &action);
    Show();
    EXPECT_EQ(items[2]->Caption(), QStringLiteral("Run")) << "an item at its default takes the action's caption";
    EXPECT_EQ(items[3]->Caption(), QStringLiteral("Own")) << "a caption of its own stays";

    Click(RowCentre(1));
    EXPECT_EQ(Rail->SelectedIndex(), 1);
    EXPECT_EQ(Rail->FocusedIndex(), 1);
    EXPECT_EQ(Events, (QStringList{"click B", "changing B", "select B"}));

    Events.clear();
    // A command reports its click and triggers its action without asking for permission to select.
    Click(RowCentre(2));
    EXPECT_EQ(Events, (QStringList{"click Run", "command Run"}));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(Rail->SelectedIndex(), 1) << "a command is never selected";

    Events.clear();
    Veto = true;
    Click(RowCentre(0));
    EXPECT_EQ(Events, (QStringList{"click A", "changing A"}));
    EXPECT_EQ(Rail->SelectedIndex(), 1);

    // Pressed on one row, released on another: nothing.
    Events.clear();
    QTest::mousePress(Rail.get(), Qt::LeftButton, {}, RowCentre(0));
    QTest::mouseRelease(Rail.get(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_TRUE(Events.isEmpty());

    // Programmatic selection raises no event and refuses rows that cannot be selected.
    Rail->SetSelectedIndex(0);
    EXPECT_EQ(Rail->SelectedIndex(), 0);
    // Row 2 is a command, so the call clears the selection instead of keeping row 0.
    Rail->SetSelectedIndex(2);
    EXPECT_EQ(Rail->SelectedIndex(), -1);
    EXPECT_TRUE(Events.isEmpty());

    action.setText(QStringLiteral("Run now"));
    EXPECT_EQ(items[2]->Caption(), QStringLiteral("Run now")) << "a linked caption follows the action";
    EXPECT_EQ(items[3]->Caption(), QStringLiteral("Own"));
}

TEST_F(FluentSidebar, TogglesBetweenOpenedAndCompactOnTheClock)
{
    Rail->Items().AddSection(QStringLiteral("Servers"));
    Show();
    const int opened = Rail->width();
    EXPECT_EQ(opened, Rail->OpenedWidth());
    EXPECT_EQ(Rail->OpenedWidth(), 140) << "a short caption gives the smallest opened width";

    // The toggle lies at the top of the rail, so half its height is its middle. The "opened" event
    // is raised for closing too.
    Click(QPoint(10, Rail->ToggleHeight() / 2));
    EXPECT_FALSE(Rail->Opened());
    EXPECT_EQ(Events, QStringList{"opened"});
    EXPECT_TRUE(Rail->WidthAnimating());
    // 80 ms fall within the animation and 180 ms in all lie past its end: the width is first
    // strictly between the two forms, then exactly the compact one.
    Step(80);
    EXPECT_LT(Rail->width(), opened);
    EXPECT_GT(Rail->width(), Rail->CompactWidth());
    Step(100);
    EXPECT_FALSE(Rail->WidthAnimating());
    EXPECT_EQ(Rail->width(), Rail->CompactWidth());

    // A toggle pressed but released elsewhere does nothing.
    QTest::mousePress(Rail.get(), Qt::LeftButton, {}, QPoint(10, Rail->ToggleHeight() / 2));
    QTest::mouseRelease(Rail.get(), Qt::LeftButton, {}, RowCentre(0));
    EXPECT_FALSE(Rail->Opened());
}

TEST_F(FluentSidebar, TooltipsFollowTheFormAfterTheDelay)
{
    TFluentSidebarItems& items = Rail->Items();
    // The tip takes the hint's text before the bar. The ampersand marks a mnemonic and does not
    // appear in the tip.
    items.AddSection(QStringLiteral("&Servers"))->SetHint(QStringLiteral("All servers|long help"));
    items.AddSection(QStringLiteral("Log"));
    Show();

    EXPECT_EQ(Rail->TipText(0), QStringLiteral("All servers"));
    EXPECT_EQ(Rail->TipText(1), QString()) << "an opened rail shows no tip without a hint";
    QTest::mouseMove(Rail.get(), RowCentre(0));
    EXPECT_EQ(Rail->HoverIndex(), 0);
    // 300 ms are short of the delay; 550 ms in all are past it.
    Step(300);
    EXPECT_EQ(Rail->TipWindow(), nullptr);
    Step(250);
    ASSERT_NE(Rail->TipWindow(), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(Rail->TipWindow())->text(), QStringLiteral("All servers"));

    // The leave event takes away the tip and the hover together, with no step of the clock.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Rail.get(), &leave);
    EXPECT_EQ(Rail->TipWindow(), nullptr);
    EXPECT_EQ(Rail->HoverIndex(), -1);

    // In the compact form the tip starts with the caption, so even a row without a hint has one.
    Rail->Close();
    EXPECT_EQ(Rail->TipText(0), QStringLiteral("Servers\nAll servers"));
    EXPECT_EQ(Rail->TipText(1), QStringLiteral("Log"));
    // Moving off the row before the delay shows nothing.
    QTest::mouseMove(Rail.get(), RowCentre(1));
    // 600 ms pass in all, longer than the delay, but the pointer is on the row for just 200 of
    // them.
    Step(200);
    QTest::mouseMove(Rail.get(), QPoint(5, Rail->height() - 5));
    Step(400);
    EXPECT_EQ(Rail->TipWindow(), nullptr);
}

TEST_F(FluentSidebar, WheelScrollsALongRailAndElseMovesTheFocus)
{
    for (int i = 0; i < 12; ++i)
        Rail->Items().AddSection(QStringLiteral("Row %1").arg(i));
    Show(200);
    const int row = Rail->RowHeight();
    ASSERT_GT(Rail->MaxScrollOffset(), 0);
    // One notch down at three lines moves three rows. The half notch up that follows takes back
    // half of that: with rows of 40 px, 120 would become 60.
    Wheel(QPoint(20, 100), -120);
    EXPECT_EQ(Rail->ScrollOffset(), 3 * row);
    TFluentSidebar::SetWheelScrollLines(0);
    Wheel(QPoint(20, 100), 60);
    EXPECT_EQ(Rail->ScrollOffset(), 3 * row - 3 * row / 2) << "zero lines mean three rows per notch";
    TFluentSidebar::SetWheelScrollLines(-1);
    // Ten notches at once overshoot the end, and the offset stops at its largest value.
    Wheel(QPoint(20, 100), -1200);
    EXPECT_EQ(Rail->ScrollOffset(), Rail->MaxScrollOffset());
    // The wheel is taken only when the global point lies over the rail: x = -5 is left of it, x =
    // 5 inside.
    EXPECT_FALSE(TFluentSidebar::RouteFormWheel(Rail.get(), Rail->mapToGlobal(QPoint(-5, 100)), 120));
    EXPECT_TRUE(TFluentSidebar::RouteFormWheel(Rail.get(), Rail->mapToGlobal(QPoint(5, 100)), 120));

    // Hot scroll bar: entering the track expands it after 400 ms, leaving contracts it after 500 ms.
    const QPoint track(Rail->width() - 3, 120);
    QTest::mouseMove(Rail.get(), track);
    Step(300);
    EXPECT_FALSE(Rail->ScrollBarHot());
    Step(150);
    EXPECT_TRUE(Rail->ScrollBarHot());
    QTest::mouseMove(Rail.get(), QPoint(20, 120));
    // The pointer is back after 300 ms, yet at 550 ms the contraction due at 500 has happened.
    Step(300);
    QTest::mouseMove(Rail.get(), track);
    Step(250);
    EXPECT_FALSE(Rail->ScrollBarHot()) << "coming back does not cancel the pending contraction";
    // The pointer is already in the track after the contraction, so a nudge of two pixels supplies
    // the move that starts the 400 ms again.
    QTest::mouseMove(Rail.get(), track + QPoint(0, 2));
    Step(450);
    EXPECT_TRUE(Rail->ScrollBarHot());

    // A rail that cannot scroll moves the focus one row per notch, wrapping.
    Rail->Items().Clear();
    Rail->Items().AddSection(QStringLiteral("A"));
    Rail->Items().AddSection(QStringLiteral("B"));
    // From no focus, the three notches reach rows 0, 1 and 0 again.
    Wheel(QPoint(20, 60), -120);
    Wheel(QPoint(20, 60), -120);
    Wheel(QPoint(20, 60), -120);
    EXPECT_EQ(Rail->FocusedIndex(), 0);
}

TEST_F(FluentSidebar, BottomZoneAndAutoFit)
{
    TFluentSidebarItems& items = Rail->Items();
    items.AddSection(QStringLiteral("Sessions"))->SetTag(7);
    items.AddCommand(QStringLiteral("One"));
    items.AddFooter(QStringLiteral("Footer"))->SetTag(7);
    items.AddCommand(QStringLiteral("Two"));
    Show(300);
    const int row = Rail->RowHeight();
    // The commands fill the bottom rows in the order they were added, row 1 above row 3. The
    // footer lies above both although it was added between them.
    EXPECT_EQ(Rail->ItemBand(3)->top(), 300 - row) << "the last command lies at the bottom edge";
    EXPECT_EQ(Rail->ItemBand(1)->top(), 300 - 2 * row);
    EXPECT_EQ(Rail->ItemBand(2)->top(), 300 - 3 * row) << "the footer directly above the first command";
    // Rows 0 and 2 both carry tag 7; the search returns the first.
    EXPECT_EQ(Rail->FindItemByTag(7), items[0]);

    const int before = Rail->OpenedWidth();
    items[0]->SetAccessoryText(QStringLiteral("3"));
    EXPECT_GT(Rail->OpenedWidth(), before) << "room for at least a four-digit pill";
    const int withPill = Rail->OpenedWidth();
    // Another digit keeps the width, so a changing count does not make the rail jump.
    items[0]->SetAccessoryText(QStringLiteral("4"));
    EXPECT_EQ(Rail->OpenedWidth(), withPill);

    // Shorter than its bottom zone: an empty body scrolled by the whole content.
    Rail->resize(Rail->width(), 2 * row);
    // The bottom zone needs three rows and the rail has two, so no body is left and the single
    // section row is the whole scroll range.
    EXPECT_EQ(Rail->MaxScrollOffset(), row);
}

TEST_F(FluentSidebar, PaintsFromThePaletteWithTintedIcons)
{
    TSVGIconImageCollection icons;
    AddShellIcons(icons, {QStringLiteral("servers"), QStringLiteral("users")});
    Rail->SetImageCollection(&icons);
    TFluentSidebarItem* servers = Rail->Items().AddSection(QStringLiteral("Servers"));
    servers->SetImageName(QStringLiteral("servers"));
    Rail->Items().AddSection(QStringLiteral("Users"))->SetImageName(QStringLiteral("users"));
    Rail->SetSelectedIndex(0);
    Show();
    // The image names were resolved to positions in the collection, in the order the icons were
    // added.
    EXPECT_EQ(servers->ImageIndex(), 0);
    EXPECT_EQ(Rail->Items()[1]->ImageIndex(), 1);

    const TFluentSidebarPalette colors = Rail->Palette();
    EXPECT_EQ(colors.Background, Rail->palette().color(QPalette::Base));
    EXPECT_EQ(Rail->SelectedImages().FixedColor(), colors.Accent);
    EXPECT_EQ(Rail->NormalImages().FixedColor(), colors.Foreground);

    const QImage image = Rail->grab().toImage();
    const QRect band = *Rail->ItemBand(0);
    // Column 5 falls in the accent bar. The second pixel, 12 px from the right edge of the
    // unselected row, lies clear of its caption and shows plain background.
    EXPECT_EQ(QColor(image.pixel(5, band.center().y())), colors.Accent) << "the accent bar of the selected row";
    EXPECT_EQ(QColor(image.pixel(Rail->width() - 12, Rail->ItemBand(1)->center().y())), colors.Background);

    // A new palette tints the icons again.
    QPalette dark = Rail->palette();
    // The rail's foreground follows WindowText, and setPalette notifies the widget at once, so the
    // new tint can be checked without running the event loop.
    dark.setColor(QPalette::WindowText, QColor(250, 250, 250));
    Rail->setPalette(dark);
    EXPECT_EQ(Rail->NormalImages().FixedColor(), QColor(250, 250, 250));
}
