#include "App.CommandLine.h"

#include "Common.AsciiText.h"
#include "Korvane.Version.h"
#include "Shell.Usage.h"

#include <cstdio>

namespace AppCommandLine
{
// The switch's name without its "-", "/" or "--"; empty for an argument that is no switch.
QString SwitchName(const QString& argument)
{
    if (argument.size() < 2 || (argument.front() != u'-' && argument.front() != u'/'))
        return QString();
    if (argument.startsWith(QStringLiteral("--")))
        return argument.mid(2);
    return argument.mid(1);
}

bool IsOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (SameTextAscii(name, QString::fromLatin1(candidate)))
            return true;
    return false;
}

void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace AppCommandLine

using namespace AppCommandLine;

TCommandLineCheck CheckCommandLine(const QStringList& arguments)
{
    TCommandLineCheck check;
    bool version = false;
    for (qsizetype i = 1; i < arguments.size(); ++i)
    {
        const QString name = SwitchName(arguments.at(i));
        if (name.isEmpty())
            continue; // a value, or a lone "-" or "/"
        if (IsOneOf(name, {"h", "?", "help"}))
        {
            check.Request = TCommandLineRequest::clrHelp;
            check.Offending.clear();
            return check;
        }
        if (IsOneOf(name, {"version"}))
            version = true;
        else if (IsOneOf(name, {"s"}))
        {
            // Its value is the next argument unless that is a switch itself.
            if (i + 1 < arguments.size() && SwitchName(arguments.at(i + 1)).isEmpty())
                ++i;
        }
        else if (!IsOneOf(name, {"portable", "systemwideconfig"}) && check.Offending.isEmpty())
            check.Offending = arguments.at(i);
    }
    if (version)
        check.Request = TCommandLineRequest::clrVersion;
    else if (!check.Offending.isEmpty())
        check.Request = TCommandLineRequest::clrUnknown;
    return check;
}

int AnswerCommandLine(const TCommandLineCheck& check)
{
    const QString lineBreak = QStringLiteral("\n");
    switch (check.Request)
    {
    case TCommandLineRequest::clrHelp:
        Print(stdout, ProgramUsageText(lineBreak) + lineBreak);
        return 0;
    case TCommandLineRequest::clrVersion:
        Print(stdout, QStringLiteral("%1 %2.%3.%4.%5\n")
                          .arg(QStringLiteral(KORVANE_PRODUCT_NAME))
                          .arg(KORVANE_VERSION_MAJOR)
                          .arg(KORVANE_VERSION_MINOR)
                          .arg(KORVANE_VERSION_RELEASE)
                          .arg(KORVANE_VERSION_BUILD));
        return 0;
    case TCommandLineRequest::clrUnknown:
        Print(stderr, ProgramUsageUnknownOption(check.Offending) + lineBreak + lineBreak + ProgramUsageText(lineBreak) +
                          lineBreak);
        return 2;
    case TCommandLineRequest::clrRun:
        break;
    }
    return 0;
}
