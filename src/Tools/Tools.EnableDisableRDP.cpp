/*
 * Reads and changes the Remote Desktop setting of a server through WMI, and logs off its users
 * through the terminal services API. The status read and the change both connect through
 * ConnectTerminalServicesWMI, which checks the name first; the log-off makes its own name check
 * and opens its own server handle. An empty name means the local computer throughout. Failures
 * come back as text in a result or an output argument, so callers test these instead of catching
 * the errors handled here. The calls keep no state between them, and the log-off does not depend
 * on the switch having been made.
 */
#include "Tools.EnableDisableRDP.h"

#include "Common.Format.h"
#include "Common.OSError.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"
#include "Platform.Wts.h"
#include "Settings.Storage.h"
#include "Tools.WMI.Helpers.h"

#include <QHostAddress>

namespace ToolsEnableDisableRDP
{
const QString RdpCategory = QStringLiteral("EnableDisableRDP");
const QString TerminalServicesNamespace = QStringLiteral("Root\\CIMv2\\TerminalServices");

QString RdpBoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// For messages and audit records only. Connecting needs the original name, since an empty one is
// what selects the local computer.
QString LogName(const QString& serverName)
{
    return serverName.isEmpty() ? QStringLiteral("localhost") : serverName;
}

QString SystemText(uint32_t code)
{
    return SystemErrorText(code);
}
} // namespace ToolsEnableDisableRDP

using namespace ToolsEnableDisableRDP;

// A readable state gives, for example, "Enabled=True, NLA=False"; otherwise the error message
// takes the place of both values.
QString TRDPStatus::ToString() const
{
    if (IsAvailable)
        return Format(QStringLiteral("Enabled=%s, NLA=%s"),
                      {RdpBoolText(AllowTSConnections), RdpBoolText(UserAuthenticationRequired)});
    return Format(QStringLiteral("Unavailable: %s"), {ErrorMessage});
}

// Sets IsAvailable, which tells callers that the two flags were really read and that a false means
// "off".
TRDPStatus TRDPStatus::CreateSuccess(bool allow, bool nla)
{
    TRDPStatus status;
    status.AllowTSConnections = allow;
    status.UserAuthenticationRequired = nla;
    status.IsAvailable = true;
    return status;
}

TRDPStatus TRDPStatus::CreateError(const QString& message)
{
    TRDPStatus status;
    status.ErrorMessage = message;
    return status;
}

// Expects succeeded to lie between 0 and total. With 5 and 3 the failure count is 2 and the
// message reads "Couldn't log off 2 of 5 sessions". With 0 and 0 there is no message, so a server
// without users is not reported as a failure.
TLogOffResult TLogOffResult::CreateSuccess(int32_t total, int32_t succeeded)
{
    TLogOffResult result;
    result.TotalSessions = total;
    result.SuccessCount = succeeded;
    result.FailureCount = total - succeeded;
    if (result.FailureCount > 0)
        result.ErrorMessage =
            Format(QStringLiteral("Couldn't log off %d of %d sessions"), {result.FailureCount, total});
    return result;
}

// For a log-off that failed as a whole. Only the message is set, which lets the caller tell this
// case from one with counted failures.
TLogOffResult TLogOffResult::CreateError(const QString& message)
{
    TLogOffResult result;
    result.ErrorMessage = message;
    return result;
}

void TEnableDisableRDPOptions::SetDefaults()
{
    ModifyFirewall = true;
    LogOffUsers = false;
}

// Setting the defaults first lets each member serve as the fallback for its own key, so the
// default values are written down in one place.
void TEnableDisableRDPOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    SetDefaults();
    ModifyFirewall = storage.ReadBool(section, QStringLiteral("ModifyFirewall"), ModifyFirewall);
    LogOffUsers = storage.ReadBool(section, QStringLiteral("LogOffUsers"), LogOffUsers);
}

void TEnableDisableRDPOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteBool(section, QStringLiteral("ModifyFirewall"), ModifyFirewall);
    storage.WriteBool(section, QStringLiteral("LogOffUsers"), LogOffUsers);
}

// Checks the form of a name, not whether the host exists. Empty is valid and means the local
// computer; more than 255 characters are refused. A name with a colon has to be a complete IPv6
// address: "fe80::1" passes, while "server:3389" does not. Other names fail on a space, a
// quotation mark or one of the listed characters, so a name with leading backslashes is refused
// too.
bool IsValidServerName(const QString& name)
{
    if (name.isEmpty())
        return true;
    if (name.size() > 255)
        return false;
    // An IPv6 literal from the computer list carries colons; it is a valid name as it stands.
    if (name.contains(QLatin1Char(':')))
    {
        const QHostAddress address(name);
        return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    for (const QChar c : name)
        if (c == QLatin1Char(' ') || c == QLatin1Char('"') || QStringLiteral("*/:<>?\\|").contains(c))
            return false;
    return true;
}

// Returns true with a connection in services, or false with the reason in errorText. Both outputs
// are cleared first, so nothing from an earlier call remains after a failure.
bool ConnectTerminalServicesWMI(const QString& serverName, std::shared_ptr<platform::IWmiServices>& services,
                                QString& errorText)
{
    services.reset();
    errorText.clear();
    if (!IsValidServerName(serverName))
    {
        errorText = Format(QStringLiteral("Invalid server name: %s"), {serverName});
        LogDebug(RdpCategory, QStringLiteral("Invalid server name rejected: %s"), {serverName});
        return false;
    }
    try
    {
        services = ConnectWMINamespace(serverName, TerminalServicesNamespace);
        LogDebug(RdpCategory, QStringLiteral("WMI connection established to %s"), {LogName(serverName)});
        return true;
    }
    catch (const EWMICallError& e)
    {
        errorText = WMICallErrorText(e);
        LogDebug(RdpCategory, QStringLiteral("WMI connection failed to %s: %s (ErrorCode: 0x%.8X)"),
                 {LogName(serverName), e.Message(), uint32_t(e.ErrorCode())});
    }
    catch (const std::exception& e)
    {
        errorText = ExceptionMessage(e);
        LogDebug(RdpCategory, QStringLiteral("WMI connection failed to %s: %s"), {LogName(serverName), errorText});
    }
    return false;
}

// Failures are returned as an error status. The allow flag is required for an answer; the NLA flag
// is an extra whose failure does not spoil the rest.
TRDPStatus GetRDPStatus(const QString& serverName)
{
    TRDPStatus status;
    std::shared_ptr<platform::IWmiServices> services;
    QString error;
    if (!ConnectTerminalServicesWMI(serverName, services, error))
        return TRDPStatus::CreateError(error);
    const QString name = LogName(serverName);
    try
    {
        platform::WmiObject setting;
        if (!QueryFirstWMIObject(*services, QStringLiteral("SELECT * FROM Win32_TerminalServiceSetting"), setting))
        {
            LogDebug(RdpCategory, QStringLiteral("Win32_TerminalServiceSetting not found on %s"), {name});
            return TRDPStatus::CreateError(QStringLiteral("No Terminal Services settings found"));
        }
        const auto settingProperties = std::make_shared<const platform::WmiObject>(std::move(setting));
        // Only the value 1 counts as allowed. The object was moved into settingProperties above,
        // so setting must not be read from here on.
        const bool allow =
            TWMIPropertyHelper::Create(settingProperties).GetInteger(QStringLiteral("AllowTSConnections"), 0) == 1;
        // Stays false as well when the query finds no general setting.
        bool nla = false;
        // Has its own try, because the outer handlers would turn an error here into an unavailable
        // status and lose the allow flag already read.
        try
        {
            platform::WmiObject general;
            if (QueryFirstWMIObject(*services,
                                    QStringLiteral("SELECT UserAuthenticationRequired FROM Win32_TSGeneralSetting"),
                                    general))
                nla = TWMIPropertyHelper::Create(std::make_shared<const platform::WmiObject>(std::move(general)))
                          .GetInteger(QStringLiteral("UserAuthenticationRequired"), 0) == 1;
        }
        catch (const std::exception&)
        {
            nla = false; // a provider without the general setting still gives the state
        }
        status = TRDPStatus::CreateSuccess(allow, nla);
        LogDebug(RdpCategory, QStringLiteral("RDP status retrieved from %s: %s"), {name, status.ToString()});
    }
    catch (const EWMICallError& e)
    {
        status = TRDPStatus::CreateError(WMICallErrorText(e));
        LogDebug(RdpCategory, QStringLiteral("Failed to get RDP status from %s: %s (0x%.8X)"),
                 {name, e.Message(), uint32_t(e.ErrorCode())});
    }
    catch (const std::exception& e)
    {
        status = TRDPStatus::CreateError(ExceptionMessage(e));
        LogDebug(RdpCategory, QStringLiteral("Failed to get RDP status from %s: %s"), {name, status.ErrorMessage});
    }
    return status;
}

// Fetches the settings object, since the method is called on that instance, and passes both
// choices in a single call. Returns false with errorText filled when the connection, the query or
// the method fails.
bool SetRDPStatus(const QString& serverName, bool enable, bool modifyFirewall, QString& errorText)
{
    errorText.clear();
    std::shared_ptr<platform::IWmiServices> services;
    if (!ConnectTerminalServicesWMI(serverName, services, errorText))
        return false;
    const QString name = LogName(serverName);
    try
    {
        platform::WmiObject setting;
        if (!QueryFirstWMIObject(*services, QStringLiteral("SELECT * FROM Win32_TerminalServiceSetting"), setting))
        {
            errorText = QStringLiteral("No Terminal Services settings found");
            LogDebug(RdpCategory, QStringLiteral("No Win32_TerminalServiceSetting found on %s"), {name});
            return false;
        }
        // Both flags travel as numbers: turning Remote Desktop off with the firewall option set
        // sends 0 and 1.
        const platform::WmiProperties in = {
            {u"AllowTSConnections", platform::WmiValue(uint64_t(enable ? 1 : 0))},
            {u"ModifyFirewallException", platform::WmiValue(uint64_t(modifyFirewall ? 1 : 0))}};
        const auto out = ExecWMIMethod(*services, setting, QStringLiteral("SetAllowTSConnections"), in);
        // The call can go through and still report a failure in its ReturnValue. CheckWMIResult
        // gives no result that is tested here, so a bad code reaches the handlers below as an
        // exception; without this line it would pass as success.
        CheckWMIResult(TWMIPropertyHelper::Create(out).GetInteger(QStringLiteral("ReturnValue"), 0));
        LogDebug(RdpCategory, QStringLiteral("RDP %s on %s (ModifyFirewall=%s)"),
                 {enable ? QStringLiteral("enabled") : QStringLiteral("disabled"), name, RdpBoolText(modifyFirewall)});
        return true;
    }
    catch (const EWMICallError& e)
    {
        errorText = WMICallErrorText(e);
        LogDebug(RdpCategory, QStringLiteral("Failed to set RDP status on %s: %s (ErrorCode: 0x%.8X)"),
                 {name, e.Message(), uint32_t(e.ErrorCode())});
    }
    catch (const std::exception& e)
    {
        errorText = ExceptionMessage(e);
    }
    return false;
}

// Lists the sessions of the server and tries to log off each one that qualifies, going on after a
// failure. Individual failures are counted; failing to open the server or to list its sessions
// ends the call with an error result that has no counts.
TLogOffResult LogOffAllUsers(const QString& serverName)
{
    const QString name = LogName(serverName);
    if (!IsValidServerName(serverName))
    {
        LogDebug(RdpCategory, QStringLiteral("LogOffAllUsers: Invalid server name rejected: %s"), {serverName});
        return TLogOffResult::CreateError(Format(QStringLiteral("Invalid server name: %s"), {serverName}));
    }
    const std::shared_ptr<platform::IWtsApi> wts = platform::WtsApi();
    // This handle has three roles below: it addresses the local computer, it is what a failed
    // OpenServer is recognised by, and it marks a handle that must not be closed.
    platform::WtsHandle server = platform::WtsCurrentServerHandle;
    try
    {
        if (!serverName.isEmpty())
        {
            server = wts->OpenServer(serverName.toStdU16String());
            if (server == platform::WtsCurrentServerHandle)
            {
                // Read at once, before another system call can replace the error code.
                const uint32_t code = platform::GetLastError();
                LogDebug(RdpCategory, QStringLiteral("WTSOpenServer failed for %s: %s"), {name, SystemText(code)});
                return TLogOffResult::CreateError(
                    Format(QStringLiteral("Couldn't open server: %s (Error: %d)"), {SystemText(code), code}));
            }
        }
        // Closes an opened handle on each way out from here, exceptions included. It is declared
        // after the failure return above, so it takes over either a real handle or the local one,
        // which it leaves alone.
        struct TCloser
        {
            platform::IWtsApi& Api;
            platform::WtsHandle Handle;
            ~TCloser()
            {
                if (Handle != platform::WtsCurrentServerHandle)
                    Api.CloseServer(Handle);
            }
        } closer{*wts, server};

        std::vector<platform::WtsSessionInfo1> sessions;
        if (!wts->EnumerateSessionsEx(server, sessions))
        {
            const uint32_t code = platform::GetLastError();
            LogDebug(RdpCategory, QStringLiteral("WTSEnumerateSessions failed for %s: %s"), {name, SystemText(code)});
            return TLogOffResult::CreateError(
                Format(QStringLiteral("Couldn't enumerate sessions: %s (Error: %d)"), {SystemText(code), code}));
        }
        int32_t total = 0, succeeded = 0;
        for (const platform::WtsSessionInfo1& session : sessions)
        {
            const auto state = platform::WtsConnectState(session.State);
            // Session 0, disconnected sessions and listeners are passed over and do not enter the
            // total. Given session 0, an active session 1, a disconnected session 2 and a
            // listener, the total is 1.
            if (session.SessionId == 0 || state == platform::WtsConnectState::Disconnected ||
                state == platform::WtsConnectState::Listen)
                continue;
            ++total;
            const bool loggedOff = wts->LogoffSession(server, session.SessionId, false);
            if (loggedOff)
            {
                ++succeeded;
                LogDebug(RdpCategory, QStringLiteral("Logged off session %d on server: %s"), {session.SessionId, name});
            }
            else
                LogDebug(RdpCategory, QStringLiteral("Failed to log off session %d on server %s: %s"),
                         {session.SessionId, name, SystemText(platform::GetLastError())});
            // One record per attempt, whether it worked or not; skipped sessions get none. It
            // follows the log line above, which still needs the error code of the failed log-off.
            // The user name is left empty.
            WriteAuditRecord(QStringLiteral("logoff-user"), TAuditTarget::OfSession(name, session.SessionId, QString()),
                             loggedOff, 0);
        }
        return TLogOffResult::CreateSuccess(total, succeeded);
    }
    catch (const std::exception& e)
    {
        // An exception part-way discards the counts, but the audit records already written for
        // earlier sessions remain.
        LogDebug(RdpCategory, QStringLiteral("Exception in LogOffAllUsers for %s: %s"), {name, ExceptionMessage(e)});
        return TLogOffResult::CreateError(ExceptionMessage(e));
    }
}
