/*
 * Sends one record through the global logging functions to a collecting writer and checks that
 * finalising delivers it and that calls made afterwards are ignored.
 */
#include <gtest/gtest.h>

#include "Logging.Logger.h"
#include "TestSupport.h"

namespace
{
class TCollectingWriter : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        std::lock_guard guard(FLock);
        for (const TLogRecord* r : records)
            Messages.append(r->Message());
    }
    QStringList Messages;
};

TEST(LoggerSmoke, GlobalCallsReachWritersAndFinalizeDrains)
{
    TLoggerTimings fast;
    fast.PopTimeout = std::chrono::milliseconds(20);
    InitializeLogging(fast);
    auto writer = std::make_shared<TCollectingWriter>();
    Logger()->AddWriter(writer);
    LogInfo(QStringLiteral("Test"), QStringLiteral("%s=%d"), {QStringLiteral("answer"), 42});
    LogDebug(QStringLiteral("Test"), QStringLiteral("below the level"));
    FinalizeLogging();
    // FinalizeLogging has drained the queue, so Messages can be read without FLock. The debug
    // record is missing because the level starts at llInfo.
    EXPECT_EQ(writer->Messages, QStringList{QStringLiteral("answer=42")});
    EXPECT_EQ(GetLogLevel(), TLogLevel::llDebug);
    LogInfo(QStringLiteral("Test"), QStringLiteral("after finalisation")); // ignored, no crash
}
} // namespace
