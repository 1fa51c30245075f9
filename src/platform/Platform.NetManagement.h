// Network management facet: this machine's domain join, a remote workstation's name and LAN group, the
// domain controller look-up and the network browse list. Built like the Remote Desktop Services facet (Platform.Wts.h).
//
// - Calls answer a NET_API_STATUS-style code (0 on success, a Windows error code otherwise) and leave
//   it as the thread's last error. Results are plain records; there is no buffer to free.
// - While nothing is installed, a fallback answers ERROR_NOT_SUPPORTED: this machine is then taken as
//   joined to no domain, and no remote workstation answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
enum class NetSetupJoinStatus : uint32_t
{
    Unknown = 0,
    Unjoined = 1,
    WorkgroupName = 2,
    DomainName = 3
};

// Workstation information, level 100.
struct WkstaInfo100
{
    uint32_t PlatformId = 500;
    std::u16string ComputerName;
    std::u16string LanGroup; // the domain or workgroup
    uint32_t VersionMajor = 10;
    uint32_t VersionMinor = 0;
};

struct DomainControllerInfo
{
    std::u16string DomainControllerName;    // "\\dc01.corp.example"
    std::u16string DomainControllerAddress; // "\\10.0.0.1"
    std::u16string DomainName;              // DNS or flat name, as the flags asked
    std::u16string DnsForestName;
};

constexpr uint32_t DS_IS_FLAT_NAME = 0x00010000;
constexpr uint32_t DS_RETURN_DNS_NAME = 0x40000000;
constexpr uint32_t ERROR_NO_SUCH_DOMAIN = 1355;
constexpr uint32_t NERR_Success = 0;
constexpr uint32_t ERROR_NO_BROWSER_SERVERS_FOUND = 6118;

// Server types of the browse list (a bit mask; SV_TYPE_ALL matches every entry).
constexpr uint32_t SV_TYPE_WORKSTATION = 0x00000001;
constexpr uint32_t SV_TYPE_SERVER = 0x00000002;
constexpr uint32_t SV_TYPE_SQLSERVER = 0x00000004;
constexpr uint32_t SV_TYPE_DOMAIN_CTRL = 0x00000008;
constexpr uint32_t SV_TYPE_DOMAIN_BAKCTRL = 0x00000010;
constexpr uint32_t SV_TYPE_TERMINALSERVER = 0x02000000;
constexpr uint32_t SV_TYPE_DOMAIN_ENUM = 0x80000000;
constexpr uint32_t SV_TYPE_ALL = 0xFFFFFFFF;

// An entry of the browse list, level 101: a machine, or a domain in a domain enumeration.
struct ServerInfo101
{
    uint32_t PlatformId = 500;
    std::u16string Name;
    uint32_t VersionMajor = 10;
    uint32_t VersionMinor = 0;
    uint32_t Type = 0;
    std::u16string Comment;
};

class INetManagement
{
public:
    virtual ~INetManagement() = default;
    // The join state of a machine (empty server: this one) and its domain or workgroup name.
    virtual uint32_t GetJoinInformation(const std::u16string& server, std::u16string& name,
                                        NetSetupJoinStatus& status) = 0;
    // server as a UNC prefix ("\\name" or "\\10.0.0.5").
    virtual uint32_t WkstaGetInfo100(const std::u16string& server, WkstaInfo100& info) = 0;
    // A domain controller of the domain, located from computerName's view (empty: this machine).
    virtual uint32_t DsGetDcName(const std::u16string& computerName, const std::u16string& domainName, uint32_t flags,
                                 DomainControllerInfo& info) = 0;
    // One page of the browse list at level 101: the machines of any of the types in serverType, in the
    // domain (empty: this machine's own), or the domains themselves with SV_TYPE_DOMAIN_ENUM. The resume
    // handle starts at 0 and is handed back unchanged with the next call; the call answers
    // ERROR_MORE_DATA while pages are left, 0 with the last page, or an error such as
    // ERROR_NO_BROWSER_SERVERS_FOUND. Implementations without a browse list answer ERROR_NOT_SUPPORTED.
    virtual uint32_t ServerEnum(uint32_t serverType, const std::u16string& domain, std::vector<ServerInfo101>& entries,
                                uint32_t& resumeHandle);
};

std::shared_ptr<INetManagement> NetManagementApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<INetManagement> SetNetManagementApi(std::shared_ptr<INetManagement> api);
} // namespace platform
