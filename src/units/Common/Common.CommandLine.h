// The program's command-line switches: "-" or "/" and a name, letters compared ignoring ASCII case.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Where a switch's value may be (a bit set).
enum TCmdLineSwitchType : uint8_t
{
    clstValueNextParam = 1, // the next argument, when it is not a switch itself
    clstValueAppended = 2,  // attached to the switch, with or without ":" ("-s:abc", "-sabc")
};
using TCmdLineSwitchTypes = uint8_t;

// The arguments of the running program (the program name first), or those set for tests.
QStringList CommandLineArguments();
// Replaces the arguments CommandLineArguments returns; nullopt goes back to the real ones.
void SetCommandLineArguments(std::optional<QStringList> arguments);

// True when an argument is exactly the switch ("/PORTABLE" for "portable", not "/portable2").
bool FindCmdLineSwitch(const QString& name);
bool FindCmdLineSwitch(const QStringList& arguments, const QString& name);

// True when the switch is present; `value` receives its value when one is found, else it is empty.
bool GetCmdLineSwitchValue(const QString& name, QString& value, TCmdLineSwitchTypes types);
bool GetCmdLineSwitchValue(const QStringList& arguments, const QString& name, QString& value,
                           TCmdLineSwitchTypes types);
