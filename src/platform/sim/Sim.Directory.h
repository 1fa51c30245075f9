// The simulated farm's directory: one domain with users, groups and computers, answering the directory
// facet (Platform.Directory.h) like a domain controller and the global catalog would. Filters are the
// LDAP text form (RFC 4515) with "&", "|", "!", equality, presence, substrings, ">=", "<=" and the
// in-chain matching rule of nested group membership; values compare with ASCII case ignored.
#pragma once

#include "Platform.Directory.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sim
{
struct SimDirectoryEntry
{
    std::u16string Dn;
    // Attribute names in their schema spelling and their raw values (as the directory sends them).
    std::vector<DirectoryAttribute> Attributes;

    void Set(const std::u16string& name, std::vector<std::string> values);
    void Add(const std::u16string& name, const std::string& value);
};

// A parsed search filter; nullptr from ParseDirectoryFilter for a malformed one.
struct SimFilter;
std::shared_ptr<const SimFilter> ParseDirectoryFilter(const std::u16string& filter);

class SimDirectory
{
public:
    // dnsDomain "halden.corp" gives the naming context "DC=halden,DC=corp"; dcHost serves it.
    SimDirectory(std::u16string dnsDomain, std::u16string netbiosDomain, std::u16string dcHost);

    const std::u16string& DnsDomain() const { return FDnsDomain; }
    const std::u16string& NetbiosDomain() const { return FNetbiosDomain; }
    const std::u16string& NamingContext() const { return FNamingContext; }
    const std::u16string& DcHost() const { return FDcHost; }

    // Adds or replaces (same DN, ASCII case ignored) an entry.
    void Put(SimDirectoryEntry entry);
    bool Remove(const std::u16string& dn);
    size_t Count() const;

    // Faults: no server answers binds; searches fail with the code (0: none).
    void SetReachable(bool reachable);
    void SetSearchError(HResult error);
    // Whether this machine counts as joined to the directory's domain (the network-management facet reads it).
    bool JoinsLocalMachine() const { return FJoinsLocalMachine; }
    void SetJoinsLocalMachine(bool joins) { FJoinsLocalMachine = joins; }

    // Searches as the directory facet does; false (and E_DS_...) when the base is unknown or the filter bad.
    HResult Search(const std::u16string& baseDn, int32_t scope, const std::u16string& filter,
                   const std::vector<std::u16string>& attributes, std::vector<DirectoryRow>& rows) const;
    bool Reachable() const;
    HResult SearchError() const;
    // Whether a server name of a path reaches this directory: the domain, the NetBIOS name, the controller.
    bool Serves(const std::u16string& server) const;

private:
    std::u16string FDnsDomain;
    std::u16string FNetbiosDomain;
    std::u16string FNamingContext;
    std::u16string FDcHost;
    bool FJoinsLocalMachine = true;
    mutable std::mutex FLock;
    std::vector<SimDirectoryEntry> FEntries; // in the order they were added
    bool FReachable = true;
    HResult FSearchError = 0;
};

// The directory facet answered by a simulated directory.
std::shared_ptr<IDirectory> NewSimDirectoryApi(std::shared_ptr<SimDirectory> directory);

// Helpers for building entries: a SID's bytes from its text, and a GUID's 16 bytes in Windows order.
std::string SidBytes(const std::u16string& sidText);
std::string GuidBytes(uint64_t seed);
// A FILETIME count as the decimal text of a large-integer attribute.
std::string LargeText(int64_t value);
} // namespace platform::sim
