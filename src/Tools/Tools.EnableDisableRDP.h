// Remote Desktop on or off for one server: read the setting, switch it through WMI (optionally with
// the firewall rules), log off the users of a server, and the two options of the tool. Every call
// blocks (meant for a background task) and answers a record or a flag with an error text; none raises.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class ISettingsStorage;
namespace platform
{
class IWmiServices;
}

struct TRDPStatus
{
    bool AllowTSConnections = false;
    bool UserAuthenticationRequired = false;
    bool IsAvailable = false;
    QString ErrorMessage;

    void Clear() { *this = TRDPStatus(); }
    bool IsEnabled() const { return IsAvailable && AllowTSConnections; }
    bool RequiresNLA() const { return IsAvailable && UserAuthenticationRequired; }
    QString ToString() const;
    static TRDPStatus CreateSuccess(bool allow, bool nla);
    static TRDPStatus CreateError(const QString& message);
};

struct TLogOffResult
{
    int32_t TotalSessions = 0;
    int32_t SuccessCount = 0;
    int32_t FailureCount = 0;
    QString ErrorMessage;

    bool IsSuccess() const { return FailureCount == 0 && ErrorMessage.isEmpty(); }
    bool IsFullSuccess() const { return IsSuccess() && TotalSessions > 0 && SuccessCount == TotalSessions; }
    bool HasPartialFailure() const { return SuccessCount > 0 && FailureCount > 0; }
    static TLogOffResult CreateSuccess(int32_t total, int32_t succeeded);
    static TLogOffResult CreateError(const QString& message);
};

struct TEnableDisableRDPOptions
{
    bool ModifyFirewall = true;
    bool LogOffUsers = false;

    void SetDefaults();
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const; // does not flush
};

// Empty (this computer), a host name, an IPv4 address or an IPv6 literal; at most 255 characters.
bool IsValidServerName(const QString& name);
// The namespace of the Remote Desktop settings, with the caller's own logon.
bool ConnectTerminalServicesWMI(const QString& serverName, std::shared_ptr<platform::IWmiServices>& services,
                                QString& errorText);
TRDPStatus GetRDPStatus(const QString& serverName);
bool SetRDPStatus(const QString& serverName, bool enable, bool modifyFirewall, QString& errorText);
// Logs off every session with a user (not session 0, disconnected sessions or listeners); one audit
// record "logoff-user" per attempt.
TLogOffResult LogOffAllUsers(const QString& serverName);
