#include "Common.Window.Options.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>
#include <mutex>

namespace CommonWindowOptions
{
// Stands for a position that was never stored.
constexpr int32_t NotStored = std::numeric_limits<int32_t>::min();

std::mutex ScreenLock;
std::optional<QSize> ScreenOverride;

const QString KeyTop = QStringLiteral("MainWindowTop");
const QString KeyLeft = QStringLiteral("MainWindowLeft");
const QString KeyWidth = QStringLiteral("MainWindowWidth");
const QString KeyHeight = QStringLiteral("MainWindowHeight");
const QString KeyState = QStringLiteral("MainWindowState");
} // namespace CommonWindowOptions

using namespace CommonWindowOptions;

QSize PrimaryScreenSize()
{
    {
        std::lock_guard lock(ScreenLock);
        if (ScreenOverride)
            return *ScreenOverride;
    }
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->size() : QSize(0, 0);
}

void SetPrimaryScreenSize(std::optional<QSize> size)
{
    std::lock_guard lock(ScreenLock);
    ScreenOverride = size;
}

void TWindowOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section, int32_t defaultState)
{
    *this = TWindowOptions();
    const QSize screen = PrimaryScreenSize();

    Width = storage.ReadInteger(section, KeyWidth, 0);
    Height = storage.ReadInteger(section, KeyHeight, 0);
    if (Width <= 0)
        Width = screen.width() / 3 * 2;
    if (Height <= 0)
        Height = screen.height() / 3 * 2;

    Top = storage.ReadInteger(section, KeyTop, NotStored);
    Left = storage.ReadInteger(section, KeyLeft, NotStored);
    if (Top == NotStored)
        Top = (screen.height() - Height) / 2;
    if (Left == NotStored)
        Left = (screen.width() - Width) / 2;

    State = storage.ReadInteger(section, KeyState, defaultState);
    if (State != StateNormal && State != StateMaximized)
        State = StateNormal;
}

void TWindowOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, KeyTop, Top);
    storage.WriteInteger(section, KeyLeft, Left);
    storage.WriteInteger(section, KeyWidth, Width);
    storage.WriteInteger(section, KeyHeight, Height);
    storage.WriteInteger(section, KeyState, State);
}
