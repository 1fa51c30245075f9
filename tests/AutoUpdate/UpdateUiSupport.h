// Shared pieces of the update widget tests: the program's clock stepped by hand, a settings file of the
// test's own, the manager pointed at a local release service, a shell that records what it opens, and
// a release the local service offers with a signed installer.
#pragma once

#include "AutoUpdate.Manager.h"
#include "Common.DateTime.h"
#include "Common.VersionInfo.h"
#include "Platform.Provider.h"
#include "Platform.Shell.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "UpdateTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace UpdateTests
{
// Polls on the calling thread: each round runs the event loop for at most 20 ms and then sleeps 5
// ms, so timers and queued calls the condition depends on can be delivered. The condition runs
// again after the loop, so one that turns true just at the deadline still counts. It is therefore
// called at least twice and must be cheap and free of side effects.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Notes the target before the outcome is decided, so a failing open is recorded too. Clear Succeed
// to get false together with error code 2.
class TRecordingShell : public platform::IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t& error) override
    {
        Opened.push_back(target);
        error = Succeed ? 0 : 2; // ERROR_FILE_NOT_FOUND
        return Succeed;
    }
    std::vector<std::string> Opened;
    bool Succeed = true;
};

// The key and the server are members, so they exist before SetUp and outlast TearDown, which drops
// the managers while the server still answers.
class UpdateManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPreviousClock = SetClock(FClock);
        FIniPath = FFolder.filePath(QStringLiteral("options.ini"));
        SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FIniPath));
        // The installer must be filled before OfferRelease, which takes its size, hash and
        // signature from these bytes.
        FInstaller = QByteArray(150000, 'i');
        // Every eleventh byte becomes a digit (index 0 gives '0', 11 gives '1', 22 gives '2'), so
        // the body is not one repeated byte.
        for (int i = 0; i < FInstaller.size(); i += 11)
            FInstaller[i] = char('0' + i % 10);
        FServer.Set("/korvane-setup.exe", {200, "OK", {}, FInstaller, 0, 0});
        OfferRelease(QStringLiteral("99.1"));
        PointManagerAtServer();
    }
    void TearDown() override
    {
        TAutoUpdateManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        SetClock(FPreviousClock);
    }

    // A fresh manager, as at a program start, reading the stored keys.
    void PointManagerAtServer()
    {
        TAutoUpdateManager::ReleaseInstance();
        TAutoUpdateManager& manager = AutoUpdateManager();
        // The stored keys are loaded first and only the service address is then replaced, so the
        // other options keep their stored values. The address has to be set at run time because
        // the server listens on a port the system picks.
        manager.LoadFromStorage(*SettingsManager().Storage());
        TAutoUpdateOptions options = manager.GetOptions();
        options.ServiceURL = FServer.Root();
        manager.ApplyOptions(options);
    }

    TInstallerCheck CheckFor(const QString& version) const
    {
        TInstallerCheck check;
        check.FileName = QStringLiteral("korvane-setup.exe");
        check.Version = version;
        return check;
    }

    // Calling it again replaces the earlier answer, since the server keeps one response per path.
    // The version goes both into the JSON and into the signed check, so the two agree.
    void OfferRelease(const QString& version, const QByteArray& lastModified = "Tue, 01 Dec 2026 10:00:00 GMT")
    {
        QJsonObject release{{"version", version},
                            {"date", "2026-12-01T10:00:00Z"},
                            {"description", "* Faster start\n- Fewer clicks\nPlain line"},
                            {"installer_offline", QString(FServer.Root() + "/korvane-setup.exe")},
                            {"size", double(FInstaller.size())},
                            {"sha256", Sha256Hex(FInstaller)},
                            {"signature", FKey.Sign(FInstaller, CheckFor(version))}};
        TScriptedResponse answer;
        answer.Headers = {{"Last-Modified", lastModified}};
        answer.Body = QJsonDocument(QJsonArray{release}).toJson();
        FServer.Set("/api/v2/releases/", answer);
    }

    // Asks for the manager anew in each round, so it also works after PointManagerAtServer has
    // replaced the instance.
    bool WaitForState(TUpdateCheckState state)
    {
        return WaitUntil([state] { return AutoUpdateManager().State() == state; });
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    QTemporaryDir FFolder;
    QString FIniPath;
    TTestReleaseKey FKey;
    TUpdateTestServer FServer;
    QByteArray FInstaller;
};
} // namespace UpdateTests
