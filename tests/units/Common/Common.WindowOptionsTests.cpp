/*
 * Tests how the main window's position, size and state are loaded from and saved to an ini file.
 * Loading takes stored values where they are usable and otherwise derives them from the primary
 * screen, which the fixture fixes at 1920 x 1080 so the results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include "Common.Window.Options.h"
#include "Settings.Storage.h"

#include <QTemporaryDir>

#include <limits>

namespace
{
class WindowOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetPrimaryScreenSize(QSize(1920, 1080)); }
    // The fixed screen size is shared state; nullopt removes it so that later tests do not inherit
    // it.
    void TearDown() override { SetPrimaryScreenSize(std::nullopt); }

    QTemporaryDir FTemp;
    // Uses FTemp's path, so FTemp has to stay declared before it.
    TIniSettingsStorage FStorage{FTemp.path() + QStringLiteral("/options.ini")};
    const QString FSection = QStringLiteral("Window");
};

TEST_F(WindowOptionsTest, FirstStartIsTwoThirdsOfThePrimaryScreenCentred)
{
    TWindowOptions options;
    // A value left in the object must not survive loading from an empty storage.
    options.State = 7;
    options.LoadFromStorage(FStorage, FSection, TWindowOptions::StateNormal);
    EXPECT_EQ(options.Width, 1280);
    EXPECT_EQ(options.Height, 720);
    EXPECT_EQ(options.Left, 320);
    EXPECT_EQ(options.Top, 180);
    EXPECT_EQ(options.State, 0);

    SetPrimaryScreenSize(QSize(1000, 701)); // integer division before the factor
    options.LoadFromStorage(FStorage, FSection, TWindowOptions::StateMaximized);
    // 1000 / 3 is 333, doubled 666; 701 / 3 is 233, doubled 466, where multiplying first would
    // give 467. Centring also drops the half: (701 - 466) / 2 = 117.
    EXPECT_EQ(options.Width, 666);
    EXPECT_EQ(options.Height, 466);
    EXPECT_EQ(options.Left, 167);
    EXPECT_EQ(options.Top, 117);
    EXPECT_EQ(options.State, 2) << "the default state applies when none is stored";
}

TEST_F(WindowOptionsTest, StoredValuesRoundTripAndBadOnesAreReplaced)
{
    TWindowOptions saved;
    // Negative and off-screen positions are legal and come back unchanged.
    saved.Top = -20;
    saved.Left = 2500;
    saved.Width = 1000;
    saved.Height = 600;
    saved.State = 2;
    saved.SaveToStorage(FStorage, FSection);
    QStringList lines;
    FStorage.ReadSection(FSection, lines);
    EXPECT_EQ(lines, (QStringList{"MainWindowTop=-20", "MainWindowLeft=2500", "MainWindowWidth=1000",
                                  "MainWindowHeight=600", "MainWindowState=2"}));

    TWindowOptions loaded;
    loaded.LoadFromStorage(FStorage, FSection, 0);
    EXPECT_EQ(loaded.Top, -20);
    EXPECT_EQ(loaded.Left, 2500);
    EXPECT_EQ(loaded.Width, 1000);
    EXPECT_EQ(loaded.Height, 600);
    EXPECT_EQ(loaded.State, 2);

    FStorage.WriteInteger(FSection, QStringLiteral("MainWindowState"), 1);
    FStorage.WriteInteger(FSection, QStringLiteral("MainWindowWidth"), 0);
    FStorage.WriteInteger(FSection, QStringLiteral("MainWindowHeight"), -4);
    FStorage.WriteInteger(FSection, QStringLiteral("MainWindowTop"), std::numeric_limits<int32_t>::min());
    // The default state 2 is not used here: a state is stored, and a stored 1 becomes normal, not
    // the default.
    loaded.LoadFromStorage(FStorage, FSection, 2);
    EXPECT_EQ(loaded.State, 0) << "minimised is never restored";
    EXPECT_EQ(loaded.Width, 1280);
    EXPECT_EQ(loaded.Height, 720);
    EXPECT_EQ(loaded.Top, 180) << "the smallest value counts as never stored";
    // Fields are judged one by one, so a good value stays beside replaced ones.
    EXPECT_EQ(loaded.Left, 2500);
}
} // namespace
