// Directory facet: objects and paged searches of an LDAP directory addressed by ADsPath-style paths.
// Built like the WMI facet (Platform.Wmi.h): calls answer an HRESULT; results are plain records.
//
// Paths:
//   "LDAP://RootDSE", "LDAP://server/RootDSE"      the root object of this machine's domain or of a server
//   "LDAP://server/DN", "LDAP://DN"                  an object, at a server or serverless; "/" inside the DN is "\/"
//   "GC://server", "GC://server/DN"                  the global catalog
// A server is a host name or address with an optional ":port".
//
// Rows carry the raw values the directory sent (UTF-8 text or binary); ReadDirectoryColumn types them by
// the attribute's syntax, as the directory client of the platform would. Two implementations: the LDAP
// client (Platform.Directory.Ldap.h) and the simulated farm's directory (sim/Sim.Directory.h). While nothing is
// installed, a fallback answers HResultFromWin32(ERROR_NOT_SUPPORTED) to every call.
#pragma once

#include "Platform.Wmi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
constexpr HResult S_ADS_NOMORE_ROWS = 0x00005012;
constexpr HResult E_ADS_BAD_PATHNAME = 0x80005000;
constexpr HResult E_ADS_UNKNOWN_OBJECT = 0x80005004;
constexpr HResult E_ADS_PROPERTY_NOT_FOUND = 0x8000500D;
constexpr HResult E_DS_NO_SUCH_OBJECT = 0x80072030;     // the object named does not exist
constexpr HResult E_DS_INVALID_DN_SYNTAX = 0x80072032;  // the path's DN is malformed
constexpr HResult E_DS_SERVER_DOWN = 0x8007203A;        // no server answered
constexpr HResult E_DS_TIMELIMIT_EXCEEDED = 0x80072023; // the search outlived its time limit
constexpr HResult E_DS_FILTER_UNKNOWN = 0x80072037;     // the filter is malformed
constexpr HResult E_DS_UNWILLING_TO_PERFORM = 0x80072035;
constexpr HResult E_LOGON_FAILURE = 0x8007052E; // the bind's credentials were refused
// ERROR_NETWORK_ACCESS_DENIED: the run may not reach that server (KORVANE_NETWORK=loopback and the server is not on
// this machine); the provider error's text names the refused servers.
constexpr HResult E_DS_SERVER_NOT_ALLOWED = 0x80070041;

// The value types of the directory client, by code.
enum class AdsType : uint32_t
{
    Invalid = 0,
    DnString = 1,
    CaseExactString = 2,
    CaseIgnoreString = 3,
    PrintableString = 4,
    NumericString = 5,
    Boolean = 6,
    Integer = 7,
    OctetString = 8,
    UtcTime = 9,
    LargeInteger = 10
};

// One attribute of a row or object as the directory sent it.
struct DirectoryAttribute
{
    std::u16string Name;
    std::vector<std::string> Values; // raw bytes: UTF-8 text, decimal numbers, generalized time or binary
};

struct DirectoryRow
{
    std::u16string Dn;
    std::vector<DirectoryAttribute> Attributes;

    // The attribute of that name (ASCII case ignored), or nullptr.
    const DirectoryAttribute* Find(const std::u16string& name) const;
};

struct DirectoryTime
{
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

struct DirectoryValue
{
    std::u16string Text;        // the string types
    bool Flag = false;          // Boolean
    int64_t Number = 0;         // Integer (32-bit range) and LargeInteger
    std::vector<uint8_t> Bytes; // OctetString
    DirectoryTime Time;         // UtcTime; all 0 when the text was not a time
};

struct DirectoryColumn
{
    std::u16string Name;
    AdsType Type = AdsType::Invalid;
    std::vector<DirectoryValue> Values; // a value that does not parse as its type is left out
};

// The value type of an attribute by its name (the syntaxes of the directory's schema the program reads);
// every attribute not known as another type is a case-ignore string.
AdsType DirectoryAttributeType(const std::u16string& name);
// Types a raw attribute. False when the row has no such attribute or it has no values.
bool ReadDirectoryColumn(const DirectoryRow& row, const std::u16string& name, DirectoryColumn& column);
// "yyyymmddhhmmss[.f]Z" (generalized time); false for anything else.
bool ParseGeneralizedTime(const std::string& text, DirectoryTime& time);

// A path split into its parts (see the top of this file).
struct DirectoryPath
{
    bool GlobalCatalog = false; // "GC:"
    std::u16string Server;      // empty: serverless
    std::u16string Dn;          // with "\/" turned back into "/"; empty for the root of a catalog
    bool RootDse = false;
};
// False for a path of another scheme, a server that is not a host name or address with an optional port,
// or an empty DN where one is needed.
bool ParseDirectoryPath(const std::u16string& path, DirectoryPath& parts);

struct DirectorySearchPreferences
{
    int32_t Scope = 2; // 0 base, 1 one level, 2 subtree
    uint32_t PageSize = 100;
    uint32_t TimeLimitSeconds = 5; // on the directory's side
    uint32_t TimeoutSeconds = 5;   // on the client's side
    bool ChaseReferrals = false;
};

// A bound search object (IDirectorySearch): preferences, one search at a time, rows pulled one by one.
class IDirectorySearch
{
public:
    virtual ~IDirectorySearch() = default;
    // The name of the server that serves the bound object; empty when unknown.
    virtual std::u16string ServerName() = 0;
    virtual void SetPreferences(const DirectorySearchPreferences& preferences) = 0;
    virtual HResult ExecuteSearch(const std::u16string& filter, const std::vector<std::u16string>& attributes) = 0;
    // S_OK with the next row, S_ADS_NOMORE_ROWS after the last one, or a failure (rows read so far stand).
    virtual HResult GetNextRow(DirectoryRow& row) = 0;
    // Ends the running search (CloseSearchHandle); a new ExecuteSearch may follow.
    virtual void CloseSearch() = 0;
};

// The steps of reading the children of "GC:", in order; a failure names the step it happened in.
enum class GlobalCatalogStep
{
    Bind,      // binding "GC:" as a container
    Enumerate, // building an enumerator over it
    Fetch,     // fetching its children
};

class IDirectory
{
public:
    virtual ~IDirectory() = default;
    // Binds a path as a search object.
    virtual HResult OpenSearch(const std::u16string& path, std::shared_ptr<IDirectorySearch>& search) = 0;
    // Reads attributes of the object at a path (its RootDSE included) with a base search.
    virtual HResult GetObject(const std::u16string& path, const std::vector<std::u16string>& attributes,
                              DirectoryRow& object) = 0;
    // The children of "GC:": the path of each global catalog ("GC://server"). A failure names its step in
    // failedStep.
    virtual HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths, GlobalCatalogStep& failedStep) = 0;
    // The provider's own error of the calling thread's last failed call (ADsGetLastError): false when none.
    virtual bool LastProviderError(uint32_t& code, std::u16string& text, std::u16string& provider);
};

std::shared_ptr<IDirectory> DirectoryApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IDirectory> SetDirectoryApi(std::shared_ptr<IDirectory> api);

// The message text of a directory HRESULT (the client's own codes, then the system's).
std::string DirectoryResultMessage(HResult hr);

// UTF-8 and UTF-16 conversions of directory text; invalid UTF-8 becomes U+FFFD.
std::u16string DirectoryTextFromUtf8(const std::string& text);
std::string DirectoryTextToUtf8(const std::u16string& text);
} // namespace platform
