#include "CommandList.Escaping.Programs.h"

#include "Common.AsciiText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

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
    TRecordBuilder& Judge(TPlaceJudge judge)
    {
        Record.JudgePlace = judge;
        return *this;
    }
    TRecordBuilder& BuiltinOptionsOnly()
    {
        Record.BuiltinOptionsOnly = true;
        return *this;
    }
    // Options read anywhere before "--": the ones that name the script or its shell may follow the value.
    TRecordBuilder& ScriptOptionsAnywhere();
};

bool ChoosesScript(const TOptionSpec& option)
{
    return option.Effect == TOptionEffect::Script || option.Effect == TOptionEffect::Shell;
}

// The shortest start of a long option's name that no other long option of the record shares: getopt_long
// takes it, and every longer one, for that option.
QString ShortestAbbreviation(const QList<TOptionSpec>& options, const QString& name)
{
    for (qsizetype length = 1; length < name.size(); ++length)
    {
        const QStringView start = QStringView(name).left(length);
        if (std::none_of(options.cbegin(), options.cend(),
                         [&](const TOptionSpec& other) { return other.Name != name && other.Name.startsWith(start); }))
            return start.toString();
    }
    return name;
}

TRecordBuilder& TRecordBuilder::ScriptOptionsAnywhere()
{
    Record.StopsAtOperand = false;
    QString letters;
    for (const TOptionSpec& option : Record.Short)
        if (ChoosesScript(option))
            letters += QRegularExpression::escape(option.Name);
    QStringList longs;
    for (const TOptionSpec& option : Record.Long)
        if (ChoosesScript(option))
            longs << QRegularExpression::escape(ShortestAbbreviation(Record.Long, option.Name));
    QStringList alternatives;
    if (!letters.isEmpty())
        alternatives << QStringLiteral("-[a-zA-Z]*[%1]").arg(letters);
    if (!longs.isEmpty())
        alternatives << QStringLiteral("--(?:%1)").arg(longs.join(u'|'));
    // A word starts after a blank or at a quote of an outer level.
    Record.LaterScriptOptions = QRegularExpression(QStringLiteral("(?:^|[\\s\"'])(?:%1)").arg(alternatives.join(u'|')));
    return *this;
}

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

// The judges of the programs that read code through their own words.

// The word before the value's, when options are still read there and it looks like one: the value may be
// that option's word whatever the table says (vim's -s is a script of keys or, in ex mode, silence).
bool AfterOptionLikeWord(const QStringList& words, qsizetype from = 1)
{
    const qsizetype last = words.size() - 1;
    for (qsizetype k = from; k < last; ++k)
        if (words[k] == u"--")
            return false;
    if (last - 1 < from)
        return false;
    const QString& previous = words[last - 1];
    return previous.size() > 1 && (previous.startsWith(u'-') || previous.startsWith(u'+'));
}

// The value starts or is in an operand (a new word where options are read is one unless it reads as an
// option, which the escaper refuses there); index: how many operands stand before it.
bool InOperand(const TParsedArguments& parsed, qsizetype& index)
{
    if (parsed.Spot == TValueSpot::Operand)
        index = parsed.OperandIndex;
    else if (parsed.Spot == TValueSpot::OptionSlot)
        index = parsed.Operands.size();
    else
        return false;
    return true;
}

// gdb: its first operand is the program it loads and may run (a command of -ex or of a script says "run").
TPlaceVerdict JudgeGdb(const TParsedArguments& parsed, const QStringList&, QStringView)
{
    qsizetype index = 0;
    return InOperand(parsed, index) && index == 0 ? TPlaceVerdict::Refused : TPlaceVerdict::DataNotOption;
}

// vim and its names: a word that starts with "+" is an Ex command, and a word right after an option may be
// that option's command or script of keys; other operands are files to edit.
TPlaceVerdict JudgeVim(const TParsedArguments&, const QStringList& words, QStringView)
{
    if (words.last().startsWith(u'+') || AfterOptionLikeWord(words))
        return TPlaceVerdict::Refused;
    return TPlaceVerdict::DataNotOption;
}

// sqlite3: the first operand is the database; every later one is SQL or a dot-command (.shell, .system).
TPlaceVerdict JudgeSqlite(const TParsedArguments& parsed, const QStringList&, QStringView)
{
    qsizetype index = 0;
    return InOperand(parsed, index) && index > 0 ? TPlaceVerdict::Refused : TPlaceVerdict::DataNotOption;
}

// A program whose every operand is read as more than data: socat's addresses (SYSTEM:, EXEC:, "!!" pairs and
// options the value may add), make's targets and NAME=value words (whose text make expands).
TPlaceVerdict JudgeOperandsAreCode(const TParsedArguments& parsed, const QStringList&, QStringView)
{
    qsizetype index = 0;
    return InOperand(parsed, index) ? TPlaceVerdict::Refused : TPlaceVerdict::Data;
}

// A file name that names a remote host when a colon comes before any slash ("host:path"), as scp and tar read
// it: true when the text so far already does; undecided (nullopt) when it has neither, so the value may.
std::optional<bool> NamesRemoteFile(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    const qsizetype slash = text.indexOf(u'/');
    if (colon < 0 && slash < 0)
        return std::nullopt;
    return colon >= 0 && (slash < 0 || colon < slash);
}

// tar: the archive of -f may be "host:file" on a remote host reached through rsh or ssh; a value must not
// choose that. An old-style first word ("czf") is its options' letters.
TPlaceVerdict JudgeTar(const TParsedArguments& parsed, const QStringList& words, QStringView)
{
    if (words.size() > 2 && !words[1].startsWith(u'-'))
    {
        // Read as "-czf": right as long as one letter at most takes a word (getopt would give the next letter
        // to it otherwise).
        const TProgramRecord* tar = FindProgram(u"tar");
        qsizetype taking = 0;
        for (const QChar letter : words[1])
        {
            const TOptionSpec* spec = tar->ShortOption(letter);
            if (!spec)
                return TPlaceVerdict::Refused;
            taking += spec->Word == TOptionWord::None ? 0 : 1;
        }
        if (taking > 1)
            return TPlaceVerdict::Refused;
        QStringList dashed = words;
        dashed[1].prepend(u'-');
        const TParsedArguments reread = ReadArguments(*tar, dashed);
        if (reread.Unplaced || reread.Refused || reread.Spot == TValueSpot::OptionText ||
            (reread.Spot == TValueSpot::OptionWord && reread.ValueOption.Spec.Effect != TOptionEffect::Plain))
            return TPlaceVerdict::Refused;
        return JudgeTar(reread, dashed, {});
    }
    if (parsed.Spot == TValueSpot::OptionWord &&
        (parsed.ValueOption.Spec.Name == u"f" || parsed.ValueOption.Spec.Name == u"file"))
        return NamesRemoteFile(parsed.ValueOption.Word).value_or(true) ? TPlaceVerdict::Refused
                                                                       : TPlaceVerdict::DataNotOption;
    return TPlaceVerdict::DataNotOption;
}

// git configuration keys whose value is a command, a program, a script or more configuration.
bool GitKeyNamesCommand(QStringView setting)
{
    const qsizetype equals = setting.indexOf(u'=');
    const QString key = LowerAscii(equals < 0 ? setting : setting.left(equals));
    static const QStringList starts{
        QStringLiteral("alias."),     QStringLiteral("include"),    QStringLiteral("pager."),
        QStringLiteral("filter."),    QStringLiteral("diff."),      QStringLiteral("merge."),
        QStringLiteral("credential"), QStringLiteral("gpg."),       QStringLiteral("browser."),
        QStringLiteral("difftool."),  QStringLiteral("mergetool."), QStringLiteral("sendemail."),
        QStringLiteral("protocol.")};
    static const QStringList ends{
        QStringLiteral("command"),   QStringLiteral("cmd"),        QStringLiteral("editor"),
        QStringLiteral("pager"),     QStringLiteral("program"),    QStringLiteral("helper"),
        QStringLiteral("hook"),      QStringLiteral("hookspath"),  QStringLiteral("askpass"),
        QStringLiteral("fsmonitor"), QStringLiteral("uploadpack"), QStringLiteral("receivepack"),
        QStringLiteral("gitproxy"),  QStringLiteral("textconv"),   QStringLiteral("driver"),
        QStringLiteral("external"),  QStringLiteral("variant"),    QStringLiteral("browser"),
        QStringLiteral("tool")};
    return std::any_of(starts.cbegin(), starts.cend(), [&](const QString& s) { return key.startsWith(s); }) ||
           std::any_of(ends.cbegin(), ends.cend(), [&](const QString& e) { return key.endsWith(e); });
}

// git: the first operand is the command (a shell alias of the configuration is one); only commands of git's
// own whose operands are data take a value, never where it may be an option or an option's word. A -c that
// sets a command refuses every value after it.
TPlaceVerdict JudgeGit(const TParsedArguments& parsed, const QStringList& words, QStringView)
{
    for (const TParsedOption& option : parsed.Options)
        if (option.Spec.Name == u"c" && GitKeyNamesCommand(option.Word))
            return TPlaceVerdict::Refused;
    if (parsed.Spot == TValueSpot::OptionWord)
        return GitKeyNamesCommand(parsed.ValueOption.Word) || parsed.ValueOption.Spec.Name == u"c"
                   ? TPlaceVerdict::Refused
                   : TPlaceVerdict::DataNotOption;
    qsizetype index = 0;
    if (!InOperand(parsed, index))
        return TPlaceVerdict::DataNotOption;
    if (index == 0)
        return TPlaceVerdict::Refused;
    static const QStringList dataCommands{
        QStringLiteral("add"),      QStringLiteral("blame"),    QStringLiteral("branch"),
        QStringLiteral("cat-file"), QStringLiteral("checkout"), QStringLiteral("clone"),
        QStringLiteral("commit"),   QStringLiteral("describe"), QStringLiteral("diff"),
        QStringLiteral("fetch"),    QStringLiteral("grep"),     QStringLiteral("init"),
        QStringLiteral("log"),      QStringLiteral("ls-files"), QStringLiteral("ls-remote"),
        QStringLiteral("ls-tree"),  QStringLiteral("merge"),    QStringLiteral("mv"),
        QStringLiteral("pull"),     QStringLiteral("push"),     QStringLiteral("reset"),
        QStringLiteral("restore"),  QStringLiteral("rev-list"), QStringLiteral("rev-parse"),
        QStringLiteral("rm"),       QStringLiteral("shortlog"), QStringLiteral("show"),
        QStringLiteral("status"),   QStringLiteral("switch"),   QStringLiteral("tag")};
    const qsizetype command = parsed.Operands.first();
    if (!dataCommands.contains(words[command]))
        return TPlaceVerdict::Refused;
    // The command's own options: a value must not be one, nor the word one of them takes.
    if (words.last().startsWith(u'-') || AfterOptionLikeWord(words, command + 1))
        return TPlaceVerdict::Refused;
    return TPlaceVerdict::DataNotOption;
}

// scp and sftp: "-o" is an ssh option. scp hands a remote path to the remote shell in its old protocol (-O), on
// a copy between two remote hosts that passes through the first (without -3), and with -R; a value must not
// make a file name remote, choosing the host.
TPlaceVerdict JudgeScp(const TParsedArguments& parsed, const QStringList& words, QStringView)
{
    if (parsed.Spot == TValueSpot::OptionWord)
        return parsed.ValueOption.Spec.Name == u"o" && SshOptionRunsCode(parsed.ValueOption.Word)
                   ? TPlaceVerdict::Refused
                   : TPlaceVerdict::DataNotOption;
    qsizetype index = 0;
    if (!InOperand(parsed, index))
        return TPlaceVerdict::DataNotOption;
    const std::optional<bool> remote = NamesRemoteFile(words.last());
    if (!remote)
        return TPlaceVerdict::Refused;
    if (!*remote)
        return TPlaceVerdict::DataNotOption;
    if (parsed.HasOption(u"O") || parsed.HasOption(u"R"))
        return TPlaceVerdict::Refused;
    const bool otherRemote = std::any_of(parsed.Operands.cbegin(), parsed.Operands.cend(),
                                         [&](qsizetype at) { return NamesRemoteFile(words[at]).value_or(false); });
    return otherRemote && !parsed.HasOption(u"3") ? TPlaceVerdict::Refused : TPlaceVerdict::DataNotOption;
}

TPlaceVerdict JudgeSftp(const TParsedArguments& parsed, const QStringList&, QStringView)
{
    if (parsed.Spot == TValueSpot::OptionWord && parsed.ValueOption.Spec.Name == u"o" &&
        SshOptionRunsCode(parsed.ValueOption.Word))
        return TPlaceVerdict::Refused;
    return TPlaceVerdict::DataNotOption;
}

// vim by any of its names: -c, --cmd, -S, -u, -U and -i read Ex commands, and -s a script of keys; the judge
// refuses what the table cannot tell (+cmd, the word after an option).
TRecordBuilder Vim(const char* name)
{
    TRecordBuilder vim(name, TProgramRole::Checked);
    vim.Short(u"vEesdyRZmMblCNV::DnrLAHFT:u:@U:@p::o::O::q::w:W:xXc:@S::@t:i:@hfg")
        .Long(TLongStyle::Getopt, u"cmd=@ remote-send=@ remote-expr=@ remote remote-silent remote-wait "
                                  u"remote-wait-silent remote-tab remote-tab-silent remote-tab-wait "
                                  u"remote-tab-wait-silent servername= serverlist startuptime= log= noplugin clean "
                                  u"not-a-term ttyfail literal nofork echo-wid windowid= version help")
        .Permuted()
        .Judge(JudgeVim);
    return vim;
}

std::vector<TProgramRecord> BuildTable()
{
    std::vector<TRecordBuilder> builders{
        Shell("bash", BashLetters, TShFlavor::Ansi)
            .Long(TLongStyle::Exact, u"debugger dump-po-strings dump-strings help init-file=@ rcfile=@ login noediting "
                                     u"noprofile norc posix pretty-print restricted verbose version"),
        Shell("rbash", BashLetters, TShFlavor::Ansi)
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
            .ScriptOptionsAnywhere()
            .Dash(TDashAlone::Option),
        TRecordBuilder("watch", TProgramRole::Watch)
            .Short(u"bced::ghq:n:prtwvx>")
            .Long(TLongStyle::Getopt, u"beep color differences? errexit chgexit equexit= interval= precise no-title "
                                      u"no-wrap exec> help version"),
        TRecordBuilder("eval", TProgramRole::Eval).NoOptions().ShellOnly(),
        TRecordBuilder("busybox", TProgramRole::Busybox).NoOptions(),

        // printf -v assigns to the variable it names (its subscript is evaluated).
        TRecordBuilder("printf", TProgramRole::Checked).Short(u"v:!").BuiltinOptionsOnly(),

        // Programs that run shell text or code through their own options and words.
        TRecordBuilder("gdb", TProgramRole::Checked)
            .Long(TLongStyle::LongOnly,
                  u"args core= c= exec=@ e=@ pid= p= directory= d= se=@ symbols=@ s=@ readnow readnever write "
                  u"command=@ x=@ eval-command=@ ex=@ init-command=@ ix=@ init-eval-command=@ iex=@ nh nx n quiet q "
                  u"silent batch batch-silent return-child-result cd=@ tty= t= interpreter=@ i=@ data-directory=@ "
                  u"D=@ fullname f tui configuration version help statistics nw nowindows w windows baud= b= l= "
                  u"dbx epoch annotate= early-init")
            .Permuted()
            .Judge(JudgeGdb),
        Vim("vim"),
        Vim("vi"),
        Vim("ex"),
        Vim("view"),
        Vim("vimdiff"),
        Vim("rvim"),
        Vim("rview"),
        Vim("gvim"),
        Vim("gview"),
        Vim("evim"),
        Vim("nvim"),
        Vim("vim.basic"),
        Vim("vim.tiny"),
        Vim("vim.nox"),
        Vim("vim.gtk3"),
        TRecordBuilder("sqlite3", TProgramRole::Checked)
            .Long(
                TLongStyle::LongOnly,
                u"A! archive! append ascii bail batch box column csv deserialize echo header noheader html "
                u"init=@ cmd=@ interactive json line list lookaside! markdown maxsize= memtrace mmap= newline= "
                u"nofollow nonce= nullvalue= pagecache! quote readonly safe separator= stats table tabs unsafe-testing "
                u"version vfs= zip help")
            .Permuted()
            .Judge(JudgeSqlite),
        TRecordBuilder("socat", TProgramRole::Checked)
            .Long(TLongStyle::LongOnly, u"V version h help hh hhh d dd ddd dddd D ly? lf= ls lm? lp= lu lh v x b= s "
                                        u"t= T= u U g L= W= 4 6 r= R= experimental statistics S=")
            .Judge(JudgeOperandsAreCode),
        // -f, -C and -I choose the makefiles read; --eval is a makefile's text.
        TRecordBuilder("make", TProgramRole::Checked)
            .Short(u"bmBC:@dD:@eE:@f:@hiI:@j::kl::LnO::o:pqrRsStvwW:")
            .Long(TLongStyle::Getopt,
                  u"always-make directory=@ debug? environment-overrides eval=@ file=@ makefile=@ help "
                  u"ignore-errors include-dir=@ jobs? keep-going load-average? max-load? check-symlink-times "
                  u"just-print dry-run recon old-file= assume-old= output-sync? print-data-base question "
                  u"no-builtin-rules no-builtin-variables silent quiet no-keep-going stop touch trace version "
                  u"print-directory no-print-directory what-if= new-file= assume-new= warn-undefined-variables "
                  u"shuffle?")
            .Permuted()
            .Judge(JudgeOperandsAreCode),
        // -I, -F and the options naming a command run it through a shell.
        TRecordBuilder("tar", TProgramRole::Checked)
            .Short(u"AcdrtuxaBb:C:f:F:@g:GhH:iI:@jJkK:lL:mMN:nOopPRsST:UvV:wWX:zZ")
            .Long(TLongStyle::Getopt,
                  u"catenate concatenate create delete diff compare append list test-label update extract get "
                  u"auto-compress blocking-factor= read-full-records directory= file= info-script=@ "
                  u"new-volume-script=@ listed-incremental= incremental dereference format= ignore-zeros "
                  u"use-compress-program=@ bzip2 xz keep-old-files starting-file= check-links tape-length= "
                  u"multi-volume after-date= newer= newer-mtime= numeric-owner to-stdout to-command=@ "
                  u"same-permissions preserve-permissions absolute-names preserve-order same-order sparse "
                  u"files-from= unlink-first verbose label= verify interactive confirmation exclude= "
                  u"exclude-from= gzip gunzip ungzip compress uncompress zstd lzip lzma lzop one-file-system "
                  u"checkpoint? checkpoint-action=@ rsh-command=@ rmt-command=@ transform=@ xform=@ "
                  u"force-local no-recursion recursion null no-null owner= group= mode= mtime= exclude-vcs "
                  u"exclude-caches wildcards no-wildcards anchored no-anchored overwrite keep-newer-files "
                  u"remove-files totals? show-transformed-names strip-components= warning= xattrs no-xattrs "
                  u"acls no-acls selinux no-selinux sort= index-file= quoting-style= record-size= "
                  u"ignore-failed-read occurrence? no-same-owner same-owner no-same-permissions "
                  u"delay-directory-restore no-overwrite-dir overwrite-dir utc full-time help usage version")
            .Permuted()
            .Judge(JudgeTar),
        // -C, --git-dir and --work-tree choose the repository whose configuration and hooks run; -c and
        // --config-env set configuration, which may name a command.
        TRecordBuilder("git", TProgramRole::Checked)
            .Short(u"vhC:@c:@pP")
            .Long(TLongStyle::Getopt,
                  u"version help exec-path?@ html-path man-path info-path paginate no-pager no-replace-objects "
                  u"bare git-dir=@ work-tree=@ namespace= super-prefix= config-env=@ literal-pathspecs "
                  u"glob-pathspecs noglob-pathspecs icase-pathspecs no-optional-locks no-lazy-fetch list-cmds= "
                  u"attr-source=")
            .Judge(JudgeGit),
        // -S names the program scp and sftp start for the connection; -F, -J and -D also lead to one.
        TRecordBuilder("scp", TProgramRole::Checked)
            .Short(u"346ABCOpqRrTvc:D:@F:@i:J:@l:o:P:S:@X:")
            .Permuted()
            .Judge(JudgeScp),
        TRecordBuilder("sftp", TProgramRole::Checked)
            .Short(u"46AaCfNpqrvB:b:@c:D:@F:@i:J:@l:o:P:R:S:@s:@X:")
            .Judge(JudgeSftp),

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
        Runner("setpriv"),
        Runner("prlimit"),
        Runner("fakeroot"),
        Runner("fakechroot"),
        Runner("dbus-run-session"),
        Runner("dbus-launch"),
        Runner("systemd-run"),
        Runner("systemd-nspawn"),
        Runner("xvfb-run"),
        Runner("valgrind"),
        Runner("capsh"),
        Runner("setarch"),
        Runner("linux32"),
        Runner("linux64"),
        Runner("pkexec"),
        Runner("firejail"),
        Runner("bwrap"),
        Runner("numactl"),
        Runner("cgexec"),
        Runner("chpst"),
        Runner("eatmydata"),
        Runner("faketime"),
        Runner("unbuffer"),
        Runner("rlwrap"),
        Runner("sshpass"),
        Runner("ssh-agent"),
        Runner("torsocks"),
        Runner("proxychains"),
        Runner("catchsegv"),
        Runner("gdbserver"),
        Runner("perf"),
        Runner("xterm"),
        Runner("daemonize"),
        Runner("cpulimit"),

        // Windows programs that run their operand or read script code.
        Runner("mshta"),
        Runner("rundll32"),
        Runner("regsvr32"),
        Runner("wsl"),
        Runner("runas"),
        Runner("psexec"),
        Runner("wmic"),
        Runner("forfiles"),
        Runner("schtasks"),
        Runner("msbuild"),
        Runner("msiexec"),
        Runner("installutil"),
        Interpreter("cscript"),
        Interpreter("wscript"),

        Interpreter("fish"),
        Interpreter("emacs"),
        Interpreter("emacsclient"),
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

// Interpreters and shells are installed under versioned names (python3.11, pypy3, lua5.4, tclsh8.6,
// perl5.36-x86_64-linux-gnu): the stem of the name, then version characters (digits, dots and dashes, at
// least one digit), then perhaps a machine triplet. The name without them, or the name itself.
QString WithoutVersion(const QString& name)
{
    static const QRegularExpression versioned(QStringLiteral(
        "^(.+?)[-.]?\\d[\\d.-]*?(?:-(?:x86_64|x86-64|amd64|i[3-6]86|aarch64|arm64|arm[a-z0-9]*|powerpc64(?:le)?|"
        "ppc64(?:el|le)?|s390x|mips[a-z0-9]*|riscv64|loongarch64|alpha|hppa|ia64|m68k|sh4|sparc64)-linux-gnu[a-z0-9]*)?"
        "$"));
    const QRegularExpressionMatch match = versioned.match(name);
    return match.hasMatch() ? match.captured(1) : name;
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

bool TProgramRecord::ScriptChosenLater(QStringView rest) const
{
    return !LaterScriptOptions.pattern().isEmpty() && LaterScriptOptions.match(rest.toString()).hasMatch();
}

QString WindowsFileName(QStringView file)
{
    QString name = LowerAscii(file);
    for (qsizetype before = -1; before != name.size();)
    {
        before = name.size();
        while (name.endsWith(u'.') || name.endsWith(u' ') || name.endsWith(u'\t'))
            name.chop(1);
        if (name.endsWith(QLatin1String("::$data")))
            name.chop(7);
    }
    return name;
}

QString ProgramBaseName(QStringView file)
{
    const qsizetype cut = file.lastIndexOf(u'/');
    QString name = WindowsFileName(file.mid(cut + 1));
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

bool SshOptionRunsCode(QStringView option)
{
    // The keyword as ssh splits it: leading blanks skipped, quotes taken away, up to a blank or "=" outside
    // them.
    qsizetype i = 0;
    while (i < option.size() && option[i].isSpace())
        ++i;
    QString keyword;
    QChar quote;
    for (;; ++i)
    {
        if (i == option.size())
            return true; // the value would complete or choose the keyword
        const QChar c = option[i];
        if (!quote.isNull())
        {
            if (c == quote)
                quote = QChar();
            else
                keyword += c;
        }
        else if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'\\' && i + 1 < option.size())
            keyword += option[++i];
        else if (c == u'=' || c.isSpace())
            break;
        else
            keyword += c;
    }
    static const QStringList keys{QStringLiteral("proxycommand"),   QStringLiteral("localcommand"),
                                  QStringLiteral("remotecommand"),  QStringLiteral("knownhostscommand"),
                                  QStringLiteral("pkcs11provider"), QStringLiteral("securitykeyprovider"),
                                  QStringLiteral("proxyjump"),      QStringLiteral("match"),
                                  QStringLiteral("include"),        QStringLiteral("permitlocalcommand"),
                                  QStringLiteral("xauthlocation"),  QStringLiteral("setenv"),
                                  QStringLiteral("sendenv"),        QStringLiteral("host"),
                                  QStringLiteral("identityagent"),  QStringLiteral("controlpath")};
    return keyword.isEmpty() || keys.contains(LowerAscii(keyword));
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
        // getopt_long_only: one dash before a long name is as good as two.
        const bool longOnly = record.LongStyle == TLongStyle::LongOnly && !optionsOver && words[k].size() > 1 &&
                              words[k].startsWith(u'-') && !words[k].startsWith(QLatin1String("--"));
        const QString word = longOnly ? u'-' + words[k] : words[k];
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
            case TLongStyle::LongOnly:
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
