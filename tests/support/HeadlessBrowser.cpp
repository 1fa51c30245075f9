#include "HeadlessBrowser.h"
#include "TestThreads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/types.h>
#include <unistd.h>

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

namespace
{
TBrowserPage RunBrowser(const QString& htmlFile, const QStringList& extraArguments);
} // namespace

TBrowserPage LoadInHeadlessBrowser(const QString& htmlFile)
{
    return RunBrowser(htmlFile, {});
}

namespace
{
const char* const LayoutProbe = R"js(
(function () {
  function inside(r, box) {
    return r.left >= box.left - 1 && r.right <= box.right + 1 && r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
  }
  var out = { cut: [], grids: [], holes: [] };
  document.querySelectorAll('svg').forEach(function (svg) {
    var box = svg.getBoundingClientRect();
    var grid = [];
    svg.querySelectorAll('text').forEach(function (t) {
      var r = t.getBoundingClientRect();
      if (r.width > 0 && !inside(r, box)) out.cut.push(t.textContent);
      var before = t.previousElementSibling;
      if (before && before.tagName === 'line' && t.getAttribute('text-anchor') === 'end' &&
          t.getAttribute('font-size') === '9')
        grid.push(t.textContent);
    });
    if (grid.length) out.grids.push(grid);
    svg.querySelectorAll('circle').forEach(function (c) {
      if (c.getAttribute('fill') === 'none') return;
      var host = svg.closest('section, .card') || document.body;
      out.holes.push({ fill: getComputedStyle(c).fill, card: getComputedStyle(host).backgroundColor });
    });
  });
  var pre = document.createElement('pre');
  pre.id = 'korvane-layout';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
)js";
} // namespace

QString DomText(const QString& text)
{
    QString result = text;
    result.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return result;
}

TBrowserPage LoadReportLayout(const QString& htmlFile)
{
    TBrowserPage page;
    QFile source(htmlFile);
    if (!source.open(QIODevice::ReadOnly))
    {
        page.Failure = QStringLiteral("cannot read ") + htmlFile;
        return page;
    }
    QString html = QString::fromUtf8(source.readAll());
    static const QRegularExpression policy(QStringLiteral("<meta http-equiv=\"Content-Security-Policy\"[^>]*>"));
    html.remove(policy);
    const qsizetype end = html.lastIndexOf(QStringLiteral("</body>"));
    if (end < 0)
    {
        page.Failure = QStringLiteral("the report has no </body>");
        return page;
    }
    html.insert(end, QStringLiteral("<script>") + QString::fromLatin1(LayoutProbe) + QStringLiteral("</script>"));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("probed.html"));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0)
    {
        page.Failure = QStringLiteral("cannot write the probed copy");
        return page;
    }
    out.close();
    page = RunBrowser(copy, {QStringLiteral("--window-size=1280,2000")});
    if (!page.Loaded)
    {
        // The browser's own failure (a time-out, its exit, its last words) is the cause.
        page.Failure = QStringLiteral("the layout probe did not run: ") + page.Failure;
        return page;
    }
    static const QRegularExpression result(QStringLiteral("<pre id=\"korvane-layout\">(.*?)</pre>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = result.match(page.Dom);
    if (!match.hasMatch())
    {
        page.Loaded = false;
        page.Failure = QStringLiteral("the layout probe did not run: the page loaded without its result");
        constexpr qsizetype shownMessages = 3;
        if (!page.Console.isEmpty())
            page.Failure += QStringLiteral("; the console's last messages: ") +
                            page.Console.mid(std::max<qsizetype>(0, page.Console.size() - shownMessages))
                                .join(QStringLiteral(" / "));
        return page;
    }
    QString json = match.captured(1);
    json.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    json.replace(QStringLiteral("&nbsp;"), QStringLiteral("\u00a0"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    page.Layout = QJsonDocument::fromJson(json.toUtf8()).object();
    return page;
}

namespace
{
// A folder of the browser's own directly under /tmp, removed when it goes. The browser makes its singleton
// socket in a folder under TMPDIR, and a socket's path may hold at most 107 bytes: under the long TMPDIR of a
// stress run's private home the browser aborts ("Socket path too long"). Its profile lives here too. The folder
// names the process that made it: a run killed before it could remove its folder (a test binary ended by its
// time-out) leaves one whose owner is gone, and the next run removes it.
class TShortBrowserFolder
{
public:
    TShortBrowserFolder()
    {
        RemoveOrphans();
        QByteArray name(Prefix);
        name += "XXXXXX";
        if (::mkdtemp(name.data()) == nullptr)
        {
            FError = QStringLiteral("cannot make a folder for the browser under /tmp: ") + qt_error_string(errno);
            return;
        }
        FPath = QFile::decodeName(name);
        QFile owner(FPath + QLatin1String(OwnerFile));
        if (!owner.open(QIODevice::WriteOnly) || owner.write(QByteArray::number(qint64(::getpid()))) < 0)
            FError = QStringLiteral("cannot write the browser folder's owner: ") + owner.errorString();
    }
    ~TShortBrowserFolder()
    {
        if (!FPath.isEmpty())
            QDir(FPath).removeRecursively();
    }
    TShortBrowserFolder(const TShortBrowserFolder&) = delete;
    TShortBrowserFolder& operator=(const TShortBrowserFolder&) = delete;

    const QString& Path() const { return FPath; }
    const QString& Error() const { return FError; }

private:
    static constexpr const char* Prefix = "/tmp/korvane-browser-";
    static constexpr const char* OwnerFile = "/owner";

    // Removes the folders of runs whose process is gone. A folder without an owner yet is being made, unless it
    // is older than any run.
    static void RemoveOrphans()
    {
        const QDir tmp(QStringLiteral("/tmp"));
        const QString prefix = QFile::decodeName(QByteArray(Prefix)).mid(5);
        for (const QFileInfo& folder :
             tmp.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        {
            QFile owner(folder.filePath() + QLatin1String(OwnerFile));
            bool known = false;
            const qint64 pid = owner.open(QIODevice::ReadOnly) ? owner.readAll().trimmed().toLongLong(&known) : 0;
            const bool gone = known ? pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH
                                    : folder.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
            if (gone)
                QDir(folder.filePath()).removeRecursively();
        }
    }

    QString FPath;
    QString FError;
};

// Whether a process of the group still runs (one that ended and waits to be collected runs no more).
bool GroupRuns(qint64 group)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...: the name may hold spaces, the fields after its ')' do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            return true;
    }
    return false;
}

// Ends what is left of the browser's process group (its renderers and helpers outlive a killed parent) and waits,
// bounded, until it is gone, so that nothing writes into its folder while that is removed.
void EndProcessGroup(qint64 group)
{
    if (group <= 0 || ::kill(-pid_t(group), SIGKILL) != 0)
        return;
    (void)PollUntil([group] { return !GroupRuns(group); }, std::chrono::seconds(10));
}

// Why the browser ended early, in its own words: its fatal lines, else the last lines it wrote that are not the
// page's console messages.
QString BrowserComplaint(const QStringList& errorLines, const QRegularExpression& consoleLine)
{
    static const QRegularExpression logPrefix(QStringLiteral(R"re(^\[[^\]]*:(FATAL|ERROR|WARNING|INFO)[^\]]*\] )re"));
    QStringList fatal;
    QStringList last;
    for (const QString& line : errorLines)
    {
        if (line.trimmed().isEmpty() || consoleLine.match(line).hasMatch())
            continue;
        QString text = line;
        const QRegularExpressionMatch prefix = logPrefix.match(line);
        if (prefix.hasMatch())
            text = line.mid(prefix.capturedLength());
        if (prefix.captured(1) == QLatin1String("FATAL"))
            fatal << text;
        last << text;
    }
    if (!fatal.isEmpty())
        return fatal.join(QStringLiteral(" / "));
    constexpr qsizetype shownLines = 4;
    return last.mid(std::max<qsizetype>(0, last.size() - shownLines)).join(QStringLiteral(" / "));
}

TBrowserPage RunBrowser(const QString& htmlFile, const QStringList& extraArguments)
{
    TBrowserPage page;
    const QString browser = HeadlessBrowserPath();
    if (browser.isEmpty())
    {
        page.Failure = QStringLiteral("no chromium installed (scripts/install-deps installs it)");
        return page;
    }
    const TShortBrowserFolder folder;
    if (folder.Path().isEmpty())
    {
        page.Failure = folder.Error();
        return page;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder.Path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(browser);
    process.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--user-data-dir=") + folder.Path() + QStringLiteral("/profile"),
         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
         QStringLiteral("--disable-extensions"), QStringLiteral("--disable-default-apps"),
         QStringLiteral("--proxy-server=127.0.0.1:9"), QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
         QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"), QStringLiteral("--dump-dom")});
    process.setArguments(process.arguments() + extraArguments +
                         QStringList{QUrl::fromLocalFile(QFileInfo(htmlFile).absoluteFilePath()).toString()});
    // [pid:tid:time:INFO:CONSOLE:12] "message", source: file:///... (12)
    static const char* const pattern = R"re(:CONSOLE[:(]\d+\)?\] "(.*)", source: )re";
    static const QRegularExpression consoleLine(QString::fromLatin1(pattern));
    // A group of its own, so that a time-out ends the browser's helpers as well as the browser.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    const qint64 group = process.processId();
    const auto endGroup = qScopeGuard([group] { EndProcessGroup(group); });
    constexpr int limitMs = 90000;
    if (!process.waitForFinished(limitMs))
    {
        EndProcessGroup(group);
        process.waitForFinished(5000);
        const QStringList errorLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
        const QString complaint = BrowserComplaint(errorLines, consoleLine);
        page.Failure = QStringLiteral("the browser did not finish within %1 s and was killed; ").arg(limitMs / 1000) +
                       (complaint.isEmpty() ? QStringLiteral("it wrote nothing on its error output")
                                            : QStringLiteral("its last words: ") + complaint);
        return page;
    }
    page.Dom = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList errorLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString& line : errorLines)
    {
        const QRegularExpressionMatch match = consoleLine.match(line);
        if (match.hasMatch())
            page.Console << match.captured(1);
    }
    const bool ended = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    page.Loaded = ended && page.Dom.contains(QStringLiteral("</html>"));
    if (page.Loaded)
        return page;
    if (process.exitStatus() == QProcess::CrashExit)
        page.Failure = QStringLiteral("the browser crashed (signal %1)").arg(process.exitCode());
    else if (!ended)
        page.Failure = QStringLiteral("the browser ended with code %1").arg(process.exitCode());
    else
        page.Failure = QStringLiteral("the browser printed no document");
    const QString complaint = BrowserComplaint(errorLines, consoleLine);
    if (!complaint.isEmpty())
        page.Failure += QStringLiteral(": ") + complaint;
    return page;
}
} // namespace
} // namespace TestSupport
