/*
 * Sends debug text to an installed sink, or to standard error when none is set. The sink can be
 * swapped while other threads write, as a lock guards it.
 */
#include "Common.DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace CommonDebugOutput
{
std::mutex SinkLock;
// Never destroyed: a thread still running while the process exits may write to it.
TDebugOutputSink& Sink()
{
    static auto* const sink = new TDebugOutputSink();
    return *sink;
}
} // namespace CommonDebugOutput

void DebugOutput(const QString& text)
{
    TDebugOutputSink sink;
    {
        std::lock_guard guard(CommonDebugOutput::SinkLock);
        // Copied so that the call happens outside the lock; a sink may then itself call
        // DebugOutput or SetDebugOutputSink without deadlocking.
        sink = CommonDebugOutput::Sink();
    }
    if (sink)
    {
        sink(text);
        return;
    }
    const QByteArray line = "Korvane: " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

TDebugOutputSink SetDebugOutputSink(TDebugOutputSink sink)
{
    std::lock_guard guard(CommonDebugOutput::SinkLock);
    TDebugOutputSink previous = std::move(CommonDebugOutput::Sink());
    CommonDebugOutput::Sink() = std::move(sink);
    return previous;
}
