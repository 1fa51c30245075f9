/*
 * Tests option managers that exist once per process, using two small ones whose overrides leave
 * traces in counters and in an event list. The tests cover creation under contention, defaults,
 * applying, loading, writing to an ini file and release. As the instances and traces outlive a
 * single test, the fixture releases the managers before and after each one, and every test creates
 * what it needs through GetInstance.
 */
#include <gtest/gtest.h>

#include "Common.OptionsManager.h"
#include "Settings.Storage.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

namespace
{
struct TProbeOptions
{
    int32_t Level = 0;
    QString Name;
};

// Atomic because the constructor runs on whichever thread gets there first, and a second
// construction on another thread must be counted rather than lost.
std::atomic<int> ProbeConstructions{0};
QStringList ProbeEvents; // main-thread only

// Records which overrides ran; clamps Level to 0..10 when validating.
class TProbeOptionsManager : public TOptionsManager<TProbeOptions, TProbeOptionsManager>
{
public:
    TProbeOptionsManager()
    {
        ++ProbeConstructions;
        std::this_thread::yield(); // widen the window in which other threads may race
    }
    ~TProbeOptionsManager() override { ProbeEvents.append(QStringLiteral("free probe")); }

    // Creation already applies once, so a test that then applies options expects 2.
    int Applied = 0;
    // A copy taken inside DoApply, which shows that the new options were validated and stored
    // before the override ran.
    TProbeOptions SeenInApply;

protected:
    void DoSetDefaults() override
    {
        FOptions.Level = 5;
        FOptions.Name = QStringLiteral("default");
    }
    void DoLoadFromStorage(ISettingsStorage& storage) override
    {
        // The current value serves as the default, so a key missing from the storage leaves its
        // field alone: with only Level=7 stored, Name stays "default".
        FOptions.Level = storage.ReadInteger(QStringLiteral("Probe"), QStringLiteral("Level"), FOptions.Level);
        FOptions.Name = storage.ReadString(QStringLiteral("Probe"), QStringLiteral("Name"), FOptions.Name);
    }
    void DoSaveToStorage(ISettingsStorage& storage) override
    {
        storage.WriteInteger(QStringLiteral("Probe"), QStringLiteral("Level"), FOptions.Level);
        storage.WriteString(QStringLiteral("Probe"), QStringLiteral("Name"), FOptions.Name);
    }
    void DoValidate(TProbeOptions& options) override { options.Level = std::clamp(options.Level, 0, 10); }
    void DoApply() override
    {
        ++Applied;
        SeenInApply = FOptions;
    }
};

// A second record type, to see the release order.
struct TOtherProbeOptions
{
    // Starts false while DoSetDefaults makes it true, so Flag=1 in the saved file proves that the
    // derived defaults were set.
    bool Flag = false;
};

class TOtherProbeManager : public TOptionsManager<TOtherProbeOptions, TOtherProbeManager>
{
public:
    ~TOtherProbeManager() override { ProbeEvents.append(QStringLiteral("free other")); }

protected:
    void DoSetDefaults() override { FOptions.Flag = true; }
    void DoLoadFromStorage(ISettingsStorage&) override {}
    void DoSaveToStorage(ISettingsStorage& storage) override
    {
        storage.WriteBool(QStringLiteral("Other"), QStringLiteral("Flag"), FOptions.Flag);
    }
};

class OptionsManagerTest : public ::testing::Test
{
protected:
    // Releasing comes first, because the destructors add to ProbeEvents; clearing before that
    // would leave stray entries for the test.
    void SetUp() override
    {
        TProbeOptionsManager::ReleaseInstance();
        TOtherProbeManager::ReleaseInstance();
        ProbeConstructions = 0;
        ProbeEvents.clear();
    }
    // Runs before the fixture's members are destroyed, so the settings manager is released while
    // the temporary directory still exists. The next test also starts without one, which the first
    // Persist in the file test relies on.
    void TearDown() override
    {
        TProbeOptionsManager::ReleaseInstance();
        TOtherProbeManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
    }

    // Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
    // comparison.
    QByteArray FileBytes()
    {
        QFile file(FPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FTemp;
    // Built from FTemp, so it must stay declared after it.
    const QString FPath = FTemp.path() + QStringLiteral("/options.ini");
};

TEST_F(OptionsManagerTest, FiftyThreadsGetOneInstance)
{
    constexpr int threadCount = 50;
    // Holds each thread until the fiftieth has arrived, so that the calls to GetInstance fall as
    // close together as possible.
    std::latch start(threadCount);
    // Sized beforehand with one slot per thread, so the writes need no lock; the slots are read
    // only after all threads are joined.
    std::vector<TProbeOptionsManager*> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    threads.reserve(size_t(threadCount));
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back(
            [&, i]
            {
                start.arrive_and_wait();
                seen[i] = &TProbeOptionsManager::GetInstance();
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ProbeConstructions.load(), 1);
    for (TProbeOptionsManager* instance : seen)
        EXPECT_EQ(instance, seen.front());
}

TEST_F(OptionsManagerTest, CreationSetsTheDerivedDefaultsAndAppliesThemOnce)
{
    TProbeOptionsManager& manager = TProbeOptionsManager::GetInstance();
    EXPECT_EQ(manager.GetOptions().Level, 5);
    EXPECT_EQ(manager.GetOptions().Name, QStringLiteral("default"));
    EXPECT_EQ(manager.Applied, 1);
    EXPECT_EQ(manager.SeenInApply.Name, QStringLiteral("default"));
}

TEST_F(OptionsManagerTest, ApplyValidatesStoresAppliesAndAnnounces)
{
    TProbeOptionsManager& manager = TProbeOptionsManager::GetInstance();
    TOptionsManagerBase* sender = nullptr;
    TProbeOptions seenByHandler;
    // Reads the options through GetInstance rather than from its argument, to check that they are
    // already in place when the handler is called.
    manager.OnApplied = [&](TOptionsManagerBase* s)
    {
        sender = s;
        seenByHandler = TProbeOptionsManager::GetInstance().GetOptions();
    };
    TProbeOptions changed = manager.GetOptions();
    changed.Level = 99;
    changed.Name = QStringLiteral("changed");
    manager.ApplyOptions(changed);

    // The 99 was clamped to 10 by DoValidate, and the handler and DoApply saw the clamped value
    // too.
    EXPECT_EQ(manager.GetOptions().Level, 10);
    EXPECT_EQ(manager.Applied, 2);
    EXPECT_EQ(manager.SeenInApply.Level, 10);
    EXPECT_EQ(sender, &manager);
    EXPECT_EQ(seenByHandler.Level, 10);
    EXPECT_EQ(seenByHandler.Name, QStringLiteral("changed"));
}

TEST_F(OptionsManagerTest, LoadDoesNotApplyAndPersistWritesTheWholeFile)
{
    auto storage = std::make_shared<TIniSettingsStorage>(FPath);
    // Stays in memory, as the later check that no file exists shows. Name is left out on purpose
    // so that loading has a missing key to deal with.
    storage->WriteInteger(QStringLiteral("Probe"), QStringLiteral("Level"), 7);
    TProbeOptionsManager& manager = TProbeOptionsManager::GetInstance();
    manager.LoadFromStorage(*storage);
    EXPECT_EQ(manager.GetOptions().Level, 7);
    EXPECT_EQ(manager.GetOptions().Name, QStringLiteral("default"));
    EXPECT_EQ(manager.Applied, 1) << "loading does not apply";

    manager.Persist(); // no settings manager yet: nothing happens
    EXPECT_FALSE(QFile::exists(FPath));

    SettingsManager().Initialize(storage);
    TOtherProbeManager::GetInstance().SaveToStorage(*storage); // another manager's unsaved change
    TProbeOptions changed = manager.GetOptions();
    changed.Name = QStringLiteral("persisted");
    manager.ApplyOptions(changed);
    manager.Persist();
    // Level comes from the load, Name from the apply and Flag from the other manager, so Persist
    // wrote all that the storage held and not just its own section. The bytes also fix the UTF-8
    // mark, the CRLF line ends and the blank line after each section.
    EXPECT_EQ(FileBytes(),
              QByteArray("\xEF\xBB\xBF[Probe]\r\nLevel=7\r\nName=persisted\r\n\r\n[Other]\r\nFlag=1\r\n\r\n"));
}

TEST_F(OptionsManagerTest, ReleaseFreesInReverseOrderOfCreation)
{
    // The probe is created first and the other second, so the events must list the other one
    // first.
    TProbeOptionsManager::GetInstance();
    TOtherProbeManager::GetInstance();
    ReleaseOptionsManagers();
    EXPECT_EQ(ProbeEvents, (QStringList{QStringLiteral("free other"), QStringLiteral("free probe")}));
    EXPECT_FALSE(TProbeOptionsManager::HasInstance());
    EXPECT_FALSE(TOtherProbeManager::HasInstance());

    TProbeOptionsManager::GetInstance(); // a fresh one after release starts from the defaults again
    EXPECT_EQ(ProbeConstructions.load(), 2);
    EXPECT_EQ(TProbeOptionsManager::GetInstance().GetOptions().Level, 5);
}
} // namespace
