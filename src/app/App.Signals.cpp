#include "App.Signals.h"

#include "Common.EventBoundary.h"
#include "Common.Services.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace AppSignals
{
constexpr int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler only writes to a valid write end (async-signal-safe).
int ReadEnd = -1;
volatile sig_atomic_t WriteEnd = -1;
struct sigaction PreviousActions[NSIG];

// The note's: the signal noted before the quit signals' handler was there, 0 for none.
volatile sig_atomic_t NotedEarly = 0;
struct sigaction NoteActions[NSIG];

void NoteHandler(int signal)
{
    const int savedErrno = errno;
    if (QuitRequested())
    {
        // The second: nothing answered the first, so the default action ends the program.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    NoteQuitRequested();
    NotedEarly = signal;
    errno = savedErrno;
}

void Handler(int signal)
{
    const int savedErrno = errno;
    NoteQuitRequested();
    const unsigned char number = static_cast<unsigned char>(signal);
    if (WriteEnd >= 0)
        (void)!write(WriteEnd, &number, 1);
    errno = savedErrno;
}
} // namespace AppSignals

TQuitSignalNote::TQuitSignalNote()
{
    using namespace AppSignals;
    NotedEarly = 0;
    for (const int signal : QuitSignals)
    {
        struct sigaction action = {};
        action.sa_handler = NoteHandler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &NoteActions[signal]);
    }
}

TQuitSignalNote::~TQuitSignalNote()
{
    using namespace AppSignals;
    for (const int signal : QuitSignals)
        sigaction(signal, &NoteActions[signal], nullptr);
    NotedEarly = 0;
}

TQuitSignals::TQuitSignals(std::function<void(int signal)> onQuit) : FOnQuit(std::move(onQuit))
{
    using namespace AppSignals;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no pipe: the signals keep their default dispositions
    ReadEnd = ends[0];
    WriteEnd = ends[1];
    FNotifier = std::make_unique<QSocketNotifier>(ReadEnd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, Guarded(this, [this] { ReadSignal(); }));
    for (const int signal : QuitSignals)
    {
        struct sigaction action = {};
        action.sa_handler = Handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &PreviousActions[signal]);
    }
    // A signal the note took before is answered as if it came now (once: the next handler does not see it again).
    if (const int noted = NotedEarly; noted != 0)
    {
        NotedEarly = 0;
        const unsigned char number = static_cast<unsigned char>(noted);
        (void)!write(WriteEnd, &number, 1);
    }
}

TQuitSignals::~TQuitSignals()
{
    using namespace AppSignals;
    RestoreDispositions();
    ForgetQuitRequest();
    FNotifier.reset();
    if (ReadEnd >= 0)
    {
        const int writeEnd = WriteEnd;
        WriteEnd = -1;
        close(writeEnd);
        close(ReadEnd);
        ReadEnd = -1;
    }
}

void TQuitSignals::RestoreDispositions()
{
    using namespace AppSignals;
    if (FRestored || ReadEnd < 0)
        return;
    FRestored = true;
    for (const int signal : QuitSignals)
        sigaction(signal, &PreviousActions[signal], nullptr);
}

void TQuitSignals::ReadSignal()
{
    unsigned char number = 0;
    int received = 0;
    while (read(AppSignals::ReadEnd, &number, 1) == 1)
        if (received == 0)
            received = number;
    if (received == 0 || FReceived != 0)
        return;
    FReceived = received;
    RestoreDispositions();
    if (FOnQuit)
        FOnQuit(received);
}

#include "moc_App.Signals.cpp"
