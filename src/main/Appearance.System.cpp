/*
 * Asks the desktop portal for the colour scheme, passes on its change signal and applies styles
 * through the style manager. The watcher's signal carries no value: a receiver calls
 * IsSystemDarkMode again and then picks a style name to apply. Reading and watching both get their
 * bus from SystemAppearanceBus. A watcher copies it when constructed, so a replacement bus has to
 * be set before the watcher is created.
 */
#include "Appearance.System.h"

#include "Appearance.Styles.h"
#include "Common.RunOnMain.h"
#include "Logging.Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>

#include <optional>

namespace AppearanceSystemUnit
{
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");
constexpr int PortalTimeoutMs = 1000;
constexpr uint PreferDark = 1;

// Set by tests; the session bus otherwise.
std::optional<QDBusConnection>& BusOverride()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

// The portal wraps the value in one or more variants.
QVariant Unwrapped(QVariant value)
{
    // Each round peels off one wrapper, so a number wrapped twice takes two rounds. The limit ends
    // the loop in any case; a value still wrapped after four rounds fails the number conversion
    // and counts as light.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
} // namespace AppearanceSystemUnit

using namespace AppearanceSystemUnit;

QDBusConnection SystemAppearanceBus()
{
    return BusOverride() ? *BusOverride() : QDBusConnection::sessionBus();
}

void SetSystemAppearanceBus(const QDBusConnection& bus)
{
    if (bus.isConnected())
        BusOverride() = bus;
    else
        BusOverride().reset();
}

bool TSystemAppearance::IsSystemDarkMode()
{
    QDBusConnection bus = SystemAppearanceBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, QStringLiteral("Read"));
    call << AppearanceNamespace << ColorSchemeKey;
    // Blocks the calling thread for up to a second, without running the event loop meanwhile. A
    // timeout or a missing portal comes back as an error message, which the next check turns into
    // light.
    const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    bool ok = false;
    const QVariant value = Unwrapped(reply.arguments().first());
    const uint scheme = value.toUInt(&ok);
    // QVariant would also convert the text "1" to a number, so strings are ruled out by type.
    return ok && value.typeId() != QMetaType::QString && scheme == PreferDark;
}

void TSystemAppearance::ApplyTheme(const QString& name)
{
    if (!TStyleManager::Instance().TrySetStyle(name))
        LogWarning(QStringLiteral("Appearance"), QStringLiteral("Style not found: %s"), {name});
}

void TSystemAppearance::ApplyThemeDeferred(const QString& name)
{
    if (name.isEmpty() || !QCoreApplication::instance())
        return;
    // The lambda holds its own copy of the name, because it runs after the caller's reference may
    // have gone.
    RunOnMain(QCoreApplication::instance(), [name] { ApplyTheme(name); });
}

bool TSystemAppearance::IsStyleAvailable(const QString& name)
{
    return TStyleManager::Instance().IsRegistered(name);
}

TSystemAppearanceWatcher::TSystemAppearanceWatcher(QObject* parent) : QObject(parent), FBus(SystemAppearanceBus())
{
    if (FBus.isConnected())
        FBus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

TSystemAppearanceWatcher::~TSystemAppearanceWatcher()
{
    // Disconnecting finds the connection by the same arguments, so a change here and in the
    // constructor has to go together.
    if (FBus.isConnected())
        FBus.disconnect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

// The portal sends this signal for its other settings too, hence the filter on both names. The new
// value is ignored, since receivers read it again.
void TSystemAppearanceWatcher::SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant&)
{
    if (nameSpace == AppearanceNamespace && key == ColorSchemeKey)
        emit Changed();
}

#include "moc_Appearance.System.cpp"
