// Fixtures of the directory tests: a manual clock, a small simulated domain "ad.test" (NetBIOS "AD") with
// people, nested groups, manager lines and computers, hostile names among them, and a directory facet
// wrapper that records every search and can hide entries from all but the global catalog.
#pragma once

#include "Common.DateTime.h"
#include "Directory.Search.h"
#include "NetworkUtils.AD.h"
#include "Platform.NetManagement.h"
#include "Platform.Provider.h"
#include "sim/Sim.Directory.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DirectoryTest
{
inline std::string U8(const std::u16string& text)
{
    return platform::DirectoryTextToUtf8(text);
}

struct TRecordedSearch
{
    std::u16string Path;
    std::u16string Filter;
    int32_t Scope = 2;
};

// Passes every call to the wrapped facet and records the searches; rows whose DN contains hideMarker are
// left out of every search that is not at the global catalog.
class TRecordingDirectory : public platform::IDirectory
{
public:
    TRecordingDirectory(std::shared_ptr<platform::IDirectory> inner, std::u16string hideMarker = u"OU=CatalogOnly")
        : FInner(std::move(inner)), FHideMarker(std::move(hideMarker))
    {
    }

    platform::HResult OpenSearch(const std::u16string& path,
                                 std::shared_ptr<platform::IDirectorySearch>& search) override;
    platform::HResult GetObject(const std::u16string& path, const std::vector<std::u16string>& attributes,
                                platform::DirectoryRow& object) override
    {
        {
            std::lock_guard lock(FLock);
            FBinds.push_back(path);
        }
        return FInner->GetObject(path, attributes, object);
    }
    platform::HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths,
                                              platform::GlobalCatalogStep& failedStep) override
    {
        return FInner->EnumerateGlobalCatalogs(paths, failedStep);
    }

    std::vector<TRecordedSearch> Searches()
    {
        std::lock_guard lock(FLock);
        return FSearches;
    }
    std::vector<std::u16string> Binds()
    {
        std::lock_guard lock(FLock);
        return FBinds;
    }
    void Record(TRecordedSearch search)
    {
        std::lock_guard lock(FLock);
        FSearches.push_back(std::move(search));
    }
    const std::u16string& HideMarker() const { return FHideMarker; }

private:
    std::shared_ptr<platform::IDirectory> FInner;
    std::u16string FHideMarker;
    std::mutex FLock;
    std::vector<TRecordedSearch> FSearches;
    std::vector<std::u16string> FBinds;
};

class TRecordingSearch : public platform::IDirectorySearch
{
public:
    TRecordingSearch(TRecordingDirectory& owner, std::shared_ptr<platform::IDirectorySearch> inner, std::u16string path,
                     bool hide)
        : FOwner(owner), FInner(std::move(inner)), FPath(std::move(path)), FHide(hide)
    {
    }
    std::u16string ServerName() override { return FInner->ServerName(); }
    void SetPreferences(const platform::DirectorySearchPreferences& preferences) override
    {
        FScope = preferences.Scope;
        FInner->SetPreferences(preferences);
    }
    platform::HResult ExecuteSearch(const std::u16string& filter,
                                    const std::vector<std::u16string>& attributes) override
    {
        FOwner.Record({FPath, filter, FScope});
        return FInner->ExecuteSearch(filter, attributes);
    }
    platform::HResult GetNextRow(platform::DirectoryRow& row) override
    {
        while (true)
        {
            const platform::HResult hr = FInner->GetNextRow(row);
            if (hr != platform::S_OK || !FHide || row.Dn.find(FOwner.HideMarker()) == std::u16string::npos)
                return hr;
        }
    }
    void CloseSearch() override { FInner->CloseSearch(); }

private:
    TRecordingDirectory& FOwner;
    std::shared_ptr<platform::IDirectorySearch> FInner;
    std::u16string FPath;
    bool FHide;
    int32_t FScope = 2;
};

inline platform::HResult TRecordingDirectory::OpenSearch(const std::u16string& path,
                                                         std::shared_ptr<platform::IDirectorySearch>& search)
{
    {
        std::lock_guard lock(FLock);
        FBinds.push_back(path);
    }
    std::shared_ptr<platform::IDirectorySearch> inner;
    const platform::HResult hr = FInner->OpenSearch(path, inner);
    if (hr != platform::S_OK)
    {
        search.reset();
        return hr;
    }
    const bool catalog = path.rfind(u"GC:", 0) == 0;
    search = std::make_shared<TRecordingSearch>(*this, inner, path, !catalog);
    return hr;
}

// This machine joined to a domain, or to none (empty name).
class TJoinedNetManagement : public platform::INetManagement
{
public:
    explicit TJoinedNetManagement(std::u16string domain) : FDomain(std::move(domain)) {}
    uint32_t GetJoinInformation(const std::u16string&, std::u16string& name,
                                platform::NetSetupJoinStatus& status) override
    {
        name = FDomain;
        status = FDomain.empty() ? platform::NetSetupJoinStatus::Unjoined : platform::NetSetupJoinStatus::DomainName;
        return 0;
    }
    uint32_t WkstaGetInfo100(const std::u16string&, platform::WkstaInfo100& info) override
    {
        info = platform::WkstaInfo100();
        return 53;
    }
    uint32_t DsGetDcName(const std::u16string&, const std::u16string&, uint32_t,
                         platform::DomainControllerInfo& info) override
    {
        info = platform::DomainControllerInfo();
        return 1355;
    }

private:
    std::u16string FDomain;
};

// The test domain: see BuildTestDomain.
std::shared_ptr<platform::sim::SimDirectory> BuildTestDomain();
// Adds a person under "OU=People,DC=ad,DC=test" (or the given OU) and answers its DN.
std::u16string AddPerson(platform::sim::SimDirectory& directory, const std::u16string& account,
                         const std::u16string& manager = std::u16string(),
                         const std::u16string& ou = u"OU=People,DC=ad,DC=test");

// Installs a directory facet, this machine's join (to "ad.test" unless told otherwise), a manual clock and a
// clean search state for a test's lifetime.
class TDirectoryScope
{
public:
    explicit TDirectoryScope(std::shared_ptr<platform::IDirectory> directory, std::u16string joinedDomain = u"ad.test");
    ~TDirectoryScope();
    TManualClock& Clock() { return *FClock; }

private:
    platform::ScopedProvider<platform::IDirectory> FDirectory;
    platform::ScopedProvider<platform::INetManagement> FNetManagement;
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPreviousClock;
};
} // namespace DirectoryTest
