// The main window's size, position and maximised state from one run to the next (section "Window").
#pragma once

#include "Settings.Storage.h"

#include <QSize>

#include <cstdint>
#include <optional>

struct TWindowOptions
{
    static constexpr int32_t StateNormal = 0;
    static constexpr int32_t StateMaximized = 2;

    int32_t Top = 0;    // screen pixels
    int32_t Left = 0;   // screen pixels
    int32_t Width = 0;  // pixels at 96 dpi
    int32_t Height = 0; // pixels at 96 dpi
    int32_t State = StateNormal;

    // Missing sizes become two thirds of each side of the primary screen, a missing position centres the
    // window on it, and a state other than normal or maximised becomes normal.
    void LoadFromStorage(ISettingsStorage& storage, const QString& section, int32_t defaultState);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

// The primary screen's size (empty without a screen), or the size set for tests.
QSize PrimaryScreenSize();
// Overrides PrimaryScreenSize; nullopt goes back to the real screen.
void SetPrimaryScreenSize(std::optional<QSize> size);
// The size set by SetPrimaryScreenSize, if any.
std::optional<QSize> PrimaryScreenSizeOverride();
