// The progress window of long work that runs on a worker while the event loop goes on (a large list being
// read, an import): a line that says what runs, a line that says the work waits for another program, a bar and
// Cancel. Work without widgets reaches it through Common.ProgressWindow.h. It is application-modal while it shows, so
// nothing else changes what the work will replace; the program's windows still repaint and answer, and a
// quit signal still ends the program.
#pragma once

#include <QDialog>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;

class TProgressWindow : public QDialog
{
    Q_OBJECT

public:
    // Over parent (a window not shown yet too), shown once the work took showAfter, so that short work does
    // not flash a window; onCancel runs once when the user cancels (the button, Esc, the close box), never
    // when the program closes it with Finish.
    TProgressWindow(QWidget* parent, const QString& title, const QString& text, std::function<void()> onCancel,
                    std::chrono::milliseconds showAfter = std::chrono::milliseconds(0));

    // done of total; the bar runs busy until the first call, and for a total of 0.
    void SetProgress(int64_t done, int64_t total);
    void SetText(const QString& text);
    // Says that the work waits for another program to finish writing the database, until the next progress.
    void SetWaiting();
    // Closes the window without a cancel and frees it (from within its own cancel: once that has returned).
    void Finish();

private:
    QLabel* FText;
    QLabel* FWaiting;
    QProgressBar* FBar;
    std::function<void()> FOnCancel;
    bool FCancelling = false; // its onCancel runs
};
