// The typed hand-off from worker threads to the main thread: a mailbox that coalesces. The first item
// posted after a delivery queues one call to the context's thread; that call hands every item that arrived
// meanwhile, in posting order, to the receiver in one batch, so a busy event loop takes many results in one
// turn instead of one queued call each. Close (on the context's thread, at teardown) drops what waits and
// every later post, so no worker reaches a receiver or a context that is being freed: close before the
// context goes. Posters hold the mailbox by shared pointer: a post after the owner is gone is dropped.
// ThreadSanitizer sees the items' way through the mailbox's own lock, and the wake-up's through RunOnMain.
#pragma once

#include "Common.RunOnMain.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <typename T> class TMainMailbox : public std::enable_shared_from_this<TMainMailbox<T>>
{
public:
    using TReceiver = std::function<void(std::vector<T>& items)>;

    // context: the object whose thread delivers (the owner's); the receiver runs only while it lives.
    static std::shared_ptr<TMainMailbox> Create(QObject* context, TReceiver receiver)
    {
        return std::shared_ptr<TMainMailbox>(new TMainMailbox(context, std::move(receiver)));
    }

    // Any thread.
    void Post(T item)
    {
        // The call is queued under the lock that Close takes: once closed, no poster touches the context.
        std::lock_guard guard(FLock);
        if (FClosed)
            return;
        FItems.push_back(std::move(item));
        if (FWakeQueued)
            return;
        FWakeQueued = true;
        RunOnMain(FContext,
                  [weak = this->weak_from_this()]
                  {
                      if (const auto self = weak.lock())
                          self->Deliver();
                  });
    }

    // The context's thread: hands what waits to the receiver now (a queued call finds nothing then).
    void Deliver()
    {
        std::vector<T> items;
        TReceiver receiver;
        {
            std::lock_guard guard(FLock);
            FWakeQueued = false;
            if (FClosed || FItems.empty())
                return;
            items.swap(FItems);
            ++FDeliveries;
            // A copy: a receiver whose work frees the owner closes the mailbox while it runs.
            receiver = FReceiver;
        }
        if (receiver)
            receiver(items);
    }

    // The context's thread: nothing waiting or posted later reaches the receiver. What waited is handed back (the
    // caller frees it, or leaves it to the process's end at exit).
    std::vector<T> Close()
    {
        std::vector<T> waiting;
        std::lock_guard guard(FLock);
        FClosed = true;
        waiting.swap(FItems);
        FReceiver = nullptr;
        return waiting;
    }

    // A receiver that hands a batch to code which may free the owner checks it between items.
    bool IsClosed() const
    {
        std::lock_guard guard(FLock);
        return FClosed;
    }

    // Batches handed to the receiver so far.
    uint64_t Deliveries() const
    {
        std::lock_guard guard(FLock);
        return FDeliveries;
    }

private:
    TMainMailbox(QObject* context, TReceiver receiver) : FContext(context), FReceiver(std::move(receiver)) {}

    mutable std::mutex FLock;
    QObject* const FContext;
    TReceiver FReceiver;
    std::vector<T> FItems;
    bool FWakeQueued = false;
    bool FClosed = false;
    uint64_t FDeliveries = 0;
};
