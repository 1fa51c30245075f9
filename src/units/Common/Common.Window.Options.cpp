/*
 * Restores and saves the main window's placement, filling gaps from the primary screen. Loading
 * settles the size first, then the position, which is centred from that size, and last the state.
 * The screen's size and origin come from Qt unless an override is set; the override is shared by
 * all callers and guarded by a mutex.
 */
#include "Common.Window.Options.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>
#include <mutex>

namespace CommonWindowOptions
{
// Stands for a position that was never stored.
constexpr int32_t WindowNotStored = std::numeric_limits<int32_t>::min();

// Guards ScreenOverride; it is released before Qt is asked for the real screen.
std::mutex ScreenLock;
std::optional<QSize> ScreenOverride;

const QString WindowKeyTop = QStringLiteral("MainWindowTop");
const QString WindowKeyLeft = QStringLiteral("MainWindowLeft");
const QString WindowKeyWidth = QStringLiteral("MainWindowWidth");
const QString WindowKeyHeight = QStringLiteral("MainWindowHeight");
const QString WindowKeyState = QStringLiteral("MainWindowState");
} // namespace CommonWindowOptions

using namespace CommonWindowOptions;

namespace CommonWindowOptions
{
const QScreen* PrimaryScreen()
{
    // The cast gives null without an application object or with one that is not a GUI application,
    // so console programs get no screen instead of a call into QGuiApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

// Where the primary screen starts on the desktop (0, 0 unless another screen lies left of or above it); the
// origin for a test's size.
QPoint PrimaryScreenOrigin()
{
    {
        std::lock_guard lock(ScreenLock);
        if (ScreenOverride)
            return QPoint(0, 0);
    }
    const QScreen* screen = PrimaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint(0, 0);
}

// A first window gets two thirds of each side of the primary screen (integer division first).
int32_t FirstRunSide(int32_t screenSide)
{
    // Dividing first always gives an even number: 1080 becomes 720 and 1000 becomes 666.
    return screenSide / 3 * 2;
}
} // namespace CommonWindowOptions

QSize PrimaryScreenSize()
{
    {
        std::lock_guard lock(ScreenLock);
        if (ScreenOverride)
            return *ScreenOverride;
    }
    const QScreen* screen = PrimaryScreen();
    return screen ? screen->size() : QSize(0, 0);
}

void SetPrimaryScreenSize(std::optional<QSize> size)
{
    std::lock_guard lock(ScreenLock);
    ScreenOverride = size;
}

std::optional<QSize> PrimaryScreenSizeOverride()
{
    std::lock_guard lock(ScreenLock);
    return ScreenOverride;
}

void TWindowOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section, int32_t defaultState)
{
    *this = TWindowOptions();
    const QSize screen = PrimaryScreenSize();

    Width = storage.ReadInteger(section, WindowKeyWidth, 0);
    Height = storage.ReadInteger(section, WindowKeyHeight, 0);
    // The default of 0 marks a missing size, so a stored zero or negative size is replaced too.
    if (Width <= 0)
        Width = FirstRunSide(screen.width());
    if (Height <= 0)
        Height = FirstRunSide(screen.height());

    const QPoint origin = PrimaryScreenOrigin();
    Top = storage.ReadInteger(section, WindowKeyTop, WindowNotStored);
    Left = storage.ReadInteger(section, WindowKeyLeft, WindowNotStored);
    // Zero and negative positions are valid on a desktop with several screens, hence the separate
    // marker. On a 1920 by 1080 screen at 0, 0 a first window of 1280 by 720 gets Top 180 and Left
    // 320.
    if (Top == WindowNotStored)
        Top = origin.y() + (screen.height() - Height) / 2;
    if (Left == WindowNotStored)
        Left = origin.x() + (screen.width() - Width) / 2;

    State = storage.ReadInteger(section, WindowKeyState, defaultState);
    // The caller's default passes through this test as well, so an unknown default also becomes
    // normal.
    if (State != StateNormal && State != StateMaximized)
        State = StateNormal;
}

void TWindowOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, WindowKeyTop, Top);
    storage.WriteInteger(section, WindowKeyLeft, Left);
    storage.WriteInteger(section, WindowKeyWidth, Width);
    storage.WriteInteger(section, WindowKeyHeight, Height);
    storage.WriteInteger(section, WindowKeyState, State);
}
