#include "App.CommandLine.h"

#include "Common.AsciiText.h"
#include "Korvane.Version.h"
#include "LangChanger.Core.h"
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

// Qt's own options, which it takes out of the arguments when the application object is built. The
// arguments are checked before that too (building it needs a display), so these are no unknown switches.
bool IsQtOptionWithValue(const QString& name)
{
    return IsOneOf(name, {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
                          "qwindowtitle", "session", "display", "geometry", "title", "name", "icon", "style",
                          "stylesheet", "visual", "qmljsdebugger"});
}

bool IsQtOption(const QString& name)
{
    if (IsOneOf(name, {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"}))
        return true;
    // The attached form "-style=fusion".
    const qsizetype equals = name.indexOf(u'=');
    return equals > 0 && IsQtOptionWithValue(name.left(equals));
}

// The switches the usage text of the window leaves out, for the terminal.
QString OtherOptionsText(const QString& lineBreak)
{
    const QStringList lines = {
        TLangChanger::T(QStringLiteral("Other options:")),
        QStringLiteral("  -portable          ") +
            TLangChanger::T(QStringLiteral("Keeps the settings and data in the program's folder.")),
        QStringLiteral("  -systemwideconfig  ") +
            TLangChanger::T(QStringLiteral("Keeps the settings and data in the folder shared by all users.")),
        QStringLiteral("  -h, -?, --help     ") + TLangChanger::T(QStringLiteral("Shows this text.")),
        QStringLiteral("  --version          ") + TLangChanger::T(QStringLiteral("Shows the program's version.")),
    };
    return lines.join(lineBreak);
}

QString ConsoleUsageText(const QString& lineBreak)
{
    return ProgramUsageText(lineBreak) + lineBreak + lineBreak + OtherOptionsText(lineBreak) + lineBreak;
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
        else if (IsQtOptionWithValue(name))
        {
            // Qt takes the next argument as the value whatever it is.
            if (i + 1 < arguments.size())
                ++i;
        }
        else if (!IsOneOf(name, {"portable", "systemwideconfig"}) && !IsQtOption(name) && check.Offending.isEmpty())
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
        Print(stdout, ConsoleUsageText(lineBreak));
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
        Print(stderr, ProgramUsageUnknownOption(check.Offending) + lineBreak + lineBreak + ConsoleUsageText(lineBreak));
        return 2;
    case TCommandLineRequest::clrRun:
        break;
    }
    return 0;
}
