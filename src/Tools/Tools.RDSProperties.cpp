/*
 * Reads one server's Remote Desktop Services settings over WMI into a TRDSProperties record, turns
 * the values into display texts and writes back the remote-control level. GetRDSProperties runs
 * the four getters in turn over one lazily opened connection; each getter queries a single row,
 * and the IntTo functions force its raw numbers into the enums' ranges. A query without a row
 * leaves that part at its defaults, while an exception ends the whole read and becomes the
 * record's ErrorMessage. SetRemoteControlLevel uses the same connection but throws its failures to
 * the caller, and an audit record is written on each way out.
 */
#include "Tools.RDSProperties.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "Tools.WMI.Helpers.h"

namespace ToolsRDSProperties
{
const QString PropsCategory = QStringLiteral("RDSProperties");
// The Win32_TS classes queried below live in this namespace, so a server without it fails at
// connect, before any query runs.
const QString PropsNamespace = QStringLiteral("Root\\CIMv2\\TerminalServices");

// The literal is decoded as Latin-1, so keep it to plain ASCII: a UTF-8 letter beyond that would
// turn into two wrong characters and no longer match its translation.
QString PropsText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Used for the debug log only, hence untranslated. The empty optional has to be tested first,
// because dereferencing it is undefined.
QString PropsBoolText(const std::optional<bool>& value)
{
    return !value ? QStringLiteral("Unknown") : *value ? QStringLiteral("True") : QStringLiteral("False");
}

// A mapping property allows its redirection when it reads 0 and refuses it for any other number; a
// missing, null or unreadable property leaves the redirection unknown.
std::optional<bool> RedirectionAllowed(const TWMIPropertyHelper& helper, const QString& name)
{
    const QVariant value = helper.GetValue(name);
    // This test comes before the conversion because the fallback given to VarToIntegerDef is 0,
    // and 0 means allowed: a missing property must not end up as a definite yes.
    if (VarIsNullOrEmpty(value))
        return std::nullopt;
    try
    {
        return VarToIntegerDef(value, 0) == 0;
    }
    catch (const EWMIVariantCastError&)
    {
        // Caught here so that one value that isn't a number costs only its own redirection and
        // doesn't abort the rest of the read.
        return std::nullopt;
    }
}
} // namespace ToolsRDSProperties

using namespace ToolsRDSProperties;

// The range is checked on the full int32_t before the cast, since the enum is stored in a uint8_t:
// 256 cast directly would wrap to 0 and pass for rclDisabled, whereas here it gives rclUnknown.
TRemoteControlLevel IntToRemoteControlLevel(int32_t value)
{
    return value >= 0 && value <= 4 ? TRemoteControlLevel(value) : TRemoteControlLevel::rclUnknown;
}

TSecurityLayer IntToSecurityLayer(int32_t value)
{
    return value >= 0 && value <= 2 ? TSecurityLayer(value) : TSecurityLayer::slNegotiate;
}

// The range starts at 1, so the 0 that GetSecuritySettings passes for a missing property also
// lands on elClientCompatible; 3 stays elHigh.
TEncryptionLevel IntToEncryptionLevel(int32_t value)
{
    return value >= 1 && value <= 4 ? TEncryptionLevel(value) : TEncryptionLevel::elClientCompatible;
}

// 1 to 5 are kept; 0, as read for a missing ColorDepth, and 6 both give rcd32Bit.
TRDSColorDepth IntToColorDepth(int32_t value)
{
    return value >= 1 && value <= 5 ? TRDSColorDepth(value) : TRDSColorDepth::rcd32Bit;
}

// These words go into the audit record, so they stay the same whatever language the program runs
// in. Changing one breaks comparison with records already written.
QString RemoteControlLevelToString(TRemoteControlLevel level)
{
    switch (level)
    {
    case TRemoteControlLevel::rclDisabled:
        return QStringLiteral("Disabled");
    case TRemoteControlLevel::rclFullControlWithPermission:
        return QStringLiteral("FullControlWithPermission");
    case TRemoteControlLevel::rclFullControlNoPermission:
        return QStringLiteral("FullControlNoPermission");
    case TRemoteControlLevel::rclViewOnlyWithPermission:
        return QStringLiteral("ViewOnlyWithPermission");
    case TRemoteControlLevel::rclViewOnlyNoPermission:
        return QStringLiteral("ViewOnlyNoPermission");
    default:
        return QStringLiteral("Unknown");
    }
}

// The translated counterpart of RemoteControlLevelToString, for people to read; a new level needs
// a case in both, or it shows as Unknown.
QString RemoteControlLevelToDisplayText(TRemoteControlLevel level)
{
    switch (level)
    {
    case TRemoteControlLevel::rclDisabled:
        return PropsText("Disabled");
    case TRemoteControlLevel::rclFullControlWithPermission:
        return PropsText("Full Control (With Permission)");
    case TRemoteControlLevel::rclFullControlNoPermission:
        return PropsText("Full Control (No Permission)");
    case TRemoteControlLevel::rclViewOnlyWithPermission:
        return PropsText("View Only (With Permission)");
    case TRemoteControlLevel::rclViewOnlyNoPermission:
        return PropsText("View Only (No Permission)");
    default:
        return PropsText("Unknown");
    }
}

// Takes the raw number, so a value outside the enum can be shown as Unknown instead of being
// forced to Negotiate as IntToSecurityLayer does.
QString SecurityLayerToText(int32_t value)
{
    switch (value)
    {
    case 0:
        return PropsText("RDP Security Layer");
    case 1:
        return PropsText("Negotiate");
    case 2:
        return PropsText("SSL (TLS 1.0)");
    default:
        return PropsText("Unknown");
    }
}

QString SecurityLayerToText(TSecurityLayer layer)
{
    // The cast picks the int32_t overload. An enum class doesn't convert by itself, so without the
    // cast this function would call itself without end.
    return SecurityLayerToText(int32_t(layer));
}

// 0 has no case and gives Unknown. That is the EncryptionLevel a fresh TRDSSecuritySettings holds,
// so a server that returned no row isn't shown with a definite level.
QString EncryptionLevelToText(int32_t value)
{
    switch (value)
    {
    case 1:
        return PropsText("Low");
    case 2:
        return PropsText("Client Compatible");
    case 3:
        return PropsText("High");
    case 4:
        return PropsText("FIPS Compliant");
    default:
        return PropsText("Unknown");
    }
}

QString EncryptionLevelToText(TEncryptionLevel level)
{
    // As with the security layer, the cast is what keeps this from calling itself.
    return EncryptionLevelToText(int32_t(level));
}

// A fresh TRDSClientSettings holds depth 0, which reads Unknown here; a depth that went through
// IntToColorDepth is within 1 to 5 and has a text.
QString ColorDepthToText(int32_t value)
{
    switch (value)
    {
    case 1:
        return PropsText("8-bit (256 colors)");
    case 2:
        return PropsText("15-bit");
    case 3:
        return PropsText("16-bit (High Color)");
    case 4:
        return PropsText("24-bit (True Color)");
    case 5:
        return PropsText("32-bit (Highest Quality)");
    default:
        return PropsText("Unknown");
    }
}

QString ColorDepthToText(TRDSColorDepth depth)
{
    return ColorDepthToText(int32_t(depth));
}

// One policy source other than 0 is enough, and colour depth counts along with the redirections:
// with only PolicySourceColorDepth at 1 the result is true. A new client setting with a policy
// source must be added here.
bool TRDSClientSettings::IsAnyControlledByPolicy() const
{
    return IsDriveRedirectionControlledByPolicy() || IsClipboardRedirectionControlledByPolicy() ||
           IsPrinterRedirectionControlledByPolicy() || IsAudioRedirectionControlledByPolicy() ||
           IsCOMPortRedirectionControlledByPolicy() || IsColorDepthControlledByPolicy();
}

// Only stores the values; the connection is opened by the first call that needs it, which is why
// the password is kept until destruction.
TRDSPropertiesWMI::TRDSPropertiesWMI(const QString& machineName, const QString& userName, const QString& password)
    : FMachineName(machineName), FUserName(userName), FPassword(password)
{
    LogDebug(PropsCategory, QStringLiteral("RDS properties WMI created for server: %s"), {FMachineName});
}

TRDSPropertiesWMI::~TRDSPropertiesWMI()
{
    Disconnect();
    WipeSecret(FPassword);
}

// Pointer and flag change together: FConnected left true over an empty FServices would let the
// next query dereference null.
void TRDSPropertiesWMI::Disconnect()
{
    FServices.reset();
    FConnected = false;
}

void TRDSPropertiesWMI::EnsureConnected()
{
    if (FConnected)
        return;
    LogDebug(PropsCategory, QStringLiteral("Connecting to WMI namespace on %s: %s"), {FMachineName, PropsNamespace});
    // WMI refuses explicit credentials on a local connection, so an empty machine name drops them;
    // without a user name the password is dropped as well, and the connection runs under the
    // current account.
    const bool withCredentials = !FMachineName.isEmpty() && !FUserName.isEmpty();
    FServices = ConnectWMINamespace(FMachineName, PropsNamespace, withCredentials ? FUserName : QString(),
                                    withCredentials ? FPassword : QString());
    // Set only after the connect has returned. If it throws, the flag stays false and the next
    // call tries again instead of using an empty FServices.
    FConnected = true;
    LogDebug(PropsCategory, QStringLiteral("WMI connection established to %s: %s"), {FMachineName, PropsNamespace});
}

// Dereferences FServices, so EnsureConnected must have run. Takes the first row only; with no row
// it returns false and leaves the caller's pointer untouched.
bool TRDSPropertiesWMI::QuerySingleObject(const QString& wql, std::shared_ptr<const platform::WmiObject>& properties)
{
    platform::WmiObject object;
    if (!QueryFirstWMIObject(*FServices, wql, object))
        return false;
    properties = std::make_shared<const platform::WmiObject>(std::move(object));
    return true;
}

TRDSRemoteControlSettings TRDSPropertiesWMI::GetRemoteControlSettings()
{
    TRDSRemoteControlSettings result;
    LogDebug(PropsCategory, QStringLiteral("Retrieving remote control settings from %s"), {FMachineName});
    EnsureConnected();
    std::shared_ptr<const platform::WmiObject> properties;
    // The names selected here must match those read through the helper below: a property left out
    // of the SELECT is missing from the row and silently takes the fallback 0.
    if (!QuerySingleObject(
            QStringLiteral("SELECT LevelOfControl, PolicySourceLevelOfControl FROM Win32_TSRemoteControlSetting"),
            properties))
        return result;
    const auto helper = TWMIPropertyHelper::Create(properties);
    // The raw number is kept for the log line, so a reported 7 is still visible there although the
    // record says rclUnknown.
    const int32_t level = helper.GetInteger(QStringLiteral("LevelOfControl"), 0);
    result.LevelOfControl = IntToRemoteControlLevel(level);
    result.PolicySourceLevelOfControl = helper.GetInteger(QStringLiteral("PolicySourceLevelOfControl"), 0);
    LogDebug(PropsCategory, QStringLiteral("Remote control settings retrieved: Level: %d, PolicySource: %d"),
             {level, result.PolicySourceLevelOfControl});
    return result;
}

TRDSSessionSettings TRDSPropertiesWMI::GetSessionSettings()
{
    TRDSSessionSettings result;
    LogDebug(PropsCategory, QStringLiteral("Retrieving session settings from %s"), {FMachineName});
    EnsureConnected();
    std::shared_ptr<const platform::WmiObject> properties;
    if (!QuerySingleObject(QStringLiteral("SELECT ActiveSessionLimit, DisconnectedSessionLimit, IdleSessionLimit, "
                                          "PolicySourceActiveSessionLimit, PolicySourceDisconnectedSessionLimit, "
                                          "PolicySourceIdleSessionLimit FROM Win32_TSSessionSetting"),
                           properties))
        return result;
    const auto helper = TWMIPropertyHelper::Create(properties);
    // Stored as reported, in milliseconds: 3600000 stands for 60 minutes, and conversion is left
    // to the display side. 0 means no limit, and a missing property also reads as 0.
    result.ActiveSessionLimit = helper.GetCardinal(QStringLiteral("ActiveSessionLimit"), 0);
    result.DisconnectedSessionLimit = helper.GetCardinal(QStringLiteral("DisconnectedSessionLimit"), 0);
    result.IdleSessionLimit = helper.GetCardinal(QStringLiteral("IdleSessionLimit"), 0);
    result.PolicySourceActiveSessionLimit = helper.GetInteger(QStringLiteral("PolicySourceActiveSessionLimit"), 0);
    result.PolicySourceDisconnectedSessionLimit =
        helper.GetInteger(QStringLiteral("PolicySourceDisconnectedSessionLimit"), 0);
    result.PolicySourceIdleSessionLimit = helper.GetInteger(QStringLiteral("PolicySourceIdleSessionLimit"), 0);
    LogDebug(PropsCategory, QStringLiteral("Session settings retrieved: Active: %u, Disconnected: %u, Idle: %u"),
             {result.ActiveSessionLimit, result.DisconnectedSessionLimit, result.IdleSessionLimit});
    return result;
}

TRDSSecuritySettings TRDSPropertiesWMI::GetSecuritySettings()
{
    TRDSSecuritySettings result;
    LogDebug(PropsCategory, QStringLiteral("Retrieving security settings from %s"), {FMachineName});
    EnsureConnected();
    std::shared_ptr<const platform::WmiObject> properties;
    if (!QuerySingleObject(QStringLiteral("SELECT SecurityLayer, MinEncryptionLevel, CertificateName, "
                                          "PolicySourceSecurityLayer, PolicySourceMinEncryptionLevel "
                                          "FROM Win32_TSGeneralSetting"),
                           properties))
        return result;
    const auto helper = TWMIPropertyHelper::Create(properties);
    result.SecurityLayer = IntToSecurityLayer(helper.GetInteger(QStringLiteral("SecurityLayer"), 0));
    // WMI calls it MinEncryptionLevel, the record EncryptionLevel; the same holds for its policy
    // source below.
    result.EncryptionLevel = IntToEncryptionLevel(helper.GetInteger(QStringLiteral("MinEncryptionLevel"), 0));
    result.CertificateName = helper.GetString(QStringLiteral("CertificateName"), QString());
    result.PolicySourceSecurityLayer = helper.GetInteger(QStringLiteral("PolicySourceSecurityLayer"), 0);
    result.PolicySourceEncryptionLevel = helper.GetInteger(QStringLiteral("PolicySourceMinEncryptionLevel"), 0);
    // Logs the values after the range check, so a reported layer of 9 appears as Negotiate.
    LogDebug(PropsCategory, QStringLiteral("Security settings retrieved: Layer: %s, Encryption: %s"),
             {SecurityLayerToText(result.SecurityLayer), EncryptionLevelToText(result.EncryptionLevel)});
    return result;
}

TRDSClientSettings TRDSPropertiesWMI::GetClientSettings()
{
    TRDSClientSettings result;
    LogDebug(PropsCategory, QStringLiteral("Retrieving client settings from %s"), {FMachineName});
    EnsureConnected();
    std::shared_ptr<const platform::WmiObject> properties;
    if (!QuerySingleObject(
            QStringLiteral(
                "SELECT DriveMapping, ClipboardMapping, WindowsPrinterMapping, AudioMapping, COMPortMapping, "
                "ColorDepth, PolicySourceDriveMapping, PolicySourceClipboardMapping, "
                "PolicySourceWindowsPrinterMapping, PolicySourceAudioMapping, PolicySourceCOMPortMapping, "
                "PolicySourceColorDepth FROM Win32_TSClientSetting"),
            properties))
        return result;
    const auto helper = TWMIPropertyHelper::Create(properties);
    // The sense is turned round: a mapping of 0 gives true, 1 gives false.
    result.DriveRedirection = RedirectionAllowed(helper, QStringLiteral("DriveMapping"));
    result.ClipboardRedirection = RedirectionAllowed(helper, QStringLiteral("ClipboardMapping"));
    result.PrinterRedirection = RedirectionAllowed(helper, QStringLiteral("WindowsPrinterMapping"));
    result.AudioRedirection = RedirectionAllowed(helper, QStringLiteral("AudioMapping"));
    result.COMPortRedirection = RedirectionAllowed(helper, QStringLiteral("COMPortMapping"));
    result.ColorDepth = IntToColorDepth(helper.GetInteger(QStringLiteral("ColorDepth"), 0));
    result.PolicySourceDriveRedirection = helper.GetInteger(QStringLiteral("PolicySourceDriveMapping"), 0);
    result.PolicySourceClipboardRedirection = helper.GetInteger(QStringLiteral("PolicySourceClipboardMapping"), 0);
    result.PolicySourcePrinterRedirection = helper.GetInteger(QStringLiteral("PolicySourceWindowsPrinterMapping"), 0);
    result.PolicySourceAudioRedirection = helper.GetInteger(QStringLiteral("PolicySourceAudioMapping"), 0);
    result.PolicySourceCOMPortRedirection = helper.GetInteger(QStringLiteral("PolicySourceCOMPortMapping"), 0);
    result.PolicySourceColorDepth = helper.GetInteger(QStringLiteral("PolicySourceColorDepth"), 0);
    LogDebug(PropsCategory, QStringLiteral("Client settings retrieved: Drive: %s, Clipboard: %s, Printer: %s"),
             {PropsBoolText(result.DriveRedirection), PropsBoolText(result.ClipboardRedirection),
              PropsBoolText(result.PrinterRedirection)});
    return result;
}

TRDSProperties TRDSPropertiesWMI::GetRDSProperties()
{
    // Declared outside the try block so that parts already read survive a failure: if the security
    // query throws, remote control and session are filled, while security and client keep their
    // defaults.
    TRDSProperties result;
    LogInfo(PropsCategory, PropsText("Retrieving RDS properties from %s"), {FMachineName});
    try
    {
        EnsureConnected();
        result.RemoteControl = GetRemoteControlSettings();
        result.Session = GetSessionSettings();
        result.Security = GetSecuritySettings();
        result.Client = GetClientSettings();
        LogInfo(PropsCategory, PropsText("RDS properties retrieved from %s"), {FMachineName});
    }
    catch (const std::exception& e)
    {
        QString message = ExceptionMessage(e);
        // The handler catches the common base, so the cast finds out whether this is a WMI call
        // error, which has its own wording.
        if (const auto* call = dynamic_cast<const EWMICallError*>(&e))
            message = WMICallErrorText(*call);
        // Lower-cased first so that "Invalid Namespace" matches too. Only ErrorMessage gets the
        // friendlier sentence; the log line below keeps the original text for diagnosis.
        result.ErrorMessage = message.toLower().contains(QStringLiteral("namespace"))
                                  ? PropsText("Remote Desktop Services role is not installed on this server.")
                                  : message;
        LogError(PropsCategory, PropsText("Couldn't retrieve RDS properties from %s: %s"), {FMachineName, message});
    }
    return result;
}

void TRDSPropertiesWMI::SetRemoteControlLevel(TRemoteControlLevel level)
{
    LogInfo(PropsCategory, PropsText("Setting remote control level on %s: %s"),
            {FMachineName, RemoteControlLevelToDisplayText(level)});
    // Must be declared before audit: locals are destroyed in reverse order, and the audit
    // destructor still reads this variable through a reference.
    bool succeeded = false;
    struct TAudit
    {
        const QString& Server;
        TRemoteControlLevel Level;
        const bool& Succeeded;
        // Runs on a normal return and while an exception unwinds, so the throws below need no
        // audit call of their own. It sees the value Succeeded has at that moment, not the one at
        // construction.
        ~TAudit()
        {
            WriteAuditRecord(QStringLiteral("set-remote-control"),
                             TAuditTarget::OfServer(Server, RemoteControlLevelToString(Level)), Succeeded, 0);
        }
    } audit{FMachineName, level, succeeded};

    // Stops before connecting, since rclUnknown is only a marker and its 255 would otherwise be
    // sent to the server as a level. It comes after audit is set up, so this refusal is recorded
    // as well.
    if (level == TRemoteControlLevel::rclUnknown)
        throw EWMIError(int32_t(0x80041008), QStringLiteral("SetRemoteControlLevel"), FMachineName);
    EnsureConnected();
    platform::WmiObject setting;
    // Fetches the whole object, not just two properties as the getter does, because the method is
    // then run on this instance. Here a missing row is an error, as there is nothing to write to.
    if (!QueryFirstWMIObject(*FServices, QStringLiteral("SELECT * FROM Win32_TSRemoteControlSetting"), setting))
        throw Exception(QStringLiteral("No Terminal Services settings found"));
    const auto out = ExecWMIMethod(*FServices, setting, QStringLiteral("RemoteControl"),
                                   {{u"LevelOfControl", platform::WmiValue(int64_t(level))}});
    const int32_t returnValue = TWMIPropertyHelper::Create(out).GetInteger(QStringLiteral("ReturnValue"), 0);
    // The call can go through and still be turned down by the provider, which reports that as a
    // number other than 0. Throwing here leaves succeeded false for the audit record.
    if (returnValue != 0)
    {
        LogError(PropsCategory, PropsText("Couldn't set remote control level on %s. Error code: %d"),
                 {FMachineName, returnValue});
        throw EWMIError(returnValue, QStringLiteral("SetRemoteControlLevel"), FMachineName);
    }
    // Set only once the provider has returned 0; moved any earlier, a failed write would be
    // audited as done.
    succeeded = true;
    LogInfo(PropsCategory, PropsText("Remote control level set successfully on %s"), {FMachineName});
}
