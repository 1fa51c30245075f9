#include "HeadlessBrowser.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace TestSupport
{
QString HeadlessBrowserPath()
{
    for (const char* name : {"chromium", "chromium-browser"})
    {
        QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

TBrowserPage LoadInHeadlessBrowser(const QString& htmlFile)
{
    TBrowserPage page;
    const QString browser = HeadlessBrowserPath();
    if (browser.isEmpty())
    {
        page.Failure = QStringLiteral("no chromium installed (scripts/install-deps installs it)");
        return page;
    }
    QTemporaryDir profile;
    QProcess process;
    process.setProgram(browser);
    process.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--no-first-run"),
         QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
         QStringLiteral("--disable-sync"), QStringLiteral("--disable-extensions"),
         QStringLiteral("--disable-default-apps"), QStringLiteral("--proxy-server=127.0.0.1:9"),
         QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"), QStringLiteral("--enable-logging=stderr"),
         QStringLiteral("--v=0"), QStringLiteral("--dump-dom"),
         QUrl::fromLocalFile(QFileInfo(htmlFile).absoluteFilePath()).toString()});
    process.start();
    if (!process.waitForFinished(90000))
    {
        process.kill();
        process.waitForFinished(5000);
        page.Failure = QStringLiteral("the browser did not finish within 90 s");
        return page;
    }
    page.Dom = QString::fromUtf8(process.readAllStandardOutput());
    // [pid:tid:time:INFO:CONSOLE:12] "message", source: file:///... (12)
    static const char* const pattern = R"re(:CONSOLE[:(]\d+\)?\] "(.*)", source: )re";
    static const QRegularExpression consoleLine(QString::fromLatin1(pattern));
    for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n')))
    {
        const QRegularExpressionMatch match = consoleLine.match(line);
        if (match.hasMatch())
            page.Console << match.captured(1);
    }
    page.Loaded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                  page.Dom.contains(QStringLiteral("</html>"));
    if (!page.Loaded)
        page.Failure = QStringLiteral("the browser ended with code %1").arg(process.exitCode());
    return page;
}
} // namespace TestSupport
