#include "Common.ProgressWindowForm.h"

#include "Common.Dialogs.Progress.h"
#include "Common.ProgressWindow.h"

#include <QApplication>
#include <QPointer>

namespace CommonProgressWindowForm
{
// The progress dialog behind the interface that work without widgets holds.
class TProgressWindowForm : public IProgressWindow
{
public:
    TProgressWindowForm(const QString& title, std::function<void()> onCancel)
        : FDialog(new TProgressWindow(QApplication::activeWindow(), title, title, std::move(onCancel)))
    {
    }

    ~TProgressWindowForm() override
    {
        // Closed by the program, not the user: no cancel.
        if (FDialog)
            FDialog->Finish();
    }

    void SetProgress(int done, int total) override
    {
        if (FDialog)
            FDialog->SetProgress(done, total);
    }

    void SetWaiting() override
    {
        if (FDialog)
            FDialog->SetWaiting();
    }

private:
    QPointer<TProgressWindow> FDialog; // its owner window may free it first
};
} // namespace CommonProgressWindowForm

void InstallProgressWindowForm()
{
    SetProgressWindowFactory(
        [](const QString& title, std::function<void()> onCancel)
        { return std::make_unique<CommonProgressWindowForm::TProgressWindowForm>(title, std::move(onCancel)); });
}
