// Shared helpers of the message dialog tests.
#pragma once

#include "Common.Defaults.h"
#include "SendMessage.Manager.h"
#include "SendMessageTextOutput.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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
inline void OnNextDialog(const QString& name, const std::function<void(QDialog*)>& drive, int attempts = 500)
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

// A data folder with the shipped seed script and a fresh database.
class MessageDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldDatabase = DatabasePath;
        FOldDefault = DefaultDir;
        DatabasePath = FDir.filePath(QStringLiteral("database.sqlite"));
        DefaultDir = QStringLiteral(KORVANE_SOURCE_DEFAULT_DIR);
        SendMessageManagerInstance().ApplyOptions(TSendMessageOptions::CreateDefault());
    }
    void TearDown() override
    {
        DatabasePath = FOldDatabase;
        DefaultDir = FOldDefault;
    }

    QTemporaryDir FDir;
    TestSupport::TScriptedPrompts FPrompts;
    QString FOldDatabase;
    QString FOldDefault;
};
