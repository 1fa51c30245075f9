// Loads an HTML file in a real headless browser (Debian's Chromium) and reads back the document after its
// scripts ran and everything the page wrote to the console (script errors, refused loads, console calls).
// The browser reaches no network: every host name fails to resolve and every request goes to a dead
// proxy on loopback; it keeps its profile and its sockets in a short folder of its own under /tmp (a socket's
// path may hold at most 107 bytes, which a long TMPDIR would exceed). When it ends early, Failure says why in
// its own words.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace TestSupport
{
struct TBrowserPage
{
    bool Loaded = false; // the browser ran and printed the document
    QString Failure;     // why not, when Loaded is false
    QString Dom;         // the serialised document
    QStringList Console; // the console messages, in order
    QJsonObject Layout;  // what the layout probe measured (LoadReportLayout only)
};

// The browser's path, or empty when none is installed.
QString HeadlessBrowserPath();
TBrowserPage LoadInHeadlessBrowser(const QString& htmlFile);

// Loads a copy of a report with a probe that reads the laid-out page (1280 pixels wide) as a reader sees it:
//   "cut":   the texts of SVG text elements that do not lie wholly inside their drawing (clipped);
//   "grids": per drawing with value grid lines, their labels from the bottom up;
//   "holes": per filled circle, its painted fill and the background of the card or section around it.
// The copy drops the page's content security policy so that the probe may run; everything else is the
// report as written.
TBrowserPage LoadReportLayout(const QString& htmlFile);
// A text as a serialised document shows it in an element: &, < and > escaped, quotes as they are.
QString DomText(const QString& text);
} // namespace TestSupport
