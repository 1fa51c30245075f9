// The window of a long piece of work that runs on a worker while the event loop goes on (a large import): its
// title, a bar, a line that says the work waits for another program, and Cancel. Work without widgets asks for
// one here; the window layer installs the real one at start (Common.ProgressWindowForm), and without it (a test,
// a program without windows) the work runs with a window that shows nothing. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class IProgressWindow
{
public:
    virtual ~IProgressWindow() = default;
    // done of total steps; the bar shows a busy state until the first count.
    virtual void SetProgress(int done, int total) = 0;
    // Says that the work waits for another program to finish writing the database, until the next progress.
    virtual void SetWaiting() = 0;
};

// Makes a shown window; onCancel runs when the user cancels it (its Cancel, Esc or its close box), never when
// the program closes it by freeing the object.
using TProgressWindowFactory =
    std::function<std::unique_ptr<IProgressWindow>(const QString& title, std::function<void()> onCancel)>;

// Installs a factory and returns the previous one.
TProgressWindowFactory SetProgressWindowFactory(TProgressWindowFactory factory);
std::unique_ptr<IProgressWindow> ShowProgressWindow(const QString& title, std::function<void()> onCancel);
