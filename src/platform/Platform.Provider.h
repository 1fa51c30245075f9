// The process-wide slot that holds the current implementation of one platform facet.
// The program installs its implementation once at start; a test installs its own for a scope
// (ScopedProvider) and the previous one comes back afterwards. Callers take a shared reference
// per use, so replacing a provider never frees one that another thread is still calling.
//
// The facets a remote server answers (sessions, processes, counters, WMI, registry, event log, directory,
// accounts, network management, databases) may be installed after the program has started, while its window
// is already up: between HoldRemoteProviders and ReleaseRemoteProviders a caller of one of them waits for the
// installation rather than reach the fallback, which would answer that no server is there.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace platform
{
// Holds are counted; the last release lets the waiting callers go on.
void HoldRemoteProviders();
void ReleaseRemoteProviders();
// Returns at once unless a hold is in place.
void WaitForRemoteProviders();

enum class ProviderKind
{
    Local,  // answered on this machine: never waits
    Remote, // answered by remote servers: waits while the providers are held
};

template <class I> class ProviderSlot
{
public:
    // makeFallback builds the implementation used while none is installed (created on first use).
    explicit ProviderSlot(std::function<std::shared_ptr<I>()> makeFallback, ProviderKind kind = ProviderKind::Local)
        : FMakeFallback(std::move(makeFallback)), FKind(kind)
    {
    }

    std::shared_ptr<I> Get()
    {
        if (FKind == ProviderKind::Remote)
            WaitForRemoteProviders();
        std::lock_guard guard(FLock);
        if (!FCurrent)
            FCurrent = FMakeFallback();
        return FCurrent;
    }

    // Installs a provider (nullptr puts the fallback back) and returns the previous one.
    std::shared_ptr<I> Set(std::shared_ptr<I> provider)
    {
        std::lock_guard guard(FLock);
        std::shared_ptr<I> previous = std::move(FCurrent);
        FCurrent = std::move(provider);
        return previous;
    }

private:
    std::mutex FLock;
    std::function<std::shared_ptr<I>()> FMakeFallback;
    const ProviderKind FKind;
    std::shared_ptr<I> FCurrent;
};

// Installs a provider through a facet's setter for the lifetime of this object.
template <class I> class ScopedProvider
{
public:
    using TSetter = std::shared_ptr<I> (*)(std::shared_ptr<I>);

    ScopedProvider(TSetter setter, std::shared_ptr<I> provider)
        : FSetter(setter), FPrevious(setter(std::move(provider)))
    {
    }
    ~ScopedProvider() { FSetter(std::move(FPrevious)); }
    ScopedProvider(const ScopedProvider&) = delete;
    ScopedProvider& operator=(const ScopedProvider&) = delete;

private:
    TSetter FSetter;
    std::shared_ptr<I> FPrevious;
};
} // namespace platform
