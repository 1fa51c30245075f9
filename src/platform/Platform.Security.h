// Security facet: account look-up of a SID, the session of a process, and privileges; plus the
// conversions between a binary SID and its text form (pure functions, no provider).
// Built like the Remote Desktop Services facet (see Platform.Wts.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
enum class SidNameUse : uint32_t
{
    User = 1,
    Group,
    Domain,
    Alias,
    WellKnownGroup,
    DeletedAccount,
    Invalid,
    Unknown,
    Computer,
    Label,
    LogonSession
};

class ISecurityApi
{
public:
    virtual ~ISecurityApi() = default;

    // The account of a SID as this machine sees it. The capacities count characters with the
    // terminating zero, like the caller's buffers: a name or domain that does not fit fails with
    // ERROR_INSUFFICIENT_BUFFER. An unknown SID fails with ERROR_NONE_MAPPED, a malformed one with
    // ERROR_INVALID_SID.
    virtual bool LookupAccountSid(const std::vector<uint8_t>& sid, size_t nameCapacity, size_t domainCapacity,
                                  std::u16string& name, std::u16string& domain, SidNameUse& use) = 0;
    virtual uint32_t GetCurrentProcessId() = 0;
    virtual bool ProcessIdToSessionId(uint32_t processId, uint32_t& sessionId) = 0;
    // Enables or disables a privilege of the program's own token ("SeDebugPrivilege", ...).
    virtual bool EnablePrivilege(const std::u16string& privilegeName, bool enable) = 0;
};

std::shared_ptr<ISecurityApi> SecurityApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<ISecurityApi> SetSecurityApi(std::shared_ptr<ISecurityApi> api);

// A binary SID: revision 1, at most 15 sub-authorities, the length matching the count.
bool IsValidSid(const std::vector<uint8_t>& sid);
// "S-1-5-21-..."; fails with ERROR_INVALID_SID for a malformed SID.
bool ConvertSidToStringSid(const std::vector<uint8_t>& sid, std::u16string& text);
// The reverse; fails with ERROR_INVALID_SID for a text that is not a SID.
bool ConvertStringSidToSid(const std::u16string& text, std::vector<uint8_t>& sid);
} // namespace platform
