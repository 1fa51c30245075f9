#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "Common.DataFolder.h"
#include "Common.DateTime.h"
#include "Common.Defaults.h"
#include "Common.PlatformClock.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Document.h"
#include "ComputerList.SerializersTestSupport.h"
#include "ComputerList.Settings.h"
#include "ComputerList.StatusRefresh.h"
#include "NetworkUtils.FarmResponder.h"
#include "Serializers.FarmFile.h"
#include "SmallDisk.h"
#include "TestThreads.h"
#include "sim/Sim.FarmBuilder.h"

namespace
{
using namespace ComputerListSerializersTestSupport;

QStringList Names(const QList<TComputerObject*>& computers)
{
    QStringList names;
    for (const TComputerObject* computer : computers)
        names << computer->Name();
    return names;
}

// The list document without any window: a file read into it, written back, and a failed read.
class ComputerListDocumentTest : public ComputerListFilesTest
{
protected:
    void SetUp() override
    {
        ComputerListFilesTest::SetUp();
        FPreviousDefaultFile = DefaultHostsFilePath();
    }
    void TearDown() override
    {
        StoreDefaultHostsFile(FPreviousDefaultFile);
        ComputerListFilesTest::TearDown();
    }

    QString FPreviousDefaultFile;
};

TEST_F(ComputerListDocumentTest, LoadsSavesAndKeepsItsListWhenAFileFailsToLoad)
{
    TComputerList sample;
    BuildSampleList(sample);
    const QString path = TempPath(QStringLiteral("sample.json"));
    Save(sample, path);

    TComputerListDocument document(true);
    document.LoadFromFile(path);
    EXPECT_EQ(Dump(*document.ComputerList()), Dump(sample));
    EXPECT_EQ(document.FileName(), path);
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(DefaultHostsFilePath(), path);

    const QString broken = TempPath(QStringLiteral("broken.json"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    EXPECT_ANY_THROW(document.LoadFromFile(broken));
    EXPECT_EQ(Dump(*document.ComputerList()), Dump(sample));
    EXPECT_EQ(document.FileName(), path);

    document.AddItem(std::make_unique<TComputerObject>(QStringLiteral("added"), QString()), nullptr);
    EXPECT_TRUE(document.Modified());
    const QString copy = TempPath(QStringLiteral("sub/copy.json"));
    document.SaveAs(copy);
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(document.FileName(), copy);
    EXPECT_EQ(LoadDump(copy), Dump(*document.ComputerList()));
}

// A text list read with damaged lines loses none of them to a save over its file: the first save keeps the file
// as it was read beside it, a name taken already is not written over, and later saves and lists read whole keep
// no copy. (Before, the skipped lines were gone with the first save, the silent one at a quit signal too.)
TEST_F(ComputerListDocumentTest, ASaveOverAListReadWithSkippedLinesKeepsTheFileAsRead)
{
    const QString path = TempPath(QStringLiteral("hosts.txt"));
    const QByteArray damaged("srv-a\nsrv-\xFF\nsrv-b\n");
    const auto write = [](const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto read = [](const QString& name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(path, damaged);
    write(path + QStringLiteral(".damaged"), "an older copy");

    TComputerListDocument document(true);
    document.LoadFromFile(path);
    EXPECT_EQ(TComputerListDocument::DamagedCopyName(path), path + QStringLiteral(".damaged-2"));
    document.AddItem(std::make_unique<TComputerObject>(QStringLiteral("srv-c"), QString()), nullptr);
    document.SaveAs(path);
    EXPECT_EQ(read(path + QStringLiteral(".damaged-2")), damaged);
    EXPECT_EQ(read(path + QStringLiteral(".damaged")), QByteArray("an older copy"));
    EXPECT_TRUE(read(path).contains("srv-c"));

    // Saved once, the file holds the list: no further copies.
    document.SaveAs(path);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged-3")));

    // A list read whole is saved without a copy.
    const QString clean = TempPath(QStringLiteral("clean.txt"));
    write(clean, "srv-a\nsrv-b\n");
    document.LoadFromFile(clean);
    document.SaveAs(clean);
    EXPECT_FALSE(QFileInfo::exists(clean + QStringLiteral(".damaged")));
}

// A program that opened the data folder read-only (another one holds it) never writes a list there, an
// explicit Save included; elsewhere it saves as usual.
TEST_F(ComputerListDocumentTest, AReadOnlyDataFolderKeepsItsListFile)
{
    const QString previousDataDir = AppDataDir;
    AppDataDir = TempPath(QStringLiteral("data/"));
    QDir().mkpath(AppDataDir);
    TComputerList sample;
    BuildSampleList(sample);
    const QString inFolder = AppDataDir + QStringLiteral("computers.json");
    Save(sample, inFolder);
    const QStringList before = LoadDump(inFolder);

    SetDataFolderReadOnly(QStringLiteral("another Korvane uses the data folder"));
    TComputerListDocument document(true);
    document.LoadFromFile(inFolder);
    document.AddItem(std::make_unique<TComputerObject>(QStringLiteral("added"), QString()), nullptr);
    EXPECT_ANY_THROW(document.SaveAs(inFolder));
    EXPECT_ANY_THROW(document.SaveAs(AppDataDir + QStringLiteral("sub/../other.json")));
    EXPECT_EQ(LoadDump(inFolder), before);
    EXPECT_FALSE(QFile::exists(AppDataDir + QStringLiteral("other.json")));
    EXPECT_TRUE(document.Modified()) << "a refused save leaves the changes unsaved, not lost";
    const QString elsewhere = TempPath(QStringLiteral("elsewhere.json"));
    document.SaveAs(elsewhere);
    EXPECT_EQ(LoadDump(elsewhere), Dump(*document.ComputerList()));

    SetDataFolderReadOnly(QString());
    AppDataDir = previousDataDir;
}

// File > Save on a full disk used to leave the list file empty (the next start showed no computers) and
// report nothing: the old file stays and the save raises, so the window shows the message.
TEST_F(ComputerListDocumentTest, ASaveOnAFullDiskKeepsTheListFileAndRaises)
{
    TestSupport::TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Problem().toStdString();
    TComputerList sample;
    BuildSampleList(sample);
    for (const QString& name : {QStringLiteral("default.json"), QStringLiteral("default.xml")})
    {
        SCOPED_TRACE(name.toStdString());
        const QString path = disk.FilePath(name);
        Save(sample, path);
        const QStringList before = LoadDump(path);
        TComputerListDocument document(true);
        document.LoadFromFile(path);
        document.AddItem(std::make_unique<TComputerObject>(QStringLiteral("added"), QString()), nullptr);
        disk.Fill();
        try
        {
            document.SaveAs(path);
            ADD_FAILURE() << "the failed save was taken for a success";
        }
        catch (const Exception& e)
        {
            // Not a bare "No space left on device": the file, the reason in words, the old file kept.
            EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save \"%1\": The disk is full. The previous file was kept.")
                                       .arg(QDir::toNativeSeparators(path)));
        }
        EXPECT_EQ(LoadDump(path), before);
        EXPECT_TRUE(document.Modified()) << "the changes stay unsaved, not lost";
        disk.Free();
    }
}

// Answers are matched by name in an index kept per structure of the list: renamed, removed and newly added
// computers are found as they are now (a stale index would mark a freed computer).
TEST_F(ComputerListDocumentTest, StatusesFollowRenamesRemovalsAndAdditions)
{
    TComputerListDocument document(false);
    TComputerList& list = *document.ComputerList();
    TGroupObject* london = AddGroup(list, QStringLiteral("London"));
    AddComputer(*london, QStringLiteral("RDS-A"));
    AddComputer(list, QStringLiteral("rds-a"));
    TComputerObject* b = AddComputer(list, QStringLiteral("RDS-B"));

    EXPECT_EQ(Names(document.ApplyStatuses({{QStringLiteral("rds-A"), false}, {QStringLiteral("ghost"), false}})),
              (QStringList{"RDS-A", "rds-a"}));
    EXPECT_TRUE(document.ApplyStatuses({{QStringLiteral("RDS-A"), false}}).isEmpty()) << "no change, no report";
    EXPECT_FALSE(document.Modified()) << "a mark is no change of the list";

    b->SetName(QStringLiteral("RDS-C"));
    EXPECT_TRUE(document.ApplyStatuses({{QStringLiteral("RDS-B"), false}}).isEmpty());
    EXPECT_EQ(Names(document.ApplyStatuses({{QStringLiteral("rds-c"), false}})), QStringList{"RDS-C"});

    document.RemoveItem(london);
    document.AddItem(std::make_unique<TComputerObject>(QStringLiteral("RDS-A"), QString()), nullptr);
    const QList<TComputerObject*> changed = document.ApplyStatuses({{QStringLiteral("RDS-A"), false}});
    ASSERT_EQ(changed.size(), 1) << "rds-a is offline already; the freed RDS-A is not looked at";
    EXPECT_EQ(changed[0]->Parent(), &list);
    EXPECT_EQ(Dump(list), (QStringList{"ROOT", "C rds-a |  offline", "C RDS-C |  offline", "C RDS-A |  offline"}));
}

// Moving a whole list of children is one step and keeps their order; adding an item to the group it is
// already in changes nothing.
TEST(ComputerListModelMembership, TakeChildrenMovesEveryChildAndAddTellsMembersByParent)
{
    TComputerList source;
    TGroupObject* group = AddGroup(source, QStringLiteral("g"));
    AddComputer(*group, QStringLiteral("x"));
    AddComputer(source, QStringLiteral("a"));
    TComputerList target;
    AddComputer(target, QStringLiteral("first"));
    const uint64_t version = target.StructureVersion();

    target.TakeChildrenFrom(source);
    EXPECT_EQ(source.ChildCount(), 0);
    EXPECT_EQ(Dump(target), (QStringList{"ROOT", "C first | ", "G g | ", "  C x | ", "C a | "}));
    EXPECT_EQ(group->Parent(), &target);
    EXPECT_NE(target.StructureVersion(), version);

    std::unique_ptr<TComputerListItem> again(group);
    EXPECT_EQ(target.AddChild(std::move(again)), group);
    EXPECT_EQ(target.ChildCount(), 3);
    EXPECT_EQ(target.IndexOfChild(group), 1);
}

// A farm of 40 hosts, half of them unreachable, checked headless; the answers of a pass that arrive while
// the main thread is busy reach the document together, in one batch.
class ComputerListStatusRefreshHeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        QString servers;
        for (int i = 1; i <= 40; ++i)
            servers += QStringLiteral(R"(%1{ "name": "HOST-%2", "address": "127.31.0.%2", "users": 0,)"
                                      R"( "dynamic": false, "reachable": %3 })")
                           .arg(i == 1 ? "" : ",")
                           .arg(i)
                           .arg(i % 2 ? "true" : "false");
        std::string error;
        FFarm =
            FarmFile::ParseFarm(QStringLiteral(R"({ "seed": 3, "servers": [%1] })").arg(servers).toStdString(), error);
        ASSERT_TRUE(FFarm) << error;
        FPreviousResponder = SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm));
    }
    void TearDown() override
    {
        TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
        SetProbeResponder(FPreviousResponder);
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::shared_ptr<IProbeResponder> FPreviousResponder;
};

TEST_F(ComputerListStatusRefreshHeadlessTest, APassAppliesTheAnswersThatArrivedTogetherInOneBatch)
{
    TComputerListDocument document(false);
    for (int i = 1; i <= 40; ++i)
        AddComputer(*document.ComputerList(), QStringLiteral("HOST-%1").arg(i));
    TComputerListStatusRefresh& refresh = document.StatusRefresh();
    refresh.SetCheckState(TCheckStateType::cstTCPConnect);
    refresh.SetCheckTCPPort(3389);
    int batches = 0;
    int completed = 0;
    QStringList changed;
    refresh.OnStatusesChanged = [&](const QList<TComputerObject*>& computers)
    {
        ++batches;
        changed += Names(computers);
    };
    refresh.OnAutoUpdateCompleted = [&] { ++completed; };

    refresh.Update();
    TestSupport::WaitForPoolOrAbort(ProbePool(),
                                    "the probe pool"); // every answer is in the inbox; the main thread has not run yet
    EXPECT_TRUE(changed.isEmpty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(changed.size(), 20);
    for (TComputerObject* computer : document.GetAllComputers())
        EXPECT_EQ(computer->IsOnline(), computer->Name().mid(5).toInt() % 2 == 1) << computer->Name().toStdString();
}

TEST_F(ComputerListStatusRefreshHeadlessTest, ClearingTheDocumentDropsTheAnswersOfItsStoppedPass)
{
    TComputerListDocument document(false);
    AddComputer(*document.ComputerList(), QStringLiteral("HOST-2"));
    TComputerListStatusRefresh& refresh = document.StatusRefresh();
    refresh.SetCheckState(TCheckStateType::cstTCPConnect);
    int completed = 0;
    refresh.OnAutoUpdateCompleted = [&] { ++completed; };
    refresh.Update();
    TestSupport::WaitForPoolOrAbort(ProbePool(), "the probe pool");
    document.Clear();
    EXPECT_EQ(completed, 1);
    AddComputer(*document.ComputerList(), QStringLiteral("HOST-2"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(document.GetAllComputers()[0]->IsOnline());
}
} // namespace
