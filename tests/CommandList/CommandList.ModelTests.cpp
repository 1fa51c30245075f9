// Tools, their contexts and text forms: validation, the derived values, the builder and the context's
// parameter, JSON and display forms (the password never leaves in the clear).
#include "CommandList.Exceptions.h"
#include "CommandList.Model.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Fixes the exact results of the tool model: error texts, derived show modes and command types,
// cloned fields, and the context's printed forms. Each test builds its own objects, so the tests
// don't depend on one another. Within a test the same object is often changed step by step, so an
// expectation belongs to the setters just above it, and moving a line can change what is checked.
TEST(CommandModel, Validation)
{
    struct TCase
    {
        const char* Name;
        const char* Operation;
        const char* FileName;
        const char* Error; // empty: valid
    };
    // Text made only of blanks or tabs counts as empty. " Runas " passes, so validation ignores
    // outer blanks and letter case in the operation. "anything" passes only because %SHUTDOWN% is
    // an internal command type, while "delete" with x.exe gets the list of valid operations.
    const TCase cases[] = {
        {"   ", "", "x.exe", "Command name can't be empty"},
        {"t", "", " \t", "Command file name or internal command type can't be empty"},
        {"t", " Runas ", "x.exe", ""},
        {"t", "delete", "x.exe",
         "Invalid operation. Valid operations: open, runas, print, explore, edit, hide, "
         "minimize, maximize"},
        {"t", "anything", "%SHUTDOWN%", ""},
    };
    for (const TCase& test : cases)
    {
        TCommand command(QString::fromUtf8(test.Name), QString::fromUtf8(test.Operation),
                         QString::fromUtf8(test.FileName), {}, {}, {});
        QString error;
        // The expected result comes from the error column: an empty text means Validate must
        // return true and leave error empty.
        EXPECT_EQ(command.Validate(error), !*test.Error) << test.Name << test.FileName;
        EXPECT_EQ(error, QString::fromUtf8(test.Error));
    }
    EXPECT_FALSE(TCommand(QStringLiteral(" "), {}, QStringLiteral("x"), {}, {}, {}).IsValid());
}

TEST(CommandModel, DerivedValues)
{
    TCommand command(QStringLiteral("t"), QStringLiteral(" hide "), QStringLiteral("%Send_Message%"), {}, {}, {});
    EXPECT_EQ(command.InternalCommandType(), TInternalCommandType::ictSendMessage);
    EXPECT_EQ(command.ShowMode(), 1); // not trimmed
    command.SetOperation(QStringLiteral("Maximize"));
    EXPECT_EQ(command.ShowMode(), 3);
    // The internal type matches in any letter case but not with a blank in front, so " %shutdown%"
    // is treated as an ordinary file name.
    command.SetFileName(QStringLiteral(" %shutdown%"));
    EXPECT_EQ(command.InternalCommandType(), TInternalCommandType::ictNone);

    // A fresh temporary folder guarantees that the full path to missing.exe doesn't exist. The
    // bare name mstsc.exe below passes without a folder.
    QTemporaryDir dir;
    command.SetFileName(dir.filePath(QStringLiteral("missing.exe")));
    EXPECT_FALSE(command.IsExecutable());
    command.SetFileName(QStringLiteral("mstsc.exe"));
    EXPECT_TRUE(command.IsExecutable());
    QString error;
    command.SetFileName(QStringLiteral("C:\\nowhere\\x.exe"));
    EXPECT_FALSE(command.ValidateForExecution(TCommandContext::Create(QStringLiteral("srv")), error));
    EXPECT_EQ(error, QStringLiteral("Command file not found: C:\\nowhere\\x.exe"));

    // Of the seven placeholders only two are reported, in order of first appearance.
    // %computer_name% is known in either case, the second %foo% is dropped as a duplicate, %FOO%
    // stays because duplicates are compared with case, and %1x% and %a b% are not listed at all.
    command.SetParameters(QStringLiteral("%computer_name% %foo% %FOO% %foo% %Computer_Name% %1x% %a b%"));
    QStringList unknown;
    EXPECT_FALSE(command.ValidateParameterTemplate(unknown));
    EXPECT_EQ(unknown, (QStringList{QStringLiteral("%foo%"), QStringLiteral("%FOO%")}));
}

TEST(CommandModel, EqualityCloneAndBuilder)
{
    TCommand a(QStringLiteral("Ping"), QStringLiteral("open"), QStringLiteral("cmd.exe"), QStringLiteral("/k x"), {},
               {});
    // Differs from the first command in letter case and in the operation, and neither counts for
    // Equals. The level does, as the next change shows.
    TCommand b(QStringLiteral("PING"), QStringLiteral("runas"), QStringLiteral("CMD.EXE"), QStringLiteral("/K X"), {},
               {});
    EXPECT_TRUE(a.Equals(&b));
    b.SetLevel(TCommandLevel::lvSession);
    EXPECT_FALSE(a.Equals(&b));

    a.SetID(7);
    a.SetMultiTarget(TCommandMultiTarget::mtFocused);
    const auto clone = CategorizedItems::CloneItem(a);
    EXPECT_EQ(clone->ID(), 7);
    EXPECT_EQ(clone->MultiTarget(), TCommandMultiTarget::mtFocused);
    EXPECT_EQ(clone->Parameters(), a.Parameters());

    TCommandBuilder builder;
    // A builder yields one command: after Build, both another Build and any late WithName throw.
    builder.WithName(QStringLiteral("Off")).AsShutdownCommand();
    const auto built = builder.Build();
    EXPECT_EQ(built->FileName(), QStringLiteral("%shutdown%"));
    EXPECT_EQ(built->ImageName(), QStringLiteral("shutdown"));
    EXPECT_THROW(builder.Build(), ECommandBuilderException);
    EXPECT_THROW(builder.WithName(QStringLiteral("late")), ECommandBuilderException);
    EXPECT_EQ(TCommand::CreatePowerShellCommand(QStringLiteral("p"), QStringLiteral("gps"))->Parameters(),
              QStringLiteral("-NoProfile -ExecutionPolicy Bypass -Command \"gps\""));
}

TEST(CommandModel, EnumerationTexts)
{
    EXPECT_EQ(CommandLevel::FromText(QStringLiteral("PROCESS")), TCommandLevel::lvProcess);
    // Unusable input falls back to a default instead of failing: empty text gives the computer
    // level, and the out-of-range numbers 7 and 9 give mtAsk and the "Computer" caption.
    EXPECT_EQ(CommandLevel::FromText(QString()), TCommandLevel::lvComputer);
    EXPECT_EQ(CommandMultiTarget::FromOrdinal(7), TCommandMultiTarget::mtAsk);
    EXPECT_EQ(CommandMultiTarget::ToText(TCommandMultiTarget::mtFocused), QStringLiteral("focused"));
    EXPECT_EQ(ShellOperation::ToVerb(ShellOperation::FromText(QStringLiteral("RunAs"))), QStringLiteral("runas"));
    EXPECT_EQ(CommandLevel::Caption(TCommandLevel(9)), QStringLiteral("Computer"));
}

TEST(CommandContext, FormsAndValidation)
{
    TCommandContext context = TCommandContext::CreateForSession(QStringLiteral("srv01"), 3);
    EXPECT_EQ(context.ToString(), QStringLiteral("TCommandContext(ComputerName=srv01, SessionID=3)"));
    EXPECT_EQ(TCommandContext().ToString(), QStringLiteral("TCommandContext(Empty)"));

    context.UserName = QStringLiteral("admin");
    context.UserPassword = QStringLiteral("s3cret\u00e9");
    EXPECT_TRUE(context.ToString().contains(QStringLiteral("UserPassword=***")));
    EXPECT_FALSE(context.ToString().contains(QStringLiteral("s3cret")));
    const QString json = context.ToJSON();
    // Compared as a whole string, so key order counts, and the unset computer IP must not appear.
    EXPECT_EQ(json, QStringLiteral("{\"computerName\":\"srv01\",\"userName\":\"admin\",\"userPassword\":\"****\","
                                   "\"sessionID\":3}"));
    // The mask is read back as literal text, so a password doesn't survive a trip through JSON.
    const TCommandContext back = TCommandContext::FromJSON(json);
    EXPECT_EQ(back.SessionID, 3u);
    EXPECT_EQ(back.UserPassword, QStringLiteral("****"));
    EXPECT_TRUE(TCommandContext::FromJSON(QStringLiteral("[1]")).IsEmpty());
    // A negative session number is dropped rather than wrapped into a huge unsigned one.
    EXPECT_TRUE(TCommandContext::FromJSON(QStringLiteral("{\"sessionID\":-1}")).IsEmpty());

    // Placeholder names match in any letter case, "x" leaves the session number at 0, and the
    // unknown name is ignored. With no computer name, the IP becomes the target host and is enough
    // to validate.
    const TCommandContext params =
        TCommandContext::FromParams({{QStringLiteral("%COMPUTER_IP%"), QStringLiteral("10.0.0.1")},
                                     {QStringLiteral("%session_id%"), QStringLiteral("x")},
                                     {QStringLiteral("%other%"), QStringLiteral("y")}});
    EXPECT_EQ(params.ComputerIP, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(params.SessionID, 0u);
    EXPECT_EQ(params.GetTargetHost(), QStringLiteral("10.0.0.1"));
    QString error;
    EXPECT_TRUE(params.Validate(error));

    TCommandContext noUser;
    noUser.ComputerName = QStringLiteral("s");
    noUser.UserPassword = QStringLiteral("p");
    EXPECT_FALSE(noUser.Validate(error));
    EXPECT_EQ(error, QStringLiteral("Username is required when password is specified"));
    // Merge supplies the IP that noUser lacks from the other context.
    EXPECT_EQ(noUser.Merge(params).ComputerIP, QStringLiteral("10.0.0.1"));
}
