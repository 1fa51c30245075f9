// The discovery sources against the simulated farm: what each finds, how each fails and that a
// cancelled run delivers nothing.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <optional>
#include <thread>

#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "ComputerList.Sources.ActiveDirectory.h"
#include "ComputerList.Sources.HyperV.h"
#include "ComputerList.Sources.Network.h"
#include "ComputerList.Sources.RDS.h"
#include "ComputerList.Sources.SCCM.h"
#include "ComputerList.Sources.WSUS.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.Directory.h"
#include "Platform.Errors.h"
#include "Platform.NetManagement.h"
#include "Platform.Provider.h"
#include "Serializers.FarmFile.h"
#include "TestSupport.h"
#include "sim/Sim.Directory.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

using platform::sim::SimFarm;

namespace
{
// Keeps what a source delivers through its two callbacks. Both lambdas capture this object's
// address, so it must neither move nor be destroyed while the attached source can still deliver
// something.
struct TSourceRunEvents
{
    QStringList Computers; // "group/name (description)"
    int Completions = 0;
    // Stays at -1 until a completion arrives, so a run that found 0 computers differs from one
    // that never completed.
    int32_t Count = -1;
    QString Error;

    // Must be called before StartDiscovery: a source can complete inside that call, as the WSUS
    // source does with an empty connection string, and the event would otherwise be missed.
    void Attach(TComputerSourceBase& source)
    {
        source.OnComputerDiscovered = [this](TComputerSourceBase*, const TDiscoveredComputer& c)
        {
            QString line = c.GroupName + u'/' + c.Name;
            if (!c.Description.isEmpty())
                line += QStringLiteral(" (") + c.Description + u')';
            if (!c.IPAddress.isEmpty())
                line += QStringLiteral(" @") + c.IPAddress;
            Computers << line;
        };
        source.OnComplete = [this](TComputerSourceBase*, int32_t count, const QString& error)
        {
            // Counted rather than flagged, so that a test can tell exactly one completion from a
            // repeated one.
            ++Completions;
            Count = count;
            Error = error;
        };
    }
    // Keeps processing this thread's events while it waits, for at most 10 seconds. It returns
    // true at once if the run has already completed, and false on timeout.
    bool Wait()
    {
        return QTest::qWaitFor([this] { return Completions > 0; }, 10000);
    }
    // Sorts a copy, so the expectations don't depend on the order in which computers were found.
    // Duplicates stay in, which the test of the twice listed domain relies on.
    QStringList Sorted() const
    {
        QStringList sorted = Computers;
        sorted.sort();
        return sorted;
    }
};

// Sets the name alone; the remaining fields keep the defaults of ServerInfo101.
platform::ServerInfo101 BrowseEntry(std::u16string name)
{
    platform::ServerInfo101 entry;
    entry.Name = std::move(name);
    return entry;
}
} // namespace

// A farm of the roles the sources read, installed for the test, with its hosts answering probes.
class ComputerListDiscoveryFarm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // Several entries exist for one edge case each: a null and a 1e12 enabledState for the
        // conversion errors, broker hosts without a serverState for the ping, and empty, null or
        // dot-led names that must not be listed. RDSH-UP is also a server of its own and so can
        // answer a probe, while RDSH-GONE appears in the broker's list alone.
        FFarm = FarmFile::ParseFarm(R"({
          "seed": 3,
          "servers": [
            { "name": "HV01", "address": "127.43.0.1", "users": 0, "dynamic": false,
              "roles": { "hyperV": [ { "name": "VM-WEB", "enabledState": 2 }, { "name": "VM-OLD", "enabledState": 3 },
                                     { "name": "VM-DB", "enabledState": 2 } ] } },
            { "name": "HV02", "address": "127.43.0.2", "users": 0, "dynamic": false,
              "roles": { "hyperV": [ { "name": "VM-A", "enabledState": 2 }, { "name": "VM-NULL", "enabledState": null } ] } },
            { "name": "HV03", "address": "127.43.0.7", "users": 0, "dynamic": false,
              "roles": { "hyperV": [ { "name": "VM-BIG", "enabledState": 1e12 } ] } },
            { "name": "BROKER", "address": "127.43.0.3", "users": 0, "dynamic": false,
              "roles": { "broker": [ { "name": "RDSH-ON", "serverState": 3 }, { "name": "RDSH-DRAIN", "serverState": 1 },
                                     { "name": "RDSH-UP" }, { "name": "RDSH-GONE" }, { "name": "" } ] } },
            { "name": "RDSH-UP", "address": "127.43.0.4", "users": 0, "dynamic": false },
            { "name": "SITE01", "address": "127.43.0.5", "users": 0, "dynamic": false,
              "roles": { "site": { "code": "PS1", "clients": [ { "name": "WS01", "active": true },
                                   { "name": "WS02", "active": false }, { "name": "", "active": true } ] } } },
            { "name": "WSUS01", "address": "127.43.0.6", "users": 0, "dynamic": false,
              "roles": { "updateServices": [
                { "fullDomainName": "ws10.corp.example", "ipAddress": "10.0.0.10", "lastSyncMinutesAgo": 60 },
                { "fullDomainName": "ws10.lab.example", "ipAddress": "10.9.0.10", "lastSyncMinutesAgo": 120 },
                { "fullDomainName": "kiosk", "ipAddress": "10.0.0.11", "lastSyncMinutesAgo": 43200 },
                { "fullDomainName": ".broken", "ipAddress": "10.0.0.12", "lastSyncMinutesAgo": 5 },
                { "fullDomainName": null, "ipAddress": "10.0.0.13", "lastSyncMinutesAgo": 5 },
                { "fullDomainName": "old.corp.example", "ipAddress": "10.0.0.14", "lastSyncMinutesAgo": 86400 } ] } }
          ],
          "browse": { "localDomain": "CORP", "pageSize": 2, "entries": [
            { "name": "DC1", "domain": "CORP", "types": ["server", "dc"], "comment": "Domain controller" },
            { "name": "TS1", "domain": "CORP", "types": ["server", "terminal"], "comment": "Session host" },
            { "name": "WS1", "domain": "CORP", "types": ["workstation"] },
            { "name": "SQL1", "domain": "CORP", "types": ["server", "sql"] },
            { "name": "LABPC", "domain": "LAB", "types": ["workstation"], "comment": "Bench" } ] }
        })",
                                    error);
        // A parse error ends the set-up here, before a null farm could be installed; googletest
        // then skips the test body.
        ASSERT_TRUE(FFarm) << error;
        FInstall = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        // The responder answers from the same farm object, so probes and platform calls see the
        // same hosts. The previous one is kept for TearDown.
        FPreviousResponder = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
    }
    // Undoes SetUp in reverse order: the responder that reads the farm is replaced first, then the
    // farm is uninstalled.
    void TearDown() override
    {
        SetProbeResponder(FPreviousResponder);
        FInstall.reset();
    }

    // Attaches the record, starts the source and blocks until it completes, then returns the
    // sorted lines; error and count stay in run. A timeout is reported with EXPECT because
    // googletest's ASSERT macros can't be used in a function that returns a value.
    QStringList Run(TComputerSourceBase& source, TSourceRunEvents& run)
    {
        run.Attach(source);
        source.StartDiscovery();
        EXPECT_TRUE(run.Wait());
        return run.Sorted();
    }

    // Held by the fixture as well, so a test can change the browse list or inject faults after the
    // farm is installed.
    std::shared_ptr<SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstall;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
};

TEST(ComputerListSourcesNetwork, TypeMaskTable)
{
    using T = TNetworkServerType;
    // An empty set means no filter, so every bit is set.
    EXPECT_EQ(NetworkServerTypeMask({}), 0xFFFFFFFFu);
    EXPECT_EQ(NetworkServerTypeMask({T::nstTerminalServer}), 0x02000000u);
    // The bits of the chosen types are combined: 0x08 and 0x10 give 0x18.
    EXPECT_EQ(NetworkServerTypeMask({T::nstDomainController, T::nstBackupDC}), 0x18u);
    // Choosing all types is not the same as choosing none: the mask holds just the bits of the
    // known types, 0x02000000 and 0x1F, instead of 0xFFFFFFFF. A new source starts with this full
    // set.
    EXPECT_EQ(NetworkServerTypeMask(TNetworkServerTypes::All()), 0x0200001Fu);
    EXPECT_EQ(TComputerSourceNetwork().ServerTypes(), TNetworkServerTypes::All());
}

TEST_F(ComputerListDiscoveryFarm, NetworkListsEveryDomainPageByPageWithTheDomainAsGroup)
{
    TComputerSourceNetwork source;
    TSourceRunEvents run;
    // CORP has four entries and the farm's page size is 2, so its listing needs a second page.
    // Stopping after the first would lose computers here.
    EXPECT_EQ(Run(source, run), QStringList({"CORP/DC1 (Domain controller)", "CORP/SQL1", "CORP/TS1 (Session host)",
                                             "CORP/WS1", "LAB/LABPC (Bench)"}));
    EXPECT_TRUE(run.Error.isEmpty());
    EXPECT_EQ(run.Count, 5);

    TComputerSourceNetwork terminals;
    // TS1 is the one entry with the terminal type, so LAB contributes nothing to this run.
    terminals.SetServerTypes({TNetworkServerType::nstTerminalServer});
    TSourceRunEvents onlyTerminals;
    EXPECT_EQ(Run(terminals, onlyTerminals), QStringList({"CORP/TS1 (Session host)"}));
}

TEST_F(ComputerListDiscoveryFarm, NetworkWithoutDomainsListsItsOwnDomainAndWithoutBrowserNothing)
{
    // This is a copy: edits to it reach the farm only through SetBrowseList, which is why it is
    // called again after each change.
    platform::sim::SimBrowseList list = FFarm->BrowseList();
    list.DomainEnumError = platform::ERROR_NO_BROWSER_SERVERS_FOUND;
    FFarm->SetBrowseList(list);
    TComputerSourceNetwork own;
    own.SetServerTypes({TNetworkServerType::nstWorkstation});
    TSourceRunEvents ownRun;
    // With the domain enumeration failing, the source falls back to one listing without a domain
    // name, hence the empty group. LABPC is a workstation too, but it belongs to LAB and is not
    // part of the local domain.
    EXPECT_EQ(Run(own, ownRun), QStringList({"/WS1"}));

    // The enumeration error set above is still in the list, so now both the domain enumeration and
    // the plain listing fail.
    list.Error = platform::ERROR_NO_BROWSER_SERVERS_FOUND;
    FFarm->SetBrowseList(list);
    TComputerSourceNetwork none;
    TSourceRunEvents noneRun;
    EXPECT_EQ(Run(none, noneRun), QStringList());
    EXPECT_EQ(noneRun.Completions, 1);
    // A network without a browse service counts as an empty result: the run completes once,
    // without an error text.
    EXPECT_TRUE(noneRun.Error.isEmpty());
}

namespace
{
// A browse list that names its domain twice and can hold a listing until the test opens it.
class TTwiceListedDomain : public platform::INetManagement
{
public:
    // Reports the call as unsupported and leaves the outputs untouched, like the next two methods;
    // ServerEnum is the one call of this fake that returns data.
    uint32_t GetJoinInformation(const std::u16string&, std::u16string&, platform::NetSetupJoinStatus&) override
    {
        return platform::ERROR_NOT_SUPPORTED;
    }
    uint32_t WkstaGetInfo100(const std::u16string&, platform::WkstaInfo100&) override
    {
        return platform::ERROR_NOT_SUPPORTED;
    }
    uint32_t DsGetDcName(const std::u16string&, const std::u16string&, uint32_t,
                         platform::DomainControllerInfo&) override
    {
        return platform::ERROR_NOT_SUPPORTED;
    }
    // Answers the domain enumeration at once, neither counted nor held. Any other type is a
    // listing: it is counted, waits while Hold is set, and then returns one of two pages chosen by
    // resume.
    uint32_t ServerEnum(uint32_t type, const std::u16string&, std::vector<platform::ServerInfo101>& entries,
                        uint32_t& resume) override
    {
        entries.clear();
        if (type == platform::SV_TYPE_DOMAIN_ENUM)
        {
            // Both entries have the same name, so a source that merged equal domains would deliver
            // two computers instead of four.
            entries = {BrowseEntry(u"CORP"), BrowseEntry(u"CORP")};
            return 0;
        }
        {
            // The count is raised and announced before the wait, so WaitForListing can see a call
            // that is still held. Waiting on the condition variable gives up the lock, which lets
            // Release take it.
            std::unique_lock lock(FLock);
            ++Listings;
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return !Hold; });
        }
        // The page depends on the caller's resume value alone, so scans of the two equal domains
        // don't disturb each other even if they overlap.
        entries = {BrowseEntry(resume == 0 ? std::u16string(u"PC1") : std::u16string(u"PC2"))};
        // The comparison uses the old value and the increment follows: resume 0 returns PC1 with
        // ERROR_MORE_DATA and becomes 1, then resume 1 returns PC2 with 0, which ends the listing.
        return resume++ == 0 ? platform::ERROR_MORE_DATA : 0;
    }
    // Waits up to 10 seconds for the counter to reach count and returns false on timeout, so a
    // scan that never starts fails the test instead of hanging it.
    bool WaitForListing(int count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return Listings >= count; });
    }
    // Clears the flag under the lock before notifying, so a held listing that wakes sees it
    // cleared. Calling it again does no harm, which the cancelled run needs: it releases by hand
    // and again through its scope guard.
    void Release()
    {
        std::lock_guard lock(FLock);
        Hold = false;
        FChanged.notify_all();
    }

    bool Hold = false;
    int Listings = 0;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
};
} // namespace

TEST(ComputerListSourcesNetwork, ADomainListedTwiceIsScannedTwiceAndACancelledScanDeliversNothing)
{
    auto browse = std::make_shared<TTwiceListedDomain>();
    platform::ScopedProvider<platform::INetManagement> slot(&platform::SetNetManagementApi, browse);
    {
        TComputerSourceNetwork source;
        TSourceRunEvents run;
        run.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(run.Wait());
        // Two scans of two pages each: every computer appears once per listed domain, with no
        // merging by name.
        EXPECT_EQ(run.Sorted(), QStringList({"CORP/PC1", "CORP/PC1", "CORP/PC2", "CORP/PC2"}));
    }

    browse->Hold = true;
    TSourceRunEvents cancelled;
    auto source = std::make_unique<TComputerSourceNetwork>();
    const auto release = qScopeGuard([&] { browse->Release(); }); // before the source goes, whatever happens
    cancelled.Attach(*source);
    source->StartDiscovery();
    ASSERT_TRUE(browse->WaitForListing(3));
    source->Cancel();
    browse->Release();
    source.reset(); // the body stops at its next token check
    // Processes events for a moment after the source is gone, so that a late delivery would show
    // up in the checks below.
    QTest::qWait(20);
    EXPECT_TRUE(cancelled.Computers.isEmpty());
    EXPECT_EQ(cancelled.Completions, 0);
}

TEST_F(ComputerListDiscoveryFarm, HyperVReportsTheVirtualMachinesOfTheHost)
{
    TComputerSourceHyperV all;
    // Off machines are included unless told otherwise: VM-OLD, with state 3, is in this run's list
    // and missing from the next.
    all.SetServer(QStringLiteral("HV01"));
    TSourceRunEvents allRun;
    EXPECT_EQ(Run(all, allRun),
              QStringList({"Hyper-V (HV01)/VM-DB", "Hyper-V (HV01)/VM-OLD", "Hyper-V (HV01)/VM-WEB"}));
    EXPECT_TRUE(allRun.Error.isEmpty());

    TComputerSourceHyperV running;
    // The host is found whatever the case of its name, but the group repeats the spelling given
    // here: "Hyper-V (hv01)".
    running.SetServer(QStringLiteral("hv01"));
    running.SetIncludeOff(false);
    TSourceRunEvents runningRun;
    EXPECT_EQ(Run(running, runningRun), QStringList({"Hyper-V (hv01)/VM-DB", "Hyper-V (hv01)/VM-WEB"}));
}

TEST_F(ComputerListDiscoveryFarm, WmiSourcesFailWithTheirMessages)
{
    // Each case goes wrong at a different point: no server set, a host without the needed role, a
    // site namespace without its code, a value that doesn't fit, and the RDS source's default
    // server ".".
    const struct
    {
        // A factory instead of a finished source, so that each case is built and configured just
        // before its own run.
        std::function<std::unique_ptr<TComputerSourceBase>()> Make;
        const char* Error;
    } cases[] = {
        {[] { return std::make_unique<TComputerSourceHyperV>(); },
         "WMI error in namespace \"root\\virtualization\\v2\": The RPC server is unavailable. (HRESULT: 0x800706BA)"},
        {[]
         {
             // BROKER is a host of the farm but has no hyperV role, so the server answers and the
             // namespace is what fails.
             auto s = std::make_unique<TComputerSourceHyperV>();
             s->SetServer(QStringLiteral("BROKER"));
             return s;
         },
         "WMI error on server \"BROKER\" in namespace \"root\\virtualization\\v2\": Invalid namespace. (HRESULT: "
         "0x8004100E)"},
        {[]
         {
             // No site code is set, so the namespace ends in a bare "site_" and doesn't exist on
             // the server.
             auto s = std::make_unique<TComputerSourceSCCM>();
             s->SetServer(QStringLiteral("SITE01"));
             return s;
         },
         "WMI error on server \"SITE01\" in namespace \"root\\sms\\site_SMS\": Invalid namespace. (HRESULT: "
         "0x8004100E)"},
        {[]
         {
             // HV03's only machine has the state 1e12, far above the 32-bit maximum of 2147483647,
             // so the conversion to Integer fails before anything is reported.
             auto s = std::make_unique<TComputerSourceHyperV>();
             s->SetServer(QStringLiteral("HV03"));
             return s;
         },
         "Could not convert variant of type (Int64) into type (Integer)"},
        {[] { return std::make_unique<TComputerSourceRDS>(); },
         "WMI error on server \".\" in namespace \"root\\cimv2\\rdms\": The RPC server is unavailable. (HRESULT: "
         "0x800706BA)"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<TComputerSourceBase> source = c.Make();
        TSourceRunEvents run;
        EXPECT_EQ(Run(*source, run), QStringList());
        EXPECT_EQ(run.Error, QString::fromUtf8(c.Error));
    }

    // The fault hits the query and not the connection, which gives the other form of message: "WMI
    // query failed" without server or namespace.
    FFarm->InjectFault(u"SITE01", {platform::sim::SimCall::WmiQuery, platform::WBEM_E_ACCESS_DENIED});
    TComputerSourceSCCM denied;
    denied.SetServer(QStringLiteral("SITE01"));
    // The code is needed here: without it the run would already fail on the namespace and never
    // get to the query.
    denied.SetSiteCode(QStringLiteral("PS1"));
    TSourceRunEvents deniedRun;
    Run(denied, deniedRun);
    EXPECT_EQ(deniedRun.Error, QStringLiteral("WMI query failed: Access denied. (0x80041003)"));
}

TEST_F(ComputerListDiscoveryFarm, HyperVStopsAtANullStateKeepingWhatItReported)
{
    TComputerSourceHyperV source;
    source.SetServer(QStringLiteral("HV02"));
    TSourceRunEvents run;
    // VM-A comes before VM-NULL in the farm. It is already reported when the null state stops the
    // run, and the completion then carries both a count of 1 and the error.
    EXPECT_EQ(Run(source, run), QStringList({"Hyper-V (HV02)/VM-A"}));
    EXPECT_EQ(run.Count, 1);
    EXPECT_EQ(run.Error, QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
}

TEST_F(ComputerListDiscoveryFarm, RdsTakesTheBrokerStateOrPingsHostsWithoutOne)
{
    TComputerSourceRDS all;
    all.SetServer(QStringLiteral("BROKER"));
    TSourceRunEvents allRun;
    // All four named hosts are listed whatever their state; the broker's entry with an empty name
    // is dropped.
    EXPECT_EQ(Run(all, allRun), QStringList({"RDS (BROKER)/RDSH-DRAIN", "RDS (BROKER)/RDSH-GONE",
                                             "RDS (BROKER)/RDSH-ON", "RDS (BROKER)/RDSH-UP"}));

    TComputerSourceRDS online;
    online.SetServer(QStringLiteral("BROKER"));
    online.SetIncludeOffline(false);
    TSourceRunEvents onlineRun;
    // State 3 counts as online and state 1 does not. RDSH-UP and RDSH-GONE have no state, so the
    // probe decides: the first is a farm host that answers, the second is not there.
    EXPECT_EQ(Run(online, onlineRun), QStringList({"RDS (BROKER)/RDSH-ON", "RDS (BROKER)/RDSH-UP"}));
}

TEST_F(ComputerListDiscoveryFarm, SccmReportsActiveClientsOfTheSite)
{
    TComputerSourceSCCM active;
    active.SetServer(QStringLiteral("SITE01"));
    // The site is found although the farm spells its code "PS1", so the case of the code doesn't
    // matter.
    active.SetSiteCode(QStringLiteral("ps1"));
    TSourceRunEvents activeRun;
    // WS02 is left out as inactive. The client with the empty name is active and still dropped,
    // and including inactive clients below doesn't bring it back.
    EXPECT_EQ(Run(active, activeRun), QStringList({"SCCM (SITE01)/WS01"}));

    TComputerSourceSCCM all;
    all.SetServer(QStringLiteral("SITE01"));
    all.SetSiteCode(QStringLiteral("PS1"));
    all.SetIncludeInactive(true);
    TSourceRunEvents allRun;
    EXPECT_EQ(Run(all, allRun), QStringList({"SCCM (SITE01)/WS01", "SCCM (SITE01)/WS02"}));
}

TEST_F(ComputerListDiscoveryFarm, AWmiSourceCancelledInsideAPlatformCallDeliversNothing)
{
    // The code is 0, so this is no error: the last field makes the query block until the test
    // releases it.
    FFarm->InjectFault(u"HV01", {platform::sim::SimCall::WmiQuery, 0, 0, true});
    // The held call ends with the test, also when an assertion ends it early.
    const auto unblock = qScopeGuard(
        [this]
        {
            FFarm->ClearFaults(u"HV01");
            FFarm->StopBlocking(u"HV01");
        });
    // Held by pointer so that the test can destroy the source at a chosen point, while the record
    // its callbacks write to still exists.
    auto source = std::make_unique<TComputerSourceHyperV>();
    source->SetServer(QStringLiteral("HV01"));
    TSourceRunEvents run;
    run.Attach(*source);
    source->StartDiscovery();
    // Makes sure the query is inside the platform call before Cancel; otherwise the run might be
    // cancelled before it reached that call, which is not the case under test.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"HV01", 10000));
    source->Cancel();
    // Must come after Cancel: released first, the query could return its machines to a run that is
    // still live.
    FFarm->ReleaseBlocked(u"HV01");
    source.reset();
    QTest::qWait(20);
    EXPECT_TRUE(run.Computers.isEmpty());
    EXPECT_EQ(run.Completions, 0);
}

TEST(ComputerListSourcesWSUS, QueryAndShortNames)
{
    EXPECT_EQ(WSUSComputerQuery(0),
              QStringLiteral("SELECT DISTINCT c.FullDomainName, c.IPAddress FROM tbComputerTarget "
                             "c WHERE c.FullDomainName IS NOT NULL"));
    EXPECT_TRUE(WSUSComputerQuery(30).endsWith(QStringLiteral(" AND c.LastSyncTime >= DATEADD(day, -30, GETDATE())")));
    // A negative age acts like 0: the query gets no date condition and every contact age is
    // accepted.
    EXPECT_EQ(WSUSComputerQuery(-4), WSUSComputerQuery(0));
    EXPECT_EQ(WSUSShortName(QStringLiteral("ws10.corp.example")), QStringLiteral("ws10"));
    EXPECT_EQ(WSUSShortName(QStringLiteral("kiosk")), QStringLiteral("kiosk"));
    // The short name is the text before the first dot, so a leading dot leaves it empty. That is
    // why the ".broken" row never appears in the lists of the farm tests.
    EXPECT_EQ(WSUSShortName(QStringLiteral(".broken")), QString());
}

TEST_F(ComputerListDiscoveryFarm, WsusReadsTheComputerTableWithTheContactAge)
{
    // The data source has an instance name after the backslash; the farm still matches it to the
    // host WSUS01.
    const QString connection = QStringLiteral("Provider=SQLOLEDB; Server=WSUS01\\SQLEXPRESS; Database=SUSDB; "
                                              "Trusted_Connection=Yes");
    TComputerSourceWSUS all;
    all.SetSQLConnectionString(connection);
    TSourceRunEvents allRun;
    // Four of the six rows remain: the query excludes the null name, and ".broken" has no short
    // name. Both ws10 rows stay although their short names are equal, as they are different
    // computers with different addresses.
    EXPECT_EQ(Run(all, allRun), QStringList({"WSUS/kiosk (10.0.0.11) @10.0.0.11", "WSUS/old (10.0.0.14) @10.0.0.14",
                                             "WSUS/ws10 (10.0.0.10) @10.0.0.10", "WSUS/ws10 (10.9.0.10) @10.9.0.10"}));
    EXPECT_TRUE(allRun.Error.isEmpty());

    TComputerSourceWSUS recent;
    recent.SetSQLConnectionString(connection);
    // The farm gives ages in minutes: old, at 86400, is 60 days back and drops out, while kiosk,
    // at 43200, is exactly 30 days back and stays because the query compares with >=.
    recent.SetLastContactDays(30);
    TSourceRunEvents recentRun;
    EXPECT_EQ(Run(recent, recentRun),
              QStringList({"WSUS/kiosk (10.0.0.11) @10.0.0.11", "WSUS/ws10 (10.0.0.10) @10.0.0.10",
                           "WSUS/ws10 (10.9.0.10) @10.9.0.10"}));
}

TEST(ComputerListSourcesWSUS, EmptyConnectionStringCompletesAtOnce)
{
    TComputerSourceWSUS source;
    TSourceRunEvents run;
    run.Attach(source);
    source.StartDiscovery();
    // Checked without waiting: the source completes inside StartDiscovery, before any event is
    // processed, and is no longer running when the call returns.
    EXPECT_EQ(run.Completions, 1);
    EXPECT_EQ(run.Error, QStringLiteral("Connection string required"));
    EXPECT_FALSE(source.IsRunning());
}

namespace
{
// Steps the installed manual clock until the run completes: each step ends one pause between attempts.
bool WSUSRunToTheEnd(TSourceRunEvents& run, TManualClock& clock)
{
    // Bounded at 2000 steps, so a run that never completes makes the function return false instead
    // of looping forever.
    for (int i = 0; i < 2000 && run.Completions == 0; ++i)
    {
        clock.Advance(250);
        // Comes after Advance, so that whoever is woken by it reads the new time.
        NotifyClockAdvanced();
        // Processes events, so a completion can reach the record, and gives the source some real
        // time to get to its next pause before the clock moves again.
        QTest::qWait(2);
    }
    return run.Completions > 0;
}
} // namespace

TEST_F(ComputerListDiscoveryFarm, WsusRetriesTheConnectionTwiceWithAPauseOnTheClock)
{
    // The pauses between attempts follow the installed clock, so this test steps through them
    // instead of sitting them out.
    auto clock = std::make_shared<TManualClock>();
    const auto previousClock = SetClock(clock);
    const QString connection = QStringLiteral("Server=WSUS01;Database=SUSDB");
    {
        TestSupport::TLogCapture log(TLogLevel::llDebug);
        // The final 2 limits the fault to two connects: the first two attempts fail and are
        // logged, and the third gets through.
        FFarm->InjectFault(u"WSUS01", {platform::sim::SimCall::SqlConnect, 18456, 0, false, 2});
        TComputerSourceWSUS source;
        source.SetSQLConnectionString(connection);
        TSourceRunEvents run;
        run.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(WSUSRunToTheEnd(run, *clock));
        EXPECT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
        // The same four rows as in the unlimited listing, so the earlier failures cost no results.
        EXPECT_EQ(run.Count, 4);
        const QStringList lines = log.Finish();
        EXPECT_EQ(lines.filter(QStringLiteral("Connection failed (attempt ")).size(), 2)
            << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("Login failed for user., retrying...")).size(), 2);
    }
    {
        // No limit is given here, so the retries fail too and the last error ends the run. The
        // message names the host as "WSUS", a fixed label, and not the server WSUS01 from the
        // connection string.
        FFarm->InjectFault(u"WSUS01", {platform::sim::SimCall::SqlConnect, 1});
        TComputerSourceWSUS source;
        source.SetSQLConnectionString(connection);
        TSourceRunEvents run;
        run.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(WSUSRunToTheEnd(run, *clock));
        EXPECT_EQ(run.Error,
                  QStringLiteral("Network error on host \"WSUS\": [DBNETLIB][ConnectionOpen (Connect()).]SQL "
                                 "Server does not exist or access denied. (code: 0)"));
    }
    {
        // The fault has to go first, or the refused connection would hide the error about the
        // database.
        FFarm->ClearFaults(u"WSUS01");
        TComputerSourceWSUS source;
        source.SetSQLConnectionString(QStringLiteral("Server=WSUS01;Database=master"));
        TSourceRunEvents run;
        run.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(WSUSRunToTheEnd(run, *clock));
        EXPECT_EQ(run.Error, QStringLiteral("Network error on host \"WSUS\": Cannot open database \"master\" requested "
                                            "by the login. The login failed. (code: 0)"));
    }
    SetClock(previousClock);
}

TEST(ComputerListSourcesActiveDirectory, ListsTheDemoDomainsComputersAndMarksTheDisabledOnes)
{
    // The entry below is put into this farm's directory before the farm is installed and searched.
    auto farm = platform::sim::DemoFarm();
    // A hostile name among the directory's computers never reaches the list.
    platform::sim::SimDirectoryEntry hostile;
    hostile.Dn = u"CN=evil,OU=Retired,OU=Halden,DC=halden,DC=corp";
    // Class and category are those of an ordinary computer, so the entry is not passed over merely
    // for being another kind of object.
    hostile.Set(u"objectClass", {"top", "computer"});
    hostile.Set(u"objectCategory", {"computer"});
    hostile.Set(u"name", {"evil host/..\\x"});
    farm->Directory()->Put(hostile);
    platform::sim::SimFarmInstallation install(farm);

    TComputerSourceActiveDirectory enabledOnly;
    TSourceRunEvents enabledRun;
    enabledRun.Attach(enabledOnly);
    enabledOnly.StartDiscovery();
    ASSERT_TRUE(enabledRun.Wait());
    EXPECT_TRUE(enabledRun.Error.isEmpty()) << enabledRun.Error.toStdString();
    // This source sets no group, so each line starts with the slash.
    EXPECT_TRUE(enabledRun.Computers.contains(QStringLiteral("/LON-RDSH01 (Session host (London))")));
    EXPECT_TRUE(enabledRun.Computers.contains(QStringLiteral("/DC01 (Domain controller)")));
    EXPECT_FALSE(std::any_of(enabledRun.Computers.begin(), enabledRun.Computers.end(),
                             [](const QString& line) {
                                 return line.contains(QStringLiteral("LAB-OLD01")) ||
                                        line.contains(QStringLiteral("evil"));
                             }));
    // The directory holds one more enabled computer than the farm has servers, so both a lost
    // entry and an extra one would break the count.
    EXPECT_EQ(enabledRun.Computers.size(), int(farm->ServerNames().size()) + 1);

    TComputerSourceActiveDirectory all;
    all.SetIncludeDisabled(true);
    TSourceRunEvents allRun;
    allRun.Attach(all);
    all.StartDiscovery();
    ASSERT_TRUE(allRun.Wait());
    // The disabled computer that the first run left out is listed now, with the mark placed before
    // its own description.
    EXPECT_TRUE(allRun.Computers.contains(QStringLiteral("/LAB-OLD01 ([Disabled] Old lab workstation)")));
}

namespace
{
// Fails the read of the root with a code and, when given, the provider's own text.
class TFailingRootDirectory : public platform::IDirectory
{
public:
    // The result is returned from all three directory calls, so the failure is the same whichever
    // one the source makes. An empty text stands for a provider that has nothing to add.
    TFailingRootDirectory(platform::HResult result, std::u16string text) : FResult(result), FText(std::move(text)) {}
    platform::HResult OpenSearch(const std::u16string&, std::shared_ptr<platform::IDirectorySearch>&) override
    {
        return FResult;
    }
    platform::HResult GetObject(const std::u16string&, const std::vector<std::u16string>&,
                                platform::DirectoryRow&) override
    {
        return FResult;
    }
    platform::HResult EnumerateGlobalCatalogs(std::vector<std::u16string>&, platform::GlobalCatalogStep&) override
    {
        return FResult;
    }
    // Fills the outputs in both cases, but returns true only when there is a text to use.
    bool LastProviderError(uint32_t& code, std::u16string& text, std::u16string& provider) override
    {
        code = FText.empty() ? 0 : 49;
        text = FText;
        provider = u"LDAP Provider";
        return !FText.empty();
    }

private:
    platform::HResult FResult;
    std::u16string FText;
};
} // namespace

// A directory that cannot be read says why in words and where to go (the LDAP client's configuration), never
// a code on a host named after the root object.
TEST(ComputerListSourcesActiveDirectory, AnUnreadableDirectoryIsToldInWordsWithTheWayForward)
{
    struct TCase
    {
        const char* Name;
        // Shared, because the same object is handed to the provider slot for the length of its
        // case.
        std::shared_ptr<platform::IDirectory> Directory; // none: the farm without a directory
        QString Error;
    };
    // The program binds with the user's Kerberos ticket or anonymously: the advice names nothing else.
    const QString RefusedText =
        "The directory server refused access. Korvane signs in with your Kerberos ticket when you have one, otherwise "
        "anonymously: get a ticket with kinit and search again, or name another server with LDAPURI or the URI line of "
        "ldap.conf and restart the program.";
    // The provider's text is used in one case alone, where it is the address of the server that
    // may not be reached. The last case takes its reason from the result code, as its text is
    // empty.
    const TCase cases[] = {
        {"no server", nullptr,
         "No directory server answers. Name one with the LDAPURI environment variable or the URI line of ldap.conf "
         "(for example ldap://dc01.example.com), then restart the program."},
        {"not on this computer",
         std::make_shared<TFailingRootDirectory>(platform::E_DS_SERVER_NOT_ALLOWED, u"ldap://dc01.example.com:389"),
         "This run reaches only servers on this computer (KORVANE_NETWORK=loopback), and the directory server "
         "ldap://dc01.example.com:389 is not on it. Name one on this computer with LDAPURI or the URI line of "
         "ldap.conf "
         "and restart the program, or start it without KORVANE_NETWORK=loopback."},
        {"refused", std::make_shared<TFailingRootDirectory>(platform::E_ACCESSDENIED, u"Insufficient access"),
         RefusedText},
        {"bad credentials", std::make_shared<TFailingRootDirectory>(platform::E_LOGON_FAILURE, u""), RefusedText},
        {"other", std::make_shared<TFailingRootDirectory>(platform::E_DS_NO_SUCH_OBJECT, u""),
         "Couldn't read the directory: There is no such object on the server. Check the server named by LDAPURI or "
         "in ldap.conf, then search again."},
    };
    // No directory is put into this farm, which is what the "no server" case depends on.
    auto farm = std::make_shared<platform::sim::SimFarm>(5);
    platform::sim::SimFarmInstallation install(farm);
    for (const TCase& c : cases)
    {
        // Filled only for a case with its own directory. Declared inside the loop and before the
        // source, it outlives that source and is undone before the next case starts.
        std::optional<platform::ScopedProvider<platform::IDirectory>> directory;
        if (c.Directory)
            directory.emplace(&platform::SetDirectoryApi, c.Directory);
        TComputerSourceActiveDirectory source;
        TSourceRunEvents run;
        run.Attach(source);
        source.StartDiscovery();
        ASSERT_TRUE(run.Wait()) << c.Name;
        EXPECT_TRUE(run.Computers.isEmpty()) << c.Name;
        EXPECT_EQ(run.Error, c.Error) << c.Name;
    }
    // In German the reason is German too, not the directory client's English inside a German sentence.
    TestSupport::TGermanInUse german;
    platform::ScopedProvider<platform::IDirectory> directory(
        &platform::SetDirectoryApi, std::make_shared<TFailingRootDirectory>(platform::E_DS_NO_SUCH_OBJECT, u""));
    TComputerSourceActiveDirectory source;
    TSourceRunEvents run;
    run.Attach(source);
    source.StartDiscovery();
    ASSERT_TRUE(run.Wait());
    // Only the start is compared, as the reason that follows depends on the translation; the next
    // check makes sure that it isn't the English text.
    EXPECT_TRUE(run.Error.startsWith(QStringLiteral("Das Verzeichnis konnte nicht gelesen werden: ")))
        << run.Error.toStdString();
    EXPECT_FALSE(run.Error.contains(QStringLiteral("no such object"))) << run.Error.toStdString();
}
