// The main window's test fixture: a data folder of its own for the options bootstrap the window runs,
// and every global it touches put back afterwards.
#pragma once

#include "App.LiveDialogs.h"
#include "Appearance.System.h"
#include "Common.CommandLine.h"
#include "Common.Defaults.h"
#include "Common.Forms.Stored.h"
#include "Common.OptionsManager.h"
#include "Common.ProgramOptions.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Factory.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "MainForm.h"
#include "Settings.Manager.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace MainWindowTestsUnit
{
// A data folder of its own for the bootstrap the window runs, and every global put back afterwards.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFolders.emplace(FTemp.path() + QStringLiteral("/user"));
        RegisterComputerListSerializers();
        // The program's bootstrap, as main installs it.
        TFormStored::SetOptionsLoader(&LoadOptions);
        TVantorForm::SetLiveDialogs(ProgramLiveDialogs());
        // An empty list offers the wizard at the first tick; only the test of that offer wants it.
        SetWizardOffer(false);
    }
    // Written before the first window of the test reads the options.
    void SetWizardOffer(bool offer)
    {
        const QString folder = FTemp.path() + QStringLiteral("/user/Velmora/Korvane");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/options.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArrayLiteral("[Defaults]\r\nDontShowAskWizardIfEmpty=") + (offer ? "0" : "1") + "\r\n");
    }
    void TearDown() override
    {
        Window.reset();
        TFormStored::SetOptionsLoader(nullptr);
        TVantorForm::SetLiveDialogs(nullptr);
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        FFolders.reset();
    }
    // The list opened at start is read on a worker: Open waits for it unless asked not to.
    void Open(const QStringList& arguments = {}, bool waitForList = true)
    {
        SetCommandLineArguments(QStringList{QStringLiteral("korvane")} + arguments);
        Window = std::make_unique<TVantorForm>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        if (!waitForList)
            return;
        ASSERT_TRUE(QTest::qWaitFor(
            [this]
            {
                const TComputerListController* list = Window->ComputerListController();
                return !list || !list->IsLoading();
            },
            30000))
            << "the list opened at start was not read";
    }
    QAction* Action(const char* name) const
    {
        auto* action = Window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // The window in the light and the dark style, on the servers and the log section.
    void SaveScreenshots(const QString& folder)
    {
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        Window->resize(1100, 700);
        for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
        {
            TSystemAppearance::ApplyTheme(style);
            for (const char* section : {"actSectionServers", "actSectionLog"})
            {
                Action(section)->trigger();
                QCoreApplication::processEvents();
                Window->grab().save(QDir(folder).filePath(
                    QStringLiteral("main-window-%1-%2-x%3.png")
                        .arg(QString::fromLatin1(section).mid(10).toLower(), style.section(u' ', -1), scale)));
            }
        }
        TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
        Action("actSectionServers")->trigger();
    }
    QStringList CheckedComputers() const
    {
        QStringList names;
        for (const TComputerObject* computer : Window->ComputerListController()->GetCheckedComputers())
            names << computer->Name();
        return names;
    }

    QTemporaryDir FTemp;
    std::unique_ptr<TVantorForm> Window;

private:
    std::optional<TestSupport::TProgramFolders> FFolders;
};
} // namespace MainWindowTestsUnit
