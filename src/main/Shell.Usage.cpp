/*
 * Builds the translated usage text and the message for an unknown option. Both functions only
 * return strings, so the caller decides where they appear.
 */
#include "Shell.Usage.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QStringList>

QString ProgramUsageText(const QString& lineBreak)
{
    // Each arg call returns a new string with %1 replaced, so one template serves all the sample
    // lines. The command and server names stay untranslated.
    const QString example = QStringLiteral("  korvane -s \"%1\"");
    const QStringList lines = {
        TLangChanger::T(QStringLiteral("Usage:")),
        example.arg(QStringLiteral("ServerName1,ServerName2,ServerNameN")),
        QString(),
        TLangChanger::T(QStringLiteral("Parameters:")),
        QStringLiteral("  -s  ") +
            TLangChanger::T(
                QStringLiteral("Specifies the server name or IP address of the remote computer to connect to.")),
        QStringLiteral("      ") + TLangChanger::T(QStringLiteral("Multiple servers can be separated by commas.")),
        QString(),
        TLangChanger::T(QStringLiteral("Examples:")),
        example.arg(QStringLiteral("server1")),
        example.arg(QStringLiteral("192.168.1.100")),
        example.arg(QStringLiteral("server1,server2,server3"))};
    // The break goes between lines only, with none after the last; the empty entries become blank
    // lines.
    return lines.join(lineBreak);
}

QString ProgramUsageUnknownOption(const QString& option)
{
    return Format(TLangChanger::T(QStringLiteral("Unknown option: %s")), {option});
}
