#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "WTS.KPI.Cards.h"
#include "WTS.KPI.TextCounts.h"
#include "WTS.KPI.h"
#include "WTS.LiveLists.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace WTSKPITest
{
class TClockScope
{
public:
    TClockScope() : FClock(std::make_shared<TManualClock>()), FPrevious(SetClock(FClock)) {}
    ~TClockScope() { SetClock(FPrevious); }
    TManualClock& Clock() { return *FClock; }

private:
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPrevious;
};

int Card(const char* key)
{
    return KPICardIndexOf(QString::fromLatin1(key));
}

TWTSServerData Counters()
{
    TWTSServerData d;
    d.CountersValid = true;
    d.SessionsValid = true;
    d.ProcessesValid = true;
    return d;
}

TWTSUserData KPISession(uint32_t id, const QString& user, uint32_t state = 0)
{
    TWTSUserData d;
    d.SessionId = id;
    d.UserName = user;
    d.DomainName = QStringLiteral("HALDEN");
    d.State = state;
    return d;
}

TWTSProcessData KPIProcess(uint32_t pid, const QString& name, uint32_t session = 1)
{
    TWTSProcessData d;
    d.ProcessId = pid;
    d.ProcessName = name;
    d.SessionId = session;
    d.UserSidString = QStringLiteral("S-1-5-21-1");
    return d;
}

// A farm of live lists whose servers are given their data directly.
class TFarm
{
public:
    TWTServer* Add(const QString& name, const TWTSServerData& data, const QList<TWTSUserData>& users = {},
                   const QList<TWTSProcessData>& processes = {},
                   TRetrieveStatus status = TRetrieveStatus::rsAllSucceeded)
    {
        TWTServer* server = FLists.AddServer(name, QString());
        TWTSServerSnapshot snapshot;
        snapshot.Sequence = ++FSequence;
        snapshot.Status = status;
        snapshot.ServerData = data;
        server->ApplyUpdateData(snapshot);
        server->SetUpdateStatus(status);
        TWTSUserMap userMap;
        for (const TWTSUserData& u : users)
            userMap[u.SessionId] = u;
        TWTSProcessMap processMap;
        for (const TWTSProcessData& p : processes)
            processMap[p.ProcessId] = p;
        server->UserList()->UpdateListFromData(&userMap);
        server->ProcessList()->UpdateListFromData(&processMap);
        return server;
    }
    TWTServer* Pending(const QString& name) { return FLists.AddServer(name, QString()); }
    TWTServer* Missing(const QString& name)
    {
        TWTServer* server = FLists.AddServer(name, QString());
        server->SetReachable(false);
        return server;
    }
    TWTServerList* Servers() const { return FLists.Servers(); }

private:
    TWTSLiveLists FLists;
    uint64_t FSequence = 0;
};

// The options manager at its defaults for each test.
class KPIAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override { KPIOptionsManagerInstance().ApplyOptions(Defaults()); }
    static TWTSKPIOptions Defaults()
    {
        TWTSKPIOptions options;
        options.SetDefaults();
        return options;
    }
    const TWTSKPIReading& ReadingOf(TWTSKPIAdapter& adapter, TWTSKPIScope scope, const char* key)
    {
        for (const TWTSKPIReading& reading : adapter.Readings(scope))
            if (reading.Card == Card(key))
                return reading;
        throw std::runtime_error(key);
    }
    // Gives the server its data and samples the cards at 09:minute.
    void SampleAt(TWTSKPIAdapter& adapter, TWTServer* server, const TWTSServerData& data, int minute)
    {
        TWTSServerSnapshot snapshot;
        snapshot.Status = TRetrieveStatus::rsAllSucceeded;
        snapshot.ServerData = data;
        server->ApplyUpdateData(snapshot);
        FClock.Clock().SetLocalNow(QDateTime(QDate(2026, 1, 5), QTime(9, minute)));
        adapter.Sample(FFarm.Servers(), true);
    }
    TClockScope FClock;
    TFarm FFarm;
};

QString Failure(const std::function<void()>& run)
{
    try
    {
        run();
    }
    catch (const Exception& e)
    {
        return e.Message();
    }
    return {};
}
} // namespace WTSKPITest

using namespace WTSKPITest;

TEST(KPICatalogue, ListsDefaultsAndLookUps)
{
    const struct
    {
        TWTSKPIScope Scope;
        QStringList Defaults;
    } lists[] = {
        {TWTSKPIScope::ksServers, {"ActiveSessions", "ServersOnline", "CPU", "Memory", "DiskFree"}},
        {TWTSKPIScope::ksUsers,
         {"ActiveSessions", "DisconnectedSessions", "LongestIdle", "PoorQualitySessions", "BusiestSessionCPU"}},
        {TWTSKPIScope::ksProcesses,
         {"Processes", "ProcessMemory", "HeaviestProcessCPU", "HeaviestProcessMemory", "MostHandlesInProcess"}},
    };
    for (const auto& list : lists)
    {
        QStringList on;
        for (int card : KPICardsInScope(list.Scope))
            if (KPICardOnByDefault(card, list.Scope))
                on << KPICardKey(card);
        EXPECT_EQ(on, list.Defaults);
    }
    EXPECT_NO_THROW(CheckKPICatalogue());
    EXPECT_EQ(Card("cpu"), 6);
    EXPECT_EQ(Failure([] { KPICardIndexOf("NoSuchCard"); }), "No KPI card is called NoSuchCard");
    EXPECT_EQ(KPICardPillCaption(Card("ServersOnline")), "Online");
    EXPECT_EQ(KPICardPillCaption(Card("CPU")), "Average CPU");
    EXPECT_EQ(KPICardPillCaption(Card("HeaviestProcessCPU")), "CPU");
    EXPECT_EQ(KPICardWords(Card("CPU")).UnitSuffix, "%");
    EXPECT_EQ(KPICardChartMetric(Card("WorstFrameQuality"), TWTSKPIScope::ksUsers), "frame_quality");
    EXPECT_FALSE(KPICardInScope(Card("CPU"), TWTSKPIScope(9)));
    EXPECT_TRUE(KPICardCanAlert(Card("CPU")));
    EXPECT_FALSE(KPICardCanAlert(Card("MaxUptime")));
    EXPECT_EQ(KPIDockSectionOrder(true).indexOf(TWTSKPIDockSection::kdsQuality), 2);
    EXPECT_EQ(KPIDockSectionOrder(false).indexOf(TWTSKPIDockSection::kdsQuality), 3);
    // "Active sessions 0" beside rows in the state Active: the card's hint says that idle ones are left out.
    EXPECT_TRUE(KPICardWords(Card("ActiveSessions")).Note.contains(QStringLiteral("counts as idle")));
}

TEST(KPICatalogue, SelfCheckNamesTheDefect)
{
    const auto defect = [](const std::function<void(std::array<TWTSKPICatalogEntry, KPICardCount>&)>& change)
    {
        std::array<TWTSKPICatalogEntry, KPICardCount> rows = KPICatalogue;
        change(rows);
        return Failure([&] { CheckKPICatalogueRows(rows); });
    };
    static const TWTSKPIWordTexts sameTitle = {"Average CPU", "x", nullptr, nullptr, nullptr, true};
    static const TWTSKPIWordTexts noTitle = {"", "x", nullptr, nullptr, nullptr, true};
    EXPECT_EQ(defect([](auto& rows) { rows[3].Key = ""; }), "KPI card 3 has no key");
    EXPECT_EQ(defect([](auto& rows) { rows[4].Words = nullptr; }), "KPI card has no words: ServersOnline");
    EXPECT_EQ(defect([](auto& rows) { rows[6].DockSection = TWTSKPIDockSection::kdsAttention; }),
              "KPI card maps to Needs attention: CPU");
    EXPECT_EQ(defect([](auto& rows) { rows[7].Key = "cpu"; }), "two KPI cards share the key CPU");
    EXPECT_EQ(defect([](auto& rows) { rows[7].Words = &sameTitle; }),
              "two KPI cards on one list share the title Average CPU");
    EXPECT_EQ(defect([](auto& rows) { rows[7].Words = &noTitle; }), "KPI card with no caption: Memory");
    EXPECT_EQ(defect([](auto& rows) { rows[11].DefaultOn = KPIScopeBit(TWTSKPIScope::ksServers); }),
              "6 cards default on for scope 0; a list ships with 5");
    EXPECT_EQ(defect([](auto& rows) { rows[0].Key = "Active,Sessions"; }),
              "KPI card key carries a list separator: Active,Sessions");
}

TEST(KPICatalogue, VerdictsAndExcess)
{
    TGraphKPIStripOptions defaults;
    defaults.SetDefaults(KPIKeyDefsForScope(TWTSKPIScope::ksServers), 138);
    const TWTSKPIBands servers = KPIBandsForScope(defaults, TWTSKPIScope::ksServers);
    const TWTSKPIBands processes = KPIBandsForScope(defaults, TWTSKPIScope::ksProcesses);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* Key;
        double Value;
        TKPIVerdict Verdict;
    } cases[] = {
        {"CPU", 69.9, TKPIVerdict::kvOk},      {"CPU", 70, TKPIVerdict::kvWarn},
        {"CPU", 90, TKPIVerdict::kvBad},       {"CPU", -1, TKPIVerdict::kvUnjudged},
        {"CPU", nan, TKPIVerdict::kvOk},       {"DiskFree", 20, TKPIVerdict::kvOk},
        {"DiskFree", 15, TKPIVerdict::kvWarn}, {"DiskFree", 7, TKPIVerdict::kvBad},
        {"DiskFree", 3, TKPIVerdict::kvBad},   {"Processes", 1e9, TKPIVerdict::kvUnjudged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPIVerdictOf(servers, Card(c.Key), c.Value), c.Verdict) << c.Key << " " << c.Value;
    EXPECT_EQ(KPIVerdictOf(processes, Card("CPU"), 95), TKPIVerdict::kvUnjudged);
    EXPECT_DOUBLE_EQ(KPICardExcess(servers, Card("CPU"), 95), 1.25);
    EXPECT_DOUBLE_EQ(KPICardExcess(servers, Card("DiskFree"), 3), 1.5);
    TGraphKPIStripOptions flat = defaults;
    flat.Bands = "CPU:80:80";
    EXPECT_DOUBLE_EQ(KPICardExcess(KPIBandsForScope(flat, TWTSKPIScope::ksServers), Card("CPU"), 82), 2);
}

TEST(KPICatalogue, OptionsDefaultsAndRoundTrips)
{
    TWTSKPIOptions options;
    options.SetDefaults();
    const TGraphKPIStripOptions& servers = options.Strip(TWTSKPIScope::ksServers);
    EXPECT_EQ(servers.Hidden.split(u',').size(), 28);
    EXPECT_EQ(KPICardKeys(KPICardOrderForScope(servers, TWTSKPIScope::ksServers, false)),
              (QStringList{"ActiveSessions", "ServersOnline", "CPU", "Memory", "DiskFree"}));

    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    storage.WriteString("KPIUsers", "KPICardOrder", "LongestIdle,busiestsessioncpu");
    storage.WriteString("KPIUsers", "KPICardBands", "BusiestSessionCPU:60:80,CPU:1:2");
    storage.WriteInteger("KPIProcesses", "KPICardHeight", 86);
    storage.WriteBool("KPIServers", "KPIStripVisible", false);
    TWTSKPIOptions loaded;
    loaded.LoadFromStorage(storage);
    EXPECT_FALSE(loaded.Strip(TWTSKPIScope::ksServers).Visible);
    EXPECT_TRUE(loaded.Strip(TWTSKPIScope::ksServers).IsCardVisible("CPU"));
    EXPECT_EQ(loaded.Strip(TWTSKPIScope::ksUsers).Bands, "BusiestSessionCPU:60:80");
    EXPECT_TRUE(loaded.Strip(TWTSKPIScope::ksUsers).Order.startsWith("LongestIdle,BusiestSessionCPU,"));
    EXPECT_EQ(loaded.Strip(TWTSKPIScope::ksProcesses).CardHeight, 86);

    TMemIniFile out;
    TIniSettingsStorage outStorage(&out);
    loaded.SaveToStorage(outStorage);
    QStringList sections;
    outStorage.ReadSections(sections);
    sections.sort();
    EXPECT_EQ(sections, (QStringList{"KPIProcesses", "KPIServers", "KPIUsers"}));
    TWTSKPIOptions again;
    again.LoadFromStorage(outStorage);
    for (TWTSKPIScope scope : KPIScopes)
    {
        EXPECT_TRUE(again.Strip(scope).SameCards(loaded.Strip(scope)));
        EXPECT_EQ(again.Strip(scope).CardHeight, loaded.Strip(scope).CardHeight);
    }
}

TEST_F(KPIAdapterTest, PassEdgeCases)
{
    TWTSKPIAdapter adapter(5);
    adapter.Sample(nullptr, false);
    EXPECT_TRUE(adapter.IsEmpty());
    EXPECT_FALSE(adapter.HoldsStaleData(FFarm.Servers()));

    adapter.Sample(nullptr, true);
    const TWTSKPISample& none = adapter.Samples().back();
    EXPECT_EQ(none.Servers, 0);
    EXPECT_EQ(none.CPUPercent, -1);
    EXPECT_EQ(none.FramesDropped, -1);
    EXPECT_EQ(none.LongestIdleMin, 0);

    FFarm.Pending("pending");
    EXPECT_FALSE(adapter.LacksFreshData(FFarm.Servers()));
    TWTSServerData noCounters;
    noCounters.SessionsValid = true;
    noCounters.ProcessesValid = true;
    noCounters.MemoryUsagePercent = 40;
    noCounters.MemoryAvailable = 4 * 1073741824ull;
    noCounters.AvgTcpRtt = 12;
    noCounters.MedianConnectionQualityScore = 80;
    noCounters.CPUUsage = 99;
    TWTSUserData quiet = KPISession(1, QString());
    quiet.DomainName.clear();
    quiet.ConnectionQualityScore = 90;
    TWTSUserData anna = KPISession(2, "anna");
    anna.ConnectionQualityScore = 40;
    FFarm.Add("nocounters", noCounters, {quiet, anna}, {KPIProcess(10, "word.exe"), KPIProcess(11, "WORD.EXE")});
    EXPECT_TRUE(adapter.LacksFreshData(FFarm.Servers()));

    TWTSServerData a = Counters();
    a.CPUUsage = 50;
    a.DiskFreeValid = true;
    a.DiskFreeMB = 1536;
    a.DiskFreeSpacePercent = 30;
    TWTSServerData b = a;
    b.DiskFreeMB = 0;
    FFarm.Add("first", a);
    FFarm.Add("second", b);
    adapter.Sample(FFarm.Servers(), true);
    const TWTSKPISample& s = adapter.Samples().back();
    EXPECT_EQ(s.Servers, 4);
    EXPECT_EQ(s.ServersPending, 1);
    EXPECT_EQ(s.ServersReachable, 3);
    EXPECT_EQ(s.SessionsTotal, 2);
    EXPECT_EQ(s.Processes, 2);
    EXPECT_EQ(s.DistinctImages, 1); // word.exe and WORD.EXE
    EXPECT_EQ(s.SessionsRepresented, 1);
    EXPECT_EQ(s.UsersRepresented, 1);
    EXPECT_EQ(s.UniqueUsers, 2); // the empty name counts as one user
    EXPECT_DOUBLE_EQ(s.MemoryPercent, 40);
    EXPECT_DOUBLE_EQ(s.CPUPercent, 50); // the server without counters gives no CPU
    EXPECT_DOUBLE_EQ(s.WorstRttMs, 12);
    EXPECT_DOUBLE_EQ(s.ConnectionQuality, 80);
    EXPECT_DOUBLE_EQ(s.MemoryHeadroomGB, 4);
    EXPECT_DOUBLE_EQ(s.DiskFreeGB, 1.5);
    EXPECT_EQ(s.FramesDropped, 0);
    EXPECT_EQ(adapter.Who(Card("FramesDropped")), ""); // no session dropped a frame
    EXPECT_EQ(s.PoorQualitySessions, 1);
    EXPECT_EQ(s.SessionsQualityKnown, 2);
    // Equal CPU: the first server in list order is the subject.
    EXPECT_EQ(adapter.Who(Card("BusiestServerCPU")), "first");
    EXPECT_EQ(adapter.JudgedCount(TWTSKPIScope::ksServers, Card("BusiestServerCPU")), 2);
    EXPECT_EQ(adapter.Who(Card("DiskFree")), "first");
    EXPECT_EQ(adapter.Companion(Card("DiskFree")), 1536 * 1048576ll);
    EXPECT_FALSE(adapter.LacksFreshData(FFarm.Servers()));
    EXPECT_FALSE(adapter.HoldsStaleData(FFarm.Servers()));
    EXPECT_TRUE(adapter.HoldsStaleData(nullptr));
}

// The distinct counts of a larger seeded farm against sets of upper-cased texts: the hash sets grow
// several times, hold texts of every length around their four-unit steps, mixed case and non-ASCII
// letters, and a user name that holds its own domain ("HALDEN\\anna" without domain is "halden" and
// "ANNA"). Two passes over the same farm give the same counts (the sets are cleared, nothing is left behind).
TEST_F(KPIAdapterTest, DistinctCountsMatchCaseInsensitiveSets)
{
    QRandomGenerator random(20261215);
    QSet<QString> users, images, addresses, sids, sessions;
    const auto text = [&](const char* stem, int range)
    {
        QString t = QString::fromLatin1(stem) + QString::number(random.bounded(range));
        if (random.bounded(5) == 0)
            t += QStringLiteral("\u00e9\u00c9");
        for (QChar& c : t)
            if (random.bounded(2) == 0 && c.unicode() < 0x80)
                c = c.toUpper();
        return t;
    };
    for (int server = 0; server < 40; ++server)
    {
        const QString name = QStringLiteral("rdsh%1").arg(server);
        QList<TWTSUserData> sessionList;
        for (uint32_t id = 1; id <= 60; ++id)
        {
            TWTSUserData u = KPISession(id, text("u", 900));
            if (id == 1)
            {
                u.DomainName = server % 2 ? QStringLiteral("halden") : QString();
                u.UserName = server % 2 ? QStringLiteral("ANNA") : QStringLiteral("HALDEN\\anna");
            }
            u.ClientAddress = QStringLiteral("10.0.%1.%2").arg(random.bounded(4)).arg(random.bounded(250));
            users.insert((u.DomainName.isEmpty() ? u.UserName : u.DomainName + u'\\' + u.UserName).toUpper());
            addresses.insert(u.ClientAddress);
            sessionList.append(u);
        }
        QList<TWTSProcessData> processList;
        for (uint32_t pid = 4; pid < 4 + 4 * 150; pid += 4)
        {
            TWTSProcessData p =
                KPIProcess(pid, text("image", 60) + QStringLiteral(".exe"), uint32_t(random.bounded(90)));
            p.UserSidString = QStringLiteral("S-1-5-21-") + text("", 3000);
            images.insert(p.ProcessName.toUpper());
            sids.insert(p.UserSidString.toUpper());
            sessions.insert(name + u':' + QString::number(p.SessionId));
            processList.append(p);
        }
        FFarm.Add(name, Counters(), sessionList, processList);
    }
    TWTSKPIAdapter adapter(5);
    for (int pass = 0; pass < 2; ++pass)
    {
        adapter.Sample(FFarm.Servers(), true);
        const TWTSKPISample& s = adapter.Samples().back();
        EXPECT_EQ(s.UniqueUsers, users.size()) << pass;
        EXPECT_EQ(s.DistinctImages, images.size()) << pass;
        EXPECT_EQ(s.ClientAddresses, addresses.size()) << pass;
        EXPECT_EQ(s.UsersRepresented, sids.size()) << pass;
        EXPECT_EQ(s.SessionsRepresented, sessions.size()) << pass;
    }
}

// The judged and over-band counts follow the catalogue's verdict for every entity: values exactly at a
// threshold and past both, a card where higher is better, a band the user moved, and a NaN and a negative
// reading that are judged but never over.
TEST_F(KPIAdapterTest, OverBandCountsFollowTheVerdicts)
{
    TWTSKPIOptions options = Defaults();
    options.Strip(TWTSKPIScope::ksServers).Bands = "BusiestServerCPU:60:80";
    KPIOptionsManagerInstance().ApplyOptions(options);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<double> values = {0, 6.99, 7, 14.99, 15, 59.9, 60, 70, 79.99, 80, 90, 100, 1e6, nan, -1};
    QList<TWTSUserData> sessions;
    QList<TWTSProcessData> processes;
    for (int i = 0; i < values.size(); ++i)
    {
        TWTSServerData data = Counters();
        data.ProcessCPUValid = true;
        data.CPUUsage = values[i];
        data.DiskFreeValid = true;
        data.DiskFreeSpacePercent = values[i];
        TWTSUserData session = KPISession(uint32_t(i + 1), QStringLiteral("u%1").arg(i));
        session.CPUUsage = values[i];
        TWTSProcessData process = KPIProcess(uint32_t(4 * i + 8), QStringLiteral("p.exe"));
        process.CPUUsage = values[i];
        FFarm.Add(QStringLiteral("rdsh%1").arg(i), data, {session}, {process});
    }
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    const struct
    {
        TWTSKPIScope Scope;
        const char* Key;
    } cards[] = {{TWTSKPIScope::ksServers, "BusiestServerCPU"},
                 {TWTSKPIScope::ksServers, "DiskFree"},
                 {TWTSKPIScope::ksUsers, "BusiestSessionCPU"},
                 {TWTSKPIScope::ksProcesses, "HeaviestProcessCPU"}};
    for (const auto& card : cards)
    {
        const TWTSKPIBands bands = KPIBandsForScope(options.Strip(card.Scope), card.Scope);
        int over = 0;
        for (double value : values)
        {
            const TKPIVerdict verdict = KPIVerdictOf(bands, Card(card.Key), value);
            over += verdict == TKPIVerdict::kvWarn || verdict == TKPIVerdict::kvBad;
        }
        EXPECT_EQ(adapter.JudgedCount(card.Scope, Card(card.Key)), values.size()) << card.Key;
        EXPECT_EQ(adapter.OverBand(card.Scope, Card(card.Key)), over) << card.Key;
    }
    // 60 and up, the moved band's warning threshold.
    EXPECT_EQ(adapter.OverBand(TWTSKPIScope::ksServers, Card("BusiestServerCPU")), 7);
    // 15 and below under the default band of free disk space.
    EXPECT_EQ(adapter.OverBand(TWTSKPIScope::ksServers, Card("DiskFree")), 5);
    EXPECT_EQ(ReadingOf(adapter, TWTSKPIScope::ksServers, "BusiestServerCPU").OverBand, 7);
}

// Servers whose names differ only in case are one server to the represented sessions; a server with a
// name of its own counts its sessions alone.
TEST_F(KPIAdapterTest, RepresentedSessionsOfServersNamedAlike)
{
    FFarm.Add("rdsh1", Counters(), {},
              {KPIProcess(8, "a.exe", 1), KPIProcess(12, "b.exe", 2), KPIProcess(16, "c.exe", 2)});
    FFarm.Add("RDSH1", Counters(), {}, {KPIProcess(8, "a.exe", 2), KPIProcess(12, "b.exe", 3)});
    FFarm.Add("rdsh2", Counters(), {}, {KPIProcess(8, "a.exe", 1), KPIProcess(12, "b.exe", 2)});
    FFarm.Add("rdsh3", Counters(), {}, {KPIProcess(8, "a.exe", 1), KPIProcess(12, "b.exe", 1)});
    FFarm.Pending("Rdsh3");
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    EXPECT_EQ(adapter.Samples().back().SessionsRepresented, 3 + 2 + 1);
}

// Texts that differ only in the upper units of two of their four-unit words: pairs such as these once
// hashed alike (a plain multiplication kept such a change in the upper bits, where two of them cancelled).
TEST_F(KPIAdapterTest, TextsDifferingInUpperUnitsCountApart)
{
    const char16_t pairs[][4] = {{0x4E02, 0x4E00, 0x4EAB, 0x4E95},
                                 {0x4E02, 0x4E01, 0x4EAB, 0x4E94},
                                 {0x4E02, 0x4E02, 0x4EAB, 0x4E97},
                                 {0x4E02, 0x4E03, 0x4EAB, 0x4E96}};
    QList<TWTSProcessData> processes;
    uint32_t pid = 8;
    for (const auto& pair : pairs)
        for (int half = 0; half < 4; half += 2)
        {
            const QString name =
                QStringLiteral("ABC") + QChar(pair[half]) + QStringLiteral("DEF") + QChar(pair[half + 1]);
            processes << KPIProcess(pid, name);
            processes.back().UserSidString = name;
            pid += 4;
        }
    FFarm.Add("rdsh", Counters(), {}, processes);
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    EXPECT_EQ(adapter.Samples().back().DistinctImages, 8);
    EXPECT_EQ(adapter.Samples().back().UsersRepresented, 8);
}

// The entities keep their texts' keys: a session or process whose texts change between two passes is
// counted by its new texts, one whose figures alone change by its old ones.
TEST_F(KPIAdapterTest, DistinctCountsFollowChangedTexts)
{
    TWTServer* server = FFarm.Add("rdsh", Counters(), {KPISession(1, "anna"), KPISession(2, "ANNA")},
                                  {KPIProcess(8, "a.exe"), KPIProcess(12, "A.EXE")});
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    EXPECT_EQ(adapter.Samples().back().UniqueUsers, 1);
    EXPECT_EQ(adapter.Samples().back().DistinctImages, 1);
    EXPECT_EQ(adapter.Samples().back().ClientAddresses, 0);
    EXPECT_EQ(adapter.Samples().back().UsersRepresented, 1);

    TWTSUserMap users;
    users[1] = KPISession(1, "anna");
    users[1].CPUUsage = 5;
    users[2] = KPISession(2, "bob");
    users[2].DomainName.clear();
    users[2].ClientAddress = QStringLiteral("10.0.0.1");
    server->UserList()->UpdateListFromData(&users);
    TWTSProcessMap processes;
    processes[8] = KPIProcess(8, "a.exe");
    processes[8].CPUUsage = 3;
    processes[12] = KPIProcess(12, "b.exe");
    processes[12].UserSidString = QStringLiteral("S-1-5-21-2");
    server->ProcessList()->UpdateListFromData(&processes);
    adapter.Sample(FFarm.Servers(), true);
    EXPECT_EQ(adapter.Samples().back().UniqueUsers, 2);
    EXPECT_EQ(adapter.Samples().back().DistinctImages, 2);
    EXPECT_EQ(adapter.Samples().back().ClientAddresses, 1);
    EXPECT_EQ(adapter.Samples().back().UsersRepresented, 2);
}

// The farm's text counts against a map, through adds and removals of keys in batches as folds bring and take
// them back. The keys share most of their slot bits, so they crowd into long runs that wrap past the table's end,
// and a removal must move back the entries after it: a key left behind a hole would be counted twice or lost.
TEST(KPITextCounts, CountDistinctKeysThroughAddsAndRemovals)
{
    QRandomGenerator random(20261218);
    TKPITextCounts counts;
    std::map<uint64_t, int> holders;
    const auto key = [&]
    {
        // 300 keys: the slot bits of a 1,024-slot table take 37 values, near its end or its start.
        const uint64_t n = random.bounded(300);
        return (((n % 37) + 1000) << 1 | (n / 37) << 40) | 1;
    };
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint64_t> batch;
        for (int i = random.bounded(12); i > 0; --i)
            batch.push_back(key());
        std::sort(batch.begin(), batch.end());
        batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
        if (random.bounded(3) == 0)
        {
            counts.Remove(batch); // keys nobody holds among them
            for (uint64_t k : batch)
                if (const auto it = holders.find(k); it != holders.end() && --it->second == 0)
                    holders.erase(it);
        }
        else
        {
            counts.Add(batch);
            for (uint64_t k : batch)
                ++holders[k];
        }
        ASSERT_EQ(counts.Count(), int32_t(holders.size())) << round;
    }
    // Every key taken back as often as it was brought leaves nothing, whatever order the holes came in.
    std::vector<uint64_t> all;
    for (const auto& [k, n] : holders)
        all.insert(all.end(), size_t(n), k);
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    for (uint64_t k : all)
    {
        counts.Remove({k});
        if (--holders[k] == 0)
            holders.erase(k);
        ASSERT_EQ(counts.Count(), int32_t(holders.size()));
    }
    counts.Add({5, 7});
    counts.Clear();
    EXPECT_EQ(counts.Count(), 0);
    counts.Add({7});
    EXPECT_EQ(counts.Count(), 1);
}

// The farm's counts follow the changes on the pool while the window's thread goes on handing more over: a reading
// counts every change made before it, in the order made (a key taken back right after it came is not counted).
TEST(KPITextCounts, FarmCountsEveryChangeHandedOverBeforeTheReading)
{
    const auto texts = std::make_shared<TKPIFarmTexts>(2);
    std::vector<uint64_t> held;
    for (uint64_t round = 0; round < 2000; ++round)
    {
        const std::vector<uint64_t> next{(round % 50) * 2 + 3, 1001, (round % 7) * 2 + 201};
        texts->Change(0, held, next);
        texts->Change(1, {}, {round * 2 + 1});
        texts->Change(1, {round * 2 + 1}, {});
        held = next;
        if (round % 97 == 0)
        {
            ASSERT_EQ(texts->Count(0), 3) << round;
            ASSERT_EQ(texts->Count(1), 0) << round;
        }
    }
    EXPECT_EQ(texts->Count(0), 3);
    texts->Clear();
    EXPECT_EQ(texts->Count(0), 0);
}

TEST_F(KPIAdapterTest, WindowTrimsAndItsLengthCanChange)
{
    TWTSKPIAdapter adapter(5);
    FFarm.Add("rdsh", Counters());
    TManualClock& clock = FClock.Clock();
    adapter.Sample(FFarm.Servers(), true); // t0
    clock.Advance(2000);
    adapter.Sample(FFarm.Servers(), true); // t0 + 2 s
    clock.Advance(5 * 60000 - 1000);
    adapter.Sample(FFarm.Servers(), true); // t0 + 5 min 1 s: the first is dropped, the second is 4 min 59 s old
    EXPECT_EQ(adapter.Samples().size(), 2u);
    adapter.Sample(FFarm.Servers(), false); // replaces the newest
    EXPECT_EQ(adapter.Samples().size(), 2u);
    clock.Advance(2 * 60000);
    adapter.Sample(FFarm.Servers(), true); // t0 + 7 min 1 s
    EXPECT_EQ(adapter.Samples().size(), 2u);
    clock.Advance(2 * 60000);
    adapter.Sample(FFarm.Servers(), true); // t0 + 9 min 1 s
    EXPECT_EQ(adapter.Samples().size(), 3u);

    EXPECT_EQ(adapter.Readings(TWTSKPIScope::ksServers).constFirst().Snapshot.History.size(), 3);
    const int builds = adapter.BuildCount();
    // A shorter window drops what now lies outside it at once and forgets the readings.
    adapter.SetWindowMinutes(1);
    EXPECT_EQ(adapter.WindowMinutes(), 1);
    EXPECT_EQ(adapter.Samples().size(), 1u);
    EXPECT_EQ(adapter.Readings(TWTSKPIScope::ksServers).constFirst().Snapshot.History.size(), 1);
    EXPECT_EQ(adapter.BuildCount(), builds + 1);
}

TEST_F(KPIAdapterTest, CardTextsAndVerdicts)
{
    TWTSServerData data = Counters();
    data.CPUUsage = 42.35;
    data.DiskQueueLength = 1.26;
    data.UptimeValid = true;
    data.SystemUptime = 3.5 * 86400;
    data.MemoryTotal = 16ull << 30;
    data.MemoryUsage = 12ull << 30;
    data.MemoryUsagePercent = 75;
    data.NetworkBytesReceivedSpeed = 1048576;
    QList<TWTSUserData> sessions;
    const TDateTime now = Now();
    for (uint32_t i = 1; i <= 16; ++i)
    {
        TWTSUserData u = KPISession(i, QStringLiteral("user%1").arg(i), i <= 4 ? 4 : 0);
        u.LastInputTime = now;
        u.LogonTime = now - 1.54 / 24;
        u.ClientAddress = QStringLiteral("10.0.0.%1").arg(i % 12);
        sessions << u;
    }
    QList<TWTSProcessData> processes;
    for (uint32_t i = 0; i < 2; ++i)
    {
        TWTSProcessData p = KPIProcess(100 + i, "app.exe");
        p.NumberOfThreads = 617;
        p.UserTime = 70;
        p.KernelTime = 30;
        processes << p;
    }
    FFarm.Add("RDSH01", data, sessions, processes);
    FFarm.Missing("RDSH02");
    FFarm.Missing("RDSH03");
    FFarm.Add("RDSH04", Counters());
    FFarm.Add("RDSH05", Counters());
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);

    using K = TWTSKPIScope;
    const struct
    {
        K Scope;
        const char* Key;
        const char* Value;
        const char* Delta;
        TKPIVerdict Verdict;
    } cards[] = {
        {K::ksServers, "CPU", "14%", "", TKPIVerdict::kvOk},
        {K::ksServers, "BusiestServerCPU", "42%", "", TKPIVerdict::kvOk},
        {K::ksServers, "DiskQueue", "1.3", "", TKPIVerdict::kvOk},
        {K::ksServers, "MinUptime", "3.5 d", "", TKPIVerdict::kvOk},
        {K::ksServers, "ServersOnline", "3", "(of 5)", TKPIVerdict::kvBad},
        {K::ksServers, "BusiestServerMemory", "75%", "(12 GB)", TKPIVerdict::kvOk},
        {K::ksServers, "TrafficPair", "8.4 Mbps / 0 bps", "", TKPIVerdict::kvUnjudged},
        {K::ksUsers, "DisconnectedSessions", "4", "(25%)", TKPIVerdict::kvWarn},
        {K::ksUsers, "ClientAddresses", "12", "(in 16 sessions)", TKPIVerdict::kvUnjudged},
        {K::ksUsers, "AvgSessionDuration", "1.5 h", "", TKPIVerdict::kvUnjudged},
        {K::ksProcesses, "Threads", "1234", "", TKPIVerdict::kvUnjudged},
        {K::ksProcesses, "ProcessUserKernel", "70 / 30 %", "", TKPIVerdict::kvUnjudged},
    };
    for (const auto& c : cards)
    {
        const TWTSKPIReading& reading = ReadingOf(adapter, c.Scope, c.Key);
        EXPECT_EQ(reading.Snapshot.ValueText, c.Value) << c.Key;
        EXPECT_EQ(reading.Snapshot.DeltaText, c.Delta) << c.Key;
        EXPECT_EQ(reading.Verdict, c.Verdict) << c.Key;
    }
    const TWTSKPIReading& disconnected = ReadingOf(adapter, K::ksUsers, "DisconnectedSessions");
    EXPECT_EQ(disconnected.BandValue, 25);
    EXPECT_TRUE(disconnected.Snapshot.Thresholds.isEmpty()); // the band judges the share, not the count
    const TWTSKPIReading& cpu = ReadingOf(adapter, K::ksServers, "BusiestServerCPU");
    ASSERT_EQ(cpu.Snapshot.Thresholds.size(), 2);
    EXPECT_EQ(cpu.Snapshot.Thresholds[0].Caption, "85");
    EXPECT_EQ(cpu.Snapshot.SubjectText, "RDSH01");
    EXPECT_EQ(cpu.Snapshot.MinText, "42");
    EXPECT_EQ(cpu.ListSize, 5);
    EXPECT_EQ(ReadingOf(adapter, K::ksServers, "MinUptime").Snapshot.UnitSuffix, "d");
}

TEST_F(KPIAdapterTest, PendingAndOfflineFarmsShowDashes)
{
    FFarm.Pending("a");
    FFarm.Pending("b");
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    const TWTSKPIReading& online = ReadingOf(adapter, TWTSKPIScope::ksServers, "ServersOnline");
    EXPECT_EQ(online.Snapshot.ValueText, "-");
    EXPECT_EQ(online.Verdict, TKPIVerdict::kvUnjudged);
    EXPECT_TRUE(online.Snapshot.History.isEmpty());
    for (const TGraphKPICardSnapshot& snapshot : adapter.Snapshots(TWTSKPIScope::ksUsers))
        EXPECT_EQ(snapshot.ValueText, "-") << snapshot.Title.toStdString();
}

TEST_F(KPIAdapterTest, ReadingsThenSnapshotsBuildOnce)
{
    TWTSServerData data = Counters();
    data.CPUUsage = 75;
    FFarm.Add("rdsh", data);
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    options.Strip(TWTSKPIScope::ksServers).SetOrder({"CPU", "DiskFree"});
    KPIOptionsManagerInstance().ApplyOptions(options);

    EXPECT_EQ(adapter.Readings(TWTSKPIScope::ksServers).size(), KPICardsInScope(TWTSKPIScope::ksServers).size())
        << "one reading per card the list offers";
    const QList<TGraphKPICardSnapshot> shown = adapter.Snapshots(TWTSKPIScope::ksServers);
    EXPECT_EQ(adapter.BuildCount(), 1);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].Title, "Average CPU");
    EXPECT_EQ(shown[1].Title, "Least free disk");
    EXPECT_EQ(shown[0].ValueText, "75%");
    EXPECT_TRUE(shown[0].AccentIsAlert);
    const TWTSKPIReading& cpu = ReadingOf(adapter, TWTSKPIScope::ksServers, "CPU");
    EXPECT_EQ(cpu.Verdict, TKPIVerdict::kvWarn);
    EXPECT_DOUBLE_EQ(cpu.Excess, 0.25);
    EXPECT_EQ(cpu.Snapshot.Thresholds.size(), 2);

    adapter.Sample(FFarm.Servers(), false);
    adapter.Snapshots(TWTSKPIScope::ksProcesses);
    adapter.Readings(TWTSKPIScope::ksProcesses);
    EXPECT_EQ(adapter.BuildCount(), 3);
}

TEST_F(KPIAdapterTest, HistoryStatisticsSkipMissingReadings)
{
    TWTServer* server = FFarm.Add("rdsh", Counters());
    TWTSKPIAdapter adapter(60);
    const auto sampleAt = [&](double cpu, bool counters, int minute)
    {
        TWTSServerData data = Counters();
        data.CountersValid = counters;
        data.CPUUsage = cpu;
        SampleAt(adapter, server, data, minute);
    };
    sampleAt(3, true, 1);
    sampleAt(50, false, 2); // no counters: a gap in the history
    sampleAt(7, true, 3);
    sampleAt(7, true, 4);
    const TGraphKPICardSnapshot& cpu = ReadingOf(adapter, TWTSKPIScope::ksServers, "CPU").Snapshot;
    ASSERT_EQ(cpu.History.size(), 4);
    EXPECT_TRUE(std::isnan(cpu.History[1]));
    EXPECT_EQ(cpu.MinText, "3.0");
    EXPECT_EQ(cpu.MaxText, "7.0");
    EXPECT_EQ(cpu.AvgText, "5.7");
    EXPECT_EQ(cpu.MinTimeText, "09:01");
    EXPECT_EQ(cpu.MaxTimeText, "09:03"); // the first of the two sevens
}

// For a card too narrow for its texts: the figure with no more digits than it needs, a pair's unit written once,
// and the Min / Avg / Max numbers in the unit of the figure above them, so that each can be shown whole.
TEST_F(KPIAdapterTest, NarrowCardsGetTheirFiguresWrittenShorter)
{
    TWTServer* server = FFarm.Add("rdsh", Counters());
    TWTSKPIAdapter adapter(60);
    const auto sampleAt = [&](double networkBits, double readBits, double writeBits, int minute)
    {
        TWTSServerData data = Counters();
        data.NetworkBytesReceivedSpeed = networkBits / 8;
        data.LogicalDiskReadSpeed = readBits / 8;
        data.LogicalDiskWriteSpeed = writeBits / 8;
        SampleAt(adapter, server, data, minute);
    };
    sampleAt(149.7e6, 6.3e9, 3.7e9, 1);
    const TGraphKPICardSnapshot& first = ReadingOf(adapter, TWTSKPIScope::ksServers, "NetworkTraffic").Snapshot;
    EXPECT_EQ(first.ValueText, "149.7 Mbps");
    EXPECT_EQ(first.ValueShortText, "150 Mbps");
    sampleAt(11.3e9, 6.3e9, 3.7e9, 2);
    const struct
    {
        const char* Key;
        const char* Value;
        const char* Shorter;
        const char* Stats;        // min, avg, max as the card writes them with room
        const char* ShorterStats; // the same in the unit of the figure, without it
    } cards[] = {
        {"NetworkTraffic", "11.3 Gbps", "", "149.7 Mbps 5.7 Gbps 11.3 Gbps", "0.15 5.7 11.3"},
        {"DiskReadWrite", "6.3 Gbps / 3.7 Gbps", "6.3 / 3.7 Gbps", "6.3 Gbps 6.3 Gbps 6.3 Gbps", "6.3 6.3 6.3"},
        {"TrafficPair", "11.3 Gbps / 0 bps", "", "149.7 Mbps 5.7 Gbps 11.3 Gbps", "0.15 5.7 11.3"},
    };
    for (const auto& c : cards)
    {
        const TGraphKPICardSnapshot& card = ReadingOf(adapter, TWTSKPIScope::ksServers, c.Key).Snapshot;
        EXPECT_EQ(card.ValueText, c.Value) << c.Key;
        EXPECT_EQ(card.ValueShortText, c.Shorter) << c.Key;
        EXPECT_EQ(QStringList({card.MinText, card.AvgText, card.MaxText}).join(u' '), c.Stats) << c.Key;
        EXPECT_EQ(QStringList({card.MinShortText, card.AvgShortText, card.MaxShortText}).join(u' '), c.ShorterStats)
            << c.Key;
    }
    // A plain figure is short already: the card only leaves its unit suffix out of the statistics.
    const TGraphKPICardSnapshot& cpu = ReadingOf(adapter, TWTSKPIScope::ksServers, "CPU").Snapshot;
    EXPECT_TRUE(cpu.ValueShortText.isEmpty() && cpu.MinShortText.isEmpty() && cpu.MaxShortText.isEmpty());
}

TEST(KPIFormats, FiguresDurationsAndHistory)
{
    const struct
    {
        double Value;
        const char* Text;
    } figures[] = {{0, "0"}, {-5, "0"}, {0.04, "0.0"}, {9.5, "9.5"}, {9.96, "10.0"}, {10, "10"}, {123.4, "123"}};
    for (const auto& c : figures)
        EXPECT_EQ(FormatKPIFigure(c.Value), c.Text) << c.Value;
    const struct
    {
        double Minutes;
        const char* Text;
    } durations[] = {{0.9, "0"}, {1.2, "0h1m"}, {45, "0h45m"}, {90, "1h30m"}, {3065, "2d3h5m"}};
    for (const auto& c : durations)
        EXPECT_EQ(FormatKPIDuration(c.Minutes), c.Text) << c.Minutes;
    EXPECT_EQ(Parenthesized({}), "");
    // A size grows to terabytes whatever unit the size format stops at, so that a card shows its number whole.
    TGeneralOptions general;
    general.SetDefaults();
    const double gigabyte = 1 << 30;
    const struct
    {
        TDisplayFormatPreset Format;
        double Bytes;
        const char* Text;
    } sizes[] = {{general.SizeFormat, 4.4296875 * gigabyte, "4.4 GB"},
                 {general.SizeFormat, 22410.5 * gigabyte, "21.9 TB"},
                 {TDisplayFormatPreset::dfpBytes, 22410.5 * gigabyte, "22 TB"}};
    for (const auto& c : sizes)
    {
        general.SizeFormat = c.Format;
        EXPECT_EQ(FormatKPIQuantity(general, c.Bytes, TWTSKPIQuantity::kqSize, 1), c.Text) << c.Bytes;
    }
    // So does a speed, in bits or bytes, whatever unit the speed format stops at; written for a narrow card, its
    // number has no more digits than it needs, or is written in the unit asked for.
    general.SetDefaults();
    const struct
    {
        TDisplayFormatPreset Format;
        TSpeedUnit Unit;
        double BytesPerSecond;
        int Exponent; // for the narrow card's number; -1 its own unit
        const char* Text;
        const char* Number;
        const char* NumberUnit;
    } speeds[] = {
        {general.SpeedFormat, TSpeedUnit::suBits, 7.825e9, -1, "62.6 Gbps", "62.6", "Gbps"},
        {TDisplayFormatPreset::dfpAutoKM_1, TSpeedUnit::suBits, 7.825e9, -1, "62.6 Gbps", "62.6", "Gbps"},
        {general.SpeedFormat, TSpeedUnit::suBits, 35.4875e6, -1, "283.9 Mbps", "284", "Mbps"},
        {general.SpeedFormat, TSpeedUnit::suBits, 35.4875e6, 3, "283.9 Mbps", "0.28", "Gbps"},
        {TDisplayFormatPreset::dfpAutoKMG_2, TSpeedUnit::suBits, 1.0125e9, -1, "8.10 Gbps", "8.1", "Gbps"},
        {TDisplayFormatPreset::dfpAutoKMG_0, TSpeedUnit::suBits, 1.0125e9, -1, "8 Gbps", "8", "Gbps"},
        {TDisplayFormatPreset::dfpAutoKM_1, TSpeedUnit::suBytes, 3.5 * gigabyte, -1, "3.5 GB/s", "3.5", "GB/s"},
        {general.SpeedFormat, TSpeedUnit::suBytes, 512, 2, "512 B/s", "0.00", "MB/s"},
        {general.SpeedFormat, TSpeedUnit::suBits, 0, -1, "0 bps", "0", "bps"},
    };
    for (const auto& c : speeds)
    {
        general.SpeedFormat = c.Format;
        general.SpeedUnit = c.Unit;
        EXPECT_EQ(FormatKPIQuantity(general, c.BytesPerSecond, TWTSKPIQuantity::kqSpeed, 1), c.Text) << c.Text;
        QString unit;
        EXPECT_EQ(ShortKPIQuantity(general, c.BytesPerSecond, TWTSKPIQuantity::kqSpeed, 1, c.Exponent, &unit), c.Number)
            << c.Text;
        EXPECT_EQ(unit, c.NumberUnit) << c.Text;
    }
    general.SetDefaults();
    QString unit = QStringLiteral("unchanged");
    EXPECT_EQ(ShortKPIQuantity(general, 123.4, TWTSKPIQuantity::kqPlain, 1, -1, &unit), "123");
    EXPECT_EQ(unit, "") << "a plain figure has no unit of its own";
    EXPECT_EQ(ShortKPIQuantity(general, 22410.5 * gigabyte, TWTSKPIQuantity::kqSize, 1, -1, &unit), "21.9");
    EXPECT_EQ(unit, "TB");
    EXPECT_EQ(PercentOf(3, 0), 0);
    EXPECT_EQ(PercentOf(1, 4), 25);
}

namespace WTSKPITest
{
// A farm that gives every card something to read: servers with and without counters, memory and uptime,
// one failing, one waiting, one not answering and two named alike; sessions in every state with and without
// the quality figures; processes with and without CPU, memory and user.
void FillMixedFarm(TFarm& farm, TDateTime now)
{
    QRandomGenerator random(20260105);
    const auto figure = [&random](int below) { return double(random.bounded(below * 10)) / 10; };
    const char* images[] = {"explorer.exe", "CHROME.exe", "chrome.EXE", "winword.exe", "svchost.exe"};
    for (int s = 0; s < 7; ++s)
    {
        TWTSServerData d;
        d.SessionsValid = d.ProcessesValid = true;
        d.CountersValid = s != 2;
        d.ProcessCPUValid = s % 3 != 1;
        d.MemoryTotal = s == 4 ? 0 : (16ull + s) << 30;
        d.MemoryUsage = (4ull + s) << 30;
        d.MemoryAvailable = d.MemoryTotal > d.MemoryUsage ? d.MemoryTotal - d.MemoryUsage : 0;
        d.MemoryUsagePercent = d.MemoryTotal ? 100.0 * double(d.MemoryUsage) / double(d.MemoryTotal) : 0;
        d.CPUUsage = figure(100);
        d.DiskFreeValid = s != 3;
        d.DiskFreeMB = 1000 + 777 * s;
        d.DiskFreeSpacePercent = figure(60);
        d.DiskBusyPercent = figure(100);
        d.DiskQueueLength = figure(5);
        d.PagefileUsagePercent = figure(100);
        d.LogicalDiskReadSpeed = figure(1000) * 1048576;
        d.LogicalDiskWriteSpeed = figure(1000) * 1048576;
        d.NetworkBytesReceivedSpeed = figure(900) * 1024;
        d.NetworkBytesSentSpeed = figure(900) * 1024;
        d.RDPReceivedRate = figure(500) * 1024;
        d.RDPSendRate = figure(500) * 1024;
        d.UptimeValid = s != 5;
        d.SystemUptime = 3600.0 * (5 + 31 * s);
        d.AvgTcpRtt = s == 1 ? 0 : figure(80);
        d.MedianConnectionQualityScore = s == 0 ? 0 : figure(100);
        QList<TWTSUserData> users;
        QList<TWTSProcessData> processes;
        for (int u = 0; u < 6; ++u)
        {
            TWTSUserData user = KPISession(uint32_t(u + 1), QStringLiteral("user%1").arg((s * 6 + u) % 17),
                                           uint32_t(u % 3 == 2   ? 4
                                                    : u % 4 == 3 ? 1
                                                                 : 0));
            if (u == 5)
                user.DomainName.clear();
            user.LastInputTime = u == 1 ? 0 : now - figure(90) / 1440;
            user.LogonTime = u == 4 ? 0 : now - figure(600) / 1440;
            user.DisconnectTime = user.State == 4 ? now - figure(200) / 1440 : 0;
            user.ClientAddress = u == 0 ? QString() : QStringLiteral("10.0.%1.%2").arg(s % 3).arg(u % 4);
            user.CPUUsage = figure(30);
            user.MemoryUsagePercent = figure(10);
            user.MemoryUsage = uint64_t(100 + 37 * u) << 20;
            user.CountProcesses = uint32_t(u % 4);
            user.ConnectionQualityScore = u % 3 == 1 ? 0 : figure(100);
            user.FramesSkippedClient = figure(20);
            user.FramesSkippedServer = figure(3);
            user.TcpRtt = u == 3 ? 0 : figure(200);
            user.TcpBandwidth = u == 2 ? 0 : figure(5000) * 1024;
            user.FrameQuality = u == 4 ? 0 : figure(100);
            user.OutputFps = u == 5 ? 0 : figure(30);
            user.LossRate = figure(5);
            user.RetransmissionRate = figure(5);
            user.AvgEncodingTime = u == 0 ? 0 : figure(40);
            user.RDPReceivedRate = figure(100) * 1024;
            user.RDPSendRate = figure(100) * 1024;
            user.SessionFlags = u == 0 ? -1 : u % 2;
            users << user;
        }
        for (int p = 0; p < 9; ++p)
        {
            TWTSProcessData process =
                KPIProcess(uint32_t(p * 4), QString::fromLatin1(images[(s + p) % 5]), uint32_t(p % 4));
            if (p % 4 == 3)
                process.UserSidString.clear();
            else
                process.UserSidString = QStringLiteral("S-1-5-21-%1").arg((s + p) % 6);
            process.CPUUsage = figure(50);
            process.MemoryUsage = uint64_t(20 + 13 * p) << 20;
            process.MemoryUsagePercent = figure(8);
            process.PeakMemoryUsagePercent = process.MemoryUsagePercent + figure(4);
            process.PeakWorkingSetSize = process.MemoryUsage + (uint64_t(p) << 20);
            process.PagefileUsage = uint64_t(p) << 22;
            process.NumberOfThreads = uint32_t(p == 2 ? 0 : 3 + 7 * p);
            process.HandleCount = uint32_t(p == 5 ? 0 : 40 + 91 * p);
            process.UserTime = 1000 + 333 * p;
            process.KernelTime = 400 + 111 * p;
            processes << process;
        }
        const QString name = s == 6 ? QStringLiteral("HOST0") : QStringLiteral("host%1").arg(s);
        farm.Add(name, d, users, processes,
                 s == 3 ? TRetrieveStatus::rsPartialSuccess : TRetrieveStatus::rsAllSucceeded);
    }
    farm.Pending("waiting");
    farm.Missing("gone");
}

// Everything a reading holds, as one line.
QString ReadingLine(const TWTSKPIAdapter& adapter, const TWTSKPIReading& r)
{
    const TGraphKPICardSnapshot& c = r.Snapshot;
    QStringList history;
    for (double v : c.History)
        history << QString::number(v, 'g', 10);
    QStringList second;
    for (double v : c.History2)
        second << QString::number(v, 'g', 10);
    QStringList thresholds;
    for (const auto& t : c.Thresholds)
        thresholds << QString::number(t.Value, 'g', 10) + u'=' + t.Caption;
    return QStringList{KPICardKey(r.Card),
                       QString::number(r.Value, 'g', 12),
                       QString::number(r.BandValue, 'g', 12),
                       QString::number(int(r.Verdict)),
                       QString::number(r.OverBand) + u'/' + QString::number(r.Judged),
                       QString::number(r.Excess, 'g', 10),
                       QString::number(r.ListSize),
                       adapter.Who(r.Card),
                       QString::number(adapter.Companion(r.Card)),
                       c.ValueText,
                       c.DeltaText,
                       c.SubjectText,
                       c.MinText + u' ' + c.MaxText + u' ' + c.AvgText + u' ' + c.MinTimeText + u' ' + c.MaxTimeText,
                       c.Title + u' ' + c.Description + u' ' + c.UnitSuffix + u' ' + c.MetricName,
                       QString::number(c.AccentColor, 16) + (c.AccentIsAlert ? u'!' : u' '),
                       history.join(u','),
                       second.join(u','),
                       thresholds.join(u',')}
        .join(u'|');
}
} // namespace WTSKPITest

// Every card of every list over a mixed farm, two samples apart, line for line as the pass and the
// builders gave them before the cards became one table.
TEST_F(KPIAdapterTest, EveryCardReadsAsBefore)
{
    const TDateTime now = Now();
    FillMixedFarm(FFarm, now);
    TWTSKPIAdapter adapter(30);
    adapter.Sample(FFarm.Servers(), true);
    FClock.Clock().Advance(60000);
    TWTSServerData changed = FFarm.Servers()->Item(0)->Data();
    changed.CPUUsage = 97.5;
    changed.DiskFreeSpacePercent = 2;
    TWTSServerSnapshot snapshot;
    snapshot.Sequence = 1000;
    snapshot.Status = TRetrieveStatus::rsAllSucceeded;
    snapshot.ServerData = changed;
    FFarm.Servers()->Item(0)->ApplyUpdateData(snapshot);
    adapter.Sample(FFarm.Servers(), true);
    QStringList lines;
    for (TWTSKPIScope scope : KPIScopes)
        for (const TWTSKPIReading& reading : adapter.Readings(scope))
            lines << KPIScopeName(scope) + u'|' + ReadingLine(adapter, reading);
    if (qEnvironmentVariableIsSet("KORVANE_KPI_DUMP"))
        for (const QString& line : lines)
            printf("%s\n", qPrintable(line));
    const QStringList expected = {
#include "WTS.KPITests.Cards.inc"
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
}

namespace WTSKPITest
{
// Every figure of the sample, the judged counts and the subjects of two adapters alike, to the last bit: both meet
// the entities in the list's order, so the same one of equally worst is named and sums add up alike.
void ExpectSameReadings(TWTSKPIAdapter& kept, TWTSKPIAdapter& full, int step)
{
    const TWTSKPISample& a = kept.Samples().back();
    const TWTSKPISample& b = full.Samples().back();
    const auto same = [&](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    const int32_t TWTSKPISample::*totals[] = {&TWTSKPISample::Servers,        &TWTSKPISample::ServersReachable,
                                              &TWTSKPISample::ServersPending, &TWTSKPISample::ServersMissing,
                                              &TWTSKPISample::ServersFailing, &TWTSKPISample::SessionsTotal,
                                              &TWTSKPISample::Processes};
    for (const auto total : totals)
        EXPECT_EQ(a.*total, b.*total) << "step " << step;
    for (const TKPICardRow& row : KPICardRows)
        for (const TKPIField* field : {&row.Field, &row.Figure, &row.Other})
            EXPECT_TRUE(same(field->Get(a), field->Get(b)))
                << row.Key << " at step " << step << ": " << field->Get(a) << " against " << field->Get(b);
    for (int card = 0; card < KPICardCount; ++card)
    {
        EXPECT_EQ(kept.Who(card), full.Who(card)) << KPICardKey(card).toStdString() << " at step " << step;
        EXPECT_EQ(kept.Companion(card), full.Companion(card)) << KPICardKey(card).toStdString();
        for (TWTSKPIScope scope : KPIScopes)
        {
            EXPECT_EQ(kept.OverBand(scope, card), full.OverBand(scope, card)) << KPICardKey(card).toStdString();
            EXPECT_EQ(kept.JudgedCount(scope, card), full.JudgedCount(scope, card)) << KPICardKey(card).toStdString();
        }
    }
}

// A session or process record of random figures, drawn from small ranges so that ties and repeated texts
// are common.
TWTSUserData ChurnSession(QRandomGenerator& random, uint32_t id, TDateTime now)
{
    TWTSUserData d = KPISession(id, QStringLiteral("user%1").arg(random.bounded(30)), random.bounded(3) == 0 ? 4 : 0);
    if (random.bounded(2))
        d.UserName = d.UserName.toUpper();
    d.LastInputTime = random.bounded(5) == 0 ? 0 : now - random.bounded(120) / 1440.0;
    d.LogonTime = now - random.bounded(600) / 1440.0 + (random.bounded(10) == 0 ? 0.01 : 0);
    d.DisconnectTime = d.State == 4 ? now - random.bounded(60) / 1440.0 : 0;
    d.ClientAddress = random.bounded(4) == 0 ? QString() : QStringLiteral("10.0.0.%1").arg(random.bounded(40));
    d.CPUUsage = random.bounded(8) * 12.5;
    d.MemoryUsagePercent = random.bounded(10);
    d.MemoryUsage = uint64_t(random.bounded(100)) << 20;
    d.CountProcesses = random.bounded(6);
    d.ConnectionQualityScore = random.bounded(4) * 30;
    d.FrameQuality = random.bounded(5) * 20;
    d.OutputFps = random.bounded(4) * 10;
    d.TcpRtt = random.bounded(5) * 25;
    d.TcpBandwidth = random.bounded(4) * 50000;
    d.LossRate = random.bounded(4);
    d.RetransmissionRate = random.bounded(4);
    d.SessionFlags = int32_t(random.bounded(3)) - 1;
    d.AvgEncodingTime = random.bounded(4) * 5;
    d.FramesSkippedClient = random.bounded(3);
    d.RDPReceivedRate = random.bounded(1000) / 7.0;
    return d;
}

TWTSProcessData ChurnProcess(QRandomGenerator& random, uint32_t pid)
{
    TWTSProcessData d = KPIProcess(pid, QStringLiteral("app%1.exe").arg(random.bounded(12)), random.bounded(1, 9));
    if (random.bounded(2))
        d.ProcessName = d.ProcessName.toUpper();
    d.UserSidString = random.bounded(5) == 0 ? QString() : QStringLiteral("S-1-5-21-%1").arg(random.bounded(20));
    d.CPUUsage = random.bounded(6) * 10;
    d.MemoryUsage = uint64_t(random.bounded(1, 400)) << 20;
    d.MemoryUsagePercent = random.bounded(30) / 3.0;
    d.PeakMemoryUsagePercent = d.MemoryUsagePercent + 1;
    d.PeakWorkingSetSize = d.MemoryUsage + (1 << 20);
    d.PagefileUsage = uint64_t(random.bounded(100)) << 20;
    d.NumberOfThreads = random.bounded(40);
    d.HandleCount = random.bounded(3) * 500;
    d.UserTime = random.bounded(100000);
    d.KernelTime = random.bounded(100000);
    return d;
}
} // namespace WTSKPITest

// The pass that keeps each server's folds reads what a pass over every entity reads, whatever changed
// between two passes: servers added (some named alike) and removed, sessions and processes added, removed
// and changed, a server's counters lost, a server gone stale and back, the clock moved, the bands changed,
// and the folds made ahead of a pass as refreshes arrive or only in it.
TEST_F(KPIAdapterTest, KeptFoldsReadAsAFullPassOverChurn)
{
    QRandomGenerator random(67);
    TWTSLiveLists lists;
    TWTSKPIAdapter kept(0);
    std::map<TWTServer*, std::pair<TWTSUserMap, TWTSProcessMap>> records;
    int named = 0;
    const auto addServer = [&]
    {
        // Every fourth server shares its name, in another case, with the one before.
        const QString name =
            named % 4 == 3 ? QStringLiteral("RDSH%1").arg(named - 1) : QStringLiteral("rdsh%1").arg(named);
        ++named;
        TWTServer* server = lists.AddServer(name, QString());
        TWTSServerData data = Counters();
        data.ProcessCPUValid = random.bounded(4) != 0;
        data.MemoryTotal = random.bounded(4) == 0 ? 0 : 64ull << 30;
        data.CPUUsage = random.bounded(10) * 10;
        TWTSServerSnapshot snapshot;
        snapshot.Status = TRetrieveStatus::rsAllSucceeded;
        snapshot.ServerData = data;
        server->ApplyUpdateData(snapshot);
        server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
        auto& [users, processes] = records[server];
        for (int i = random.bounded(12); i > 0; --i)
        {
            const uint32_t id = uint32_t(random.bounded(1, 60));
            users[id] = ChurnSession(random, id, Now());
        }
        for (int i = random.bounded(20); i > 0; --i)
        {
            const uint32_t pid = uint32_t(4 * random.bounded(2, 200));
            processes[pid] = ChurnProcess(random, pid);
        }
        server->UserList()->UpdateListFromData(&users);
        server->ProcessList()->UpdateListFromData(&processes);
    };
    for (int i = 0; i < 12; ++i)
        addServer();

    for (int step = 0; step < 150; ++step)
    {
        const int changes = random.bounded(1, 4);
        for (int c = 0; c < changes; ++c)
        {
            const auto& items = lists.Servers()->Items();
            TWTServer* server = items.empty() ? nullptr : items[size_t(random.bounded(int(items.size())))].get();
            switch (random.bounded(9))
            {
            case 0:
                addServer();
                break;
            case 1:
                if (server && items.size() > 4)
                {
                    records.erase(server);
                    lists.RemoveServer(server);
                }
                break;
            case 2: // sessions come, go and change
            case 3:
                if (server)
                {
                    auto& users = records[server].first;
                    const uint32_t id = uint32_t(random.bounded(1, 60));
                    if (random.bounded(3) == 0)
                        users.erase(id);
                    else
                        users[id] = ChurnSession(random, id, Now());
                    server->UserList()->UpdateListFromData(&users);
                }
                break;
            case 4: // processes come, go and change
            case 5:
                if (server)
                {
                    auto& processes = records[server].second;
                    const uint32_t pid = uint32_t(4 * random.bounded(2, 200));
                    if (random.bounded(3) == 0)
                        processes.erase(pid);
                    else
                        processes[pid] = ChurnProcess(random, pid);
                    server->ProcessList()->UpdateListFromData(&processes);
                }
                break;
            case 6: // stale, failed, or back
                if (server)
                {
                    const int state = random.bounded(3);
                    server->SetReachable(state != 0);
                    server->SetUpdateStatus(state == 1 ? TRetrieveStatus::rsAllFailed
                                                       : TRetrieveStatus::rsAllSucceeded);
                }
                break;
            case 7: // the counters or the memory size lost or back
                if (server)
                {
                    TWTSServerData data = server->Data();
                    data.CountersValid = random.bounded(3) != 0;
                    data.MemoryTotal = random.bounded(2) ? 64ull << 30 : 0;
                    server->AssignFromData(data);
                }
                break;
            case 8:
                FClock.Clock().Advance(random.bounded(1, 200000));
                break;
            }
        }
        if (step % 25 == 12)
        {
            TWTSKPIOptions options = Defaults();
            options.Strip(TWTSKPIScope::ksUsers).Bands = QStringLiteral("BusiestSessionCPU:%1:80,LongestIdle:%2:90")
                                                             .arg(random.bounded(10, 60))
                                                             .arg(random.bounded(5, 60));
            options.Strip(TWTSKPIScope::ksProcesses).Bands =
                QStringLiteral("HeaviestProcessCPU:%1:70").arg(random.bounded(10, 50));
            KPIOptionsManagerInstance().ApplyOptions(options);
        }
        if (random.bounded(2))
            kept.RefreshParts(lists.Servers());
        kept.Sample(lists.Servers(), true);
        TWTSKPIAdapter full(0);
        full.Sample(lists.Servers(), true);
        ExpectSameReadings(kept, full, step);
        if (HasFailure())
            return;
    }
}

// The folds made on the pool from the records the lists applied, taken as they arrive, read what a pass that folds
// every list's records at once reads and what a pass over the rows reads, the same one of equally worst entities
// named (lists whose lower keys came later are met in their own order): also when newer records came before the
// older folds arrived, servers went or lost their counters with folds on their way, a pass ran while folds were on
// their way (the lists' older folds standing in where only their revisions moved), or the bands changed.
TEST_F(KPIAdapterTest, FoldsOfRecordsOnThePoolReadAsAFullPass)
{
    QRandomGenerator random(29);
    FClock.Clock().SetLocalNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    TWTSLiveLists lists;
    TWTSKPIAdapter ahead(0);
    ahead.SetFoldsAhead(true);
    uint64_t sequence = 0;
    std::map<TWTServer*, std::pair<TWTSUserMap, TWTSProcessMap>> records;
    // The last snapshot of each server, held as the scheduler holds it: the lists' records stay while it does.
    std::map<TWTServer*, std::shared_ptr<const TWTSServerSnapshot>> last;
    const auto refresh = [&](TWTServer* server)
    {
        auto snapshot = std::make_shared<TWTSServerSnapshot>();
        snapshot->Sequence = ++sequence;
        snapshot->Status = TRetrieveStatus::rsAllSucceeded;
        snapshot->ServerData = server->Data();
        snapshot->Users = std::make_shared<const TWTSUserMap>(records[server].first);
        snapshot->Processes = std::make_shared<const TWTSProcessMap>(records[server].second);
        server->ApplyUpdateData(*snapshot);
        last[server] = std::move(snapshot);
    };
    const auto churn = [&](TWTServer* server)
    {
        auto& [users, processes] = records[server];
        for (int i = random.bounded(1, 8); i > 0; --i)
        {
            const uint32_t id = uint32_t(random.bounded(1, 40));
            if (random.bounded(4) == 0)
                users.erase(id);
            else
                users[id] = ChurnSession(random, id, Now());
            const uint32_t pid = uint32_t(4 * random.bounded(2, 120));
            if (random.bounded(4) == 0)
                processes.erase(pid);
            else
                processes[pid] = ChurnProcess(random, pid);
        }
        refresh(server);
    };
    int named = 0;
    const auto addServer = [&]
    {
        TWTServer* server = lists.AddServer(QStringLiteral("rdsh%1").arg(named++), QString());
        TWTSServerData data = Counters();
        data.ProcessCPUValid = random.bounded(4) != 0;
        data.MemoryTotal = random.bounded(4) == 0 ? 0 : 64ull << 30;
        server->AssignFromData(data);
        server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
        churn(server);
    };
    const auto anyServer = [&]
    {
        const auto& items = lists.Servers()->Items();
        return items[size_t(random.bounded(int(items.size())))].get();
    };
    for (int i = 0; i < 10; ++i)
        addServer();
    ahead.Sample(lists.Servers(), true);

    for (int step = 0; step < 60; ++step)
    {
        for (int c = random.bounded(1, 4); c > 0; --c)
            churn(anyServer());
        const int64_t before = ahead.ListsFolded();
        ahead.StartRefreshParts(lists.Servers());
        const int kind = random.bounded(6);
        switch (kind)
        {
        case 0: // newer records before the folds arrive: they supersede the folds on their way
            for (int c = random.bounded(1, 3); c > 0; --c)
                churn(anyServer());
            ahead.StartRefreshParts(lists.Servers());
            break;
        case 1: // a server goes, another comes, with folds on their way
        {
            TWTServer* gone = anyServer();
            records.erase(gone);
            last.erase(gone);
            lists.RemoveServer(gone);
            addServer();
            ahead.StartRefreshParts(lists.Servers());
            break;
        }
        case 2: // the counters lost or back with a refresh: its lists are folded again with their new gates
        {
            TWTServer* server = anyServer();
            TWTSServerData data = server->Data();
            data.CountersValid = !data.CountersValid;
            server->AssignFromData(data);
            refresh(server);
            ahead.StartRefreshParts(lists.Servers());
            break;
        }
        case 3: // a pass while folds are on their way merges the folds the lists had
            ahead.Sample(lists.Servers(), true);
            break;
        case 4:
            if (step % 3 == 0)
            {
                TWTSKPIOptions options = Defaults();
                options.Strip(TWTSKPIScope::ksUsers).Bands =
                    QStringLiteral("BusiestSessionCPU:%1:80").arg(random.bounded(10, 60));
                KPIOptionsManagerInstance().ApplyOptions(options);
            }
            break;
        default:
            FClock.Clock().Advance(random.bounded(1, 200000));
            break;
        }
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return ahead.PartsOnTheirWay() == 0; }, 30000)) << "step " << step;
        const int64_t arrived = ahead.ListsFolded();
        EXPECT_GT(arrived, before) << "step " << step;
        ahead.Sample(lists.Servers(), true);
        // The pass folds only the lists whose bands changed: the arrivals were folded on the pool.
        if (kind != 4)
        {
            EXPECT_EQ(ahead.ListsFolded(), arrived) << "step " << step;
        }
        TWTSKPIAdapter ofRecords(0);
        ofRecords.SetFoldsAhead(true);
        ofRecords.Sample(lists.Servers(), true);
        ExpectSameReadings(ahead, ofRecords, step);
        TWTSKPIAdapter rows(0);
        rows.Sample(lists.Servers(), true);
        ExpectSameReadings(ahead, rows, step);
        if (HasFailure())
            return;
    }
}

// The cards of the clock-moving reads, folded from each server's sorted session times, read what a look at
// every session in list order reads: the worst session is the first in farm order of the greatest value, also
// when an older time rounds to the same whole minute or another server ties; a session counts past the band
// from the threshold itself; a logon after the clock counts in no duration.
TEST_F(KPIAdapterTest, ClockMovingCardsReadAsSessionBySession)
{
    TWTSKPIOptions options = Defaults();
    options.Strip(TWTSKPIScope::ksUsers).Bands = QStringLiteral("LongestIdle:30:90,LongestDisconnected:10:60");
    KPIOptionsManagerInstance().ApplyOptions(options);
    FClock.Clock().SetLocalNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    const TDateTime now = Now();
    const auto minutesAgo = [&](double minutes) { return now - minutes / 1440; };
    const auto session = [&](uint32_t id, uint32_t state, double idle, double logon, double disconnected)
    {
        TWTSUserData d = KPISession(id, QStringLiteral("u%1").arg(id), state);
        d.LastInputTime = idle < 0 ? 0 : minutesAgo(idle);
        d.LogonTime = minutesAgo(logon);
        d.DisconnectTime = disconnected < 0 ? 0 : minutesAgo(disconnected);
        return d;
    };
    constexpr uint32_t Active = 0, Disconnected = 4;
    FFarm.Add("rdsh1", Counters(),
              {session(1, Disconnected, -1, 60, 10.2),  // 10 whole minutes, in the list before the older one
               session(2, Active, 30, 120, -1),         // idle at the band's threshold
               session(3, Disconnected, -1, 120, 10.7), // 10 whole minutes too, disconnected earlier
               session(4, Active, 29.99, 120, -1),      // logged on with 2, later in the list
               session(5, Active, 5, -30, -1)});        // logged on after the clock (a skewed server)
    FFarm.Add("rdsh2", Counters(),
              {session(1, Active, 30, 100, -1), // ties the first server's idle time
               session(2, Disconnected, -1, 90, 9.5)});
    TWTSKPIAdapter adapter(5);
    adapter.Sample(FFarm.Servers(), true);
    const TWTSKPISample& s = adapter.Samples().back();

    EXPECT_NEAR(s.LongestIdleMin, 30, 1e-6);
    EXPECT_EQ(adapter.Who(Card("LongestIdle")), "u2@rdsh1");
    EXPECT_EQ(s.LongestDisconnectedMin, 10);
    EXPECT_EQ(adapter.Who(Card("LongestDisconnected")), "u1@rdsh1");
    EXPECT_NEAR(s.LongestSessionMin, 120, 1e-6);
    EXPECT_EQ(adapter.Who(Card("LongestSession")), "u2@rdsh1");
    EXPECT_NEAR(s.AvgSessionHours, (60 + 120 + 120 + 120 + 100 + 90) / 6.0 / 60, 1e-6);
    EXPECT_EQ(adapter.JudgedCount(TWTSKPIScope::ksUsers, Card("LongestIdle")), 4);
    EXPECT_EQ(adapter.OverBand(TWTSKPIScope::ksUsers, Card("LongestIdle")), 2);
    EXPECT_EQ(adapter.JudgedCount(TWTSKPIScope::ksUsers, Card("LongestDisconnected")), 3);
    EXPECT_EQ(adapter.OverBand(TWTSKPIScope::ksUsers, Card("LongestDisconnected")), 2);
}

// A server's kept folds stay current until their key moves, and then only the list whose key moved is folded
// again: its own entities, the server's gates its rows read through, the bands of its rows, the server going
// offline and coming back. A refresh or a pass that finds no key moved folds nothing.
TEST_F(KPIAdapterTest, KeptFoldsGoStaleOnlyForWhatTheirKeyCovers)
{
    TWTSServerData data = Counters();
    data.MemoryTotal = 64ull << 30;
    data.ProcessCPUValid = true;
    TWTSUserMap users{{1, KPISession(1, QStringLiteral("anna"))}, {2, KPISession(2, QStringLiteral("ben"))}};
    TWTSProcessMap processes{{8, KPIProcess(8, QStringLiteral("word.exe"))}};
    TWTServer* server = FFarm.Add("rdsh1", data, {users[1], users[2]}, {processes[8]});
    FFarm.Add("rdsh2", data, {KPISession(1, QStringLiteral("cora"))}, {KPIProcess(8, QStringLiteral("excel.exe"))});
    const auto setBands = [](const QString& users, const QString& processes, const QString& servers)
    {
        TWTSKPIOptions options = Defaults();
        options.Strip(TWTSKPIScope::ksUsers).Bands = users;
        options.Strip(TWTSKPIScope::ksProcesses).Bands = processes;
        options.Strip(TWTSKPIScope::ksServers).Bands = servers;
        KPIOptionsManagerInstance().ApplyOptions(options);
    };
    const auto setData = [&](const std::function<void(TWTSServerData&)>& change)
    {
        change(data);
        server->AssignFromData(data);
    };
    // The lists folded again: rdsh1's sessions or processes for what changes on rdsh1, that list of both servers
    // for a band. Which list it was shows in the readings, which a full pass must give too.
    struct TCase
    {
        const char* What;
        std::function<void()> Change;
        int Lists;
    };
    const TCase cases[] = {
        {"nothing", [] {}, 0},
        {"a session's value",
         [&]
         {
             users[2].CPUUsage = 40;
             server->UserList()->UpdateListFromData(&users);
         },
         1},
        {"a process added",
         [&]
         {
             processes[12] = KPIProcess(12, QStringLiteral("teams.exe"));
             processes[12].CPUUsage = 30;
             server->ProcessList()->UpdateListFromData(&processes);
         },
         1},
        {"the counters lost", [&] { setData([](TWTSServerData& d) { d.CountersValid = false; }); }, 1},
        {"the processes' CPU lost", [&] { setData([](TWTSServerData& d) { d.ProcessCPUValid = false; }); }, 1},
        {"the memory size lost", [&] { setData([](TWTSServerData& d) { d.MemoryTotal = 0; }); }, 2},
        {"a server figure", [&] { setData([](TWTSServerData& d) { d.CPUUsage = 75; }); }, 0},
        {"a session card's band", [&] { setBands(QStringLiteral("BusiestSessionCPU:30:60"), {}, {}); }, 2},
        {"a process card's band",
         [&] { setBands(QStringLiteral("BusiestSessionCPU:30:60"), QStringLiteral("HeaviestProcessCPU:20:50"), {}); },
         2},
        {"a server card's band",
         [&]
         {
             setBands(QStringLiteral("BusiestSessionCPU:30:60"), QStringLiteral("HeaviestProcessCPU:20:50"),
                      QStringLiteral("BusiestServerCPU:50:70"));
         },
         0},
        {"offline", [&] { server->SetReachable(false); }, 2},
        {"still offline", [] {}, 0},
        {"back online", [&] { server->SetReachable(true); }, 2},
    };
    TWTSKPIAdapter adapter(0);
    adapter.Sample(FFarm.Servers(), true);
    for (const TCase& c : cases)
    {
        const int64_t before = adapter.ListsFolded();
        c.Change();
        adapter.RefreshParts(FFarm.Servers());
        EXPECT_EQ(adapter.ListsFolded() - before, c.Lists) << c.What;
        // The pass after the refresh finds every fold current.
        adapter.Sample(FFarm.Servers(), true);
        EXPECT_EQ(adapter.ListsFolded() - before, c.Lists) << c.What << ", then a pass";
        TWTSKPIAdapter full(0);
        full.Sample(FFarm.Servers(), true);
        ExpectSameReadings(adapter, full, int(&c - cases));
    }
}

// A farm big enough that the lists to fold are shared out over the compute pool reads as the folds made one
// server at a time on the caller's thread read, over refreshes that change a few servers.
TEST_F(KPIAdapterTest, FoldsSharedOutOverThePoolReadAsFoldsMadeInTurn)
{
    QRandomGenerator random(91);
    FClock.Clock().SetLocalNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    std::vector<std::pair<TWTSUserMap, TWTSProcessMap>> records(24);
    const auto fill = [&](size_t s)
    {
        auto& [users, processes] = records[s];
        users.clear();
        processes.clear();
        for (uint32_t id = 1; id <= 60; ++id)
            users[id] = ChurnSession(random, id, Now());
        for (uint32_t pid = 4; pid <= 4 * 250; pid += 4)
            processes[pid] = ChurnProcess(random, pid);
    };
    std::vector<TWTServer*> servers;
    for (size_t s = 0; s < records.size(); ++s)
    {
        fill(s);
        TWTSServerData data = Counters();
        data.MemoryTotal = 64ull << 30;
        data.ProcessCPUValid = s % 3 != 0;
        servers.push_back(FFarm.Add(QStringLiteral("rdsh%1").arg(s), data));
        servers.back()->UserList()->UpdateListFromData(&records[s].first);
        servers.back()->ProcessList()->UpdateListFromData(&records[s].second);
    }
    TWTSKPIAdapter kept(0);
    kept.Sample(FFarm.Servers(), true); // every list: on the pool
    for (int step = 0; step < 6; ++step)
    {
        // A few servers change: folded on the caller's thread, the others kept from the pool's folds.
        for (int changed = 0; changed < 2; ++changed)
        {
            const size_t s = size_t(random.bounded(int(records.size())));
            fill(s);
            servers[s]->UserList()->UpdateListFromData(&records[s].first);
            servers[s]->ProcessList()->UpdateListFromData(&records[s].second);
        }
        kept.Sample(FFarm.Servers(), true);
        TWTSKPIAdapter full(0);
        full.Sample(FFarm.Servers(), true);
        ExpectSameReadings(kept, full, step);
        if (HasFailure())
            return;
    }
}
