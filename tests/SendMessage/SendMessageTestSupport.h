// Shared helpers of the message tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The captions of a menu, submenus indented by two blanks, separators as "-".
inline QStringList MenuCaptions(const QMenu* menu, const QString& indent = {})
{
    QStringList lines;
    for (const QAction* action : menu->actions())
    {
        lines << indent + (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->menu())
            lines << MenuCaptions(action->menu(), indent + QStringLiteral("  "));
    }
    return lines;
}

// Runs the driver once a modal dialog of that object name is up (polled, so a driver may open the next one).
inline void OnNextDialog(const QString& name, std::function<void(QDialog*)> drive, int attempts = 500)
{
    QTimer::singleShot(10, qApp,
                       [name, drive, attempts]
                       {
                           auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                           if (dialog && dialog->objectName() == name && dialog->isVisible())
                               drive(dialog);
                           else if (attempts > 0)
                               OnNextDialog(name, drive, attempts - 1);
                           else
                               ADD_FAILURE() << "no dialog " << name.toStdString();
                       });
}
