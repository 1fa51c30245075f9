// The tools manager and its menus: the Tools menu of one level, the multi-row prompt and its remembered
// choice, the failures of a multi-row run, the history, the management entries of an empty popup; and the
// built-in shut-down tool restarting a farm server with its audit record.
#include "CommandList.Dialogs.Shutdown.h"
#include "CommandList.Exceptions.h"
#include "CommandList.InternalHandlers.SendMessage.h"
#include "CommandList.InternalHandlers.Shutdown.h"
#include "CommandList.Manager.h"
#include "CommandList.Serializers.Json.h"
#include "CommandList.Storage.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"
#include "Platform.Shell.h"
#include "SQLiteTable3.h"
#include "TestSupport.h"
#include "sim/Sim.Providers.h"
#include "sim/Sim.Shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

namespace ManagerTestsUnit
{
// Starts every program but refuses the one whose arguments name the given word.
class PickyShell : public platform::IShell
{
public:
    bool OpenDocument(const std::string&, uint32_t& error) override
    {
        error = 0;
        return true;
    }
    platform::ShellExecuteResult ShellExecute(const platform::ShellExecuteRequest& request) override
    {
        Requests.push_back(request);
        for (const std::string& argument : request.Arguments)
            if (argument == Refused)
                return {false, platform::ERROR_ACCESS_DENIED};
        return {true, 0};
    }
    std::string Refused;
    std::vector<platform::ShellExecuteRequest> Requests;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

class CommandsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPreviousShell = platform::SetShell(FShell);
        FManager = std::make_unique<TCommandsManager>(FDir.filePath(QStringLiteral("database.sqlite")),
                                                      QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql"));
    }
    void TearDown() override
    {
        FManager.reset();
        platform::SetShell(FPreviousShell);
    }
    TCommandContext SessionRow(uint32_t id, const QString& user)
    {
        TCommandContext context;
        context.ComputerName = context.ComputerIP = QStringLiteral("RDS1");
        context.SessionID = id;
        context.SessionUser = user;
        return context;
    }

    QTemporaryDir FDir;
    std::shared_ptr<PickyShell> FShell = std::make_shared<PickyShell>();
    std::shared_ptr<platform::IShell> FPreviousShell;
    std::unique_ptr<TCommandsManager> FManager;
};
} // namespace ManagerTestsUnit

using namespace ManagerTestsUnit;

TEST_F(CommandsManagerTest, TheToolsMenuShowsOnlyTheToolsOfTheLevel)
{
    QMenu tools;
    FManager->MenuBuilder()->SetLevels({TCommandLevel::lvSession});
    FManager->SetupMainMenuItem(&tools);
    // The seed's send-message tool is a session tool of the category "Computer".
    EXPECT_EQ(Captions(&tools),
              (QStringList{QStringLiteral("Computer"), QStringLiteral("Remote Desktop Services"), QStringLiteral("-"),
                           QStringLiteral("Import tools"), QStringLiteral("Export tools"),
                           QStringLiteral("Reset to defaults"), QStringLiteral("Manage tools")}));
    EXPECT_EQ(Captions(tools.actions()[0]->menu()), QStringList{QStringLiteral("Send message")});
    EXPECT_EQ(Captions(tools.actions()[1]->menu()),
              (QStringList{QStringLiteral("Session info"), QStringLiteral("Logon info (quser)"),
                           QStringLiteral("Open profile folder"), QStringLiteral("Session processes")}));

    FManager->MenuBuilder()->SetLevels({TCommandLevel::lvComputer, TCommandLevel::lvProcess});
    FManager->RefreshMainMenu(&tools);
    EXPECT_EQ(Captions(&tools).mid(0, 4), (QStringList{QStringLiteral("Computer"), QStringLiteral("-"),
                                                       QStringLiteral("System Monitoring"), QStringLiteral("-")}));

    // An empty collection: a popup holds exactly the four management entries.
    FManager->Categories().Clear();
    QMenu popup;
    FManager->BuildPopupMenu(&popup);
    EXPECT_EQ(Captions(&popup), (QStringList{QStringLiteral("Import tools"), QStringLiteral("Export tools"),
                                             QStringLiteral("Reset to defaults"), QStringLiteral("Manage tools")}));
}

TEST_F(CommandsManagerTest, SeveralRowsAskRememberAndReportTheFirstFailure)
{
    TCommand* tool = FManager->FindCommandByName(QStringLiteral("Logon info (quser)"));
    ASSERT_TRUE(tool);
    const QList<TCommandContext> rows{SessionRow(2, QStringLiteral("anna")), SessionRow(3, QStringLiteral("bert")),
                                      SessionRow(4, QStringLiteral("carl"))};
    FManager->OnGetCommandContexts = [&](TCommandsManager*) { return QList<TCommandContext>(rows); };
    QStringList audit;
    FManager->OnCommandRun =
        [&](TCommandsManager*, const TCommand& command, const TCommandContext& context, bool ok, int64_t)
    { audit << command.Name() + u':' + context.SessionUser + u':' + (ok ? u'1' : u'0'); };
    FShell->Refused = "quser bert /server:RDS1";

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(
        [](const TPromptRequest& request)
        {
            EXPECT_EQ(request.Instruction, QStringLiteral("Run \"Logon info (quser)\" for 3 selected rows?"));
            EXPECT_EQ(request.ButtonCaptions.value(pbYes), QStringLiteral("Run for all (3)"));
            EXPECT_EQ(request.VerificationText, QStringLiteral("Remember my choice"));
            TPromptResult result;
            result.ModalResult = mrYes;
            result.VerificationChecked = true;
            return result;
        });
    try
    {
        FManager->RunCommand(tool);
        ADD_FAILURE() << "no failure reported";
    }
    catch (const ECommandExecutionException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("1 of 3 runs failed. The first error: Couldn't start the tool ") +
                                   QStringLiteral("\"Logon info (quser)\" (") + tool->FileName() +
                                   QStringLiteral("): ") +
                                   QString::fromStdString(platform::SystemErrorMessage(platform::ERROR_ACCESS_DENIED)));
    }
    EXPECT_EQ(FShell->Requests.size(), 3u);
    EXPECT_EQ(audit,
              (QStringList{QStringLiteral("Logon info (quser):anna:1"), QStringLiteral("Logon info (quser):bert:0"),
                           QStringLiteral("Logon info (quser):carl:1")}));
    EXPECT_EQ(FManager->GetExecutionHistoryCount(), 3);
    EXPECT_FALSE(FManager->GetExecutionHistory(1)[0].Success == false); // the newest is carl's success
    EXPECT_EQ(tool->MultiTarget(), TCommandMultiTarget::mtAll);

    // The choice was saved: a new manager runs for all rows without asking.
    FManager.reset();
    FManager = std::make_unique<TCommandsManager>(FDir.filePath(QStringLiteral("database.sqlite")), QString());
    tool = FManager->FindCommandByName(QStringLiteral("Logon info (quser)"));
    EXPECT_EQ(tool->MultiTarget(), TCommandMultiTarget::mtAll);
    FManager->OnGetCommandContexts = [&](TCommandsManager*) { return QList<TCommandContext>(rows); };
    FShell->Refused.clear();
    FManager->RunCommand(tool);
    EXPECT_EQ(FShell->Requests.size(), 6u);
    EXPECT_EQ(prompts.Pending(), 0);
}

TEST_F(CommandsManagerTest, CancelRunsNothingAndOneRowNeedsNoPrompt)
{
    TCommand* tool = FManager->FindCommandByName(QStringLiteral("Session info"));
    const QList<TCommandContext> rows{SessionRow(2, QStringLiteral("anna")), SessionRow(3, QStringLiteral("bert"))};
    FManager->OnGetCommandContexts = [&](TCommandsManager*) { return QList<TCommandContext>(rows); };
    FManager->OnGetCommandContext = [&](TCommandsManager*) { return rows[1]; };
    TestSupport::TScriptedPrompts prompts;
    TPromptResult cancel;
    cancel.ModalResult = mrCancel;
    cancel.VerificationChecked = true;
    prompts.Answer(cancel);
    FManager->RunCommand(tool);
    EXPECT_TRUE(FShell->Requests.empty());
    EXPECT_EQ(tool->MultiTarget(), TCommandMultiTarget::mtAsk);

    FManager->OnGetCommandContexts = [&](TCommandsManager*) { return rows.mid(0, 1); };
    FManager->RunCommand(tool);
    ASSERT_EQ(FShell->Requests.size(), 1u);
    EXPECT_EQ(FShell->Requests[0].Arguments.back(), "qwinsta 3 /server:RDS1");

    // A tool that fails validation leaves no record; one refused by the executor leaves a failure.
    FManager->SetMaxHistorySize(2);
    TCommand invalid(QStringLiteral("x"), QStringLiteral("delete"), QStringLiteral("x.exe"), {}, {}, {});
    EXPECT_THROW(FManager->ExecuteCommandByID(-5, rows[0]), ECommandNotFoundException);
    FManager->OnGetCommandContexts = nullptr;
    FManager->OnGetCommandContext = [&](TCommandsManager*) { return TCommandContext::Create(QStringLiteral("RDS1")); };
    EXPECT_THROW(FManager->RunCommand(&invalid), ECommandValidationException);
    EXPECT_EQ(FManager->GetExecutionHistoryCount(), 1);
    EXPECT_THROW(FManager->RunCommand(tool), ECommandExecutionException); // no session on a computer row
    EXPECT_EQ(FManager->GetExecutionHistoryCount(), 2);
    EXPECT_FALSE(FManager->GetExecutionHistory(0)[0].Success);
}

TEST(ShutdownTool, RestartWithForceSendsFlagsSixAndIsAudited)
{
    auto farm = std::make_shared<platform::sim::SimFarm>(3);
    TestSupport::AddStillServers(*farm, {u"RDS1"}, 1);
    platform::sim::SimFarmInstallation installed(farm);
    RegisterShutdownCommandHandler();
    QTemporaryDir dir;
    TCommandsManager manager(dir.filePath(QStringLiteral("database.sqlite")), QString());
    TCommand* tool = manager.Categories()
                         .AddCategory(QStringLiteral("Power"))
                         ->AddItem(TCommand::CreateShutdownCommand(QStringLiteral("Restart it")));
    manager.OnGetCommandContext = [](TCommandsManager*) { return TCommandContext::Create(QStringLiteral("RDS1")); };

    TestSupport::TLogCapture capture(TLogLevel::llInfo);
    TShutdownDialogState shown = TShutdownDialogState::sdsReady;
    QString screenshot = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<TdlgComputerShutdown*>(QApplication::activeModalWidget());
                           ASSERT_TRUE(dialog);
                           dialog->ActionBox()->setCurrentIndex(1);
                           dialog->ForceBox()->setChecked(true);
                           EXPECT_EQ(dialog->OkButton()->text(), QStringLiteral("Restart"));
                           dialog->OkButton()->click();
                           EXPECT_TRUE(WaitFor([&] { return dialog->State() != TShutdownDialogState::sdsSending; }));
                           shown = dialog->State();
                           EXPECT_EQ(dialog->StatusLabel()->text(), QStringLiteral("Restart command accepted by RDS1"));
                           if (!screenshot.isEmpty())
                               dialog->grab().save(screenshot + QStringLiteral("/shutdown-dialog.png"));
                           dialog->CancelButton()->click();
                       });
    manager.RunCommand(tool);
    EXPECT_EQ(shown, TShutdownDialogState::sdsAccepted);
    const std::optional<platform::sim::SimServer> server = farm->Server(u"RDS1");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->PowerRequests, std::vector<int64_t>{6});
    EXPECT_TRUE(server->Down);
    EXPECT_GT(server->UpAgainAtMs, 0u); // restarting, back later
    const QStringList lines = capture.Finish();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line)
                            {
                                return line ==
                                       QStringLiteral("INFO Audit Action succeeded: Restart server. Operator: ") +
                                           AuditOperatorName() + QStringLiteral(", Target: RDS1");
                            }))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(manager.GetExecutionHistoryCount(), 1);
}

TEST(SendMessageTool, ARowWithoutASessionAddressesEverySessionOfTheServer)
{
    EXPECT_EQ(TSendMessageCommandHandler::TargetSession(TCommandContext::Create(QStringLiteral("RDS1"))), -1);
    EXPECT_EQ(TSendMessageCommandHandler::TargetSession(TCommandContext::CreateForSession(QStringLiteral("RDS1"), 3)),
              3);
    TSendMessageCommandHandler handler;
    EXPECT_EQ(handler.GetNeededFields(), (QStringList{QStringLiteral("ComputerName"), QStringLiteral("SessionID")}));
    EXPECT_FALSE(handler.CanExecute({}));
}

// The merge import: a category matched by name ignoring case, a tool equal to one there skipped, a taken name
// given the first free " (n)", every added tool a new row.
TEST_F(CommandsManagerTest, ImportMergesByNameSkipsDuplicatesAndNumbersTakenNames)
{
    FManager->Categories().Clear();
    TCommandCategory* net = FManager->Categories().AddCategory(QStringLiteral("Net"));
    net->AddCommand(QStringLiteral("Ping"), {}, QStringLiteral("ping.exe"), QStringLiteral("-n 1"), {}, {});
    net->AddCommand(QStringLiteral("Ping (2)"), {}, QStringLiteral("ping.exe"), QStringLiteral("-n 2"), {}, {});
    TCommandCategories file;
    TCommandCategory* source = file.AddCategory(QStringLiteral("NET"));
    source->AddCommand(QStringLiteral("PING"), {}, QStringLiteral("PING.EXE"), QStringLiteral("-n 1"), {}, {});
    for (const char* parameters : {"-n 3", "-n 4", "-n 5"})
        source->AddCommand(QStringLiteral("Ping"), {}, QStringLiteral("ping.exe"), QString::fromLatin1(parameters), {},
                           {});
    source->AddCommand(QStringLiteral("Ping"), {}, QStringLiteral("ping.exe"), QStringLiteral("-n 3"), {}, {});
    file.AddCategory(QStringLiteral("Other"))
        ->AddCommand(QStringLiteral("Trace"), {}, QStringLiteral("tracert.exe"), {}, {}, {});
    const QString path = FDir.filePath(QStringLiteral("tools.json"));
    TCommandCategoriesJsonSerializer().SaveToFile(file, path);

    TCategorizedImportStats stats;
    ASSERT_TRUE(FManager->ImportCategoriesFromFile(path, stats));
    EXPECT_EQ(stats.ItemsAdded, 5);        // four into Net, Trace into the new category
    EXPECT_EQ(stats.DuplicatesSkipped, 1); // "PING" equals the stored "Ping"; the second "-n 3" is renamed
    EXPECT_EQ(stats.CategoriesReused, 1);
    EXPECT_EQ(stats.CategoriesAdded, 1);
    QStringList names;
    for (const auto& tool : net->Items())
        names << tool->Name() + u'=' + tool->Parameters();
    EXPECT_EQ(names, (QStringList{"Ping=-n 1", "Ping (2)=-n 2", "Ping (1)=-n 3", "Ping (3)=-n 4", "Ping (4)=-n 5",
                                  "Ping (5)=-n 3"}));
    for (const auto& tool : net->Items())
        EXPECT_TRUE(tool->Name() == QLatin1String("Ping") || tool->Name() == QLatin1String("Ping (2)") ||
                    tool->ID() == 0);
}

namespace ManagerTestsUnit
{
// A JSON file of one category holding count distinct tools.
QString WriteBulkToolsFile(const QString& path, int count)
{
    TCommandCategories file;
    TCommandCategory* bulk = file.AddCategory(QStringLiteral("Bulk"));
    for (int i = 0; i < count; ++i)
        bulk->AddCommand(QStringLiteral("Tool %1").arg(i), {}, QStringLiteral("prog.exe"),
                         QStringLiteral("-n %1").arg(i), {}, {});
    TCommandCategoriesJsonSerializer().SaveToFile(file, path);
    return path;
}

QStringList ToolNames(const TCommandCategories& categories)
{
    QStringList names;
    for (const auto& category : categories.Categories())
        for (const auto& tool : category->Items())
            names << category->Name() + u'/' + tool->Name();
    return names;
}

// The tools stored in the database, as a new manager loads them.
QStringList StoredToolNames(const QString& databasePath)
{
    TCommandsManager reader(databasePath, QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql"));
    reader.SetAutoSave(false);
    return ToolNames(reader.Categories());
}
} // namespace ManagerTestsUnit

// The Import command: the call returns before the work is done (the window's thread goes on), progress is
// reported, and the merged list is applied, stored and summed up at the end.
TEST_F(CommandsManagerTest, ImportRunsOnAWorkerWithProgressAndStoresTheMerge)
{
    const QString databasePath = FDir.filePath(QStringLiteral("database.sqlite"));
    const QString path = WriteBulkToolsFile(FDir.filePath(QStringLiteral("bulk.json")), 3000);
    const QStringList before = ToolNames(FManager->Categories());
    QList<std::pair<int, int>> progress;
    FManager->OnImportProgress = [&](int done, int total) { progress.append({done, total}); };
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);

    FManager->StartImportFromFile(path);
    EXPECT_TRUE(FManager->IsImportRunning());
    EXPECT_EQ(ToolNames(FManager->Categories()), before);
    ASSERT_TRUE(WaitFor([&] { return !FManager->IsImportRunning(); }, 60000));

    const QStringList after = ToolNames(FManager->Categories());
    EXPECT_EQ(after.size(), before.size() + 3000);
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.last(), QStringLiteral("Bulk/Tool 2999"));
    EXPECT_EQ(StoredToolNames(databasePath).size(), after.size());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, progress.last().second);
    EXPECT_GT(progress.size(), 10);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_TRUE(prompts.Requests().first().Text.contains(QStringLiteral("Commands added: 3000")));
}

// Cancel (the progress window's button does the same) and the manager's end (a quit signal closes the window,
// which ends the manager) both stop the import: the list in memory and in the database stays as it was. Another
// connection holds the database's write lock until the cancel is made, so the worker cannot have stored the
// import first (a result already stored is kept, whatever the machine's speed).
TEST_F(CommandsManagerTest, ACancelledOrAbandonedImportLeavesTheOldList)
{
    const QString databasePath = FDir.filePath(QStringLiteral("database.sqlite"));
    const QString path = WriteBulkToolsFile(FDir.filePath(QStringLiteral("bulk.json")), 5000);
    const QStringList before = ToolNames(FManager->Categories());
    TestSupport::TScriptedPrompts prompts;
    TSQLiteDatabase writeLock(databasePath);

    writeLock.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
    FManager->OnImportProgress = [&](int, int) { FManager->CancelImport(); };
    FManager->StartImportFromFile(path);
    ASSERT_TRUE(WaitFor([&] { return !FManager->IsImportRunning(); }));
    writeLock.ExecSQL(QStringLiteral("ROLLBACK"));
    FManager->WaitForImport();
    QCoreApplication::processEvents();
    EXPECT_EQ(ToolNames(FManager->Categories()), before);
    EXPECT_EQ(StoredToolNames(databasePath), before);
    EXPECT_TRUE(prompts.Requests().isEmpty());

    bool ending = false;
    bool ended = false;
    writeLock.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
    FManager->OnImportProgress = [&](int, int)
    {
        if (!ending)
            QTimer::singleShot(0,
                               [&]
                               {
                                   // The end waits for the worker, which needs the lock to roll back.
                                   writeLock.ExecSQL(QStringLiteral("ROLLBACK"));
                                   FManager.reset();
                                   ended = true;
                               });
        ending = true;
    };
    FManager->StartImportFromFile(path);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_EQ(StoredToolNames(databasePath), before);
    EXPECT_TRUE(prompts.Requests().isEmpty());
}

// Another program's long write holds the database: the import waits for it and says so in its window, the list
// stays as it was meanwhile, and the merge is stored once the lock is free. (Before, the save failed after 5 s
// with "database is locked" while the imported tools stayed in the menu and were written at the program's end.)
TEST_F(CommandsManagerTest, AnImportWaitsForAnotherProgramsWriteAndSaysSo)
{
    const QString databasePath = FDir.filePath(QStringLiteral("database.sqlite"));
    const QString path = WriteBulkToolsFile(FDir.filePath(QStringLiteral("bulk.json")), 50);
    const QStringList before = ToolNames(FManager->Categories());
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    TestSupport::TRecordedProgressWindows progressWindows;
    TSQLiteDatabase otherProgram(databasePath);
    otherProgram.BeginTransaction();
    const auto release = qScopeGuard([&] { otherProgram.Rollback(); });

    FManager->StartImportFromFile(path);
    ASSERT_TRUE(WaitFor([&] { return progressWindows.State().Waiting; }, 30000));
    EXPECT_TRUE(FManager->IsImportRunning());
    EXPECT_EQ(ToolNames(FManager->Categories()), before);
    otherProgram.Commit();
    ASSERT_TRUE(WaitFor([&] { return !FManager->IsImportRunning(); }, 60000));
    EXPECT_EQ(progressWindows.State().Open, 0);
    EXPECT_EQ(ToolNames(FManager->Categories()).size(), before.size() + 50);
    EXPECT_EQ(StoredToolNames(databasePath).size(), before.size() + 50);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_TRUE(prompts.Requests().first().Text.contains(QStringLiteral("Commands added: 50")));
}

// A save that fails imports nothing: the message says why, and neither the list in memory nor the database holds
// the file's tools (before, they stayed in the menu and were written at the program's end).
TEST_F(CommandsManagerTest, AFailedSaveImportsNothing)
{
    const QString databasePath = FDir.filePath(QStringLiteral("database.sqlite"));
    const QString path = WriteBulkToolsFile(FDir.filePath(QStringLiteral("bulk.json")), 20);
    const QStringList before = ToolNames(FManager->Categories());
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    {
        TSQLiteDatabase otherProgram(databasePath);
        otherProgram.ExecSQL(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON commands WHEN NEW.name = "
                                            "'Tool 7' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }

    FManager->StartImportFromFile(path);
    ASSERT_TRUE(WaitFor([&] { return !FManager->IsImportRunning(); }, 60000));
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests().first().Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests().first().Text, QStringLiteral("Import failed: Couldn't save categories: refused"));
    EXPECT_EQ(ToolNames(FManager->Categories()), before);
    FManager.reset(); // its closing save has nothing to write
    EXPECT_EQ(StoredToolNames(databasePath), before);
}
