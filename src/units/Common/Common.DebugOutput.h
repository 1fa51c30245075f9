// Where a failure has nowhere else to go (a log writer that failed, say): stderr with a prefix.
#pragma once

#include <QString>

#include <functional>

using TDebugOutputSink = std::function<void(const QString&)>;

void DebugOutput(const QString& text);
// Replaces the sink (tests capture the lines); an empty sink writes to stderr again. Returns the previous one.
TDebugOutputSink SetDebugOutputSink(TDebugOutputSink sink);
