/*
 * Keeps one replaceable factory for progress windows and falls back to a window that ignores its
 * calls, so a caller gets an object it can use without a null check.
 */
#include "Common.ProgressWindow.h"

#include <utility>

namespace CommonProgressWindow
{
TProgressWindowFactory& Factory()
{
    static TProgressWindowFactory factory;
    return factory;
}

class TSilentProgressWindow : public IProgressWindow
{
public:
    void SetProgress(int, int) override {}
    void SetWaiting() override {}
};
} // namespace CommonProgressWindow

TProgressWindowFactory SetProgressWindowFactory(TProgressWindowFactory factory)
{
    return std::exchange(CommonProgressWindow::Factory(), std::move(factory));
}

std::unique_ptr<IProgressWindow> ShowProgressWindow(const QString& title, std::function<void()> onCancel)
{
    // An empty factory and one that returns null both fall through to the silent window, which
    // never runs onCancel.
    if (const TProgressWindowFactory& factory = CommonProgressWindow::Factory())
        if (std::unique_ptr<IProgressWindow> window = factory(title, std::move(onCancel)))
            return window;
    return std::make_unique<CommonProgressWindow::TSilentProgressWindow>();
}
