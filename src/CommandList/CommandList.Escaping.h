// Shell-aware escaping of values substituted into a tool's parameter text, and the Windows rules by which
// that text is split into arguments. The program a tool starts decides how its command line is read:
// PowerShell, the Windows command interpreter, a POSIX shell (or ssh, whose remote command a shell reads), a
// launcher that starts the program its arguments name (env, sudo, timeout, watch, su, busybox, ...), or any
// other program (the Windows argument rules). Through shells and launchers the value is followed into every
// script that reads it again (sh -c, eval, su -c, watch, ssh's remote command) and quoted once for each
// (CommandList.Escaping.Posix); what is known of each POSIX program is its record in
// CommandList.Escaping.Programs; the Windows argument, cmd and PowerShell rules are CommandList.Escaping.Windows. A
// value that no rule can pass as exactly one piece of data, or that would reach a reader of code not modelled, is
// refused.
#pragma once

#include "CommandList.Escaping.Windows.h"

#include <QString>
#include <QStringList>

enum class TShellKind
{
    skNone,       // no escaping (file name and directory)
    skCmd,        // the Windows command interpreter
    skPowerShell, // PowerShell
    skOther,      // any other program: Windows argument rules
    skPosixShell, // sh, bash, dash, zsh, ksh: the script after -c is read by the shell's rules
    skSsh,        // ssh: the words after the destination are joined and read by the remote shell
    skLauncher    // a program of the table that starts another or reads code (env, sudo, su, watch, busybox,
                  // ... ; runners and interpreters, which refuse every value)
};

// The program that reads a tool's parameters: its kind and the last part of its file name (lower case,
// without ".exe" for the POSIX programs), which tells the shells, launchers and PowerShell editions apart.
struct TToolProgram
{
    TShellKind Kind = TShellKind::skOther;
    QString Name;
};

// From the program's file name (the part after the last backslash or colon, ASCII case ignored; for the POSIX
// shells and ssh also after the last slash).
TShellKind DetectShellKind(const QString& fileName);
TToolProgram DetectToolProgram(const QString& fileName);

// Escapes a value for the place of the placeholder that starts at the 1-based position and has the given
// length (both percent signs included). False when the value cannot be passed safely.
bool EscapePlaceholderValue(const QString& templ, int position, int length, const QString& value, TShellKind kind,
                            QString& escaped);
// The same for a line substituted left to right: done is the line as far as it is built (template text and
// the values already inserted), so backslash runs, quotes and switches are read as the program will see them.
bool EscapePlaceholderValueAfter(const QString& done, const QString& templ, int position, int length,
                                 const QString& value, TShellKind kind, QString& escaped);
// The same for a known program (a launcher needs its name; pwsh reads a first plain argument as a script file).
bool EscapePlaceholderValueAfter(const QString& done, const QString& templ, int position, int length,
                                 const QString& value, const TToolProgram& program, QString& escaped);
