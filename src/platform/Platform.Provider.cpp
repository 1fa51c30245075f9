/*
 * Counts holds on the remote providers and keeps callers waiting until the count is back at zero;
 * one mutex guards the count, and the last release wakes the waiters.
 */
#include "Platform.Provider.h"

#include <condition_variable>

namespace platform
{
namespace PlatformProvider
{
struct Holds
{
    std::mutex Lock;
    std::condition_variable Released;
    int Count = 0;
};

Holds& State()
{
    // Never destroyed: a thread still running while the process exits may ask for a facet.
    static auto* const state = new Holds();
    return *state;
}
} // namespace PlatformProvider

void HoldRemoteProviders()
{
    PlatformProvider::Holds& state = PlatformProvider::State();
    std::lock_guard guard(state.Lock);
    ++state.Count;
}

void ReleaseRemoteProviders()
{
    PlatformProvider::Holds& state = PlatformProvider::State();
    {
        std::lock_guard guard(state.Lock);
        // A release without a hold leaves 0; a negative count would never satisfy the waiters'
        // test.
        if (state.Count > 0)
            --state.Count;
        if (state.Count > 0)
            return;
    }
    state.Released.notify_all();
}

void WaitForRemoteProviders()
{
    PlatformProvider::Holds& state = PlatformProvider::State();
    std::unique_lock guard(state.Lock);
    // The test is repeated after each wake-up, which covers spurious ones.
    state.Released.wait(guard, [&] { return state.Count == 0; });
}
} // namespace platform
