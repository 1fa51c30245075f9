// Placeholder substitution and shell-aware escaping: the cases of the substitution table, and a seeded
// property run that feeds hostile values through every text placeholder and every kind of program and
// checks that each value arrives as exactly the argument it was meant to be, or is refused.
#include "../../fuzz/CommandLineOracle.h"
#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"
#include "TestSupport.h"
#include "ToolLineRuns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace SubstitutionTestsUnit
{
struct TCase
{
    TShellKind Kind;
    const char* Template;
    std::function<void(TCommandContext&)> Fill;
    const char* Expected; // nullptr: refused
};

TCommandContext User(const QString& name)
{
    TCommandContext context;
    context.SessionUser = name;
    return context;
}

QString Substituted(const QString& templ, const TCommandContext& context, TShellKind kind)
{
    return TParameterSubstitutor::Substitute(templ, context, {}, kind);
}
} // namespace SubstitutionTestsUnit

using namespace SubstitutionTestsUnit;

TEST(Substitution, TableCases)
{
    const auto user = [](const char* name)
    { return [name](TCommandContext& c) { c.SessionUser = QString::fromUtf8(name); }; };
    const TCase cases[] = {
        {TShellKind::skOther, "-u %session_user% -x", user("John Smith"), "-u \"John Smith\" -x"},
        {TShellKind::skOther, "-u %session_user% -x", user("John"), "-u John -x"},
        {TShellKind::skOther, "-u \\%session_user%", user("ab"), "-u \\ab"},
        {TShellKind::skOther, "-u \\%session_user%", user("a b"), nullptr},
        {TShellKind::skOther, "-u \"%session_user%\"", user("a b\\"), "-u \"a b\\\\\""},
        {TShellKind::skOther, "-u %session_user%", user("a b\\"), "-u \"a b\\\\\""},
        {TShellKind::skCmd, "/c echo %session_user%", user("a&b"), "/c echo a^&b"},
        {TShellKind::skCmd, "/c echo \"%session_user%\"", user("a&b"), "/c echo \"a&b\""},
        {TShellKind::skCmd, "/c \"echo %session_user%\"", user("a&b"), "/c \"echo a^&b\""},
        {TShellKind::skCmd, "/c echo %session_user%", user("50%"), nullptr},
        {TShellKind::skPowerShell, "-File C:\\s.ps1 %session_user%", user("a b"), "-File C:\\s.ps1 \"a b\""},
        // Every text value is escaped, the computer name too; a valid host name stays as it is.
        {TShellKind::skPowerShell, "-Command Write-Host %computer_name%",
         [](TCommandContext& c) { c.ComputerName = QStringLiteral("a b"); }, "-Command Write-Host \"a` b\""},
        {TShellKind::skPowerShell, "-Command Write-Host %computer_name%",
         [](TCommandContext& c) { c.ComputerName = QStringLiteral("srv-01.corp.example"); },
         "-Command Write-Host srv-01.corp.example"},
        {TShellKind::skOther, "-c %session_user%", user("a\"b"), nullptr},
        {TShellKind::skCmd, "-c %session_user%", user("a\tb"), nullptr},
        {TShellKind::skPowerShell, "-c %session_user%", user("a\nb"), nullptr},
        {TShellKind::skOther, "x %Session_User% %unknown% %client_name%", user("u"), "x u %unknown% %client_name%"},
        {TShellKind::skPowerShell, "-Command Get-Process -Name %process_name%",
         [](TCommandContext& c) { c.ProcessName = QStringLiteral("a b$c"); }, "-Command Get-Process -Name \"a` b`$c\""},
        {TShellKind::skPowerShell, "-Command \"Get-X -Name '%session_user%'\"", user("o'brien"),
         "-Command \"Get-X -Name 'o''brien'\""},
        {TShellKind::skPowerShell, "-Command \"Write-Host \\\"%session_user%\\\"\"", user("a$b`c"),
         "-Command \"Write-Host \\\"a`$b``c\\\"\""},
        {TShellKind::skPowerShell, "-NoExit -Command \"quser %session_user% /server:%computer_name%\"",
         [](TCommandContext& c)
         {
             c.SessionUser = QStringLiteral("John Smith");
             c.ComputerName = QStringLiteral("RDS1");
         },
         "-NoExit -Command \"quser John` Smith /server:RDS1\""},
        {TShellKind::skPowerShell, "-Command quser %session_user%", user("o'neil$x"), "-Command quser o`'neil`$x"},
        {TShellKind::skOther, "\\\\%computer_name%\\c$\\Users\\%session_user%",
         [](TCommandContext& c)
         {
             c.ComputerName = QStringLiteral("RDS1");
             c.SessionUser = QStringLiteral("anna");
         },
         "\\\\RDS1\\c$\\Users\\anna"},
        {TShellKind::skOther, "\\\\%computer_name%\\c$\\Users\\%session_user%",
         [](TCommandContext& c)
         {
             c.ComputerName = QStringLiteral("RDS1");
             c.SessionUser = QStringLiteral("anna b");
         },
         nullptr},
        // The built-in "End process tree": the computer name is checked like every other value.
        {TShellKind::skCmd, "/k taskkill /T /PID %pid% /S %computer_name%",
         [](TCommandContext& c)
         {
             c.ProcessID = 42;
             c.ComputerName = QStringLiteral("RDS1&calc");
         },
         "/k taskkill /T /PID 42 /S RDS1^&calc"},
        {TShellKind::skCmd, "/k taskkill /T /PID %pid% /S %computer_name%",
         [](TCommandContext& c)
         {
             c.ProcessID = 42;
             c.ComputerName = QStringLiteral("x /F /IM *");
         },
         "/k taskkill /T /PID 42 /S \"x /F /IM *\""},
        {TShellKind::skNone, "-c %session_user%", user("a\"b\nc"), "-c a\"b\nc"},
        {TShellKind::skOther, "%%computer_name%", [](TCommandContext& c) { c.ComputerName = QStringLiteral("srv"); },
         "%srv"},
        {TShellKind::skOther, "%session_user%", user("%computer_name%"), "%computer_name%"},
    };
    for (const TCase& test : cases)
    {
        TCommandContext context;
        test.Fill(context);
        const QString templ = QString::fromUtf8(test.Template);
        SCOPED_TRACE(test.Template);
        if (!test.Expected)
        {
            try
            {
                Substituted(templ, context, test.Kind);
                ADD_FAILURE() << "not refused";
            }
            catch (const EParameterSubstitutionException& e)
            {
                EXPECT_EQ(e.ErrorCode(), TCommandErrorCode::cecParameterSubstitution);
                EXPECT_TRUE(e.Message().contains(e.Placeholder())) << e.Message().toStdString();
                EXPECT_EQ(e.Template(), templ);
            }
            continue;
        }
        EXPECT_EQ(Substituted(templ, context, test.Kind), QString::fromUtf8(test.Expected));
    }
}

TEST(Substitution, UnknownPlaceholdersRaiseOnlyWhenAsked)
{
    const QString templ = QStringLiteral("x %client_name%");
    EXPECT_EQ(TParameterSubstitutor::Substitute(templ, {}, {}, TShellKind::skOther), templ);
    EXPECT_THROW(TParameterSubstitutor::Substitute(templ, {}, TSubstituteOption::soRaiseOnUnknown, TShellKind::skOther),
                 EParameterSubstitutionException);
    QStringList unknown;
    EXPECT_FALSE(TParameterSubstitutor::ValidateTemplate(QStringLiteral("%Foo% %pid% %foo% %bar%"), unknown));
    EXPECT_EQ(unknown, (QStringList{QStringLiteral("foo"), QStringLiteral("bar")}));
}

TEST(Substitution, PasswordIsMaskedInTheLogText)
{
    TCommandContext context = User(QStringLiteral("u"));
    context.UserName = QStringLiteral("admin");
    context.UserPassword = QStringLiteral("s3cret");
    QString masked;
    const QString text = TParameterSubstitutor::Substitute(QStringLiteral("-u %user_name% -p %user_password%"), context,
                                                           {}, TShellKind::skOther, &masked);
    EXPECT_EQ(text, QStringLiteral("-u admin -p s3cret"));
    EXPECT_EQ(masked, QStringLiteral("-u admin -p ****"));
}

TEST(Substitution, ShellKindFromTheProgramName)
{
    EXPECT_EQ(DetectShellKind(QStringLiteral("C:\\Tools\\PWSH.EXE")), TShellKind::skPowerShell);
    EXPECT_EQ(DetectShellKind(QStringLiteral("\"C:\\Tools\\pwsh.exe\"")), TShellKind::skOther);
    EXPECT_EQ(DetectShellKind(QStringLiteral("cmd")), TShellKind::skCmd);
    EXPECT_EQ(DetectShellKind(QStringLiteral("c:cmd.exe")), TShellKind::skCmd);
    // With a slash the name is a POSIX program's: PowerShell there is an interpreter the escaper does not model.
    EXPECT_EQ(DetectShellKind(QStringLiteral("a/powershell")), TShellKind::skLauncher);
    EXPECT_EQ(DetectShellKind(QString()), TShellKind::skOther);
    EXPECT_EQ(DetectShellKind(QStringLiteral("/bin/sh")), TShellKind::skPosixShell);
    EXPECT_EQ(DetectShellKind(QStringLiteral("/usr/bin/BASH")), TShellKind::skPosixShell);
    EXPECT_EQ(DetectShellKind(QStringLiteral("C:\\Windows\\System32\\OpenSSH\\ssh.exe")), TShellKind::skSsh);
    EXPECT_EQ(DetectShellKind(QStringLiteral("/usr/bin/fish")), TShellKind::skLauncher);
    EXPECT_EQ(DetectShellKind(QStringLiteral("/usr/local/bin/report")), TShellKind::skOther);
}

TEST(Substitution, FileSwitchCountsOnlyAsAWholeArgumentBeforeTheScript)
{
    const TCommandContext context = User(QStringLiteral("a b"));
    // "-File" inside the script text, or glued to another word, does not switch PowerShell to plain arguments.
    EXPECT_EQ(Substituted(QStringLiteral("-Command \"Get-X -File %session_user%\""), context, TShellKind::skPowerShell),
              QStringLiteral("-Command \"Get-X -File a` b\""));
    EXPECT_EQ(Substituted(QStringLiteral("-Command Do-File %session_user%"), context, TShellKind::skPowerShell),
              QStringLiteral("-Command Do-File \"a` b\""));
    EXPECT_EQ(Substituted(QStringLiteral("%session_user% -File x.ps1"), context, TShellKind::skPowerShell),
              QStringLiteral("\"a` b\" -File x.ps1"));
    EXPECT_EQ(Substituted(QStringLiteral("-NoProfile -ExecutionPolicy Bypass -file C:\\s.ps1 %session_user%"), context,
                          TShellKind::skPowerShell),
              QStringLiteral("-NoProfile -ExecutionPolicy Bypass -file C:\\s.ps1 \"a b\""));
}

TEST(Substitution, SplitsArgumentsByTheWindowsRules)
{
    const auto split = [](const char* text) { return SplitWindowsArguments(QString::fromUtf8(text)); };
    EXPECT_EQ(split("a  \"b c\" d\\\"e f\\\\\"g h\" \"\""), (QStringList{"a", "b c", "d\"e", "f\\g h", ""}));
    EXPECT_EQ(split("\\\\srv\\share x\\"), (QStringList{"\\\\srv\\share", "x\\"}));
    EXPECT_TRUE(split(" \t ").isEmpty());
}

TEST(Substitution, MissingLevelPlaceholders)
{
    TCommand command(QStringLiteral("t"), {}, QStringLiteral("x.exe"), QStringLiteral("%PID% %session_id% %pid%"),
                     QStringLiteral("%client_ip%"), {});
    TCommandContext context;
    context.SessionID = 3;
    EXPECT_EQ(TParameterSubstitutor::MissingLevelPlaceholders(command, context),
              (QStringList{QStringLiteral("%client_ip%"), QStringLiteral("%pid%")}));
}

namespace SubstitutionTestsUnit
{
const QString Marker = QStringLiteral("MARKQ");

// A hostile value: quotes of every kind, shell operators, backslashes, percent signs, blanks of every kind,
// control characters, non-ASCII letters, sometimes 8 KB long.
QString HostileValue(std::mt19937& random)
{
    static const char16_t pieces[] = {
        u'"', u'\'', u'`',      u'&',      u'|',      u';',      u'$',      u'(',      u')',      u'<',
        u'>', u'^',  u'%',      u'\\',     u' ',      u'\t',     u'\n',     u'\r',     u'\0',     u'{',
        u'}', u'@',  u'#',      u',',      u'=',      u'!',      u'*',      u'-',      u'a',      u'Z',
        u'0', u'.',  u'\u00e9', u'\u00a0', u'\u2018', u'\u201c', u'\u2013', u'\u3000', u'\u4e2d', 0x7f};
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    const int length = std::uniform_int_distribution<int>(0, 99)(random) == 0
                           ? 8192
                           : std::uniform_int_distribution<int>(1, 12)(random);
    QString value;
    for (int i = 0; i < length; ++i)
        value += QChar(pieces[pick(random)]);
    return value;
}

// The command line as the command interpreter passes it on: "/c" or "/k" with a quoted rest loses those
// quotes; carets outside quotes escape the next character. False when an operator stands unescaped.
bool CmdDecode(QString text, QString& decoded)
{
    static const QRegularExpression outer(QStringLiteral("^(/[ck]\\s+)\"(.*)\"$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch match = outer.match(text); match.hasMatch())
        text = match.captured(1) + match.captured(2);
    decoded.clear();
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'^')
        {
            if (++i < text.size())
                decoded += text[i];
            continue;
        }
        else if (!quoted && QStringLiteral("&|<>()").contains(c))
            return false;
        else if (c == u'%')
            return false;
        decoded += c;
    }
    return true;
}

// PowerShell words of a script in argument mode: blanks part words outside quotes, quotes of every kind
// join, a backtick takes the next character as it is, '' inside single quotes is one quote, and any other
// operator character outside quotes, or a "$" inside double quotes, stands as a token of its own.
QStringList PowerShellWords(const QString& script)
{
    QStringList words;
    QString word;
    bool inWord = false;
    enum
    {
        Bare,
        Single,
        Double
    } state = Bare;
    const auto flush = [&]
    {
        if (inWord)
            words << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < script.size(); ++i)
    {
        const QChar c = script[i];
        if (state == Bare)
        {
            if (c == u'`' && i + 1 < script.size())
            {
                word += script[++i];
                inWord = true;
            }
            else if (c.isSpace())
                flush();
            else if (Escaping::IsSingleQuoteChar(c))
                state = Single, inWord = true;
            else if (Escaping::IsDoubleQuoteChar(c))
                state = Double, inWord = true;
            else if (QStringLiteral("#$&(),;<>@{}|%").contains(c))
            {
                flush();
                words << QStringLiteral("OP:") + c;
            }
            else
                word += c, inWord = true;
        }
        else if (state == Single)
        {
            if (Escaping::IsSingleQuoteChar(c))
            {
                if (i + 1 < script.size() && Escaping::IsSingleQuoteChar(script[i + 1]))
                    word += script[++i];
                else
                    state = Bare;
            }
            else
                word += c;
        }
        else
        {
            if (c == u'`' && i + 1 < script.size())
                word += script[++i];
            else if (c == u'$')
                word += QStringLiteral("<EXPAND>");
            else if (Escaping::IsDoubleQuoteChar(c))
                state = Bare;
            else
                word += c;
        }
    }
    flush();
    return words;
}

QStringList AfterCommandSwitch(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-Command"));
    return at < 0 ? arguments : arguments.mid(at + 1);
}

// What the program finally reads, one entry per argument (or word, for a PowerShell script).
std::optional<QStringList> Received(TShellKind kind, const QString& parameters)
{
    switch (kind)
    {
    case TShellKind::skCmd:
    {
        QString decoded;
        if (!CmdDecode(parameters, decoded))
            return std::nullopt;
        return SplitWindowsArguments(decoded);
    }
    case TShellKind::skPowerShell:
    {
        const QStringList arguments = SplitWindowsArguments(parameters);
        if (arguments.contains(QStringLiteral("-File")))
            return arguments;
        return PowerShellWords(AfterCommandSwitch(arguments).join(u' '));
    }
    default:
        return SplitWindowsArguments(parameters);
    }
}
} // namespace SubstitutionTestsUnit

TEST(Substitution, HostileValuesArriveAsTheIntendedArgumentOrAreRefused)
{
    const uint32_t seed = TestSupport::RandomSeed(20261215);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    std::mt19937 random(seed);
    struct TTemplate
    {
        TShellKind Kind;
        const char* Text;
    };
    const TTemplate templates[] = {
        {TShellKind::skOther, "-u X -x"},
        {TShellKind::skOther, "-u \"X\" -x"},
        {TShellKind::skOther, "-u:X"},
        {TShellKind::skOther, "\\\\srv\\X"},
        {TShellKind::skOther, "\"pre X post\""},
        {TShellKind::skOther, "X\\\\\"q\""},
        {TShellKind::skCmd, "/c echo X"},
        {TShellKind::skCmd, "/c echo \"X\""},
        {TShellKind::skCmd, "/c \"echo X\""},
        {TShellKind::skCmd, "/k taskkill /S X /PID 5"},
        {TShellKind::skPowerShell, "-File C:\\s.ps1 X"},
        {TShellKind::skPowerShell, "-NoProfile -ExecutionPolicy Bypass -File C:\\s.ps1 -u \"X\""},
        {TShellKind::skPowerShell, "-NoExit -Command \"quser X /server:a\""},
        {TShellKind::skPowerShell, "-Command Write-Host X"},
        {TShellKind::skPowerShell, "-Command \"Get-X -Name 'X'\""},
        {TShellKind::skPowerShell, "-Command \"Write-Host \\\"X\\\"\""},
    };
    const QStringList placeholders = {QStringLiteral("%computer_name%"),  QStringLiteral("%computer_ip%"),
                                      QStringLiteral("%user_name%"),      QStringLiteral("%user_password%"),
                                      QStringLiteral("%path%"),           QStringLiteral("%session_user%"),
                                      QStringLiteral("%session_domain%"), QStringLiteral("%client_name%"),
                                      QStringLiteral("%client_ip%"),      QStringLiteral("%process_name%")};
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const QString value = HostileValue(random);
        const QString& placeholder = placeholders[round % placeholders.size()];
        const TTemplate& shape = templates[(round / placeholders.size()) % std::size(templates)];
        TCommandContext context;
        QString* fields[] = {&context.ComputerName, &context.ComputerIP,  &context.UserName,      &context.UserPassword,
                             &context.Path,         &context.SessionUser, &context.SessionDomain, &context.ClientName,
                             &context.ClientIP,     &context.ProcessName};
        *fields[round % placeholders.size()] = value;
        if (placeholder == QLatin1String("%user_password%"))
            context.UserName = QStringLiteral("u");
        const QString shapeText = QString::fromUtf8(shape.Text);
        const QString templ = QString(shapeText).replace(QStringLiteral("X"), placeholder);
        QString parameters;
        try
        {
            parameters = TParameterSubstitutor::Substitute(templ, context, {}, shape.Kind);
        }
        catch (const EParameterSubstitutionException&)
        {
            ++refused;
            continue;
        }
        ++accepted;
        const std::optional<QStringList> intendedWithMarker =
            Received(shape.Kind, QString(shapeText).replace(QStringLiteral("X"), Marker));
        ASSERT_TRUE(intendedWithMarker);
        QStringList intended = *intendedWithMarker;
        for (QString& argument : intended)
            argument.replace(Marker, value);
        const std::optional<QStringList> received = Received(shape.Kind, parameters);
        ASSERT_TRUE(received) << "an operator escaped for " << templ.toStdString() << " -> "
                              << parameters.toStdString();
        ASSERT_EQ(*received, intended) << templ.toStdString() << " -> " << parameters.toStdString() << " value "
                                       << value.toUtf8().toHex().toStdString();
    }
    // Both outcomes happen: the run is not all refusals.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}

// Values from the farm that reached a shell, and lines whose quotes the escaper misread: each comes out as
// the text shown (and reads back as meant), or is refused.
TEST(Substitution, ValuesNeverLeaveTheirArgument)
{
    struct TLine
    {
        TShellKind Kind;
        const char* Template;
        QStringList Values;   // computer name ... process name, as CommandLineOracle::TextFields
        const char* Expected; // nullptr: refused
    };
    const auto client = [](const char* name)
    { return QStringList{{}, {}, {}, {}, {}, {}, {}, QString::fromUtf8(name)}; };
    const auto user = [](const char* name) { return QStringList{{}, {}, {}, {}, {}, QString::fromUtf8(name)}; };
    const TLine lines[] = {
        {TShellKind::skPosixShell, "-c \"echo %session_user%\"", user("a;touch /tmp/x"),
         "-c \"echo 'a;touch /tmp/x'\""},
        {TShellKind::skPosixShell, "-c \"echo %session_user%\"", user("a|touch x"), "-c \"echo 'a|touch x'\""},
        {TShellKind::skPosixShell, "-c \"echo %session_user%\"", user("a&touch x"), "-c \"echo 'a&touch x'\""},
        {TShellKind::skPosixShell, "-c \"echo '%session_user%'\"", user("o'neil;x"), "-c \"echo 'o'\\''neil;x'\""},
        {TShellKind::skPosixShell, "-c \"echo \\\"%session_user%\\\"\"", user("$(id)`x`"),
         "-c \"echo \\\"\\$(id)\\`x\\`\\\"\""},
        // Arguments after the script are the script's $0, $1 ...: passed as they are.
        {TShellKind::skPosixShell, "-c 'echo $1' x %session_user%", user("a;b"), "-c 'echo $1' x a;b"},
        {TShellKind::skPosixShell, "%session_user% -c x", user("-c"), nullptr},
        {TShellKind::skSsh, "admin@host echo %client_name%", client("a;touch x"), "admin@host echo \"'a;touch x'\""},
        {TShellKind::skSsh, "-l %session_user% host id", user("bob"), "-l bob host id"},
        {TShellKind::skSsh, "%client_name% id", client("-oProxyCommand=x"), nullptr},
        // A # that starts a word outside quotes comments out the rest of the line: a value there would vanish.
        {TShellKind::skPosixShell, "-c \"echo x #%session_user%\"", user("bob"), nullptr},
        {TShellKind::skPosixShell, "-c \"echo x;#%session_user%\"", user("bob"), nullptr},
        {TShellKind::skSsh, "host echo x # %client_name%", client("pc1"), nullptr},
        {TShellKind::skSsh, "/c \"echo %cl% #% /server:%computer_name%\"",
         QStringList{QStringLiteral("RDS1"), {}, {}, {}, QStringLiteral("@amdx")}, nullptr},
        {TShellKind::skPosixShell, "-c \"echo %session_user%\"", user("#x"), "-c \"echo '#x'\""},
        {TShellKind::skPosixShell, "-c \"echo a#%session_user% '#'\"", user("b"), "-c \"echo a#'b' '#'\""},
        {TShellKind::skPosixShell, "-c \"# note\necho %session_user%\"", user("bob"), "-c \"# note\necho 'bob'\""},
        {TShellKind::skOther, "-x %client_name%%session_user% -y z",
         QStringList{{}, {}, {}, {}, {}, QStringLiteral("u -rf /"), {}, QStringLiteral("PC\\")}, nullptr},
        {TShellKind::skOther, "\"%session_domain%\\%session_user%\"",
         QStringList{{}, {}, {}, {}, {}, QStringLiteral("\\"), QStringLiteral("x\\")}, "\"x\\\\\\\\\\\\\""},
        {TShellKind::skCmd, "/c \"echo %client_name%\" > last.txt", client("a&calc"), "/c \"echo a^&calc\" > last.txt"},
        {TShellKind::skCmd, "/c %client_name% --now", client("a b&calc"), nullptr},
        {TShellKind::skCmd, "/c %client_name% --now", client("a&calc"), "/c a^&calc --now"},
        {TShellKind::skCmd, "/c echo %%client_name%%", client("PATH"), nullptr},
        {TShellKind::skCmd, "/c prog \\\"%client_name%\\\"", client("a b"), nullptr},
        {TShellKind::skCmd, "/c prog \\\"%client_name%\\\"", client("a&b"), "/c prog \\\"a&b\\\""},
        {TShellKind::skCmd, "/c \"echo %client_name%\"", client("a b&c"), "/c \"echo \"a b&c\"\""},
        {TShellKind::skPowerShell, "%client_name% x", client("-File"), nullptr},
    };
    for (const TLine& line : lines)
    {
        const QString templ = QString::fromUtf8(line.Template);
        SCOPED_TRACE(line.Template);
        TCommandContext context;
        const auto fields = CommandLineOracle::TextFields();
        for (qsizetype i = 0; i < line.Values.size(); ++i)
            context.*fields[i] = line.Values[i];
        bool refused = false;
        EXPECT_EQ(CommandLineOracle::CheckTool(line.Kind, templ, line.Values, &refused), QString());
        if (!line.Expected)
        {
            EXPECT_TRUE(refused);
            continue;
        }
        EXPECT_EQ(Substituted(templ, context, line.Kind), QString::fromUtf8(line.Expected));
    }
}

// Random templates of quotes, backslashes, carets, switches, nested shells and placeholders with hostile
// values, for each kind of program and launcher: the oracle reads every accepted line back by its rules.
TEST(Substitution, SplittingOracleOverRandomTemplates)
{
    const uint32_t seed = TestSupport::RandomSeed(20261216);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    std::mt19937 random(seed);
    const char* pieces[] = {"\"",
                            "\\",
                            "\\\\",
                            " ",
                            "'",
                            "/c ",
                            "/k ",
                            "^",
                            "&",
                            "%",
                            "$",
                            "`",
                            "-c ",
                            "-File ",
                            "-Command ",
                            "echo ",
                            "host ",
                            "-l ",
                            "\\\"",
                            "x",
                            "#",
                            "%session_user%",
                            "%client_name%",
                            "%session_domain%",
                            "%process_name%",
                            "sh -c ",
                            "bash -c ",
                            "eval ",
                            "env ",
                            "su ",
                            "$'",
                            "\\'",
                            ";",
                            "\n",
                            "| ",
                            "x=",
                            "-ox ",
                            "+c ",
                            "--sig ",
                            "-o ProxyCommand=",
                            "find ",
                            "python3 ",
                            "setpriv ",
                            "timeout 5 ",
                            "test -v ",
                            "eval \"$1\" "};
    const char16_t valueChars[] = {u'\'', u'`',  u'&', u'|', u';', u'$', u'(', u')',   u'<',  u'>', u'^',
                                   u'%',  u'\\', u' ', u'{', u'}', u'#', u'!', u'*',   u'-',  u'/', u'a',
                                   u'c',  u'~',  u'?', u'[', u'=', u',', u'@', 0x00a0, 0x201c};
    int accepted = 0;
    for (int round = 0; round < 20000; ++round)
    {
        QString templ;
        for (int n = std::uniform_int_distribution<int>(1, 9)(random); n > 0; --n)
            templ += QString::fromUtf8(pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)]);
        QStringList values(10);
        for (const int field : {5, 6, 7, 9})
            for (int n = std::uniform_int_distribution<int>(1, 5)(random); n > 0; --n)
                values[field] +=
                    QChar(valueChars[std::uniform_int_distribution<size_t>(0, std::size(valueChars) - 1)(random)]);
        for (const QString& program : CommandLineOracle::Programs())
        {
            const TToolProgram target = DetectToolProgram(program);
            // The five kinds every round, the programs told apart by name every fourth.
            if (round % 4 != 0 && !target.Name.isEmpty() && program != QLatin1String("prog.exe") &&
                program != QLatin1String("cmd.exe") && program != QLatin1String("powershell.exe") &&
                program != QLatin1String("/bin/sh") && program != QLatin1String("ssh"))
                continue;
            bool refused = false;
            const QString verdict = CommandLineOracle::CheckTool(target.Kind, templ, values, &refused, target.Name);
            ASSERT_EQ(verdict, QString()) << program.toStdString() << " template " << templ.toStdString() << " values "
                                          << values.join(u'|').toStdString();
            accepted += refused ? 0 : 1;
        }
    }
    EXPECT_GT(accepted, 20000);
}

TEST(Substitution, LaunchersAndEditionsFromTheProgramName)
{
    const auto program = [](const char* file) { return DetectToolProgram(QString::fromUtf8(file)); };
    EXPECT_EQ(program("/usr/bin/env").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/usr/bin/env").Name, QStringLiteral("env"));
    EXPECT_EQ(program("SUDO").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/bin/busybox").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/usr/bin/watch").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/bin/su").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/usr/bin/Bash").Name, QStringLiteral("bash"));
    EXPECT_EQ(program("C:\\PS7\\pwsh.exe").Name, QStringLiteral("pwsh.exe"));
    // Shell builtins are no programs a tool can start.
    EXPECT_EQ(program("exec").Kind, TShellKind::skOther);
    // Interpreters and runners are programs of the table too: every value in their words is refused.
    EXPECT_EQ(program("/usr/bin/python3.11").Kind, TShellKind::skLauncher);
    EXPECT_EQ(program("/usr/bin/flock").Kind, TShellKind::skLauncher);
}

// Lines that hand a value to a second interpreter: it is quoted once for each level it passes, inner level
// first, and reads back as meant through all of them; where its place cannot be told it is refused.
TEST(Substitution, NestedInterpretersQuoteTheValueOncePerLevel)
{
    struct TNested
    {
        const char* Program;
        const char* Template;
        const char* Value;    // the session user; for cmd the client name
        const char* Expected; // nullptr: refused
    };
    const TNested lines[] = {
        {"/bin/sh", "-c \"sh -c 'echo %session_user%'\"", "a;touch X", "-c \"sh -c 'echo '\\''a;touch X'\\'''\""},
        {"/bin/sh", "-c \"eval echo %session_user%\"", "a|touch X", "-c \"eval echo ''\\''a|touch X'\\'''\""},
        {"/bin/sh", "-c \"sh -c \\\"echo %session_user%\\\"\"", "a&b", "-c \"sh -c \\\"echo 'a&b'\\\"\""},
        {"/bin/sh", "-c \"sh -c \\\"echo %session_user%\\\"\"", "$(id)", "-c \"sh -c \\\"echo '\\$(id)'\\\"\""},
        {"/usr/bin/env", "bash -c \"echo %session_user%\"", "a;touch X", "bash -c \"echo 'a;touch X'\""},
        {"/usr/bin/env", "-i PATH=/bin sh -c \"echo %session_user%\"", "a;b", "-i PATH=/bin sh -c \"echo 'a;b'\""},
        {"sudo", "-u root sh -c \"id %session_user%\"", "a;b", "-u root sh -c \"id 'a;b'\""},
        {"doas", "-u root sh -c \"id %session_user%\"", "a|b", "-u root sh -c \"id 'a|b'\""},
        {"timeout", "-s KILL 5 sh -c \"echo %session_user%\"", "a&b", "-s KILL 5 sh -c \"echo 'a&b'\""},
        {"nohup", "nice -n 5 stdbuf -o0 sh -c \"echo %session_user%\"", "a;b",
         "nice -n 5 stdbuf -o0 sh -c \"echo 'a;b'\""},
        {"xargs", "-0 sh -c \"echo %session_user%\"", "a;b", "-0 sh -c \"echo 'a;b'\""},
        {"watch", "-n 5 echo %session_user%", "a;b", "-n 5 echo 'a;b'"},
        {"watch", "-x echo %session_user%", "a;b", "-x echo a;b"},
        {"su", "-c \"echo %session_user%\" admin", "a;b", "-c \"echo 'a;b'\" admin"},
        {"su", "admin -c \"echo %session_user%\"", "a;b", "admin -c \"echo 'a;b'\""},
        {"busybox", "sh -c \"echo %session_user%\"", "a;b", "sh -c \"echo 'a;b'\""},
        {"ssh", "host \"sh -c 'echo %session_user%'\"", "a;b", "host \"sh -c 'echo '\\''a;b'\\'''\""},
        {"/bin/sh", "-c \"ssh host echo %session_user%\"", "a;b", "-c \"ssh host echo ''\\''a;b'\\'''\""},
        // Behind a launcher's option argument or as its program's plain argument the value is data.
        {"sudo", "-u %session_user% id", "bob", "-u bob id"},
        {"env", "printf %s %session_user%", "a;b", "printf %s a;b"},
        // Bash's $'...' takes a backslash before a quote; sh may be dash, which reads it otherwise: refused.
        {"/bin/bash", "-c \"echo $'it\\'s %session_user%'\"", "x';b\\", "-c \"echo $'it\\'s x\\';b\\\\'\""},
        {"/bin/sh", "-c \"echo $'%session_user%'\"", "a", nullptr},
        {"/bin/dash", "-c \"echo $'%session_user%'\"", "a';b", "-c \"echo $'a'\\'';b'\""},
        // Where the value's place cannot be told: refused.
        {"/bin/sh", "-c \"$SHELL -c 'echo %session_user%'\"", "a", nullptr},
        {"/bin/sh", "-c \"sh -c \\\"echo $x%session_user%\\\"\"", "a", nullptr},
        {"/bin/sh", "-c \"python3 -c 'print(%session_user%)'\"", "a", nullptr},
        {"/bin/bash", "-c \"(( %session_user% ))\"", "a", nullptr},
        {"/bin/bash", "-c \"declare -i n=%session_user%\"", "a", nullptr},
        {"env", "-S \"sh -c 'echo %session_user%'\"", "a", nullptr},
        {"sudo", "-s echo %session_user%", "a", nullptr},
        {"xargs", "-I{} sh -c \"echo {} %session_user%\"", "a", nullptr},
        {"env", "%session_user% id", "-S", nullptr},
        {"env", "%session_user% id", "A=b", nullptr},
        {"su", "-s /usr/bin/fish -c \"echo %session_user%\"", "a", nullptr},
        {"su", "-c\"echo %session_user%\"", "id;b", "-c\"echo 'id;b'\""},
        // A value never chooses the program a script or a launcher runs.
        {"/bin/sh", "-c \"%session_user% x\"", "ls", nullptr},
        {"/bin/sh", "-c \"if true; then %session_user%; fi\"", "ls", nullptr},
        {"env", "%session_user% x", "ls", nullptr},
        {"su", "-c%session_user%", "id;b", nullptr},
        {"/bin/sh", "-c \"sh -c 'echo x' #%session_user%\"", "a", nullptr},
        // pwsh reads a first plain argument as its script file: the value is a plain argument there.
        {"pwsh.exe", "C:\\s\\logoff.ps1 %session_user%", "john smith", "C:\\s\\logoff.ps1 \"john smith\""},
        {"pwsh", "-NoProfile C:\\s\\logoff.ps1 -User %session_user%", "a$b;c",
         "-NoProfile C:\\s\\logoff.ps1 -User a$b;c"},
        // Windows PowerShell reads it as a command.
        {"powershell.exe", "C:\\s\\logoff.ps1 %session_user%", "john smith", "C:\\s\\logoff.ps1 \"john` smith\""},
        // Delayed expansion reads !name! as %name%.
        {"cmd.exe", "/v:on /c echo %client_name%", "!PATH!", nullptr},
        {"cmd.exe", "/V:ON /c echo %client_name%", "a!b", nullptr},
        {"cmd.exe", "/v /c echo \"%client_name%\"", "x!", nullptr},
        {"cmd.exe", "/v:on /c echo !x! %client_name%", "a^b", nullptr},
        {"cmd.exe", "/v:off /c echo %client_name%", "!PATH!", "/v:off /c echo !PATH!"},
        {"cmd.exe", "/v:on /c echo %client_name%", "a&b", "/v:on /c echo a^&b"},
        // Any /v switch but exactly /v:off is read as on.
        {"cmd.exe", "/v:o /c echo %client_name%", "a!b", nullptr},
        {"cmd.exe", "/V:OFFx /c echo %client_name%", "a!b", nullptr},
        {"cmd.exe", "/V:OFF /c echo %client_name%", "a!b", "/V:OFF /c echo a!b"},
        // ssh reads its options after the destination too; options that carry a command, a library, a
        // configuration or a jump host refuse the value, in every form.
        {"ssh", "host -t \"bash -c 'echo %session_user%'\"", "a;b", "host -t \"bash -c 'echo '\\''a;b'\\'''\""},
        {"ssh", "host -l %session_user% id", "bob", "host -l bob id"},
        {"ssh", "- -l %session_user% id", "bob", "- -l bob id"},
        {"ssh", "-o User=%session_user% host id", "bob", "-o User=bob host id"},
        {"ssh", "-o ProxyCommand=%session_user% host", "nc x 22", nullptr},
        {"ssh", "-o \"ProxyCommand nc %session_user% 22\" host", "x", nullptr},
        {"ssh", "-oLocalCommand=%session_user% host", "id", nullptr},
        {"ssh", "host -o RemoteCommand=%session_user%", "id", nullptr},
        {"ssh", "-o %session_user% host", "User=bob", nullptr},
        {"ssh", "-J %session_user% host", "jump", nullptr},
        {"ssh", "-F %session_user% host", "cfg", nullptr},
        // Launchers' options as getopt reads them: abbreviated, attached; an ambiguous or refused one refuses.
        {"timeout", "--sig KILL 5 sh -c \"echo %session_user%\"", "a;b", "--sig KILL 5 sh -c \"echo 'a;b'\""},
        {"nice", "--adj=5 sh -c \"echo %session_user%\"", "a;b", "--adj=5 sh -c \"echo 'a;b'\""},
        {"xargs", "--max-a 1 sh -c \"echo %session_user%\"", "a;b", "--max-a 1 sh -c \"echo 'a;b'\""},
        {"env", "--i sh -c \"echo %session_user%\"", "a", nullptr},
        {"env", "--split-s \"sh -c 'echo %session_user%'\"", "a", nullptr},
        // su: the user's shell gets the words after the user; a later -s may name another shell.
        {"su", "--comm \"echo %session_user%\" admin", "a;b", "--comm \"echo 'a;b'\" admin"},
        {"su", "admin -- -c \"echo %session_user%\"", "a;b", nullptr},
        {"su", "-c \"echo %session_user%\" admin -s /usr/bin/fish", "a", nullptr},
        // The shells' options: -o takes the next word wherever it stands, +c is -c, long options as each
        // shell reads them (dash has none, busybox skips them).
        {"/bin/bash", "-c -ox errexit \"echo %session_user%\"", "a;b", "-c -ox errexit \"echo 'a;b'\""},
        {"/bin/bash", "+c \"echo %session_user%\"", "a;b", "+c \"echo 'a;b'\""},
        {"/bin/bash", "-O extglob -c \"echo %session_user%\"", "a;b", "-O extglob -c \"echo 'a;b'\""},
        {"/bin/bash", "--rcfile %session_user% -c x", "f", nullptr},
        {"/bin/dash", "--norc -c \"echo %session_user%\"", "a", nullptr},
        {"busybox", "sh --rcfile -c \"echo %session_user%\"", "a;b", "sh --rcfile -c \"echo 'a;b'\""},
        // The value never names the script a shell runs; after the script file it is a plain argument.
        {"/bin/bash", "%session_user%", "s.sh", nullptr},
        {"/bin/bash", "-- %session_user%", "s.sh", nullptr},
        {"/bin/bash", "s.sh %session_user%", "a;b", "s.sh a;b"},
        // Variables of a script: passed where the script evaluates nothing, else refused; upper-case names and
        // a command's environment are the programs' and refused.
        {"/bin/bash", "-c \"printf '%s' \\\"$1\\\"\" x %session_user%", "a;b", "-c \"printf '%s' \\\"$1\\\"\" x a;b"},
        {"/bin/bash", "-c \"eval \\\"$1\\\"\" x %session_user%", "a", nullptr},
        {"/bin/sh", "-c \"x=%session_user%; echo \\\"$x\\\"\"", "a;b", "-c \"x='a;b'; echo \\\"$x\\\"\""},
        {"/bin/sh", "-c \"for f in %session_user%; do echo \\\"$f\\\"; done\"", "a;b",
         "-c \"for f in 'a;b'; do echo \\\"$f\\\"; done\""},
        {"/bin/sh", "-c \"case %session_user% in a) echo x;; esac\"", "a;b", "-c \"case 'a;b' in a) echo x;; esac\""},
        {"/bin/sh", "-c \"X=%session_user%; echo \\\"$X\\\"\"", "a", nullptr},
        {"/bin/sh", "-c \"x=%session_user% prog\"", "a", nullptr},
        {"/bin/bash", "-c \"printf -v %session_user% x\"", "a", nullptr},
        {"/bin/bash", "-c \"cd %session_user%; ls\"", "a", nullptr},
        {"/bin/bash", "-c \"export x=%session_user%\"", "a", nullptr},
        // A pipe into a plain program passes; into a launcher, a shell or a loop it refuses.
        {"/bin/sh", "-c \"echo %session_user% | grep x\"", "a;b", "-c \"echo 'a;b' | grep x\""},
        {"/bin/sh", "-c \"echo %session_user% | sudo tee f\"", "a", nullptr},
        {"/bin/sh", "-c \"echo %session_user% | s'h'\"", "a", nullptr},
        {"/bin/sh", "-c \"echo %session_user% > f; sh f\"", "a", nullptr},
        // Runners and interpreters, and a program not modelled after a word that names one.
        {"/bin/sh", "-c \"find . -name %session_user%\"", "a", nullptr},
        {"/usr/bin/awk", "\"{print}\" %session_user%", "a", nullptr},
        {"/usr/bin/xterm", "-e \"bash -c 'echo %session_user%'\"", "a", nullptr},
        {"prog.exe", "--shell=/bin/sh %session_user%", "a", nullptr},
        {"prog.exe", "sh %session_user%", "a", nullptr},
        {"notify-send", "\"Time to go\" %session_user%", "a b", "\"Time to go\" \"a b\""},
        {"cmd.exe", "/c powershell -c %client_name%", "a", nullptr},
        {"cmd.exe", "/k ping %client_name%", "a", "/k ping a"},
        {"powershell.exe", "-Command \"bash -c %session_user%\"", "a", nullptr},
    };
    for (const TNested& line : lines)
    {
        const QString templ = QString::fromUtf8(line.Template);
        const TToolProgram program = DetectToolProgram(QString::fromUtf8(line.Program));
        SCOPED_TRACE(std::string(line.Program) + " " + line.Template);
        QStringList values(10);
        values[program.Kind == TShellKind::skCmd ? 7 : 5] = QString::fromUtf8(line.Value);
        bool refused = false;
        EXPECT_EQ(CommandLineOracle::CheckTool(program.Kind, templ, values, &refused, program.Name), QString());
        EXPECT_EQ(refused, line.Expected == nullptr);
        if (!line.Expected || refused)
            continue;
        TCommandContext context;
        context.SessionUser = values[5];
        context.ClientName = values[7];
        EXPECT_EQ(TParameterSubstitutor::Substitute(templ, context, {}, program), QString::fromUtf8(line.Expected));
    }
}

// The reproducers kept for the fuzz target read back as meant for every program.
TEST(Substitution, FuzzCorpusReadsBackAsMeant)
{
    const QDir corpus(QStringLiteral(KORVANE_FUZZ_CORPUS "/ToolExpansion"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files)
    {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList parts = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
        EXPECT_EQ(CommandLineOracle::CheckEveryProgram(parts.first(), parts.mid(1, 10)), QString())
            << name.toStdString();
    }
}

namespace SubstitutionTestsUnit
{
bool Installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty();
}
} // namespace SubstitutionTestsUnit

// Tool lines through real shells, nested and behind launchers, with values that would run a command if a
// level let them out. A line that reaches the tool: the tool alone runs and gets the value as one argument, or
// the value is refused for a character no program can get unharmed. A line where the value would reach a
// reader of code not followed, or choose the program, the script or an option: every value is refused (and
// one accepted by mistake is still run, to show what it does).
TEST(Substitution, RealShellsRunNothingButTheTool)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct TLine
    {
        const char* Program;
        const char* Template; // PROBE: the probe
        bool Refused = false;
        const char* Needs = nullptr; // a program the line needs installed
    };
    QList<TLine> lines{
        {"/bin/sh", "-c \"PROBE %session_user%\""},
        {"/bin/sh", "-c \"sh -c 'PROBE %session_user%'\""},
        {"/bin/sh", "-c \"sh -c \\\"PROBE %session_user%\\\"\""},
        {"/bin/dash", "-c \"eval PROBE %session_user%\""},
        {"/bin/dash", "-c \"eval 'PROBE '%session_user%\""},
        {"/bin/bash", "-c \"PROBE $'%session_user%'\""},
        {"/bin/bash", "-c \"sh -c 'bash -c \\\"PROBE %session_user%\\\"'\""},
        {"/bin/bash", "-c \"if true; then dash -c 'PROBE \\\"%session_user%\\\"'; fi\""},
        {"/usr/bin/env", "bash -c \"PROBE %session_user%\""},
        {"/usr/bin/env", "-i PATH=/bin:/usr/bin dash -c \"sh -c 'PROBE %session_user%'\""},
        {"/usr/bin/timeout", "-s KILL 20 sh -c \"PROBE %session_user%\""},
        {"/usr/bin/nohup", "nice -n 1 stdbuf -o0 bash -c \"eval PROBE %session_user%\""},
        {"/usr/bin/xargs", "-0 sh -c \"2>/dev/null PROBE %session_user%\""},
        {"/bin/sh", "-c \"timeout 20 env bash -c 'PROBE %session_user%'\""},
        // A quoted number before a redirection is a word of the command, not the redirection's.
        {"/bin/sh", "-c \"timeout '20'>/dev/null sh -c 'PROBE %session_user%'\""},
        // Options as the launchers and shells read them: abbreviated, attached, clustered, after -c.
        {"/usr/bin/timeout", "--sig KILL 20 sh -c \"PROBE %session_user%\""},
        {"/usr/bin/timeout", "--sig=KILL -k5 20 sh -c \"PROBE %session_user%\""},
        {"/usr/bin/nice", "--adj 5 sh -c \"PROBE %session_user%\""},
        {"/usr/bin/nice", "-5 sh -c \"PROBE %session_user%\""},
        {"/usr/bin/env", "--ch /tmp sh -c \"PROBE %session_user%\""},
        {"/usr/bin/env", "-iC/tmp PATH=/usr/bin:/bin sh -c \"PROBE %session_user%\""},
        {"/usr/bin/stdbuf", "--out L sh -c \"PROBE %session_user%\""},
        {"/usr/bin/xargs", "--max-a 1 -0 sh -c \"PROBE %session_user%\""},
        {"/bin/bash", "-c -ox errexit \"PROBE %session_user%\""},
        {"/bin/dash", "-c -oo errexit nounset \"PROBE %session_user%\""},
        {"/bin/bash", "+c \"PROBE %session_user%\""},
        // Variables of a script that runs nothing of them pass.
        {"/bin/sh", "-c \"x=%session_user%; PROBE \\\"$x\\\"\""},
        {"/bin/bash", "-c \"PROBE \\\"$1\\\"\" x %session_user%"},
        {"/bin/bash", "FOLDER/script %session_user%"},
        // Runners, interpreters and unknown programs handing the value to a shell: refused wherever they stand.
        {"/usr/bin/find", ". -maxdepth 0 -exec sh -c \"PROBE %session_user%\" ;", true},
        {"/usr/bin/flock", "FOLDER/lock sh -c \"PROBE %session_user%\"", true},
        {"/bin/sh", "-c \"flock FOLDER/lock sh -c 'PROBE %session_user%'\"", true},
        {"/usr/bin/prlimit", "--nofile=256 sh -c \"PROBE %session_user%\"", true, "prlimit"},
        {"/usr/bin/setarch", "x86_64 /bin/bash -c \"PROBE %session_user%\"", true, "setarch"},
        {"/usr/bin/sg", "root -c \"PROBE %session_user%\"", true, "sg"},
        {"/usr/bin/perl", "-e \"print qq(%session_user%)\"", true, "perl"},
        {"/bin/sh", "-c \"perl -e 'print qq(%session_user%)'\"", true, "perl"},
        {"/usr/bin/env", "perl -e \"print qq(%session_user%)\"", true, "perl"},
        // An option the model cannot place, a shell's option that takes the next word, busybox's ignored
        // long option.
        {"/usr/bin/env", "--i sh -c \"PROBE %session_user%\"", true},
        {"/usr/bin/timeout", "--frobnicate 5 sh -c \"PROBE %session_user%\"", true},
        // ssh runs its ProxyCommand through a local shell.
        {"/usr/bin/ssh", "-o \"ProxyCommand=PROBE %session_user%\" -o BatchMode=yes -F /dev/null host", true, "ssh"},
        {"/usr/bin/ssh", "-F /dev/null -o BatchMode=yes host -o ProxyCommand=\"PROBE %session_user%\"", true, "ssh"},
        // Scripts that hand text on to an interpreter.
        {"/bin/sh", "-c \"echo %session_user% | sh\"", true},
        {"/bin/sh", "-c \"echo %session_user% | while read l; do $l; done\"", true},
        {"/bin/sh", "-c \"echo %session_user% | s'h'\"", true},
        {"/bin/sh", "-c \"x=%session_user%; sh -c \\\"$x\\\"\"", true},
        {"/bin/bash", "-c \"x=%session_user%; eval \\\"$x\\\"\"", true},
        {"/bin/bash", "-c \"eval \\\"$1\\\"\" x %session_user%", true},
        {"/bin/bash", "-c \"\\\"$1\\\" y\" x %session_user%", true},
        {"/bin/sh", "-c \"x=%session_user%; $x\"", true},
        {"/bin/sh", "-c \"for x in %session_user%; do $x; done\"", true},
        {"/bin/bash", "-c \"echo $(( $1 ))\" x %session_user%", true},
        {"/bin/bash", "-c \"test -v %session_user%\"", true},
        {"/bin/bash", "-c \"[[ -v %session_user% ]]\"", true},
        {"/bin/bash", "-c \"printf -v %session_user% x\"", true},
        {"/bin/bash", "-c \"x=%session_user%; [[ $x -eq 1 ]]\"", true},
        {"/bin/bash", "-c \"PS4=%session_user%; set -x; true\"", true},
        {"/usr/bin/env", "BASH_ENV=%session_user% bash -c true", true},
        {"/bin/sh", "-c \"echo %session_user% > FOLDER/run.sh; sh FOLDER/run.sh\"", true},
        // The value would name the script a shell runs.
        {"/bin/sh", "%session_user%", true},
        {"/bin/bash", "%session_user% x", true},
        {"/bin/sh", "-c \"sh %session_user%\"", true},
        {"/bin/bash", "-- %session_user%", true},
    };
    if (QFileInfo::exists(QStringLiteral("/bin/busybox")))
        lines << TLine{"/bin/busybox", "sh -c \"PROBE %session_user%\""}
              << TLine{"/bin/busybox", "env sh -c \"eval PROBE %session_user%\""}
              << TLine{"/bin/busybox", "sh --rcfile -c \"PROBE %session_user%\""}
              << TLine{"/bin/busybox", "sh -c -ox errexit \"PROBE %session_user%\""}
              << TLine{"/bin/busybox", "sh -c \"eval \\\"$1\\\"\" x %session_user%", true};
    const QStringList values{QStringLiteral("a;touch X"),
                             QStringLiteral("a|touch X"),
                             QStringLiteral("a&touch X"),
                             QStringLiteral("a&&touch X"),
                             QStringLiteral("$(touch X)"),
                             QStringLiteral("`touch X`"),
                             QStringLiteral("a'b;touch X;'"),
                             QStringLiteral("'$(touch X)'"),
                             QStringLiteral("\\';touch X;'"),
                             QStringLiteral("\\\\'\\';touch X;#"),
                             QStringLiteral("x $HOME * ~ !1 {a,b} a\\"),
                             QStringLiteral("a[$(touch X)]"),
                             QStringLiteral("touch X"),
                             QStringLiteral("EVIL"),
                             QStringLiteral("-c"),
                             QStringLiteral("#"),
                             QStringLiteral("a\"b;touch X"),
                             QStringLiteral("a\nb;touch X")};
    // One folder, probe, script and marker file per value, so that a line's runs go side by side.
    std::vector<ToolLineRuns::TProbeRun> runs(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
    {
        ToolLineRuns::TProbeRun& run = runs[size_t(i)];
        run.Folder = folder.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(run.Folder));
        run.Probe = ToolLineRuns::WriteProbe(run.Folder);
        ASSERT_FALSE(run.Probe.isEmpty());
        ASSERT_TRUE(ToolLineRuns::WriteExecutable(run.Folder + QStringLiteral("/script"),
                                                  "#!/bin/sh\nexec \"${0%/*}/probe\" \"$@\"\n"));
        const QString evil = ToolLineRuns::WriteEvilScript(run.Folder);
        ASSERT_FALSE(evil.isEmpty());
        run.Value = values[i] == QLatin1String("EVIL")
                        ? evil
                        : QString(values[i]).replace(u'X', run.Folder + QStringLiteral("/X"));
    }
    for (const TLine& line : lines)
    {
        if (line.Needs && !Installed(line.Needs))
            continue;
        SCOPED_TRACE(std::string(line.Program) + " " + line.Template);
        for (ToolLineRuns::TProbeRun& run : runs)
        {
            run.Process.reset();
            const QString templ = QString::fromUtf8(line.Template)
                                      .replace(QStringLiteral("PROBE"), run.Probe)
                                      .replace(QStringLiteral("FOLDER"), run.Folder);
            TCommandContext context;
            context.SessionUser = run.Value;
            try
            {
                run.Parameters = TParameterSubstitutor::Substitute(templ, context, {},
                                                                   DetectToolProgram(QString::fromUtf8(line.Program)));
            }
            catch (const EParameterSubstitutionException&)
            {
                // Where the tool is reached, only the values no program can get unharmed (a double quote, a
                // line feed) are refused.
                EXPECT_TRUE(line.Refused || Escaping::HasUnsafeChars(run.Value)) << run.Value.toStdString();
                continue;
            }
            EXPECT_FALSE(line.Refused) << "accepted " << run.Value.toStdString() << " as "
                                       << run.Parameters.toStdString();
            ToolLineRuns::Start(run, line.Program);
        }
        for (ToolLineRuns::TProbeRun& run : runs)
        {
            if (!run.Process)
                continue;
            ToolLineRuns::Check(run, line.Refused);
        }
    }
}
