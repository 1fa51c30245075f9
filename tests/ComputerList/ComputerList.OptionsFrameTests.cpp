/*
 * Checks the options page of the computer list: what its controls show after a load and what a
 * save writes back. A record goes in through LoadFromOptions, the test changes controls as a user
 * would, and SaveToOptions puts their state into a record. The controls are found by object name,
 * so renaming one in the form breaks these tests at the lookup. The record holds the interval in
 * milliseconds but the control shows whole seconds, and much of the checking concerns that
 * conversion. Since widgets are created, a QApplication must exist before these tests run.
 */
#include <gtest/gtest.h>

#include "ComputerList.Options.Frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace
{
// The pointers belong to the frame they were found in and must not be used once it is gone.
struct TOptionsFrameControls
{
    QComboBox* CaptionStyle;
    QCheckBox* SortOnlineFirst;
    QCheckBox* AutoUpdateEnabled;
    QSpinBox* Interval;
    QLabel* IntervalLabel;
};

TOptionsFrameControls OptionsFrameControls(const TComputerListOptionsFrame& frame)
{
    // The values are assigned by position, so this order must match the order of the fields.
    TOptionsFrameControls controls{frame.findChild<QComboBox*>(QStringLiteral("cmbComputerCaptionStyle")),
                                   frame.findChild<QCheckBox*>(QStringLiteral("cbSortOnlineFirst")),
                                   frame.findChild<QCheckBox*>(QStringLiteral("cbAutoUpdateEnabled")),
                                   frame.findChild<QSpinBox*>(QStringLiteral("edAutoUpdateInterval")),
                                   frame.findChild<QLabel*>(QStringLiteral("lblAutoUpdateInterval"))};
    // findChild gives null when no child has both the type and the name. ASSERT_TRUE cannot be
    // used here, as it needs a function that returns void.
    EXPECT_TRUE(controls.CaptionStyle && controls.SortOnlineFirst && controls.AutoUpdateEnabled && controls.Interval &&
                controls.IntervalLabel);
    return controls;
}
} // namespace

TEST(ComputerListOptionsFrame, ListsTheCaptionStylesAsSamples)
{
    TComputerListOptionsFrame frame;
    const TOptionsFrameControls controls = OptionsFrameControls(frame);
    ASSERT_EQ(controls.CaptionStyle->count(), 4);
    EXPECT_EQ(controls.CaptionStyle->itemText(0), QStringLiteral("Computer name (Description)"));
    EXPECT_EQ(controls.CaptionStyle->itemText(1), QStringLiteral("Description (Computer name)"));
    EXPECT_EQ(controls.CaptionStyle->itemText(2), QStringLiteral("Computer name"));
    EXPECT_EQ(controls.CaptionStyle->itemText(3), QStringLiteral("Description"));
    EXPECT_EQ(controls.CaptionStyle->currentIndex(), 0);
    EXPECT_NE(frame.findChild<QWidget*>(QStringLiteral("pnlUpdateInterval")), nullptr);
    EXPECT_NE(frame.findChild<QWidget*>(QStringLiteral("gpDisplay")), nullptr);
}

TEST(ComputerListOptionsFrame, LoadsAndSavesTheRecord)
{
    TComputerListOptionsFrame frame;
    const TOptionsFrameControls controls = OptionsFrameControls(frame);

    TComputerListOptions stored;
    stored.CaptionStyle = TCaptionStyle::csName;
    stored.DefaultHostsFile = QStringLiteral("/data/list.json");
    stored.AutoUpdateEnabled = false;
    // 90500 ms shows as 90 seconds and is saved as 90 * 1000 = 90000 ms, so a load and save
    // without any edit drops the half second.
    stored.AutoUpdateInterval = 90500;
    stored.SortOnlineFirst = false;
    frame.LoadFromOptions(stored);
    EXPECT_EQ(controls.CaptionStyle->count(), 4) << "the list is refilled, not appended to";
    EXPECT_EQ(controls.CaptionStyle->currentIndex(), 2);
    EXPECT_FALSE(controls.AutoUpdateEnabled->isChecked());
    EXPECT_EQ(controls.Interval->value(), 90) << "whole seconds, truncated";
    EXPECT_FALSE(controls.SortOnlineFirst->isChecked());
    EXPECT_FALSE(controls.Interval->isEnabled());
    EXPECT_FALSE(controls.IntervalLabel->isEnabled());

    // Starts as a copy, because a save overwrites just the fields that have a control and leaves
    // the others, such as the hosts file, as they were.
    TComputerListOptions saved = stored;
    frame.SaveToOptions(saved);
    EXPECT_EQ(saved.CaptionStyle, TCaptionStyle::csName);
    EXPECT_EQ(saved.AutoUpdateInterval, 90000u);
    EXPECT_EQ(saved.DefaultHostsFile, stored.DefaultHostsFile) << "a field without a control passes through";

    controls.CaptionStyle->setCurrentIndex(1);
    // A click toggles the box and sends its signals as a user's click does; the box was off after
    // the load, so this turns it on.
    controls.AutoUpdateEnabled->click();
    EXPECT_TRUE(controls.Interval->isEnabled()) << "checking the box enables the interval";
    EXPECT_TRUE(controls.IntervalLabel->isEnabled());
    controls.Interval->setValue(0);
    controls.SortOnlineFirst->click();
    frame.SaveToOptions(saved);
    EXPECT_EQ(saved.CaptionStyle, TCaptionStyle::csDescriptionName);
    EXPECT_TRUE(saved.AutoUpdateEnabled);
    EXPECT_EQ(saved.AutoUpdateInterval, 0u) << "0 is taken as it is";
    EXPECT_TRUE(saved.SortOnlineFirst);
}

TEST(ComputerListOptionsFrame, UnknownCaptionStyleSelectsTheFirstLine)
{
    TComputerListOptionsFrame frame;
    const TOptionsFrameControls controls = OptionsFrameControls(frame);
    TComputerListOptions stored;
    stored.CaptionStyle = static_cast<TCaptionStyle>(7);
    frame.LoadFromOptions(stored);
    EXPECT_EQ(controls.CaptionStyle->currentIndex(), 0);
    // The unknown 7 is not kept: the save writes the style of the line that is now selected.
    frame.SaveToOptions(stored);
    EXPECT_EQ(stored.CaptionStyle, TCaptionStyle::csNameDescription);
}

TEST(ComputerListOptionsFrame, IntervalCannotWrapTheStoredMilliseconds)
{
    TComputerListOptionsFrame frame;
    const TOptionsFrameControls controls = OptionsFrameControls(frame);
    TComputerListOptions stored;
    // The largest unsigned 32-bit number. 4294967295 / 1000 gives 4294967 whole seconds, and
    // 4294967 * 1000 = 4294967000 still fits, whereas 4294968 seconds would not.
    stored.AutoUpdateInterval = 4294967295u;
    frame.LoadFromOptions(stored);
    EXPECT_EQ(controls.Interval->value(), 4294967);
    // Neither a value above the maximum nor a step up from it moves the control past its top, so
    // the saved value stays at 4294967000.
    controls.Interval->setValue(controls.Interval->maximum() + 1);
    controls.Interval->stepBy(1);
    frame.SaveToOptions(stored);
    EXPECT_EQ(stored.AutoUpdateInterval, 4294967000u);
    // The control clamps this to its minimum, which the saved 0 shows to be zero.
    controls.Interval->setValue(-5);
    frame.SaveToOptions(stored);
    EXPECT_EQ(stored.AutoUpdateInterval, 0u) << "a negative count of seconds must not wrap to a huge period";
}
