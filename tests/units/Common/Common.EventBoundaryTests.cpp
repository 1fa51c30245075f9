/*
 * Checks that an exception thrown in a slot or in a call queued for the main thread ends at the
 * event boundary handler instead of unwinding into the code that triggered it. Each test creates a
 * TBoundaryCapture first, provokes the throw and then reads the recorded pair of sender and
 * message.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "Common.Exception.h"
#include "Common.RunOnMain.h"

namespace
{
// Records what reaches the boundary's handler while alive.
class TBoundaryCapture
{
public:
    TBoundaryCapture()
    {
        // The lambda holds this, so the object must stay at one address until the destructor puts
        // the previous handler back.
        FPrevious = SetEventBoundaryHandler(
            [this](QObject* sender, const std::exception_ptr& exception) {
                Caught.append({sender, DescribeThrownObject(exception).Message});
            });
    }
    ~TBoundaryCapture() { SetEventBoundaryHandler(std::move(FPrevious)); }

    QList<QPair<QObject*, QString>> Caught;

private:
    TEventBoundaryHandler FPrevious;
};

// A throwing slot no longer unwinds through the signal's emission: the next receiver still runs and the
// emitter never sees the exception.
TEST(CommonEventBoundary, AGuardedSlotHandsItsExceptionOverAndTheOtherReceiversStillRun)
{
    TBoundaryCapture capture;
    QObject emitter;
    int laterReceivers = 0;
    QObject::connect(&emitter, &QObject::objectNameChanged, &emitter,
                     Guarded(&emitter, [](const QString& name) { throw Exception(QStringLiteral("no ") + name); }));
    // Connected second, because Qt calls slots in connection order: this one runs only if the
    // emission survives the throw before it.
    QObject::connect(&emitter, &QObject::objectNameChanged, &emitter, [&] { ++laterReceivers; });
    EXPECT_NO_THROW(emitter.setObjectName(QStringLiteral("x")));
    EXPECT_EQ(laterReceivers, 1);
    ASSERT_EQ(capture.Caught.size(), 1);
    EXPECT_EQ(capture.Caught[0].first, &emitter);
    EXPECT_EQ(capture.Caught[0].second, QStringLiteral("no x"));
}

TEST(CommonEventBoundary, AQueuedCallThatThrowsReachesTheHandlerWithItsContext)
{
    TBoundaryCapture capture;
    QObject context;
    bool secondRan = false;
    RunOnMain(&context, [] { throw std::runtime_error("late failure"); });
    // Queued behind the throwing call, so secondRan shows that one failure does not drop later
    // calls.
    RunOnMain(&context, [&] { secondRan = true; });
    DrainMainCalls(&context);
    EXPECT_TRUE(secondRan);
    ASSERT_EQ(capture.Caught.size(), 1);
    EXPECT_EQ(capture.Caught[0].first, &context);
    EXPECT_EQ(capture.Caught[0].second, QStringLiteral("late failure"));
}
} // namespace
