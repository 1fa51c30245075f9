/*
 * Holds the locked load and save of an options record and the list of functions that free the
 * managers at program end; managers add themselves on creation, and the release empties the list.
 */
#include "Common.OptionsManager.h"

#include <vector>

namespace CommonOptionsManager
{
std::mutex ReleasesLock;

// Function-local and never destroyed, so a late registration or release never meets a freed list.
std::vector<void (*)()>& Releases()
{
    static auto* releases = new std::vector<void (*)()>();
    return *releases;
}
} // namespace CommonOptionsManager

using namespace CommonOptionsManager;

void TOptionsManagerBase::LoadFromStorage(ISettingsStorage& storage)
{
    std::lock_guard lock(FLock);
    DoLoadFromStorage(storage);
}

void TOptionsManagerBase::SaveToStorage(ISettingsStorage& storage)
{
    std::lock_guard lock(FLock);
    DoSaveToStorage(storage);
}

void RegisterOptionsManagerRelease(void (*release)())
{
    std::lock_guard lock(ReleasesLock);
    for (auto registered : Releases())
        if (registered == release)
            return;
    Releases().push_back(release);
}

void ReleaseOptionsManagers()
{
    std::vector<void (*)()> releases;
    {
        // The list is taken out under the lock but run after it is dropped, so a release function
        // that registers something does not deadlock on ReleasesLock.
        std::lock_guard lock(ReleasesLock);
        releases.swap(Releases());
    }
    for (auto it = releases.rbegin(); it != releases.rend(); ++it)
        (*it)();
}
