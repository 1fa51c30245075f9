// The Windows rules by which a tool's parameter text becomes a program's arguments, and the quoting that makes
// a value come back out of them as it stands: the C runtime's argument split (CommandLineToArgvW's rules), the
// Windows command interpreter's line after /c, and PowerShell's command and script arguments. The other
// escaping rules build on this unit; it depends on none of them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Splits a command line into arguments as Windows programs do: blanks (space, tab) part arguments outside
// double quotes; 2n backslashes before a quote give n and toggle quoting, 2n+1 give n and a literal quote;
// other backslashes stand as they are; inside quotes two quotes in a row are one literal quote (the C
// runtime's rule). An empty pair of quotes is an empty argument.
QStringList SplitWindowsArguments(const QString& commandLine);

namespace Escaping
{
struct TArgvPrefix
{
    QString Emitted;
    bool InsideQuotes = false;
};
// The text before a placeholder read by the backslash and quote rules, without splitting at blanks.
TArgvPrefix ScanArgvPrefix(QStringView prefix);
QString DoubleTrailingBackslashes(const QString& text);
// Text to put at the end of `done` so that the Windows argument rules read it back as it stands, inside the
// argument the placeholder is in; false when no such text exists there.
bool ArgvLiteral(QStringView done, QStringView rest, const QString& text, bool insideQuotes, bool followedByQuote,
                 bool quoteAfterBackslash, QString& out);
// The arguments of `done` split by the Windows rules; the last one is the argument the placeholder is in (so
// far), empty when the placeholder starts one.
QStringList ArgumentsUpTo(QStringView done);
bool HasUnsafeChars(const QString& value);
bool IsSingleQuoteChar(QChar c);
bool IsDoubleQuoteChar(QChar c);

// A value as one piece of an argument of a program that splits its command line by the Windows rules.
bool EscapeForArgv(QStringView done, QStringView rest, const QString& value, bool followedByQuote, QString& escaped);
// A value in the parameters of the Windows command interpreter: the placeholder spans [start, end) of templ,
// done is the line as built up to it.
bool EscapeForCmd(QStringView done, const QString& templ, int start, int end, const QString& value,
                  bool followedByQuote, QString& escaped);
// A value in the parameters of PowerShell (positionalFile: pwsh, which reads a first plain argument as the
// script file).
bool EscapeForPowerShell(QStringView done, QStringView rest, const QString& value, bool positionalFile,
                         bool followedByQuote, QString& escaped);
} // namespace Escaping
