// What the program's command line asks for before anything of the window exists: the usage, the
// version, or a run. Switches start with "-" or "/" (case ignored, "--help" and "--version" too);
// Qt's own options are gone by the time the arguments are checked.
#pragma once

#include <QString>
#include <QStringList>

enum class TCommandLineRequest
{
    clrRun,     // start the program
    clrHelp,    // print the usage to standard output, exit 0
    clrVersion, // print the version to standard output, exit 0
    clrUnknown, // print the offending switch and the usage to standard error, exit 2
};

struct TCommandLineCheck
{
    TCommandLineRequest Request = TCommandLineRequest::clrRun;
    QString Offending; // the unknown switch as written
};

// The arguments with the program name first. "-h", "-?", "--help" win over everything else, then
// "--version"; any other switch than "-s" (with its value), "-portable", "-systemwideconfig" and Qt's own
// options (with their values) is unknown.
TCommandLineCheck CheckCommandLine(const QStringList& arguments);

// Answers a request other than clrRun on the standard streams and returns the exit code.
int AnswerCommandLine(const TCommandLineCheck& check);
