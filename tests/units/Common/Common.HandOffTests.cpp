#include <gtest/gtest.h>

#include "Common.MainMailbox.h"
#include "Common.RunOnPool.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <stdexcept>
#include <thread>

namespace
{
void Deliver(QObject* context)
{
    QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}

TEST(MainMailbox, DeliversInOrderInOneBatchAndNothingOnceClosed)
{
    QObject context;
    std::vector<std::vector<int>> batches;
    auto mailbox = TMainMailbox<int>::Create(&context, [&](std::vector<int>& items) { batches.push_back(items); });
    std::thread worker(
        [mailbox]
        {
            for (int i = 0; i < 5; ++i)
                mailbox->Post(i);
        });
    worker.join();
    EXPECT_TRUE(batches.empty()) << "nothing is handed over before the main thread's turn";
    Deliver(&context);
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));

    mailbox->Post(7);
    mailbox->Close();
    mailbox->Post(8);
    Deliver(&context);
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(mailbox->Deliveries(), 1u);
}

// The result arrives on the main thread, only while the guard lives and the token stands; a throw arrives
// as its message.
TEST(RunOnPool, BringsTheResultBackGuarded)
{
    QThreadPool pool;
    QStringList seen;
    const auto record = [&seen](std::optional<int> result, const QString& error)
    { seen << (result ? QString::number(*result) : QStringLiteral("error: ") + error); };
    const auto finish = [&](QFuture<void> future)
    {
        future.waitForFinished();
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    };

    QObject guard;
    finish(RunOnPool(
        pool, &guard, nullptr, [] { return 42; }, record));
    finish(RunOnPool(
        pool, &guard, nullptr, []() -> int { throw std::runtime_error("no route"); }, record));
    EXPECT_EQ(seen, (QStringList{"42", "error: no route"}));

    auto source = std::make_shared<TCancellationTokenSource>();
    QFuture<void> cancelled = RunOnPool(
        pool, &guard, source->GetToken(), [] { return 1; }, record);
    source->Cancel();
    finish(cancelled);
    auto gone = std::make_unique<QObject>();
    QFuture<void> orphaned = RunOnPool(
        pool, gone.get(), nullptr, [] { return 2; }, record);
    orphaned.waitForFinished();
    gone.reset();
    finish(orphaned);
    EXPECT_EQ(seen.size(), 2) << seen.join(u',').toStdString();
}
} // namespace
