// Ends the program as a normal close does when the desktop session or the terminal asks: SIGTERM (log-out),
// SIGINT (Ctrl+C) and SIGHUP (the terminal went away). The signal handler only writes the signal's number
// to a pipe; the event loop reads it and runs the quit request, which closes the windows and leaves the
// event loop, so that main's usual end (options saved, workers stopped, services released) follows.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// From main's first line on, before anything that can answer a signal exists: a quit signal is noted
// (QuitRequested), so that the start ends the program at its next step as a close does, and the quit signals'
// handler installed later answers it on its event loop's first turn. A second signal, once one was noted, ends
// the program at once, as it does when the program hangs while it closes.
class TQuitSignalNote
{
public:
    TQuitSignalNote();
    // Puts back the previous dispositions.
    ~TQuitSignalNote();
    TQuitSignalNote(const TQuitSignalNote&) = delete;
    TQuitSignalNote& operator=(const TQuitSignalNote&) = delete;
};

class TQuitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; onQuit runs on the thread of the event loop for the first signal, also for one the
    // note took before (answered on the event loop's first turn). A second signal finds the previous dispositions
    // back and so ends a program that hangs while it closes.
    explicit TQuitSignals(std::function<void(int signal)> onQuit);
    // Puts back the previous dispositions.
    ~TQuitSignals() override;

    // The first signal received, 0 before.
    int Received() const { return FReceived; }

private:
    void ReadSignal();
    void RestoreDispositions();

    std::function<void(int signal)> FOnQuit;
    std::unique_ptr<QSocketNotifier> FNotifier;
    int FReceived = 0;
    bool FRestored = false;
};
