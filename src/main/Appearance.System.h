// The system's light or dark preference and the application of a style. On Linux the preference is
// the desktop portal's "color-scheme" setting (namespace "org.freedesktop.appearance"), read and
// watched over D-Bus; without a portal the system counts as light.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

class TSystemAppearance
{
public:
    // True only when the portal answers "prefer dark" (1); no bus, no portal, 0 or 2 mean light.
    static bool IsSystemDarkMode();
    // Makes the named style active at once; an unknown name leaves the current style and is logged.
    static void ApplyTheme(const QString& name);
    // Queues ApplyTheme to the main thread, also when called there, so the switch runs after the
    // current event was handled completely. Nothing for an empty name.
    static void ApplyThemeDeferred(const QString& name);
    // A style the style manager knows (ASCII case ignored).
    static bool IsStyleAvailable(const QString& name);
};

// The bus the preference is read from and watched on: the session bus unless replaced.
QDBusConnection SystemAppearanceBus();
// Replaces the bus (a private bus in tests); a disconnected connection puts the session bus back.
void SetSystemAppearanceBus(const QDBusConnection& bus);

// Raises Changed after the portal announced a new colour scheme; re-reading IsSystemDarkMode then
// gives the new state. Only the portal's own signals are taken.
class TSystemAppearanceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TSystemAppearanceWatcher(QObject* parent = nullptr);
    ~TSystemAppearanceWatcher() override;

signals:
    void Changed();

private slots:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection FBus;
};
