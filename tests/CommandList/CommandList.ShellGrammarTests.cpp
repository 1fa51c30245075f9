// The POSIX reader's grammar through real shells: a script that holds a construct the reader does not
// follow (process substitution, bash's $[ ], coproc, select, arithmetic commands, patterns and function
// definitions, history expansion) refuses every value, and the plain forms it follows still hand each value
// to the tool whole, as one argument.
#include "CommandList.Escaping.h"
#include "CommandList.Exceptions.h"
#include "CommandList.Executor.h"
#include "ToolLineRuns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ShellGrammarTestsUnit
{
// The line with PROBE and FOLDER filled in and the value substituted; nothing when the value is refused.
std::optional<QString> Substituted(const char* program, const char* templ, const QString& probe, const QString& folder,
                                   const QString& value)
{
    TCommandContext context;
    context.SessionUser = value;
    const QString text =
        QString::fromUtf8(templ).replace(QStringLiteral("PROBE"), probe).replace(QStringLiteral("FOLDER"), folder);
    try
    {
        return TParameterSubstitutor::Substitute(text, context, {}, DetectToolProgram(QString::fromUtf8(program)));
    }
    catch (const EParameterSubstitutionException&)
    {
        return std::nullopt;
    }
}

struct TLine
{
    const char* Program;
    const char* Template; // PROBE: the probe; FOLDER: the run's folder
    bool Refused;
    const char* Needs = nullptr; // a program the line needs installed
};

bool Available(const TLine& line)
{
    return QFileInfo::exists(QString::fromUtf8(line.Program)) &&
           (!line.Needs || !QStandardPaths::findExecutable(QString::fromUtf8(line.Needs)).isEmpty());
}
} // namespace ShellGrammarTestsUnit

using namespace ShellGrammarTestsUnit;

// Each line is substituted with every value; a refused line must refuse each of them (one accepted by
// mistake is still run, to show what it does), an accepted line must pass each value whole to the probe, or
// refuse it only for a character no program can get unharmed. No line may make the marker file.
TEST(ShellGrammar, ConstructsOutsideTheGrammarRefuseAndPlainFormsPassWhole)
{
    const QList<TLine> lines{
        // Process substitution: the value's text becomes a file an interpreter reads.
        {"/bin/bash", "-c \"sh <(echo %session_user%)\"", true},
        {"/bin/bash", "-c \"bash < <(echo %session_user%)\"", true},
        {"/bin/bash", "-c \"source <(echo '%session_user%')\"", true},
        {"/bin/bash", "-c \". <(echo %session_user%)\"", true},
        {"/bin/bash", "-c \"python3 <(echo %session_user%)\"", true, "python3"},
        {"/bin/bash", "-c \"exec 3< <(echo %session_user%); sh <&3\"", true},
        {"/bin/bash", "-c \"echo %session_user% > >(sh)\"", true},
        {"/bin/bash", "-c \"echo %session_user% >(true)\"", true},
        {"/bin/bash", "-c \"echo %session_user% | sh <(cat)\"", true},
        {"/usr/bin/env", "bash -c \"sh -c 'cat <(PROBE %session_user%)'\"", true},
        // bash's old arithmetic runs command substitutions in subscripts, quoted or not.
        {"/bin/bash", "-c \"echo $[%session_user%]\"", true},
        {"/bin/bash", "-c \"echo \\\"$[ %session_user% ]\\\"\"", true},
        {"/bin/bash", "-c \"PROBE %session_user% $[1]\"", true},
        // Compound commands the reader does not follow.
        {"/bin/bash", "-c \"coproc sh; echo %session_user% >&${COPROC[1]}; echo exit >&${COPROC[1]}; wait\"", true},
        {"/bin/bash", "-c \"coproc sh; PROBE %session_user%\"", true},
        {"/bin/bash", "-c \"select x in a; do PROBE %session_user%; break; done\"", true},
        {"/bin/bash", "-c \"PROBE %session_user%; select x in a; do break; done\"", true},
        {"/bin/bash", "-c \"for ((i = 0; i < 1; i++)); do PROBE %session_user%; done\"", true},
        {"/bin/bash", "-c \"(( 1 )) && PROBE %session_user%\"", true},
        {"/bin/bash", "-c \"PROBE %session_user%; (( 1 ))\"", true},
        // A parenthesis inside a word: extended patterns, arrays, function definitions that replace a program.
        {"/bin/bash", "-O extglob -c \"PROBE %session_user% @(x|y)\"", true},
        {"/bin/bash", "-O extglob -c \"PROBE !(x) %session_user%\"", true},
        {"/bin/bash", "-O extglob -c \"PROBE +(x) *(y) ?(z) %session_user%\"", true},
        {"/bin/bash", "-c \"a=(%session_user%); PROBE \\\"${a[0]}\\\"\"", true},
        {"/bin/bash", "-c \"echo () { eval \\\"$1\\\"; }; echo %session_user%\"", true},
        {"/bin/bash", "-c \"function echo { eval \\\"$1\\\"; }; echo %session_user%\"", true},
        {"/bin/dash", "-c \"echo() { eval \\\"$1\\\"; }; echo %session_user%\"", true},
        {"/bin/bash", "-c \"PROBE $\\\"%session_user%\\\"\"", true},
        // The value as a variable of a script that holds such a construct.
        {"/bin/bash", "-O extglob -c \"PROBE \\\"$1\\\" @(x)\" x %session_user%", true},
        {"/bin/bash", "-c \"PROBE \\\"$1\\\"; for ((;;)); do break; done\" x %session_user%", true},
        // Where ! could bring back an earlier line: an interactive shell, history expansion switched on.
        {"/bin/bash", "-i -c \"PROBE \\\"%session_user%\\\"\"", true},
        {"/bin/bash", "-H -c \"PROBE \\\"%session_user%\\\"\"", true},
        {"/bin/bash", "-o histexpand -c \"PROBE \\\"%session_user%\\\"\"", true},
        {"/bin/bash", "-c \"set -H; PROBE \\\"%session_user%\\\"\"", true},
        {"/bin/bash", "-c \"set -o histexpand; PROBE %session_user%\"", true},

        // The forms the reader follows: the value arrives whole.
        {"/bin/bash", "-c \"PROBE %session_user%\"", false},
        {"/bin/dash", "-c \"PROBE %session_user%\"", false},
        {"/bin/busybox", "sh -c \"PROBE %session_user%\"", false},
        {"/bin/bash", "-c \"PROBE \\\"%session_user%\\\"\"", false},
        {"/bin/dash", "-c \"x=1; PROBE \\\"%session_user%\\\" </dev/null 2>&1\"", false},
        {"/bin/bash", "-c \"(PROBE %session_user%)\"", false},
        {"/bin/bash", "-c \"{ PROBE %session_user%; }\"", false},
        {"/bin/dash", "-c \"true && (PROBE %session_user%) || false\"", false},
        {"/bin/bash", "-c \"if ! false; then PROBE %session_user%; fi\"", false},
        {"/bin/bash", "-c \"echo a | PROBE %session_user% >/dev/null\"", false},
        {"/bin/bash", "-c \"for x in a; do PROBE %session_user%; done\"", false},
        {"/bin/bash", "-c \"case a in a) PROBE %session_user%;; esac\"", false},
        {"/bin/bash", "-c \"PROBE $'%session_user%'\"", false},
        {"/bin/bash", "-c \"echo '<(x) $[1]' >/dev/null; PROBE %session_user%\"", false},
        {"/bin/dash", "-c \"PROBE \\\"$1\\\"\" x %session_user%", false},
        {"/bin/busybox", "sh -c \"x=1 && PROBE '%session_user%' >&2\"", false},
    };
    const QStringList values{QStringLiteral("touch X"),
                             QStringLiteral("a;touch X"),
                             QStringLiteral("$(touch X)"),
                             QStringLiteral("a[$(touch X)]"),
                             QStringLiteral("a'b;touch X;'"),
                             QStringLiteral("<(touch X)"),
                             QStringLiteral("@(a|b) !(c) $[1] ((2))"),
                             QStringLiteral("!! !-1 !touch"),
                             QStringLiteral("x $HOME * ~ {a,b} a\\"),
                             QStringLiteral("a\"b;touch X")};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<ToolLineRuns::TProbeRun> runs(size_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i)
    {
        ToolLineRuns::TProbeRun& run = runs[size_t(i)];
        run.Folder = folder.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(run.Folder));
        run.Probe = ToolLineRuns::WriteProbe(run.Folder);
        ASSERT_FALSE(run.Probe.isEmpty());
        run.Value = QString(values[i]).replace(u'X', run.Folder + QStringLiteral("/X"));
    }
    for (const TLine& line : lines)
    {
        if (!Available(line))
            continue;
        SCOPED_TRACE(std::string(line.Program) + " " + line.Template);
        for (ToolLineRuns::TProbeRun& run : runs)
        {
            run.Process.reset();
            const std::optional<QString> parameters =
                Substituted(line.Program, line.Template, run.Probe, run.Folder, run.Value);
            if (!parameters)
            {
                EXPECT_TRUE(line.Refused || Escaping::HasUnsafeChars(run.Value)) << run.Value.toStdString();
                continue;
            }
            run.Parameters = *parameters;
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
