// What the escaper knows of the programs a tool line may start on a POSIX system: one record per program
// (its options, which of them take a word, where its command starts and what it runs) and one reader of a
// program's words by that record, as the program's own option parser reads them. Every rule of the escaper
// reads the programs through this unit, so a program added here is known everywhere.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Escaping
{
// How a shell reads $'...': as bash, zsh and ksh do; as dash does (a $ and then single quotes); or not known
// (sh, a remote or a login shell may be either), where a value after $' is refused.
enum class TShFlavor
{
    Ansi,
    Plain,
    Unsure
};

// What a program does with the words after its name.
enum class TProgramRole
{
    Plain,       // not in the table: its words are data for it
    Shell,       // a POSIX shell: the operand of -c is a script; without -c or -s the first operand is a script file
    Launcher,    // starts the command its words name after its options, operands and NAME=value words
    Ssh,         // the words after the destination and the options are a script for the remote shell
    Su,          // the word of -c is a script for the target user's shell
    Watch,       // the words after its options are joined into a script for sh -c, or started as they are with -x
    Eval,        // the words are joined into a script for the same shell
    Busybox,     // the first word names the applet, read as the program of that name
    Checked,     // data once its options end; an option marked refused hands the value to something not followed
    Runner,      // starts a command or reads code in a way not followed: every value in its words is refused
    Interpreter, // reads code of a language not modelled: every value in its words is refused
    Builtin      // a shell builtin that evaluates its words' text (arithmetic, subscripts, names of variables) or
                 // changes what later commands run: every value in its words is refused where a shell runs it
};

enum class TLongStyle
{
    None,    // no long options: "--name" is an error ("--" alone still ends the options)
    Getopt,  // GNU getopt_long: "--name", "--name=word", "--name word", and any unique abbreviation
    Exact,   // bash: whole names only, no "=word", and only before the first short option
    Ignored, // busybox ash: every "--name" is skipped, none takes a word
    LongOnly // getopt_long_only and its like (gdb, sqlite3): "-name" is a long option as "--name" is
};

enum class TOptionWord
{
    None,
    Required, // attached, or the next word
    Optional  // attached only ("-xWORD", "--name=WORD")
};

// What an option means for a value.
enum class TOptionEffect
{
    Plain,    // nothing: its word, if any, is data
    Refused,  // hands the command to something not followed (a shell it picks, a rewrite of the words)
    CodeWord, // its word is code, a script, a configuration or a program: a value there is refused
    Script,   // its word is a script for a shell (su -c)
    Exec,     // the command is started as it stands rather than joined into a script (watch -x)
    Shell     // its word names the shell that reads the script (su -s)
};

struct TOptionSpec
{
    QString Name; // the letter, or the long name without "--"
    TOptionWord Word = TOptionWord::None;
    TOptionEffect Effect = TOptionEffect::Plain;
};

// What "-" alone means to the program.
enum class TDashAlone
{
    Operand,     // an ordinary operand (most programs: standard input)
    EndsOptions, // the shells: like "--"
    Option       // env, su: an option of its own (-i, --login)
};

struct TParsedArguments;

// What a program's own reading of its words makes of the value's place, beyond its option table.
enum class TPlaceVerdict
{
    Data,          // the value is data for the program
    DataNotOption, // data, but only where it does not start like an option (the program reads options there)
    Refused        // the value would reach code, a command or a program's name
};
// words[0] is the program, words.last() the value's word as far as it goes; rest the template after the value.
using TPlaceJudge = TPlaceVerdict (*)(const TParsedArguments& parsed, const QStringList& words, QStringView rest);

struct TProgramRecord
{
    QString Name;
    TProgramRole Role = TProgramRole::Plain;
    QList<TOptionSpec> Short; // letters the program knows; any other letter is an option the model cannot place
    QList<TOptionSpec> Long;
    TLongStyle LongStyle = TLongStyle::None;
    bool ReadsOptions = true;       // false: every word is an operand (eval, nohup's command)
    bool StopsAtOperand = true;     // options end at the first operand (getopt's "+"); else they go on up to "--"
    bool OptionsAfterFirst = false; // ssh: options are read again after the destination, up to the next operand
    bool PlusClusters = false;      // "+abc" is a cluster too (the shells' set +x)
    bool NextWordOptions = false;   // the shells: a letter that takes a word takes the next one, never the rest of
                                    // its cluster, and the cluster reads on ("-ox errexit")
    bool NumericOption = false;     // nice: -N, --N and -+N set the adjustment
    TDashAlone DashAlone = TDashAlone::Operand;
    int Operands = 0;         // operands before the command (timeout's duration)
    bool Assignments = false; // NAME=value words before the command (env, sudo)
    bool ShellOnly = false;   // a shell builtin or keyword: no program of that name can be started
    TShFlavor Flavor = TShFlavor::Unsure;
    // For a program that reads options anywhere before "--" (su): its options that name a script or the shell
    // reading it, as they may stand in the text after the value (a letter at the end of a cluster, a long
    // name by any abbreviation getopt takes). Empty for the others.
    QRegularExpression LaterScriptOptions;
    // For a program that reads code through its own words (gdb's commands, vim's +cmd, sqlite3's SQL, git's
    // configuration, scp's remote paths): judges the value's place once the option table has placed it.
    TPlaceJudge JudgePlace = nullptr;
    bool BuiltinOptionsOnly = false; // its refused options are the shell builtin's; the program of that name
                                     // has none of them (printf -v)

    const TOptionSpec* ShortOption(QChar letter) const;
    // True when the text after the value holds one of those options: the last -c counts, and a -s after the
    // value picks the shell that reads it.
    bool ScriptChosenLater(QStringView rest) const;
};

// The record of a program by the last part of its name (the folder, ".exe" and the version digits of an
// interpreter taken away), or nullptr for a program the table does not hold.
const TProgramRecord* FindProgram(QStringView name);
// The record busybox's own shell applets are read by.
const TProgramRecord& BusyboxShell();
// A file name as Windows resolves it: ASCII lower case, without the trailing dots and blanks and the "::$DATA"
// stream suffix that Windows ignores.
QString WindowsFileName(QStringView file);
// The last part of a POSIX program's file name as the table is keyed: after the last slash, read as Windows
// reads it (WindowsFileName), without ".exe".
QString ProgramBaseName(QStringView file);

// True when the word names a program that runs a command or reads code (a shell, launcher, runner,
// interpreter, ssh, su, watch, busybox or eval): the word itself or the text after its first "=", either as a
// whole or by its first blank-separated part.
bool NamesCodeReader(QStringView word);
enum class TNameClass
{
    CodeReader,         // as NamesCodeReader, and the shell's "." and source
    AnyProgram,         // a program of the table, whatever its role but Checked
    AnyProgramOrKeyword // ... or a reserved word of the shells
};
// True when some piece of a text (split at blanks, quotes, "=" and the shell's operators) names a program of
// the class.
bool TextNames(QStringView text, TNameClass what);

// A program's words as its option parser reads them, up to the word the value is in.
struct TParsedOption
{
    TOptionSpec Spec;
    QString Word; // its word, when it took one
    bool HasWord = false;
    qsizetype WordIndex = -1; // the index of the word it took (its own index when attached)
};

enum class TValueSpot
{
    Operand,    // an operand (OperandIndex says which)
    OptionSlot, // a new word where options are still read: the value must not read as one
    OptionWord, // the word of an option (ValueOption)
    OptionText  // inside an option's own letters or name: the value would choose the option
};

struct TParsedArguments
{
    QList<TParsedOption> Options;
    QList<qsizetype> Operands; // indices of the operands before the value's word
    bool Unplaced = false;     // an option the model cannot place (unknown, ambiguous, misused)
    bool Refused = false;      // an option that hands the command to something not followed
    TValueSpot Spot = TValueSpot::Operand;
    TParsedOption ValueOption;
    qsizetype OperandIndex = 0; // Spot Operand: how many operands stand before the value's

    bool HasOption(QStringView name) const;
    const TParsedOption* LastOption(QStringView name) const;
};

// True when an ssh option ("-o" word: a keyword, then "=" or blanks, then its value) names a command for a
// local shell, a program, a library, a configuration or a jump host; also when the option's keyword is not
// whole yet (the value would complete or choose it). The keyword is read as ssh reads it: quotes taken away,
// letter case ignored.
bool SshOptionRunsCode(QStringView option);

// Reads words[1 .. last] by the record's option rules; words[last] is the value's word as far as it goes
// (the text before the value).
TParsedArguments ReadArguments(const TProgramRecord& record, const QStringList& words);
} // namespace Escaping
