// Shutting down or restarting a computer through WMI (Win32_OperatingSystem.Win32Shutdown).
#pragma once

#include "Common.Exception.h"

#include <QString>

#include <cstdint>
#include <functional>

// The command may or may not have reached the computer: the connection closed before its answer.
KORVANE_DECLARE_EXCEPTION(EShutdownUnconfirmed, Exception)

// (computer, user, password, action index, force) -> result code, 0 accepted; may raise EShutdownUnconfirmed.
using TShutdownExecutor = std::function<int32_t(const QString& computer, const QString& user, const QString& password,
                                                int action, bool force)>;

// Action index 0 shut down (8), 1 restart (2), 2 log off (0), each +4 with force; others raise
// "Unsupported power action".
int32_t PowerActionFlags(int action, bool force);
int32_t ShutdownViaWmi(const QString& computer, const QString& user, const QString& password, int action, bool force);
// Empty for 0 or less; else the system's text and the code as "%s (%d)".
QString FormatShutdownError(int32_t code);
