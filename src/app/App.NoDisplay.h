// A start where no display can be opened. Qt ends it while the application object is built, with its own
// messages and an abort; for the time that object is built, this guard turns that end into one sentence that
// says no display could be opened and how to give the program one, and exit code 1.
#pragma once

#include <QString>
#include <QtGlobal>

class TNoDisplayGuard
{
public:
    TNoDisplayGuard();
    // Hands the platform's messages it held on to the handler before it (a display was opened).
    ~TNoDisplayGuard();
    TNoDisplayGuard(const TNoDisplayGuard&) = delete;
    TNoDisplayGuard& operator=(const TNoDisplayGuard&) = delete;

private:
    QtMessageHandler FPrevious = nullptr;
};

// The sentence printed when no display can be opened.
QString NoDisplayText();
