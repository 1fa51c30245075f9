// A private session bus started by the test and a small stand-in for the desktop portal's settings
// interface on it, answering "color-scheme" and announcing changes as the portal does.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <memory>

class TFakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<uint> Scheme{0};

public slots:
    // The portal wraps the value in a second variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(Scheme))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

// dbus-daemon on a private address; the portal (when asked for) answers on its own thread.
class TPrivateBus
{
public:
    TPrivateBus();
    ~TPrivateBus();
    bool Started() const { return !FAddress.isEmpty(); }
    // A client connection of the test process.
    QDBusConnection Client();
    // Registers the portal's name and object.
    bool StartPortal(uint scheme);
    // Stores the new scheme and sends the portal's change signal.
    void SwitchScheme(uint scheme);

private:
    QProcess FDaemon;
    QString FAddress;
    QThread FPortalThread;
    TFakePortalSettings* FPortal = nullptr;
    QString FPortalConnection;
    QString FClientConnection;
};
