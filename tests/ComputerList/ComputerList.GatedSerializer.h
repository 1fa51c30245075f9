// A list format whose load waits at a gate until the test opens it or the load is cancelled (it watches its
// load's token), so that a test can act while a list is being read. Its files hold one computer, "gated".
// Every wait is bounded: a failing test still ends.
#pragma once

#include "Common.CancellationToken.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Factory.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ComputerListGatedSerializer
{
struct TGate
{
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    bool Entered = false;
    bool SawCancel = false;
    // A load that is slow to stop: it leaves only this long after its cancel (what waits for its end waits).
    std::chrono::milliseconds Linger{0};

    // For the next load.
    void Reset()
    {
        std::lock_guard guard(Lock);
        Open = Entered = SawCancel = false;
    }
    void Release()
    {
        std::lock_guard guard(Lock);
        Open = true;
        Changed.notify_all();
    }
    bool HasEntered()
    {
        std::lock_guard guard(Lock);
        return Entered;
    }
    bool HasSeenCancel()
    {
        std::lock_guard guard(Lock);
        return SawCancel;
    }
};

class TGatedSerializer : public TSerializer<IComputerListSerializer>
{
public:
    explicit TGatedSerializer(std::shared_ptr<TGate> gate) : FGate(std::move(gate)) {}

    void SaveToFile(const TComputerList*, const QString&, bool) override {}
    void SetLoadWatch(TListLoadWatch watch) override { FWatch = std::move(watch); }
    void LoadFromFile(TComputerList* list, const QString&, bool) override
    {
        const std::shared_ptr<ICancellationToken> token = FWatch.Token;
        if (token)
            token->RegisterCallback(
                [gate = FGate]
                {
                    std::lock_guard guard(gate->Lock);
                    gate->Changed.notify_all();
                });
        std::unique_lock lock(FGate->Lock);
        FGate->Entered = true;
        FGate->Changed.notify_all();
        FGate->Changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return FGate->Open || (token && token->IsCancelled()); });
        if (token && token->IsCancelled())
        {
            lock.unlock();
            std::this_thread::sleep_for(FGate->Linger);
            lock.lock();
            FGate->SawCancel = true;
            throw EOperationCancelledException();
        }
        list->AddChild(std::make_unique<TComputerObject>(QStringLiteral("gated"), QString()));
    }

protected:
    QString DoGetExtension() const override { return QStringLiteral(".gated"); }
    QString DoFormatName() const override { return QStringLiteral("Gated"); }

private:
    std::shared_ptr<TGate> FGate;
    TListLoadWatch FWatch;
};

// Registers ".gated" for the scope: the registry is the process's.
class TGatedFormat
{
public:
    TGatedFormat() : Gate(std::make_shared<TGate>())
    {
        TComputerListSerializerFactory::RegisterSerializer(QStringLiteral(".gated"), [gate = Gate]
                                                           { return std::make_shared<TGatedSerializer>(gate); });
    }
    ~TGatedFormat()
    {
        // A load still at the gate ends now.
        Gate->Release();
        TComputerListSerializerFactory::UnregisterSerializer(QStringLiteral(".gated"));
    }
    TGatedFormat(const TGatedFormat&) = delete;
    TGatedFormat& operator=(const TGatedFormat&) = delete;

    std::shared_ptr<TGate> Gate;
};
} // namespace ComputerListGatedSerializer
