#include "HeadlessBrowser.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
    static const QRegularExpression result(QStringLiteral("<pre id=\"korvane-layout\">(.*?)</pre>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = result.match(page.Dom);
    if (!match.hasMatch())
    {
        page.Loaded = false;
        page.Failure = QStringLiteral("the layout probe did not run");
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
TBrowserPage RunBrowser(const QString& htmlFile, const QStringList& extraArguments)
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
         QStringLiteral("--v=0"), QStringLiteral("--dump-dom")});
    process.setArguments(process.arguments() + extraArguments +
                         QStringList{QUrl::fromLocalFile(QFileInfo(htmlFile).absoluteFilePath()).toString()});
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
} // namespace
} // namespace TestSupport
