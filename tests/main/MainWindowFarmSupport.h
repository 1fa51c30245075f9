// The main window over the demo farm installed for one test: the program's clock under the test's
// control, the farm answering the platform calls and the reachability probes, and the join information
// and SID cache read from this farm, not from whatever an earlier test installed.
#pragma once

#include "MainWindowTestSupport.h"

#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Shell.CardBands.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Servers.h"
#include "WTS/WTSBackgroundSetups.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <memory>

namespace MainWindowTestsUnit
{
class MainWindowOnTheDemoFarm : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        FPreviousResponder = SetProbeResponder(nullptr);
        FFarm = platform::sim::DemoFarm();
        FInstalled = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
        SidCache().Clear();
        ForgetJoinInformation();
    }
    void TearDown() override
    {
        Window.reset();
        EndBackgroundSetups();
        SetProbeResponder(FPreviousResponder);
        FInstalled.reset();
        ForgetJoinInformation();
        SidCache().Clear();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
        MainWindow::TearDown();
    }
    // The live lists hold the given number of servers, each answered with its sessions.
    bool Arrived(int servers) const
    {
        TWTSController* live = Window->LiveController();
        if (live->CountServers() != servers)
            return false;
        const TWTServerList* list = live->ServerList();
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Item(i)->HasAnswered() || list->Item(i)->UserList()->Count() == 0)
                return false;
        return true;
    }

    // Opens the window on four of the farm's servers and refreshes them six times, sampling the cards after
    // each, so that the sparklines have a history and the processes their CPU.
    void OpenOnTheDemoFarm(int width)
    {
        Open({QStringLiteral("-s"), QStringLiteral("LON-RDSH01,LON-RDSH02,MUC-RDSH01,NYC-RDSH01")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Arrived(4); }, 20000));
        Window->resize(width, 800);
        const TWTServerList* list = Window->LiveController()->ServerList();
        for (int i = 0; i < 6; ++i)
        {
            FClock->Advance(10000);
            const TDateTime before = list->Item(0)->LastUpdateTime();
            Action("actWTSServerRefreshAll")->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->Item(0)->LastUpdateTime() != before; }, 30000));
            Window->CardBands()->SampleKPIs(true);
        }
        QCoreApplication::processEvents();
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<platform::sim::SimFarm> FFarm;

private:
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstalled;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
};
} // namespace MainWindowTestsUnit
