// Loads an HTML file in a real headless browser (Debian's Chromium) and reads back the document after its
// scripts ran and everything the page wrote to the console (script errors, refused loads, console calls).
// The browser reaches no network: every host name fails to resolve and every request goes to a dead
// proxy on loopback; it keeps its profile in a temporary folder.
#pragma once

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
};

// The browser's path, or empty when none is installed.
QString HeadlessBrowserPath();
TBrowserPage LoadInHeadlessBrowser(const QString& htmlFile);
} // namespace TestSupport
