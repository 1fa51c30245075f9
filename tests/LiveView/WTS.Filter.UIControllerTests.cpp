/*
 * Drives the filter controller through real widgets and checks what reaches the bars, the live
 * controller's stored options and the settings file. A click, a typed search or a drill-down goes
 * through a bar to the controller, which stores the list's options and refreshes the status text.
 * The fixture counts settings writes by key, so a test can tell one store from several or from
 * none. Restarting on the same temporary folder shows what survives a run. Two tests at the end
 * work without the fixture: one links a bar to a populated process list through callbacks, the
 * other calls a controller that was never initialized.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "Filter.Engine.h"
#include "Filter.Presets.Manager.h"
#include "Filter.UI.Chip.h"
#include "Filter.UI.Frame.h"
#include "Filter/FilterTestEntity.h"
#include "SQLiteTable3.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"
#include "WTS.ColumnCaptions.h"
#include "WTS.Controller.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.Server.h"
#include "WTS.Filter.Fields.User.h"
#include "WTS.Filter.UIController.h"
#include "WTS.FilterEngines.h"
#include "WTS.LiveLists.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Snapshot.h"

namespace FilterUIControllerTests
{
using O = TFilterOperator;
using FT = TFilterFieldType;
using FilterTests::MakeCondition;
using FilterTests::QueryOf;

// The settings file, counting the writes of every key.
class TCountingStorage : public TIniSettingsStorage
{
public:
    using TIniSettingsStorage::TIniSettingsStorage;
    // Counts first and then forwards to the real file, so the values can still be read back after
    // a restart. The count goes by key alone: the same key written in two sections would add up in
    // one entry.
    void WriteString(const QString& section, const QString& key, const QString& value) override
    {
        ++Writes[key];
        TIniSettingsStorage::WriteString(section, key, value);
    }
    QHash<QString, int> Writes;
};

// The live-view controller with its three list trees and a host panel above each, the settings file in a
// temporary folder; a restart frees everything and builds it again from the same file.
class FilterUIControllerTest : public ::testing::Test
{
protected:
    // If the temporary folder cannot be made, the fatal assertion skips Start, and TearDown then
    // finds no controller and returns at once.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Start();
    }

    void TearDown() override { Stop(); }

    // The order matters: the settings must be in place before the live controller loads from them,
    // and the preset must exist before the bars are built, because HighCpuButton looks for its
    // button on the finished bar.
    void Start()
    {
        FStorage = std::make_shared<TCountingStorage>(FDir.filePath("options.ini"));
        SettingsManager().Initialize(FStorage);
        // The live controller takes the trees as servers, users, processes, the reverse of the
        // array's order; the UI controller below takes them in array order.
        FLive = std::make_unique<TWTSController>(&FTrees[2], &FTrees[1], &FTrees[0], 1, 5000);
        FLive->LoadFromStorage(*FStorage);
        TFilterPresetsManager* presets = FLive->PresetsManager();
        presets->Initialize();
        TFilterPreset* cpu = presets->AddPreset(
            "High CPU", "",
            QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(6, FT::ftDouble, O::foGreaterThan, "50")}));
        // The flag is set on the preset AddPreset returned, so UpdatePreset has to follow to tell
        // the manager about the change.
        cpu->ShowButton = true;
        presets->UpdatePreset(cpu);
        FHighCpu = cpu->ID;
        FController = std::make_unique<TWTSFilterUIController>(&FForm, FLive.get(), &FHosts[0], &FHosts[1], &FHosts[2],
                                                               &FTrees[0], &FTrees[1], &FTrees[2]);
        FController->Initialize();
        // Counting starts here, so the tests see only the writes made after the set-up.
        FStorage->Writes.clear();
    }

    // Takes everything down in the reverse order of use: frames, UI controller, bars, live
    // controller, storage. Without a controller there is nothing to do, which covers a failed
    // SetUp.
    void Stop()
    {
        if (!FController)
            return;
        FController->FinalizeFrames();
        FController.reset();
        // The hosts are fixture members and outlive a restart, so their bars are deleted by hand.
        // Left in place, the old bars would sit beside the new ones and be found by searches among
        // the host's children.
        for (QWidget& host : FHosts)
            qDeleteAll(host.findChildren<TFilterFrame*>(Qt::FindDirectChildrenOnly));
        FLive.reset();
        // The flush comes once both controllers are gone and before the storage is released, so
        // the next Start reads from the file what this run wrote. The shared settings manager is
        // then detached from this test's storage.
        FStorage->Flush();
        SettingsManager().Initialize(nullptr);
        FStorage.reset();
    }

    void Restart()
    {
        Stop();
        Start();
    }

    // Takes the index used for FHosts and FTrees: 0 is processes, 1 is users, and any other value
    // gives the servers bar.
    TFilterFrame* Bar(int list) const
    {
        return list == 0   ? FController->ProcessFilterFrame()
               : list == 1 ? FController->UserFilterFrame()
                           : FController->ServerFilterFrame();
    }
    // The button is found by its object name, "sbPreset" followed by the preset's ID; for ID 3
    // that is "sbPreset3". The result is null if the bar has no such button.
    QToolButton* HighCpuButton() const
    {
        return Bar(0)->findChild<QToolButton*>(QStringLiteral("sbPreset%1").arg(FHighCpu));
    }
    // A key that was never written reads as 0, and asking for it adds no entry, so
    // Writes.isEmpty() stays usable afterwards.
    int Writes(const QString& key) const { return FStorage->Writes.value(key); }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the storage
    // that writes into it, and the widgets outlive the controllers that hold their addresses.
    QTemporaryDir FDir;
    QWidget FForm;
    std::array<QWidget, 3> FHosts;   // processes, user sessions, servers
    std::array<TListTree, 3> FTrees; // the same order
    std::shared_ptr<TCountingStorage> FStorage;
    std::unique_ptr<TWTSController> FLive;
    std::unique_ptr<TWTSFilterUIController> FController;
    int32_t FHighCpu = 0;
};

TEST_F(FilterUIControllerTest, BarsSitAtopTheirHostsWithTheirNames)
{
    EXPECT_EQ(Bar(0)->parentWidget(), &FHosts[0]);
    EXPECT_EQ(Bar(0)->objectName(), "FilterFrame");
    EXPECT_EQ(Bar(1)->objectName(), "UserFilterFrame");
    EXPECT_EQ(Bar(2)->objectName(), "ServerFilterFrame");
    EXPECT_EQ(FHosts[1].layout()->indexOf(Bar(1)), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Bar(i)->Initialized());
    EXPECT_TRUE(FStorage->Writes.isEmpty());
}

TEST_F(FilterUIControllerTest, EveryChangeWritesTheListsKeysOnce)
{
    // Typed letters apply once, when the pause after the last one is over.
    auto* search = Bar(1)->findChild<QLineEdit*>("edQuickSearch");
    QTest::keyClicks(search, "ta");
    // Read straight after the key clicks, while the pause is still running, so nothing may be
    // stored yet.
    EXPECT_EQ(Writes("UserFilterQuickSearch"), 0);
    // The wait ends at the first write; the 30 seconds are only an upper limit for a slow machine.
    // The extra 50 ms that follow give a surplus second write time to show up in the counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Writes("UserFilterQuickSearch") > 0; }, 30000));
    QTest::qWait(50);
    for (const char* key : {"UserFilterActivePresetIDs", "UserFilterQuickSearch", "UserFilterQuery"})
        EXPECT_EQ(Writes(key), 1) << key;
    EXPECT_EQ(Writes("ProcessFilterQuery"), 0);
    EXPECT_EQ(FLive->UserFilterOptions().Filter.QuickSearch, "ta");
    // No server was added, so both numbers are 0; the text appears at all because a quick search
    // is active.
    EXPECT_EQ(Bar(1)->StatusText(), "Showing 0 of 0");

    // A preset button of the processes bar: its keys, once.
    QTest::mouseClick(HighCpuButton(), Qt::LeftButton);
    EXPECT_EQ(Writes("ProcessFilterActivePresetIDs"), 1);
    EXPECT_EQ(FLive->ProcessFilterOptions().Filter.ActivePresetIDs, QString::number(FHighCpu));
    EXPECT_EQ(FLive->ProcessFilterOptions().Filter.CurrentQuery.Conditions.size(), 1);

    // Without an active filter the status hides.
    Bar(1)->ClearFilters();
    FController->UpdateAllStatuses();
    EXPECT_EQ(Bar(1)->StatusText(), "");
    // The window is never shown, so isVisible would be false in any case. isVisibleTo asks whether
    // the label would show if its bar did, which tells a hidden label from an unshown window.
    EXPECT_FALSE(Bar(1)->findChild<QLabel*>("lblStatus")->isVisibleTo(Bar(1)));
}

TEST_F(FilterUIControllerTest, ARestartRestoresTheUsersOwnConditionsNextToTheActivePresets)
{
    // The last run left a preset switched on, a condition the user added next to it and a quick search.
    TProcessFilterOptions last;
    // The stored query holds the preset's condition and the user's own side by side, and the
    // preset's ID is kept apart from it. After the restart the bar must work out from the two
    // which condition belongs to the preset.
    last.Filter.CurrentQuery =
        QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(6, FT::ftDouble, O::foGreaterThan, "50"),
                                                MakeCondition(0, FT::ftString, O::foContains, "svc")});
    last.Filter.ActivePresetIDs = QString::number(FHighCpu);
    last.Filter.QuickSearch = "ph";
    FLive->ApplyProcessFilterOptions(last);
    const QString storedQuery = FilterQueryToJSON(last.Filter.CurrentQuery);

    // Start adds the preset again and sets FHighCpu anew. The checks below rely on the preset
    // getting the same ID as in the first run, since the stored options still name the old one.
    Restart();
    EXPECT_TRUE(FStorage->Writes.isEmpty()); // restoring stores nothing
    EXPECT_EQ(FilterQueryToJSON(Bar(0)->GetQuery()), storedQuery);
    EXPECT_EQ(Bar(0)->findChildren<TModernFilterChip*>().size(), 2);
    EXPECT_EQ(Bar(0)->GetActivePresetIDsStr(), QString::number(FHighCpu));
    EXPECT_TRUE(HighCpuButton()->isChecked());
    EXPECT_EQ(Bar(0)->GetQuickSearchText(), "ph");
    EXPECT_EQ(Bar(0)->StatusText(), "Showing 0 of 0");

    // Switching the preset off keeps the user's own condition.
    QTest::mouseClick(HighCpuButton(), Qt::LeftButton);
    const TFilterOptionsBase& now = FLive->ProcessFilterOptions().Filter;
    ASSERT_EQ(now.CurrentQuery.Conditions.size(), 1);
    EXPECT_EQ(now.CurrentQuery.Conditions[0].Value, "svc");
    EXPECT_EQ(now.ActivePresetIDs, "");
    EXPECT_EQ(Writes("ProcessFilterQuery"), 1);
}

TEST_F(FilterUIControllerTest, DrillDownReplacesTheFilterAndStoresItOnce)
{
    Bar(1)->SetQuickSearchText("al");
    // The search is applied first and its writes are cleared, so the single write counted below
    // belongs to the drill-down, which must also replace "al" with an empty search.
    QTest::keyClick(Bar(1)->findChild<QLineEdit*>("edQuickSearch"), Qt::Key_Return);
    FStorage->Writes.clear();

    FController->ApplyDrillDownFilter(TDrillDownTarget::ddUsers, 9, "LON-RDSH01");
    EXPECT_EQ(Writes("UserFilterQuery"), 1);
    EXPECT_EQ(Writes("UserFilterQuickSearch"), 1);
    const TFilterOptionsBase& stored = FLive->UserFilterOptions().Filter;
    EXPECT_EQ(stored.QuickSearch, "");
    EXPECT_EQ(Bar(1)->GetQuickSearchText(), "");
    ASSERT_EQ(stored.CurrentQuery.Conditions.size(), 1);
    const TFilterCondition& c = stored.CurrentQuery.Conditions[0];
    EXPECT_EQ(c.Field, 9);
    EXPECT_EQ(c.Operator, O::foEquals);
    EXPECT_EQ(c.FieldType, FT::ftString);
    EXPECT_EQ(c.Value, "LON-RDSH01");
    EXPECT_EQ(Bar(1)->findChildren<TModernFilterChip*>().size(), 1);
    // A drill-down changes both the query and the quick search but may store only once. The bar
    // must have its change callback afterwards, or later edits by the user would reach nobody.
    EXPECT_TRUE(bool(Bar(1)->OnFilterChanged)); // handed back

    // After FinalizeFrames a drill-down does nothing.
    FController->FinalizeFrames();
    FStorage->Writes.clear();
    FController->ApplyDrillDownFilter(TDrillDownTarget::ddUsers, 9, "x");
    EXPECT_TRUE(FStorage->Writes.isEmpty());
}

// A server filter stored while the servers list had a "state" field (index 27, id "state") reads without it: the
// stored query's other condition is the bar's one chip, a stored preset keeps its other condition, nothing is
// asked and nothing is written.
TEST_F(FilterUIControllerTest, AServerFilterStoredOnAFieldTheListNoLongerHasReadsWithoutIt)
{
    // Created before the restart, so a prompt raised while the old filters are being read would be
    // recorded too.
    TestSupport::TScriptedPrompts prompts;
    const QString database = FDir.filePath("database.sqlite");
    FLive->ServerPresetsManager()->InitializeWithDatabase(database, QString());
    const int32_t preset = FLive->ServerPresetsManager()
                               ->AddPreset("Answering", "",
                                           QueryOf(TFilterLogicalOperator::flAnd,
                                                   {MakeCondition(0, FT::ftString, O::foContains, "RDS"),
                                                    MakeCondition(26, FT::ftDouble, O::foGreaterThan, "0")}))
                               ->ID;
    {
        // Field 26 is stored under its text id "quality", so renaming the id in the saved JSON
        // turns the preset into one that uses the missing field. The quotes in the pattern limit
        // the match to the whole id. The inner block closes this database connection before the
        // restart opens the file again.
        TSQLiteDatabase stored(database);
        stored.ExecSQL(R"(UPDATE filter_presets SET query_json = replace(query_json, '"quality"', '"state"'))");
    }
    const TFilterCondition name = MakeCondition(0, FT::ftString, O::foContains, "RDS");
    TServerFilterOptions last;
    last.Filter.CurrentQuery =
        QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(27, FT::ftString, O::foEquals, "No answer"), name});
    FLive->ApplyServerFilterOptions(last);

    Restart();
    // The restart built a new live controller with a new presets manager, so the database has to
    // be opened again before the preset can be read.
    FLive->ServerPresetsManager()->InitializeWithDatabase(database, QString());
    const QList<TModernFilterChip*> chips = Bar(2)->findChildren<TModernFilterChip*>();
    ASSERT_EQ(chips.size(), 1);
    // The expected text comes from the fields provider, so the test holds whatever wording or
    // language the provider uses.
    EXPECT_EQ(chips[0]->Text(), FLive->ServerFieldsProvider()->GetConditionDisplayText(name));
    EXPECT_EQ(FilterQueryToJSON(Bar(2)->GetQuery()), FilterQueryToJSON(QueryOf(TFilterLogicalOperator::flAnd, {name})));
    const TFilterPreset* read = FLive->ServerPresetsManager()->GetPresetByID(preset);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Query.Conditions.size(), 1);
    EXPECT_EQ(read->Query.Conditions[0].Field, 0);
    EXPECT_EQ(read->Query.Conditions[0].Value, "RDS");
    EXPECT_TRUE(prompts.Requests().isEmpty());
    EXPECT_TRUE(FStorage->Writes.isEmpty());
}

// One server's processes, made up for the picture.
class TMadeUpServer : public IWTSDataUpdate
{
public:
    TMadeUpServer()
    {
        const char* names[] = {"explorer.exe", "chrome.exe",  "outlook.exe", "svchost.exe", "teams.exe",
                               "winword.exe",  "rdpclip.exe", "svchost.exe", "excel.exe",   "taskhostw.exe"};
        for (uint32_t id = 1; id <= 5; ++id)
        {
            TWTSUserData user;
            user.SessionId = id;
            user.UserName = QStringLiteral("user%1").arg(id);
            user.DomainName = QStringLiteral("HALDEN");
            user.SessionName = QStringLiteral("RDP-Tcp#%1").arg(id);
            user.StateStr = QStringLiteral("Active");
            FUsers[id] = user;
        }
        // Forty processes spread over five sessions. Session and user name both come from i % 5,
        // so each process belongs to the user of its session: i = 7 gives ID 1028 in session 3,
        // owned by user3.
        for (uint32_t i = 0; i < 40; ++i)
        {
            TWTSProcessData p;
            p.ProcessId = 1000 + i * 4;
            p.SessionId = 1 + i % 5;
            p.ProcessName = QString::fromLatin1(names[i % 10]);
            p.UserName = QStringLiteral("HALDEN\\user%1").arg(1 + i % 5);
            // Spreads the load from 0 to 66 in a mixed order: i = 1 gives 37 / 1.5, about 24.7,
            // and i = 3 gives 11 / 1.5, about 7.3. Values fall on both sides of the 20 used by the
            // presets in the test below, so the filter keeps some rows and hides others.
            p.CPUUsage = (i * 37 % 100) / 1.5;
            p.MemoryUsage = uint64_t(50 + i * 23 % 900) << 20;
            p.NumberOfThreads = 4 + i % 30;
            p.HandleCount = 100 + i * 17;
            FProcesses[p.ProcessId] = p;
        }
    }
    TRetrieveStatus RetrieveData() override { return TRetrieveStatus::rsAllSucceeded; }
    void Cancel() override {}
    void Disconnect() override {}
    TWTSServerData GetWTSServerData() const override
    {
        TWTSServerData server;
        server.CountersValid = server.SessionsValid = server.ProcessesValid = true;
        server.MemoryTotal = 64ull << 30;
        return server;
    }
    // Both maps are returned by reference, so the results are valid only while this object lives.
    const TWTSUserMap& GetUsers() const override { return FUsers; }
    const TWTSProcessMap& GetProcesses() const override { return FProcesses; }
    TDateTime GetTimestamp() const override { return 46000; }

private:
    TWTSUserMap FUsers;
    TWTSProcessMap FProcesses;
};

TEST(FilterUIControllerScreenshot, ABarOverALiveProcessList)
{
    TWTSLiveLists lists;
    lists.AddServer("rdsh01", QString());
    TMadeUpServer server;
    lists.ApplySnapshots({TWTSServerSnapshot::Build("rdsh01", server, TRetrieveStatus::rsAllSucceeded, nullptr)});
    TLiveListModel* model = lists.ProcessesModel();
    model->SetColumnCaptions(DefaultProcessColumns().split(u','));
    model->sort(pcCPUUsage, Qt::DescendingOrder);

    QWidget window;
    window.resize(820, 420);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Declared after the window, so it is destroyed first and leaves its parent; otherwise the
    // window would try to delete an object on the stack.
    TListTree tree;
    tree.SetListModel(model, model);
    tree.header()->resizeSection(0, 140);
    layout->addWidget(&tree);

    auto fields = std::make_shared<TProcessFilterFieldsProvider>();
    TFilterPresetsManager presets(TFilterType::ftProcess, fields);
    presets.Initialize();
    const QStringList names{"High CPU", "Large memory", "Browsers", "Office apps", "Service hosts"};
    for (const QString& name : names)
    {
        // All five presets share one condition and differ only in name. They are there for their
        // buttons, which together do not fit the 820-pixel window, so the overflow button must
        // appear.
        TFilterPreset* preset = presets.AddPreset(
            name, "", QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(6, FT::ftDouble, O::foGreaterThan, "20")}));
        preset->ShowButton = true;
        presets.UpdatePreset(preset);
    }

    auto engine = std::make_shared<TProcessFilterEngine>();
    // Stands in for the settings: Options hands out a copy and StoreAndApply overwrites it. It is
    // declared before the controller because the callbacks refer to it until the controller is
    // gone.
    TFilterOptionsBase options;
    std::array<TFilterListLink, 3> links;
    links[0].Fields = fields;
    links[0].Presets = &presets;
    links[0].Options = [&] { return options; };
    links[0].StoreAndApply = [&](const TFilterOptionsBase& o) { options = o; };
    // The model keeps the filter after this function returns, so the lambda holds its own copy of
    // the prepared query and a share of the engine. The cast relies on this model handing out
    // process entities only.
    links[0].Refilter = [&]
    {
        TFilterQuery query = options.CurrentQuery;
        query.PrepareForEvaluation();
        model->SetFilter([engine, query](const TWTSEntity& e)
                         { return engine->MatchesQuery(static_cast<const TWTSProcess&>(e), query); });
        model->SetQuickSearch(options.QuickSearch);
    };
    links[0].Host = &window;
    links[0].Tree = &tree;
    TWTSFilterUIController controller(&window, std::move(links));
    controller.Initialize();
    TFilterFrame* bar = controller.ProcessFilterFrame();
    ASSERT_EQ(layout->indexOf(bar), 0);

    window.show();
    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("sbPreset%1").arg(presets.Presets().At(0)->ID)),
                      Qt::LeftButton);
    TFilterQuery query = bar->GetQuery();
    query.AddCondition(MakeCondition(0, FT::ftString, O::foContains, "e"));
    // The active IDs are read before SetQuery and marked again after it, so the bar knows that one
    // of the two conditions is the preset's.
    const QString ids = bar->GetActivePresetIDsStr();
    bar->SetQuery(query); // a condition of the user's own next to the preset's

    bar->MarkActivePresetIDsStr(ids);
    QApplication::processEvents();

    EXPECT_LT(model->VisibleCount(), model->TotalCount());
    EXPECT_EQ(bar->StatusText(), QStringLiteral("Showing %1 of 40").arg(model->VisibleCount()));
    EXPECT_EQ(bar->findChildren<TModernFilterChip*>().size(), 2);
    EXPECT_TRUE(bar->findChild<QToolButton*>("sbOverflow")->isVisibleTo(bar));
    EXPECT_FALSE(controller.UserFilterFrame()->isVisibleTo(&window)); // no host: kept hidden by the form
    // The picture is written only if the environment variable names a folder; an ordinary run
    // leaves no file behind.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        ASSERT_TRUE(window.grab().save(QDir(dir).filePath("filter-bar-over-live-list.png")));
    }
    controller.FinalizeFrames();
}

// Without Initialize there are no bars, so each call has to cope with null frames, and here with a
// null form too. The callbacks are set on all three links, so a store for any list would be
// counted.
TEST(FilterUIControllerNoBarsTest, CallsBeforeInitializeDoNothing)
{
    int stored = 0;
    std::array<TFilterListLink, 3> links;
    for (TFilterListLink& link : links)
        link.StoreAndApply = [&](const TFilterOptionsBase&) { ++stored; };
    TWTSFilterUIController controller(nullptr, std::move(links));
    controller.ApplyDrillDownFilter(TDrillDownTarget::ddServers, 0, "x");
    controller.UpdateAllStatuses();
    controller.LocalizeFrames();
    controller.FinalizeFrames();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(controller.ServerFilterFrame(), nullptr);
}
} // namespace FilterUIControllerTests
