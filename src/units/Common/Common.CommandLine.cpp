/*
 * Looks up switches in a list of program arguments. The overloads without a list fetch it through
 * CommandLineArguments, which prefers the replacement set by SetCommandLineArguments and otherwise
 * asks Qt, then hand it to the overloads that do the matching. A lock guards the replacement, and
 * callers get their own copy of the list.
 */
#include "Common.CommandLine.h"

#include "Common.AsciiText.h"

#include <QCoreApplication>

#include <mutex>

namespace CommonCommandLine
{
std::mutex ArgumentsLock;
std::optional<QStringList> ArgumentsOverride;

bool IsSwitchArgument(const QString& argument)
{
    return !argument.isEmpty() && (argument.front() == u'-' || argument.front() == u'/');
}
} // namespace CommonCommandLine

using namespace CommonCommandLine;

QStringList CommandLineArguments()
{
    {
        std::lock_guard lock(ArgumentsLock);
        if (ArgumentsOverride)
            return *ArgumentsOverride;
    }
    // Without an application object the list is empty, so each switch then counts as absent.
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

void SetCommandLineArguments(std::optional<QStringList> arguments)
{
    std::lock_guard lock(ArgumentsLock);
    ArgumentsOverride = std::move(arguments);
}

bool FindCmdLineSwitch(const QString& name)
{
    return FindCmdLineSwitch(CommandLineArguments(), name);
}

bool FindCmdLineSwitch(const QStringList& arguments, const QString& name)
{
    // Index 0 holds the program name, so the search starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (IsSwitchArgument(arguments.at(i)) && SameTextAscii(QStringView(arguments.at(i)).mid(1), name))
            return true;
    return false;
}

bool GetCmdLineSwitchValue(const QString& name, QString& value, TCmdLineSwitchTypes types)
{
    return GetCmdLineSwitchValue(CommandLineArguments(), name, value, types);
}

bool GetCmdLineSwitchValue(const QStringList& arguments, const QString& name, QString& value, TCmdLineSwitchTypes types)
{
    value.clear();
    for (qsizetype i = 1; i < arguments.size(); ++i)
    {
        const QString& argument = arguments.at(i);
        if (!IsSwitchArgument(argument) || argument.size() - 1 < name.size())
            continue;
        if (!SameTextAscii(QStringView(argument).mid(1, name.size()), name))
            continue;
        if (argument.size() > name.size() + 1)
        {
            // A longer argument is a different switch unless appended values are allowed, so the
            // search goes on: "-sabc" does not end a search for "s".
            if (!(types & clstValueAppended))
                continue;
            QStringView rest = QStringView(argument).mid(name.size() + 1);
            // Only one colon is dropped: "-s::a" gives ":a", and "-s:" gives an empty value but
            // still counts as found.
            if (rest.startsWith(u':'))
                rest = rest.mid(1);
            value = rest.toString();
            return true;
        }
        if ((types & clstValueNextParam) && i + 1 < arguments.size() && !IsSwitchArgument(arguments.at(i + 1)))
            value = arguments.at(i + 1);
        return true;
    }
    return false;
}
