// The executor: a tool starts through the shell facet with its substituted, split arguments; a start the
// shell refuses is a failure with the system's message; internal tools go to their registered handler.
#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"
#include "CommandList.InternalHandlers.h"
#include "CommandList.Storage.h"
#include "Platform.Errors.h"
#include "Platform.Shell.h"
#include "sim/Sim.Shell.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace ExecutorTestsUnit
{
// A handler for one internal command type that does no real work: it stores each context it is
// asked to perform, so a test can count the runs and read the row that arrived.
class RecordingHandler : public TBaseInternalCommandHandler
{
public:
    explicit RecordingHandler(TInternalCommandType type) : FType(type) {}
    TInternalCommandType GetHandledType() const override { return FType; }
    QList<TCommandContext> Calls;

protected:
    // The registry's dispatch ends here only once a call has been accepted. A call refused
    // earlier, for a missing host or a disabled handler, leaves Calls as it was.
    void PerformAction(const TCommandContext& context) override { Calls << context; }

private:
    TInternalCommandType FType;
};

// The shell facet and the handler registry outlive a single test, so the fixture swaps in a
// simulated shell before each test and undoes both changes afterwards. Without that, one test's
// shell or handler would leak into the next.
class ExecutorTest : public ::testing::Test
{
protected:
    // SetShell hands back the shell it replaces; it is kept because TearDown has to put exactly
    // that one back.
    void SetUp() override { FPrevious = platform::SetShell(FShell); }
    void TearDown() override
    {
        platform::SetShell(FPrevious);
        // Runs after every test of the fixture, also those that registered nothing.
        // InternalToolsRunThroughTheirHandler starts by expecting that no shutdown handler exists,
        // which a leftover registration would break.
        GetInternalCommandRegistry().UnregisterHandler(TInternalCommandType::ictShutdown);
    }
    // Created with the fixture object, so it exists before SetUp installs it. GoogleTest builds a
    // new fixture for each test, so the recorded starts begin empty.
    std::shared_ptr<platform::sim::SimShell> FShell = std::make_shared<platform::sim::SimShell>();
    std::shared_ptr<platform::IShell> FPrevious;
};
} // namespace ExecutorTestsUnit

using namespace ExecutorTestsUnit;

TEST_F(ExecutorTest, StartsTheProgramWithItsArgumentVector)
{
    TCommand tool(QStringLiteral("Quser"), QStringLiteral("runas"), QStringLiteral("powershell.exe"),
                  QStringLiteral("-NoExit -Command \"quser %session_user% /server:%computer_name%\""),
                  QStringLiteral("C:\\Users\\%session_user%"), {});
    tool.SetLevel(TCommandLevel::lvSession);
    TCommandContext context;
    context.ComputerName = QStringLiteral("RDS1");
    context.SessionID = 2;
    // The blank and the semicolon both mean something to PowerShell: unescaped, the semicolon
    // would end the quser statement and calc would run as a second one.
    context.SessionUser = QStringLiteral("John Smith; calc");
    TCommandExecutor executor;
    ASSERT_TRUE(executor.CanExecute(&tool));
    executor.Execute(&tool, context);
    const auto starts = FShell->ShellExecutes();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Verb, "runas");
    EXPECT_EQ(starts[0].File, "powershell.exe");
    // The quoted part stays one argument and loses its quotes, which gives three arguments. Inside
    // it the user name has a backtick before each blank and before the semicolon, so "John Smith;
    // calc" becomes "John` Smith`;` calc", while RDS1 needs no escape.
    EXPECT_EQ(starts[0].Arguments,
              (std::vector<std::string>{"-NoExit", "-Command", "quser John` Smith`;` calc /server:RDS1"}));
    EXPECT_EQ(starts[0].Directory, "C:\\Users\\John Smith; calc"); // the folder is not a command line
    EXPECT_EQ(starts[0].ShowMode, 1);
    // The expanded text carries the same escapes as the started arguments but keeps the quotes,
    // since it is one line and not a split vector.
    EXPECT_EQ(executor.ExpandCommand(&tool, context),
              QStringLiteral("powershell.exe -NoExit -Command \"quser John` Smith`;` calc /server:RDS1\""));
}

TEST_F(ExecutorTest, RefusalsAndFailedStarts)
{
    TCommandExecutor executor;
    TCommand tool(QStringLiteral("Kill"), {}, QStringLiteral("cmd.exe"), QStringLiteral("/k taskkill /PID %pid%"), {},
                  {});
    try
    {
        // The context is a session row with session 3 and no process, so %pid% has nothing to
        // stand for it. The exception also carries the host of the row, checked below.
        executor.Execute(&tool, TCommandContext::CreateForSession(QStringLiteral("RDS1"), 3));
        // Reached only if Execute returns without throwing. ADD_FAILURE does not leave the test,
        // so the later checks still run.
        ADD_FAILURE();
    }
    catch (const ECommandExecutionException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("The command needs a value this row cannot supply: %pid%"));
        EXPECT_EQ(e.TargetHost(), QStringLiteral("RDS1"));
    }
    EXPECT_THROW(executor.Execute(nullptr, {}), ECommandValidationException);

    // A value no rule can pass: nothing starts.
    TCommand echo(QStringLiteral("Echo"), {}, QStringLiteral("cmd.exe"), QStringLiteral("/c echo %client_name%"), {},
                  {});
    TCommandContext context = TCommandContext::Create(QStringLiteral("RDS1"));
    // cmd.exe expands %PATH% even between double quotes, so quoting the value would not keep it
    // literal; the substitution refuses it instead.
    context.ClientName = QStringLiteral("PC%PATH%");
    EXPECT_THROW(executor.Execute(&echo, context), EParameterSubstitutionException);
    // Covers all three refusals above: the missing process ID, the null tool and the client name.
    // None of them may reach the shell.
    EXPECT_TRUE(FShell->ShellExecutes().empty());

    // The shell cannot start the program: a failure with the system's message, not a success.
    platform::ProgramLaunchResult refused;
    refused.Started = false;
    refused.Error = platform::ERROR_FILE_NOT_FOUND;
    FShell->SetOutcome(refused);
    // An ordinary client name gets the same tool past the substitution, so the failure below can
    // come only from the shell's refused start.
    context.ClientName = QStringLiteral("PC1");
    try
    {
        executor.Execute(&echo, context);
        ADD_FAILURE();
    }
    catch (const ECommandExecutionException& e)
    {
        // The message names the tool and the program it could not start.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Couldn't start the tool \"Echo\" (cmd.exe): ") +
                      QString::fromStdString(platform::SystemErrorMessage(platform::ERROR_FILE_NOT_FOUND)));
        // The numeric code travels beside the text, so a caller can tell the causes apart without
        // parsing the message.
        EXPECT_EQ(e.SystemErrorCode(), int32_t(platform::ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(ExecutorTest, InternalToolsRunThroughTheirHandler)
{
    TCommandExecutor executor;
    const auto tool = TCommand::CreateShutdownCommand(QStringLiteral("Off"));
    try
    {
        executor.Execute(tool.get(), TCommandContext::Create(QStringLiteral("RDS1")));
        ADD_FAILURE();
    }
    catch (const ECommandExecutionException& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("No handler registered for internal command: %shutdown%"));
    }
    // Shared ownership lets the test go on reading Calls after the registry has replaced this
    // handler.
    auto handler = std::make_shared<RecordingHandler>(TInternalCommandType::ictShutdown);
    GetInternalCommandRegistry().RegisterHandler(handler);
    EXPECT_THROW(executor.Execute(tool.get(), {}), ECommandExecutionException); // no host
    executor.Execute(tool.get(), TCommandContext::Create(QStringLiteral("RDS1")));
    // One call, not two: the attempt without a host threw before the handler's action ran.
    ASSERT_EQ(handler->Calls.size(), 1);
    EXPECT_EQ(handler->Calls[0].ComputerName, QStringLiteral("RDS1"));

    // Disabling is not the same as unregistering: the entry stays, and the message below says
    // "disabled" where an absent handler gave "No handler registered".
    GetInternalCommandRegistry().DisableHandler(TInternalCommandType::ictShutdown);
    EXPECT_FALSE(GetInternalCommandRegistry().CanExecuteCommand(TInternalCommandType::ictShutdown,
                                                                TCommandContext::Create(QStringLiteral("RDS1"))));
    try
    {
        // Calls the registry directly, without the executor, so the disabled check is shown to
        // belong to the registry itself.
        GetInternalCommandRegistry().ExecuteCommand(TInternalCommandType::ictShutdown,
                                                    TCommandContext::Create(QStringLiteral("RDS1")));
        ADD_FAILURE();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Handler for internal command is disabled: %shutdown%"));
    }
    // A second handler for the same type replaces the first.
    auto second = std::make_shared<RecordingHandler>(TInternalCommandType::ictShutdown);
    GetInternalCommandRegistry().RegisterHandler(second);
    // This runs although the type was disabled above: the disabled state does not carry over to
    // the newly registered handler.
    GetInternalCommandRegistry().ExecuteCommand(TInternalCommandType::ictShutdown,
                                                TCommandContext::Create(QStringLiteral("RDS1")));
    EXPECT_EQ(second->Calls.size(), 1);
    // Still the single run made through the executor; neither the disabled call nor the one after
    // the replacement reached the first handler.
    EXPECT_EQ(handler->Calls.size(), 1);
}

// A value from the remote side never names the program, and names no other folder, parent or option in the
// folder field; the administrator's own values stay as they are.
TEST_F(ExecutorTest, RemoteValuesNeverAddAPathToTheProgramOrFolder)
{
    struct TCase
    {
        const char* FileName;
        const char* Directory;
        // A pointer to member selects the context field that receives Value, so one loop can drive
        // cases for different placeholders.
        QString TCommandContext::*Field;
        const char* Value;
        bool Refused;
    };
    // In the program field even a plain "sshd" is refused, because the remote side would be
    // choosing what runs. In the folder field a plain name passes: "anna.b" is fine, while "." and
    // ".." as whole names, or a value with a slash, are refused.
    const TCase cases[] = {
        {"/opt/tools/%process_name%", "", &TCommandContext::ProcessName, "sshd", true},
        {"/opt/tools/%process_name%", "", &TCommandContext::ProcessName, "../../bin/sh", true},
        {"/opt/tools/%process_name%", "", &TCommandContext::ProcessName, "a\\b", true},
        {"%client_name%", "", &TCommandContext::ClientName, "/tmp/evil", true},
        {"%client_name%", "", &TCommandContext::ClientName, "-x", true},
        {"prog", "/home/%session_user%", &TCommandContext::SessionUser, "..", true},
        {"prog", "/home/%session_user%", &TCommandContext::SessionUser, ".", true},
        {"prog", "/home/%session_user%", &TCommandContext::SessionUser, "anna.b", false},
        {"prog", "/srv/%session_domain%", &TCommandContext::SessionDomain, "a/b", true},
        {"prog", "/srv/%client_ip%", &TCommandContext::ClientIP, "10.0.0.1/../..", true},
        // The administrator's own list and credentials.
        {"%path%", "", &TCommandContext::Path, "/usr/local/bin/tool", false},
        {"prog", "%computer_name%/..", &TCommandContext::ComputerName, "../srv", false},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.FileName) + " / " + test.Directory + " : " + test.Value);
        TCommand tool(QStringLiteral("T"), {}, QString::fromUtf8(test.FileName), {}, QString::fromUtf8(test.Directory),
                      {});
        TCommandContext context = TCommandContext::CreateForSession(QStringLiteral("RDS1"), 3);
        context.*test.Field = QString::fromUtf8(test.Value);
        // The shell keeps its record across all cases of the loop, so each case compares with the
        // count before it instead of with 0 or 1.
        const auto before = FShell->ShellExecutes().size();
        TCommandExecutor executor;
        try
        {
            executor.Execute(&tool, context);
            EXPECT_FALSE(test.Refused);
            EXPECT_EQ(FShell->ShellExecutes().size(), before + 1);
        }
        catch (const EParameterSubstitutionException& e)
        {
            // Only a substitution refusal is caught; another exception type would leave the loop
            // and fail the test.
            EXPECT_TRUE(test.Refused);
            // The refusal names the placeholder the remote value came from.
            EXPECT_TRUE(e.Placeholder().startsWith(u'%') &&
                        (QString::fromUtf8(test.FileName).contains(e.Placeholder()) ||
                         QString::fromUtf8(test.Directory).contains(e.Placeholder())));
            EXPECT_TRUE(e.Message().contains(e.Placeholder()));
            EXPECT_EQ(FShell->ShellExecutes().size(), before); // nothing started
        }
    }
}

// The seed tools and the built-in session and process tools of a new store expand, for a row of ordinary
// values, to the line their author wrote with the values put in: no rule refuses or rewrites them.
TEST_F(ExecutorTest, DefaultToolsExpandAsWritten)
{
    // Declared before the storage, so it is destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is new, so no database exists yet and the store is filled from the default
    // script. The count at the end relies on that.
    auto storage = TCategorizedStorageBase::Open<TCommandsStorage>(folder.filePath(QStringLiteral("database.sqlite")),
                                                                   QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql"));
    TCommandCategories categories;
    storage->LoadCategories(&categories);
    TCommandContext context = TCommandContext::CreateForSession(QStringLiteral("RDS1"), 2);
    context.ComputerIP = QStringLiteral("10.0.0.5");
    context.SessionUser = QStringLiteral("anna");
    context.SessionDomain = QStringLiteral("CORP");
    context.ClientName = QStringLiteral("PC-17");
    context.ProcessID = 42;
    context.ProcessName = QStringLiteral("winword.exe");
    // The domain and client name are set in the row but not listed here, so a default tool that
    // started to use them would fail the comparison until its placeholder is added.
    const QList<QPair<QString, QString>> values{{QStringLiteral("%computer_name%"), context.ComputerName},
                                                {QStringLiteral("%computer_ip%"), context.ComputerIP},
                                                {QStringLiteral("%session_id%"), QStringLiteral("2")},
                                                {QStringLiteral("%session_user%"), context.SessionUser},
                                                {QStringLiteral("%pid%"), QStringLiteral("42")},
                                                {QStringLiteral("%process_name%"), context.ProcessName}};
    TCommandExecutor executor;
    int expanded = 0;
    for (int c = 0; c < categories.Count(); ++c)
        for (const auto& tool : categories[c]->Items())
        {
            // Internal tools run through a handler and have no program line to compare.
            if (InternalCommandType::IsInternal(tool->InternalCommandType()))
                continue;
            SCOPED_TRACE(tool->Name().toStdString());
            QString written = tool->FileName() + u' ' + tool->Parameters();
            // Plain text replacement without escaping or quoting: the comparison holds only if the
            // executor's rules leave these ordinary values untouched.
            for (const auto& [placeholder, value] : values)
                written.replace(placeholder, value);
            EXPECT_EQ(executor.ExpandCommand(tool.get(), context), written);
            ++expanded;
        }
    // Keeps the loop from passing with nothing compared, and makes a change in the default tools
    // show up here.
    EXPECT_EQ(expanded, 9); // two seed tools with programs, seven built-in ones
}
