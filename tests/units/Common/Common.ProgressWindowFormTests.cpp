// The progress window of work on a worker: its waiting line, its bar, and Cancel, which only the user's cancel
// reports (the program's closing of the window does not).
#include <gtest/gtest.h>

#include "Common.ProgressWindow.h"
#include "Common.ProgressWindowForm.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace ProgressWindowFormTestsUnit
{
QDialog* ShownDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog && dialog->isVisible() && dialog->findChild<QLabel*>(QStringLiteral("lblWaiting")))
            return dialog;
    return nullptr;
}
} // namespace ProgressWindowFormTestsUnit

TEST(ProgressWindowForm, ShowsProgressAndWaitingAndReportsOnlyTheUsersCancel)
{
    using namespace ProgressWindowFormTestsUnit;
    const TProgressWindowFactory previous = SetProgressWindowFactory({});
    const auto restore = qScopeGuard([&] { SetProgressWindowFactory(previous); });
    InstallProgressWindowForm();
    int cancels = 0;
    std::unique_ptr<IProgressWindow> window = ShowProgressWindow(QStringLiteral("Import tools"), [&] { ++cancels; });
    QDialog* dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* waiting = dialog->findChild<QLabel*>(QStringLiteral("lblWaiting"));
    auto* bar = dialog->findChild<QProgressBar*>();
    EXPECT_FALSE(waiting->isVisible());
    window->SetWaiting();
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(bar->maximum(), 0); // busy while it waits
    window->SetProgress(30, 120);
    EXPECT_FALSE(waiting->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value() * 120, 30 * bar->maximum()); // a quarter of the way

    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(cancels, 1);
    window.reset(); // closed by the program after the cancel: no second report
    window = ShowProgressWindow(QStringLiteral("Import tools"), [&] { ++cancels; });
    const QPointer<QDialog> second = ShownDialog();
    ASSERT_FALSE(second.isNull());
    window.reset();
    // Gone at once: a window left to a later deletion could still become the active window, and a dialog opened
    // next would take it as its owner and be freed with it.
    EXPECT_TRUE(second.isNull());
    QApplication::processEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(ShownDialog(), nullptr);
}
