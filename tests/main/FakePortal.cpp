#include "FakePortal.h"

#include "Common.RunOnMain.h"
#include "TestThreads.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStandardPaths>

namespace
{
// Numbers the connection names: QtDBus keeps connections by name for the whole process, so a
// second bus must not reuse one.
int BusCounter = 0;
} // namespace

TPrivateBus::TPrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // With --nofork the daemon stays a direct child, so the destructor can end it. An early return
    // leaves FAddress empty, which is what Started reports.
    FDaemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!FDaemon.waitForStarted(5000) || !FDaemon.waitForReadyRead(5000))
        return;
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    ++BusCounter;
    FPortalConnection = QStringLiteral("fake-portal-%1").arg(BusCounter);
    FClientConnection = QStringLiteral("fake-client-%1").arg(BusCounter);
    FPortalThread.start();
}

TPrivateBus::~TPrivateBus()
{
    if (FPortal)
    {
        QDBusConnection(FPortalConnection).unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        TFakePortalSettings* portal = FPortal;
        RunOnMain(portal, [portal] { portal->deleteLater(); }); // queued to the portal's own thread
    }
    FPortalThread.quit();
    if (!FPortalThread.wait(QDeadlineTimer(TestSupport::BackgroundWaitLimit)))
        TestSupport::AbortRunningTest("the fake portal's thread did not end");
    QDBusConnection::disconnectFromBus(FPortalConnection);
    QDBusConnection::disconnectFromBus(FClientConnection);
    if (FDaemon.state() != QProcess::NotRunning)
    {
        FDaemon.terminate();
        FDaemon.waitForFinished(5000);
    }
}

QDBusConnection TPrivateBus::Client()
{
    return QDBusConnection::connectToBus(FAddress, FClientConnection);
}

bool TPrivateBus::StartPortal(uint scheme)
{
    QDBusConnection bus = QDBusConnection::connectToBus(FAddress, FPortalConnection);
    if (!bus.isConnected())
        return false;
    FPortal = new TFakePortalSettings;
    FPortal->Scheme = scheme;
    // Calls are handled on the object's thread, so a client that blocks the test's thread still
    // gets its answer.
    FPortal->moveToThread(&FPortalThread);
    return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), FPortal,
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void TPrivateBus::SwitchScheme(uint scheme)
{
    // Stored before the signal goes out, so a Read made in response already finds the new value.
    FPortal->Scheme = scheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                   QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    QDBusConnection(FPortalConnection).send(signal);
}
