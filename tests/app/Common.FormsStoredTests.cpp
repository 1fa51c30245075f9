/*
 * Checks how a TFormStored window gets its placement from the stored window options and gives it
 * back, and how dialogs keep their values and sizes in the settings file. A form's construction
 * loads the options, show() applies the placement, and closing, destroying or an explicit capture
 * writes it back to a static record shared by the forms. Because that record, the managers and the
 * injected DPI and screen are global, the fixtures reset them after each test. Sizes are stored at
 * 96 DPI and scaled on use, so several tests run at 144 DPI, a factor of 1.5.
 */
#include <gtest/gtest.h>

#include "Common.CommandLine.h"
#include "Common.Defaults.h"
#include "Common.DpiUtils.h"
#include "Common.Forms.Stored.h"
#include "Common.OptionsManager.h"
#include "Common.ProgramOptions.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

namespace
{
// A data folder of its own for the bootstrap the form runs, an injected screen, and every global put
// back afterwards.
class FormStoredTest : public ::testing::Test
{
protected:
    // The folders are redirected before a test can construct a form, since the construction loads
    // the options and creates the file at FOptionsPath. The fixed 1920 x 1080 screen makes the
    // expected rectangles independent of the machine.
    void SetUp() override
    {
        FFolders.emplace(FTemp.path() + QStringLiteral("/user"));
        SetPrimaryScreenSize(QSize(1920, 1080));
        FOptionsPath = FTemp.path() + QStringLiteral("/user/Velmora/Korvane/options.ini");
        TFormStored::SetOptionsLoader(LoadOptions);
    }
    // The loader is detached first and the redirected folders go last, after the managers that
    // worked with them are released. Zero DPI and an empty screen size drop the injected values,
    // so that the next test does not inherit them.
    void TearDown() override
    {
        TFormStored::SetOptionsLoader(nullptr);
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
        TFormStored::SetWindowOptions(TWindowOptions());
        SetLogicalPixelsPerInch(0);
        SetPrimaryScreenSize(std::nullopt);
        FFolders.reset();
    }
    // Left and Top are screen pixels, while Width and Height are sizes at 96 DPI, which the form
    // scales when it is shown. The state goes in as a plain number.
    static TWindowOptions Placement(int32_t left, int32_t top, int32_t width, int32_t height, int32_t state)
    {
        TWindowOptions options;
        options.Left = left;
        options.Top = top;
        options.Width = width;
        options.Height = height;
        options.State = state;
        return options;
    }

    QTemporaryDir FTemp;
    QString FOptionsPath;

private:
    // Optional so that SetUp can build it on FTemp's path and TearDown can end the redirection
    // while that folder still exists.
    std::optional<TestSupport::TProgramFolders> FFolders;
};

// With no stored placement the window is 1280 x 720 and centred: (1920 - 1280) / 2 = 320 and (1080
// - 720) / 2 = 180.
TEST_F(FormStoredTest, ConstructionLoadsTheOptionsAndFirstStartIsCentred)
{
    TFormStored form;
    EXPECT_TRUE(SettingsManager().Initialized());
    EXPECT_TRUE(QFileInfo(FOptionsPath).isFile());
    QString expectedTitle = GetProductName() + u' ' + GetFileVersionString();
    if (!GetBuildKind().isEmpty())
        expectedTitle += u' ' + GetBuildKind();
    EXPECT_EQ(form.windowTitle(), expectedTitle);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(320, 180, 1280, 720));
    EXPECT_FALSE(form.isMaximized());
}

// A size larger than the screen is cut first, then the position is moved just far enough. In the
// second case left becomes 1920 - 1000 = 920 and top rises to 0; in the third the width is cut to
// 1920, left becomes 0 and top becomes 1080 - 700 = 380.
TEST_F(FormStoredTest, StoredPlacementIsPulledInsideTheScreen)
{
    struct TCase
    {
        TWindowOptions Stored;
        QRect Expected;
    };
    const TCase cases[] = {
        {Placement(100, 50, 1000, 600, 0), QRect(100, 50, 1000, 600)},
        {Placement(3000, -500, 1000, 600, 0), QRect(920, 0, 1000, 600)}, // a monitor no longer attached
        {Placement(-50, 900, 2500, 700, 0), QRect(0, 380, 1920, 700)},   // wider than the work area
        {Placement(10, 10, 1000, 5000, 0), QRect(10, 0, 1000, 1080)},
    };
    for (const TCase& c : cases)
    {
        TFormStored form;
        // Set between the constructor, which loads the options, and show(), which applies the
        // record.
        TFormStored::SetWindowOptions(c.Stored);
        form.show();
        EXPECT_EQ(form.geometry(), c.Expected) << c.Stored.Left << "," << c.Stored.Top;
    }
}

// Only the size is scaled: 1000 x 600 shows as 1500 x 900 at 144 DPI, while 200,100 stays as it
// is. The capture divides by the same 1.5, so a window that is not touched must not grow or shrink
// from one run to the next.
TEST_F(FormStoredTest, SizeAndPositionRoundTripAtAHigherDpi)
{
    SetPrimaryScreenSize(QSize(3840, 2160));
    SetLogicalPixelsPerInch(144);
    {
        TFormStored form;
        TFormStored::SetWindowOptions(Placement(200, 100, 1000, 600, 0));
        form.show();
        EXPECT_EQ(form.geometry(), QRect(200, 100, 1500, 900));
        form.close();
    }
    const TWindowOptions captured = TFormStored::WindowOptions();
    EXPECT_EQ(QRect(captured.Left, captured.Top, captured.Width, captured.Height), QRect(200, 100, 1000, 600));
    SaveOptions(); // as the program does after its main window is gone

    // A moved and resized window is captured at its new place, then stored by the final save.
    {
        // No placement is set here: the form has to take over the one the first form left.
        TFormStored form;
        form.show();
        EXPECT_EQ(form.geometry(), QRect(200, 100, 1500, 900));
        form.setGeometry(QRect(300, 250, 1200, 750));
    } // destroyed without closing: the base class captures all the same
    // 1200 x 750 pixels divided by 1.5 give 800 x 500; the position is stored undivided.
    const TWindowOptions moved = TFormStored::WindowOptions();
    EXPECT_EQ(QRect(moved.Left, moved.Top, moved.Width, moved.Height), QRect(300, 250, 800, 500));
}

TEST_F(FormStoredTest, MaximisedStateIsRestoredAndCaptured)
{
    TFormStored form;
    TFormStored::SetWindowOptions(Placement(100, 50, 1000, 600, TWindowOptions::StateMaximized));
    form.show();
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMaximized));
    form.CaptureWindowState();
    TWindowOptions captured = TFormStored::WindowOptions();
    EXPECT_EQ(captured.State, TWindowOptions::StateMaximized);
    EXPECT_EQ(QRect(captured.Left, captured.Top, captured.Width, captured.Height), QRect(100, 50, 1000, 600))
        << "the normal placement is kept under the maximised one";

    // A minimised window still carries its maximised flag, and the capture must store that state,
    // or the next start would lose it.
    form.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    form.CaptureWindowState();
    EXPECT_EQ(TFormStored::WindowOptions().State, TWindowOptions::StateMaximized) << "minimised from maximised";

    // Passes through the normal state first, so that this minimising does not start from the
    // maximised window.
    form.setWindowState(Qt::WindowNoState);
    form.setWindowState(Qt::WindowMinimized);
    form.CaptureWindowState();
    EXPECT_EQ(TFormStored::WindowOptions().State, TWindowOptions::StateNormal) << "minimised from normal";
}

// A form that was never shown has no placement of its own to capture. The values 1, 2, 3, 4 are
// unlike any real window, so an overwritten record would show.
TEST_F(FormStoredTest, CaptureBeforeTheWindowExistsKeepsTheRecord)
{
    TFormStored form;
    const TWindowOptions stored = Placement(1, 2, 3, 4, 2);
    TFormStored::SetWindowOptions(stored);
    form.CaptureWindowState();
    const TWindowOptions after = TFormStored::WindowOptions();
    EXPECT_EQ(QRect(after.Left, after.Top, after.Width, after.Height), QRect(1, 2, 3, 4));
    EXPECT_EQ(after.State, 2);
}

TEST_F(FormStoredTest, StartupTimerRunsOnce)
{
    TFormStored form;
    int ticks = 0;
    form.OnTimerStartup = [&](TFormStored* sender)
    {
        EXPECT_EQ(sender, &form);
        EXPECT_TRUE(sender->FirstPaintDone());
        ++ticks;
    };
    form.show();
    // show() returns before the first paint, which needs the event loop; the wait below runs it.
    EXPECT_FALSE(form.FirstPaintDone());
    // The timer is found by its object name, so renaming it in the form breaks this test.
    auto* timer = form.findChild<QTimer*>(QStringLiteral("TimerStartup"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 30000));
    EXPECT_FALSE(timer->isActive());
    // A further tick (the timer started again) does nothing but stop it.
    timer->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 30000));
    EXPECT_EQ(ticks, 1);
}

// The area with the larger overlap wins. From 1800 to 2600 the rectangle has 120 pixels on the
// first area and 680 on the second, so left becomes 1920; from 1500 to 2300 it has 420 and 380, so
// left becomes 1920 - 800 = 1120.
TEST(FormStoredFunctions, FitRectToWorkAreaPicksTheNearestArea)
{
    const QList<QRect> areas = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
    struct TCase
    {
        QRect Rect;
        QRect Expected;
    };
    const TCase cases[] = {
        {QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {QRect(2000, 100, 800, 600), QRect(2000, 100, 800, 600)},
        {QRect(1800, 100, 800, 600), QRect(1920, 100, 800, 600)},  // mostly on the second
        {QRect(1500, 100, 800, 600), QRect(1120, 100, 800, 600)},  // mostly on the first
        {QRect(5000, 2000, 800, 600), QRect(2400, 384, 800, 600)}, // off every area: the nearest
        {QRect(-900, -900, 500, 400), QRect(0, 0, 500, 400)},
        {QRect(2500, 10, 1600, 1200), QRect(1920, 0, 1280, 984)}, // larger than its area
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitRectToWorkArea(c.Rect, areas), c.Expected)
            << c.Rect.x() << "," << c.Rect.y() << " " << c.Rect.width() << "x" << c.Rect.height();
    // Without any area there is nothing to fit into, and the rectangle comes back unchanged.
    EXPECT_EQ(FitRectToWorkArea(QRect(-5, -5, 10, 10), {}), QRect(-5, -5, 10, 10));
}

TEST(FormStoredFunctions, VendorPageCarriesProductAndVersion)
{
    EXPECT_EQ(VendorPageUrl(QStringLiteral("/action/help/")),
              QStringLiteral("https://korvane.example/action/help/?product=") + GetInternalName() +
                  QStringLiteral("&version=") + GetFileVersionString());
}

class DialogSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TSettingsManager::ReleaseInstance();
        SetLogicalPixelsPerInch(0);
    }
    // Reads the file afresh at each call, so a test sees what has reached the disk and not what
    // the manager holds. A file that cannot be opened gives an empty text.
    QString FileText() const
    {
        QFile file(FPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir FTemp;
    // Initialised from FTemp, so it must stay declared after it.
    QString FPath = FTemp.filePath(QStringLiteral("options.ini"));
};

TEST_F(DialogSettingsTest, WithoutSettingsReadsGiveDefaultsAndWritesDoNothing)
{
    // Drops a manager an earlier test may have initialised; the defaults are only certain without
    // one.
    TSettingsManager::ReleaseInstance();
    SetLogicalPixelsPerInch(144);
    EXPECT_EQ(ReadDialogInteger(QStringLiteral("Dlg"), QStringLiteral("Mode"), 7), 7);
    EXPECT_EQ(ReadDialogString(QStringLiteral("Dlg"), QStringLiteral("Name"), QStringLiteral("x")),
              QStringLiteral("x"));
    EXPECT_TRUE(ReadDialogBool(QStringLiteral("Dlg"), QStringLiteral("On"), true));
    QWidget dialog;
    RestoreControlSize(&dialog, QStringLiteral("DlgTest"), 400, 300);
    // The default size is scaled too: 400 x 300 times 1.5.
    EXPECT_EQ(dialog.size(), QSize(600, 450));
    EXPECT_NO_THROW(SaveFormSize(&dialog, QStringLiteral("DlgTest")));
    EXPECT_NO_THROW(WriteDialogInteger(QStringLiteral("Dlg"), QStringLiteral("Mode"), 1));
    EXPECT_FALSE(SettingsManager().Initialized());
}

// The key is the dialog's name joined to the value's name, as in DlgExportMode. The file is read
// right after the first write, which shows that no separate save is needed.
TEST_F(DialogSettingsTest, EveryWriteReachesTheFileAndSizesAreHeldAt96Dpi)
{
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FPath));
    WriteDialogInteger(QStringLiteral("DlgExport"), QStringLiteral("Mode"), 3);
    EXPECT_TRUE(FileText().contains(QStringLiteral("DlgExportMode=3")));
    WriteDialogString(QStringLiteral("DlgExport"), QStringLiteral("Folder"), QStringLiteral("/tmp/out"));
    WriteDialogBool(QStringLiteral("DlgExport"), QStringLiteral("Open"), true);
    EXPECT_TRUE(FileText().contains(QStringLiteral("[Defaults]")));
    EXPECT_TRUE(FileText().contains(QStringLiteral("DlgExportFolder=/tmp/out")));
    // The defaults passed to these reads differ from the stored values, so a read that fell back
    // to its default would fail.
    EXPECT_EQ(ReadDialogInteger(QStringLiteral("DlgExport"), QStringLiteral("Mode"), 0), 3);
    EXPECT_EQ(ReadDialogString(QStringLiteral("DlgExport"), QStringLiteral("Folder"), QString()),
              QStringLiteral("/tmp/out"));
    EXPECT_TRUE(ReadDialogBool(QStringLiteral("DlgExport"), QStringLiteral("Open"), false));

    SetLogicalPixelsPerInch(144);
    QWidget dialog;
    RestoreControlSize(&dialog, QStringLiteral("DlgUserProfiles"), 813, 539);
    EXPECT_EQ(dialog.size(), QSize(1220, 809)) << "813 x 1.5 = 1219.5 rounds away from zero";
    dialog.resize(1500, 900);
    SaveFormSize(&dialog, QStringLiteral("DlgUserProfiles"));
    EXPECT_TRUE(FileText().contains(QStringLiteral("DlgUserProfilesWidth=1000")));
    EXPECT_TRUE(FileText().contains(QStringLiteral("DlgUserProfilesHeight=600")));
    QWidget again;
    RestoreControlSize(&again, QStringLiteral("DlgUserProfiles"), 813, 539);
    // The stored 1000 x 600 times 1.5 wins over the default of 813 x 539.
    EXPECT_EQ(again.size(), QSize(1500, 900));
}
} // namespace
