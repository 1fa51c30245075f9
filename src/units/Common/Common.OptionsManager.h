// The pattern of every options record: one lazily created manager per record type that keeps the
// record under a lock, reads and writes it through a settings storage, validates and applies new
// values, announces them and persists them.
//
// A concrete manager derives from TOptionsManager<TRecord, TSelf> and overrides the Do... slots.
// Virtual calls made from a C++ constructor do not reach the derived class, so construction has two
// phases: GetInstance constructs the object, then sets the defaults and applies them.
//
// Managers are released explicitly and in a defined order at program end (ReleaseOptionsManagers,
// before the logger goes); static destruction never frees them.
#pragma once

#include "Common.Services.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TOptionsManagerBase
{
public:
    TOptionsManagerBase(const TOptionsManagerBase&) = delete;
    TOptionsManagerBase& operator=(const TOptionsManagerBase&) = delete;
    virtual ~TOptionsManagerBase() = default;

    // For concrete managers that touch the record in methods of their own.
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // Reads the record under the lock; does not apply it.
    void LoadFromStorage(ISettingsStorage& storage);
    // Writes the record under the lock; does not flush.
    void SaveToStorage(ISettingsStorage& storage);

protected:
    TOptionsManagerBase() = default;

    virtual void DoSetDefaults() = 0;
    virtual void DoLoadFromStorage(ISettingsStorage& storage) = 0;
    virtual void DoSaveToStorage(ISettingsStorage& storage) = 0;

    std::recursive_mutex FLock;
};

// Registers the release of one manager class; ReleaseOptionsManagers calls them, the latest
// created first. Registering the same function again keeps its first place.
void RegisterOptionsManagerRelease(void (*release)());
// Frees every options manager. The program calls it at the end, before the logger is finalised.
void ReleaseOptionsManagers();

template <typename TRecord, typename TSelf> class TOptionsManager : public TOptionsManagerBase
{
public:
    using TOptions = TRecord;

    // The single instance of TSelf, created and initialised on first use (created once also when
    // several threads ask at the same time); EServicesEnded once the program's services have ended.
    static TSelf& GetInstance()
    {
        if (TSelf* instance = FInstance.load(std::memory_order_acquire))
            return *instance;
        std::lock_guard lock(FClassLock);
        TSelf* instance = FInstance.load(std::memory_order_relaxed);
        if (!instance)
        {
            CheckServicesRunning("An options manager");
            auto created = std::make_unique<TSelf>();
            // Qualified: a concrete manager may have an Initialize of its own.
            created->TOptionsManager::Initialize();
            instance = created.release();
            FInstance.store(instance, std::memory_order_release);
            RegisterOptionsManagerRelease(&TOptionsManager::ReleaseInstance);
        }
        return *instance;
    }

    static void ReleaseInstance()
    {
        std::unique_ptr<TSelf> instance;
        {
            std::lock_guard lock(FClassLock);
            instance.reset(FInstance.exchange(nullptr, std::memory_order_acq_rel));
        }
    }

    static bool HasInstance() { return FInstance.load(std::memory_order_acquire) != nullptr; }

    // A copy of the current record.
    TRecord GetOptions()
    {
        std::lock_guard lock(FLock);
        return FOptions;
    }

    // Validates a copy, stores it, applies it and announces it; only the store holds the lock.
    void ApplyOptions(const TRecord& options)
    {
        TRecord candidate = options;
        DoValidate(candidate);
        {
            std::lock_guard lock(FLock);
            FOptions = candidate;
        }
        DoApply();
        if (OnApplied)
            OnApplied(this);
    }

    // Saves this manager's keys and writes the whole settings file; nothing before the settings
    // manager is initialised.
    void Persist()
    {
        TSettingsManager& settings = SettingsManager();
        if (!settings.Initialized() || !settings.Storage())
            return;
        SaveToStorage(*settings.Storage());
        settings.Flush();
    }

    // Raised after ApplyOptions with the manager as sender (one listener).
    std::function<void(TOptionsManagerBase* sender)> OnApplied;

protected:
    TOptionsManager() = default;

    virtual void DoValidate(TRecord& options) {}
    virtual void DoApply() {}

    TRecord FOptions{};

private:
    // Second phase of construction, when virtual calls reach TSelf.
    void Initialize()
    {
        {
            std::lock_guard lock(FLock);
            DoSetDefaults();
        }
        DoApply();
    }

    static inline std::atomic<TSelf*> FInstance{nullptr};
    static inline std::mutex FClassLock;
};
