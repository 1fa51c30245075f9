// Drives the next modal dialog of a test: the driver runs once the dialog's own event loop is up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace ComputerListDialogTestSupport
{
inline void OnNextDialog(const std::function<void(QDialog*)>& drive)
{
    QTimer::singleShot(0, qApp,
                       [drive]
                       {
                           auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                           if (!dialog)
                           {
                               ADD_FAILURE() << "no modal dialog is open";
                               return;
                           }
                           drive(dialog);
                           // A driver that forgot to close the dialog must not hang the run.
                           if (dialog->isVisible())
                           {
                               ADD_FAILURE() << "the driver left the dialog open";
                               dialog->reject();
                           }
                       });
}

template <typename T> T* Child(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Runs the event loop until the condition holds, at most 20 s (a busy machine may take a while).
inline bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > 20000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Saves a picture of the widget into the folder KORVANE_SCREENSHOT_DIR names, when it is set.
inline void SaveScreenshot(QWidget* widget, const QString& fileName)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(fileName));
}
} // namespace ComputerListDialogTestSupport
