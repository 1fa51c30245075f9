#include "CommandList.Escaping.Programs.h"

#include "Common.AsciiText.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace Escaping
{
namespace ProgramTableDetail
{
// Options are written as getopt writes them: a letter (or a long name) followed by ":" when it takes a word,
// "::" when it takes one attached only; long names are set apart by blanks and take "=" for a word and "?"
// for an attached one. A mark after that says what the option means for a value: "!" refused, "@" its word
// is code, "$" its word is a script, ">" exec, "%" its word names the shell.
TOptionEffect EffectMark(QChar mark)
{
    switch (mark.unicode())
    {
    case u'!':
        return TOptionEffect::Refused;
    case u'@':
        return TOptionEffect::CodeWord;
    case u'$':
        return TOptionEffect::Script;
    case u'>':
        return TOptionEffect::Exec;
    case u'%':
        return TOptionEffect::Shell;
    default:
        return TOptionEffect::Plain;
    }
}

bool IsEffectMark(QChar c)
{
    return QStringView(u"!@$>%").contains(c);
}

QList<TOptionSpec> ShortOptions(QStringView spec)
{
    QList<TOptionSpec> options;
    for (qsizetype i = 0; i < spec.size(); ++i)
    {
        TOptionSpec option;
        option.Name = spec[i];
        if (i + 1 < spec.size() && spec[i + 1] == u':')
        {
            ++i;
            option.Word = TOptionWord::Required;
            if (i + 1 < spec.size() && spec[i + 1] == u':')
            {
                ++i;
                option.Word = TOptionWord::Optional;
            }
        }
        if (i + 1 < spec.size() && IsEffectMark(spec[i + 1]))
            option.Effect = EffectMark(spec[++i]);
        options << option;
    }
    return options;
}

QList<TOptionSpec> LongOptions(QStringView spec)
{
    QList<TOptionSpec> options;
    for (QStringView item : spec.split(u' ', Qt::SkipEmptyParts))
    {
        TOptionSpec option;
        if (IsEffectMark(item.back()))
        {
            option.Effect = EffectMark(item.back());
            item.chop(1);
        }
        if (item.endsWith(u'='))
        {
            option.Word = TOptionWord::Required;
            item.chop(1);
        }
        else if (item.endsWith(u'?'))
        {
            option.Word = TOptionWord::Optional;
            item.chop(1);
        }
        option.Name = item.toString();
        options << option;
    }
    return options;
}

struct TRecordBuilder
{
    TProgramRecord Record;

    TRecordBuilder(const char* name, TProgramRole role)
    {
        Record.Name = QString::fromLatin1(name);
        Record.Role = role;
    }
    TRecordBuilder& Short(const char16_t* spec)
    {
        Record.Short = ShortOptions(QStringView(spec));
        return *this;
    }
    TRecordBuilder& Long(TLongStyle style, const char16_t* spec = u"")
    {
        Record.LongStyle = style;
        Record.Long = LongOptions(QStringView(spec));
        return *this;
    }
    TRecordBuilder& NoOptions()
    {
        Record.ReadsOptions = false;
        return *this;
    }
    TRecordBuilder& Permuted()
    {
        Record.StopsAtOperand = false;
        return *this;
    }
    TRecordBuilder& OptionsAfterFirst()
    {
        Record.OptionsAfterFirst = true;
        return *this;
    }
    TRecordBuilder& ShellClusters()
    {
        Record.PlusClusters = true;
        Record.NextWordOptions = true;
        return *this;
    }
    TRecordBuilder& Numeric()
    {
        Record.NumericOption = true;
        return *this;
    }
    TRecordBuilder& Dash(TDashAlone meaning)
    {
        Record.DashAlone = meaning;
        return *this;
    }
    TRecordBuilder& Operands(int count)
    {
        Record.Operands = count;
        return *this;
    }
    TRecordBuilder& Assignments()
    {
        Record.Assignments = true;
        return *this;
    }
    TRecordBuilder& ShellOnly()
    {
        Record.ShellOnly = true;
        return *this;
    }
    TRecordBuilder& Flavor(TShFlavor flavor)
    {
        Record.Flavor = flavor;
        return *this;
    }
};

TRecordBuilder Shell(const char* name, const char16_t* shortSpec, TShFlavor flavor)
{
    TRecordBuilder shell(name, TProgramRole::Shell);
    shell.Short(shortSpec).ShellClusters().Dash(TDashAlone::EndsOptions).Flavor(flavor);
    return shell;
}

// Options of the shells, as bash, dash and busybox ash read them: set's letters, -c, -s, -i, -l, and -o
// (bash also -O) with the option's name as its word. sh and ash may be any of them: a letter one of them
// knows is known, a long option is refused (dash refuses them, busybox skips them).
constexpr const char16_t* BashLetters = u"abefhkmnptuvxBCEHPTilrsDco:O:";
constexpr const char16_t* DashLetters = u"abefmnpuvxCEIVilsco:";
constexpr const char16_t* BusyboxShellLetters = u"abefmnuvxCEIilsco:";
constexpr const char16_t* AnyShellLetters = u"abefhkmnptuvxBCEHPTIVilrsDco:O:";
constexpr const char16_t* OtherShellLetters = u"abefilmnsuvxco:";

TRecordBuilder Runner(const char* name)
{
    return {name, TProgramRole::Runner};
}

TRecordBuilder Interpreter(const char* name)
{
    return {name, TProgramRole::Interpreter};
}

TRecordBuilder Builtin(const char* name)
{
    TRecordBuilder builtin(name, TProgramRole::Builtin);
    builtin.ShellOnly();
    return builtin;
}

std::vector<TProgramRecord> BuildTable()
{
    std::vector<TRecordBuilder> builders{
        Shell("bash", BashLetters, TShFlavor::Ansi)
            .Long(TLongStyle::Exact, u"debugger dump-po-strings dump-strings help init-file=@ rcfile=@ login noediting "
                                     u"noprofile norc posix pretty-print restricted verbose version"),
        Shell("dash", DashLetters, TShFlavor::Plain),
        Shell("sh", AnyShellLetters, TShFlavor::Unsure),
        Shell("ash", AnyShellLetters, TShFlavor::Unsure),
        Shell("zsh", OtherShellLetters, TShFlavor::Ansi),
        Shell("ksh", OtherShellLetters, TShFlavor::Ansi),
        Shell("mksh", OtherShellLetters, TShFlavor::Ansi),

        TRecordBuilder("env", TProgramRole::Launcher)
            .Short(u"iu:C:S:!v0")
            .Long(TLongStyle::Getopt, u"ignore-environment null unset= chdir= split-string=! block-signal? "
                                      u"default-signal? ignore-signal? list-signal-handling debug help version")
            .Dash(TDashAlone::Option)
            .Assignments(),
        // -s and -i run the user's shell with the command, -e edits files, -h picks a host.
        TRecordBuilder("sudo", TProgramRole::Launcher)
            .Short(u"Aa:BbC:c:D:Ee!g:Hh::!i!KklNnPp:R:r:Ss!T:t:U:u:Vv")
            .Long(TLongStyle::Getopt,
                  u"askpass auth-type= background bell close-from= login-class= chdir= preserve-env? edit! group= "
                  u"set-home help host=! login! remove-timestamp reset-timestamp list non-interactive "
                  u"preserve-groups prompt= chroot= role= stdin shell! type= command-timeout= other-user= user= "
                  u"version validate")
            .Assignments(),
        TRecordBuilder("doas", TProgramRole::Launcher).Short(u"a:C:Lns!u:"),
        TRecordBuilder("timeout", TProgramRole::Launcher)
            .Short(u"k:s:v")
            .Long(TLongStyle::Getopt, u"foreground kill-after= preserve-status signal= verbose help version")
            .Operands(1),
        TRecordBuilder("nohup", TProgramRole::Launcher).Long(TLongStyle::Getopt, u"help version"),
        TRecordBuilder("nice", TProgramRole::Launcher)
            .Short(u"n:")
            .Long(TLongStyle::Getopt, u"adjustment= help version")
            .Numeric(),
        TRecordBuilder("stdbuf", TProgramRole::Launcher)
            .Short(u"i:o:e:")
            .Long(TLongStyle::Getopt, u"input= output= error= help version"),
        // -I and -i put input lines into the command's words.
        TRecordBuilder("xargs", TProgramRole::Launcher)
            .Short(u"0a:E:e::I:!i::!L:l::n:oprs:txP:d:")
            .Long(TLongStyle::Getopt,
                  u"null arg-file= delimiter= eof? replace?! max-lines= max-args= open-tty max-procs= interactive "
                  u"no-run-if-empty max-chars= verbose show-limits exit process-slot-var= help version"),
        TRecordBuilder("setsid", TProgramRole::Launcher)
            .Short(u"cfwhV")
            .Long(TLongStyle::Getopt, u"ctty fork wait help version"),
        TRecordBuilder("time", TProgramRole::Launcher)
            .Short(u"agqvVo:f:p")
            .Long(TLongStyle::Getopt, u"append format= output= portability quiet verbose help version"),
        TRecordBuilder("exec", TProgramRole::Launcher).Short(u"cla:").ShellOnly(),
        TRecordBuilder("command", TProgramRole::Launcher).Short(u"pVv").ShellOnly(),
        TRecordBuilder("builtin", TProgramRole::Launcher).ShellOnly(),

        // ssh reads its options again after the destination; -F, -I and -J name a configuration, a library and
        // a jump host from which it builds a command; -o is read by the ssh rule itself.
        TRecordBuilder("ssh", TProgramRole::Ssh)
            .Short(u"46AaCfGgKkMNnqsTtVvXxYyB:b:c:D:E:e:F:@I:@i:J:@L:l:m:O:o:p:Q:R:S:W:w:")
            .OptionsAfterFirst(),
        // util-linux su reads its options anywhere before "--".
        TRecordBuilder("su", TProgramRole::Su)
            .Short(u"c:$fg:G:lmpPs:%hVw:")
            .Long(TLongStyle::Getopt, u"command=$ session-command=$ fast group= supp-group= login "
                                      u"preserve-environment pty shell=% help version whitelist-environment=")
            .Permuted()
            .Dash(TDashAlone::Option),
        TRecordBuilder("watch", TProgramRole::Watch)
            .Short(u"bced::ghq:n:prtwvx>")
            .Long(TLongStyle::Getopt, u"beep color differences? errexit chgexit equexit= interval= precise no-title "
                                      u"no-wrap exec> help version"),
        TRecordBuilder("eval", TProgramRole::Eval).NoOptions().ShellOnly(),
        TRecordBuilder("busybox", TProgramRole::Busybox).NoOptions(),

        // printf -v assigns to the variable it names (its subscript is evaluated).
        TRecordBuilder("printf", TProgramRole::Checked).Short(u"v:!"),

        Runner("find"),
        Runner("flock"),
        Runner("chroot"),
        Runner("unshare"),
        Runner("nsenter"),
        Runner("ionice"),
        Runner("chrt"),
        Runner("taskset"),
        Runner("strace"),
        Runner("ltrace"),
        Runner("screen"),
        Runner("tmux"),
        Runner("parallel"),
        Runner("runuser"),
        Runner("script"),
        Runner("at"),
        Runner("batch"),
        Runner("sg"),
        Runner("newgrp"),
        Runner("start-stop-daemon"),
        Runner("run-parts"),

        Interpreter("fish"),
        Interpreter("csh"),
        Interpreter("tcsh"),
        Interpreter("python"),
        Interpreter("pypy"),
        Interpreter("perl"),
        Interpreter("ruby"),
        Interpreter("node"),
        Interpreter("nodejs"),
        Interpreter("php"),
        Interpreter("awk"),
        Interpreter("gawk"),
        Interpreter("mawk"),
        Interpreter("nawk"),
        Interpreter("sed"),
        Interpreter("tclsh"),
        Interpreter("wish"),
        Interpreter("lua"),
        Interpreter("luajit"),
        Interpreter("pwsh"),
        Interpreter("powershell"),
        Interpreter("cmd"),
        Interpreter("expect"),
        Interpreter("rscript"),
        Interpreter("iex"),
        Interpreter("invoke-expression"),

        Builtin("source"),
        Builtin("."),
        Builtin("trap"),
        Builtin("alias"),
        Builtin("unalias"),
        Builtin("let"),
        Builtin("declare"),
        Builtin("typeset"),
        Builtin("local"),
        Builtin("export"),
        Builtin("readonly"),
        Builtin("unset"),
        Builtin("read"),
        Builtin("mapfile"),
        Builtin("readarray"),
        Builtin("[["),
        Builtin("wait"),
        Builtin("getopts"),
        Builtin("fc"),
        Builtin("bind"),
        Builtin("complete"),
        Builtin("compgen"),
        Builtin("compopt"),
        Builtin("coproc"),
        Builtin("cd"),
        Builtin("pushd"),
        Builtin("popd"),
        Builtin("hash"),
        Builtin("enable"),
        Builtin("set"),
        Builtin("shopt"),
        Builtin("select"),
        // test -v and [ -v evaluate the subscript of the variable they name; the programs of these names do not.
        TRecordBuilder("test", TProgramRole::Builtin),
        TRecordBuilder("[", TProgramRole::Builtin),
    };
    std::vector<TProgramRecord> table;
    table.reserve(builders.size());
    for (TRecordBuilder& builder : builders)
        table.push_back(std::move(builder.Record));
    return table;
}

struct TProgramTable
{
    std::vector<TProgramRecord> Records = BuildTable();
    QHash<QString, const TProgramRecord*> ByName;
    TProgramRecord BusyboxShell = Shell("ash", BusyboxShellLetters, TShFlavor::Unsure).Long(TLongStyle::Ignored).Record;

    TProgramTable()
    {
        for (const TProgramRecord& record : Records)
            ByName.insert(record.Name, &record);
    }
};

const TProgramTable& Table()
{
    static const TProgramTable table;
    return table;
}

// Interpreters are installed under versioned names (python3.11, lua5.4, tclsh8.6).
QString WithoutVersion(const QString& name)
{
    qsizetype end = name.size();
    while (end > 1 && (name[end - 1].isDigit() || name[end - 1] == u'.'))
        --end;
    return name.left(end);
}

bool IsReservedWord(QStringView word)
{
    static const QStringList words{
        QStringLiteral("if"),   QStringLiteral("then"),   QStringLiteral("else"),     QStringLiteral("elif"),
        QStringLiteral("fi"),   QStringLiteral("do"),     QStringLiteral("done"),     QStringLiteral("case"),
        QStringLiteral("esac"), QStringLiteral("while"),  QStringLiteral("until"),    QStringLiteral("for"),
        QStringLiteral("in"),   QStringLiteral("select"), QStringLiteral("function"), QStringLiteral("{"),
        QStringLiteral("}"),    QStringLiteral("!"),      QStringLiteral("[["),       QStringLiteral("]]")};
    return words.contains(word);
}

bool IsCodeReaderRole(const TProgramRecord& record)
{
    switch (record.Role)
    {
    case TProgramRole::Shell:
    case TProgramRole::Ssh:
    case TProgramRole::Su:
    case TProgramRole::Watch:
    case TProgramRole::Busybox:
    case TProgramRole::Runner:
    case TProgramRole::Interpreter:
    case TProgramRole::Eval:
        return true;
    case TProgramRole::Launcher:
        return !record.ShellOnly;
    default:
        return false;
    }
}

bool NameIsCodeReader(QStringView name)
{
    const TProgramRecord* record = FindProgram(name);
    return record && IsCodeReaderRole(*record);
}

// The long option a "--name" means to getopt_long: the one named so, or the only one the name abbreviates.
const TOptionSpec* ResolveLong(const TProgramRecord& record, QStringView name, bool exactOnly, bool& unplaced)
{
    unplaced = false;
    const TOptionSpec* found = nullptr;
    for (const TOptionSpec& option : record.Long)
    {
        if (option.Name == name)
            return &option;
        if (!exactOnly && option.Name.startsWith(name) && !name.isEmpty())
        {
            if (found)
            {
                unplaced = true; // ambiguous: the program refuses it, and the model cannot place it
                return nullptr;
            }
            found = &option;
        }
    }
    unplaced = !found;
    return found;
}

bool IsNumericOption(QStringView word)
{
    qsizetype i = 1;
    if (i < word.size() && (word[i] == u'-' || word[i] == u'+'))
        ++i;
    if (i == word.size())
        return false;
    for (; i < word.size(); ++i)
        if (!word[i].isDigit())
            return false;
    return true;
}
} // namespace ProgramTableDetail

const TOptionSpec* TProgramRecord::ShortOption(QChar letter) const
{
    for (const TOptionSpec& option : Short)
        if (option.Name.size() == 1 && option.Name[0] == letter)
            return &option;
    return nullptr;
}

QString ProgramBaseName(QStringView file)
{
    const qsizetype cut = file.lastIndexOf(u'/');
    QString name = LowerAscii(file.mid(cut + 1));
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

const TProgramRecord* FindProgram(QStringView name)
{
    const auto& table = ProgramTableDetail::Table();
    const QString key = name.toString();
    if (const auto found = table.ByName.constFind(key); found != table.ByName.constEnd())
        return *found;
    if (const auto found = table.ByName.constFind(ProgramTableDetail::WithoutVersion(key));
        found != table.ByName.constEnd())
        return *found;
    return nullptr;
}

const TProgramRecord& BusyboxShell()
{
    return ProgramTableDetail::Table().BusyboxShell;
}

namespace ProgramTableDetail
{
// "sh -c '...'" handed on as one piece: its first part is the program. Prose ("Time to go") is not read as a
// program name: the part is compared as it stands, case included, unless an option follows it ("Bash -c ...",
// as a program of a case-blind file system would run it).
bool FirstPartNamesCodeReader(QStringView piece)
{
    const QStringView trimmed = piece.trimmed();
    const auto blankAt = std::find_if(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
    if (blankAt == trimmed.cbegin() || blankAt == trimmed.cend())
        return false;
    const QStringView first = trimmed.left(blankAt - trimmed.cbegin());
    const qsizetype cut = std::max(first.lastIndexOf(u'/'), first.lastIndexOf(u'\\'));
    QString name = first.mid(cut + 1).toString();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (trimmed.mid(first.size()).trimmed().startsWith(u'-'))
        name = LowerAscii(name);
    return NameIsCodeReader(name);
}

// The piece as a whole names a program (a word handed to a program the escaper does not know may be a
// Windows path as well).
bool WholeNamesCodeReader(QStringView piece)
{
    piece = piece.trimmed();
    piece = piece.mid(piece.lastIndexOf(u'\\') + 1);
    return !piece.isEmpty() && NameIsCodeReader(ProgramBaseName(piece));
}
} // namespace ProgramTableDetail

bool NamesCodeReader(QStringView word)
{
    const qsizetype equals = word.indexOf(u'=');
    for (const QStringView piece : {word, equals < 0 ? QStringView() : word.mid(equals + 1)})
        if (ProgramTableDetail::WholeNamesCodeReader(piece) || ProgramTableDetail::FirstPartNamesCodeReader(piece))
            return true;
    return false;
}

bool TextNames(QStringView text, TNameClass what)
{
    QString token;
    const auto check = [&]() -> bool
    {
        bool named = false;
        if (!token.isEmpty())
        {
            const QString name = ProgramBaseName(token);
            switch (what)
            {
            case TNameClass::CodeReader:
                named = name == u"." || name == u"source" || ProgramTableDetail::NameIsCodeReader(name);
                break;
            case TNameClass::AnyProgramOrKeyword:
                named = ProgramTableDetail::IsReservedWord(token);
                [[fallthrough]];
            case TNameClass::AnyProgram:
            {
                // A program whose options are read (printf) reads its words as data but by a refused option.
                const TProgramRecord* record = FindProgram(name);
                named = named || (record && record->Role != TProgramRole::Checked);
                break;
            }
            }
        }
        token.clear();
        return named;
    };
    for (const QChar c : text)
    {
        if (c.isSpace() || QStringView(u"'\"`;&|<>(){}$=\\").contains(c))
        {
            if (check())
                return true;
            continue;
        }
        token += c;
    }
    return check();
}

bool TParsedArguments::HasOption(QStringView name) const
{
    return LastOption(name) != nullptr;
}

const TParsedOption* TParsedArguments::LastOption(QStringView name) const
{
    for (qsizetype i = Options.size() - 1; i >= 0; --i)
        if (Options[i].Spec.Name == name)
            return &Options[i];
    return nullptr;
}

TParsedArguments ReadArguments(const TProgramRecord& record, const QStringList& words)
{
    TParsedArguments result;
    const qsizetype last = words.size() - 1;
    bool optionsOver = !record.ReadsOptions;
    bool shortSeen = false;
    const auto take = [&](const TOptionSpec& spec, qsizetype& k) -> bool
    {
        // An option whose word is the next one: false when that is the value's word.
        TParsedOption parsed{spec, words[k + 1], true, k + 1};
        if (k + 1 == last)
        {
            result.Spot = TValueSpot::OptionWord;
            result.ValueOption = parsed;
            return false;
        }
        ++k;
        result.Options << parsed;
        result.Refused = result.Refused || spec.Effect == TOptionEffect::Refused;
        return true;
    };
    const auto add = [&](const TOptionSpec& spec, const QString& word, bool hasWord, qsizetype index)
    {
        result.Options << TParsedOption{spec, word, hasWord, index};
        result.Refused = result.Refused || spec.Effect == TOptionEffect::Refused;
    };
    const auto operand = [&](qsizetype k)
    {
        result.Operands << k;
        // getopt's "+" stops at the first operand; ssh reads options once more after its destination.
        if (!(record.OptionsAfterFirst && result.Operands.size() == 1))
            optionsOver = optionsOver || record.StopsAtOperand;
    };
    for (qsizetype k = 1; k <= last; ++k)
    {
        const QString& word = words[k];
        const bool valueWord = k == last;
        const bool plusCluster = record.PlusClusters && word.startsWith(u'+') && (word.size() > 1 || valueWord);
        if (optionsOver || (!word.startsWith(u'-') && !plusCluster && !(valueWord && word.isEmpty())))
        {
            if (valueWord)
            {
                result.Spot = TValueSpot::Operand;
                result.OperandIndex = result.Operands.size();
                return result;
            }
            operand(k);
            continue;
        }
        if (valueWord && word.isEmpty())
        {
            result.Spot = TValueSpot::OptionSlot;
            return result;
        }
        if (word == u"-" && !valueWord)
        {
            if (record.DashAlone == TDashAlone::EndsOptions)
                optionsOver = true;
            else if (record.DashAlone == TDashAlone::Option)
                add(TOptionSpec{QStringLiteral("-")}, {}, false, k);
            else
                operand(k);
            continue;
        }
        if (word == u"--" && !valueWord)
        {
            optionsOver = true;
            continue;
        }
        if (record.NumericOption && ProgramTableDetail::IsNumericOption(word))
        {
            if (valueWord)
            {
                result.Spot = TValueSpot::OptionText;
                return result;
            }
            add(TOptionSpec{QStringLiteral("n"), TOptionWord::Required}, word, true, k);
            continue;
        }
        if (word.startsWith(QLatin1String("--")))
        {
            const qsizetype equals = word.indexOf(u'=');
            const QStringView name = QStringView(word).mid(2, equals < 0 ? -1 : equals - 2);
            switch (record.LongStyle)
            {
            case TLongStyle::None:
                result.Unplaced = true;
                return result;
            case TLongStyle::Ignored:
                if (valueWord)
                    result.Spot = TValueSpot::OptionText;
                continue;
            case TLongStyle::Exact:
            case TLongStyle::Getopt:
            {
                const bool exact = record.LongStyle == TLongStyle::Exact;
                bool unplaced = false;
                const TOptionSpec* spec =
                    (exact && shortSeen) ? nullptr : ProgramTableDetail::ResolveLong(record, name, exact, unplaced);
                if (!spec || (exact && equals >= 0))
                {
                    // Unknown, ambiguous, or the value would complete the name.
                    result.Unplaced = !valueWord || equals >= 0;
                    result.Spot = TValueSpot::OptionText;
                    return result;
                }
                if (equals >= 0)
                {
                    if (spec->Word == TOptionWord::None)
                    {
                        result.Unplaced = true;
                        return result;
                    }
                    if (valueWord)
                    {
                        result.Spot = TValueSpot::OptionWord;
                        result.ValueOption = TParsedOption{*spec, word.mid(equals + 1), true, k};
                        return result;
                    }
                    add(*spec, word.mid(equals + 1), true, k);
                    continue;
                }
                if (valueWord)
                {
                    result.Spot = TValueSpot::OptionText;
                    return result;
                }
                if (spec->Word == TOptionWord::Required)
                {
                    if (!take(*spec, k))
                        return result;
                }
                else
                    add(*spec, {}, false, k);
                continue;
            }
            }
        }
        // A cluster of letters. With getopt the first that takes a word takes the rest of the cluster, or the
        // next word; the shells give each such letter the next word in turn and read on in the cluster.
        shortSeen = true;
        QList<const TOptionSpec*> takingNext;
        for (qsizetype j = 1; j < word.size(); ++j)
        {
            const TOptionSpec* spec = record.ShortOption(word[j]);
            if (!spec)
            {
                result.Unplaced = true;
                return result;
            }
            if (spec->Word == TOptionWord::None)
            {
                add(*spec, {}, false, k);
                continue;
            }
            if (record.NextWordOptions)
            {
                takingNext << spec;
                continue;
            }
            const QString attached = word.mid(j + 1);
            if (valueWord)
            {
                result.Spot = TValueSpot::OptionWord;
                result.ValueOption = TParsedOption{*spec, attached, true, k};
                return result;
            }
            if (!attached.isEmpty())
                add(*spec, attached, true, k);
            else if (spec->Word == TOptionWord::Optional)
                add(*spec, {}, false, k);
            else if (!take(*spec, k))
                return result;
            break;
        }
        if (!valueWord)
            for (const TOptionSpec* spec : takingNext)
                if (!take(*spec, k))
                    return result;
        if (valueWord)
        {
            // The value would add letters to the cluster.
            result.Spot = TValueSpot::OptionText;
            return result;
        }
        if (result.Unplaced)
            return result;
    }
    return result;
}
} // namespace Escaping
