// The Remote Desktop Services settings of one server (remote control, session limits, security,
// client redirection) read from WMI into one record, their display texts, and the one setting the
// program writes: the remote-control level.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform
{
class IWmiServices;
struct WmiObject;
} // namespace platform

// The ordinal is WMI's LevelOfControl; rclUnknown stands for any other number the provider reports.
enum class TRemoteControlLevel : uint8_t
{
    rclDisabled = 0,
    rclFullControlWithPermission = 1,
    rclFullControlNoPermission = 2,
    rclViewOnlyWithPermission = 3,
    rclViewOnlyNoPermission = 4,
    rclUnknown = 255
};

enum class TSecurityLayer : uint8_t
{
    slRDPSecurity = 0,
    slNegotiate = 1,
    slSSL = 2
};

enum class TEncryptionLevel : uint8_t
{
    elLow = 1,
    elClientCompatible = 2,
    elHigh = 3,
    elFIPSCompliant = 4
};

enum class TRDSColorDepth : uint8_t
{
    rcd8Bit = 1,
    rcd15Bit = 2,
    rcd16Bit = 3,
    rcd24Bit = 4,
    rcd32Bit = 5
};

// 0..4 keep their level; any other number is rclUnknown, never a definite setting.
TRemoteControlLevel IntToRemoteControlLevel(int32_t value);
TSecurityLayer IntToSecurityLayer(int32_t value);     // out of range: slNegotiate
TEncryptionLevel IntToEncryptionLevel(int32_t value); // out of range: elClientCompatible
TRDSColorDepth IntToColorDepth(int32_t value);        // out of range: rcd32Bit

QString RemoteControlLevelToString(TRemoteControlLevel level); // key text, not translated
QString RemoteControlLevelToDisplayText(TRemoteControlLevel level);
QString SecurityLayerToText(TSecurityLayer layer);
QString SecurityLayerToText(int32_t value);
QString EncryptionLevelToText(TEncryptionLevel level);
QString EncryptionLevelToText(int32_t value);
QString ColorDepthToText(TRDSColorDepth depth);
QString ColorDepthToText(int32_t value);

struct TRDSRemoteControlSettings
{
    TRemoteControlLevel LevelOfControl = TRemoteControlLevel::rclDisabled;
    int32_t PolicySourceLevelOfControl = 0;
    bool IsControlledByPolicy() const { return PolicySourceLevelOfControl != 0; }
};

struct TRDSSessionSettings
{
    uint32_t ActiveSessionLimit = 0; // 0: no limit
    uint32_t DisconnectedSessionLimit = 0;
    uint32_t IdleSessionLimit = 0;
    int32_t PolicySourceActiveSessionLimit = 0;
    int32_t PolicySourceDisconnectedSessionLimit = 0;
    int32_t PolicySourceIdleSessionLimit = 0;
    bool IsActiveSessionControlledByPolicy() const { return PolicySourceActiveSessionLimit != 0; }
    bool IsDisconnectedSessionControlledByPolicy() const { return PolicySourceDisconnectedSessionLimit != 0; }
    bool IsIdleSessionControlledByPolicy() const { return PolicySourceIdleSessionLimit != 0; }
};

struct TRDSSecuritySettings
{
    TSecurityLayer SecurityLayer = TSecurityLayer::slRDPSecurity;
    TEncryptionLevel EncryptionLevel = TEncryptionLevel(0);
    QString CertificateName;
    int32_t PolicySourceSecurityLayer = 0;
    int32_t PolicySourceEncryptionLevel = 0;
    bool IsSecurityLayerControlledByPolicy() const { return PolicySourceSecurityLayer != 0; }
    bool IsEncryptionLevelControlledByPolicy() const { return PolicySourceEncryptionLevel != 0; }
};

// A redirection is allowed (true), refused (false), or unknown (empty: the property was missing, null
// or not a number), which is never shown as a definite setting.
struct TRDSClientSettings
{
    std::optional<bool> DriveRedirection;
    std::optional<bool> ClipboardRedirection;
    std::optional<bool> PrinterRedirection;
    std::optional<bool> AudioRedirection;
    std::optional<bool> COMPortRedirection;
    TRDSColorDepth ColorDepth = TRDSColorDepth(0);
    int32_t PolicySourceDriveRedirection = 0;
    int32_t PolicySourceClipboardRedirection = 0;
    int32_t PolicySourcePrinterRedirection = 0;
    int32_t PolicySourceAudioRedirection = 0;
    int32_t PolicySourceCOMPortRedirection = 0;
    int32_t PolicySourceColorDepth = 0;
    bool IsDriveRedirectionControlledByPolicy() const { return PolicySourceDriveRedirection != 0; }
    bool IsClipboardRedirectionControlledByPolicy() const { return PolicySourceClipboardRedirection != 0; }
    bool IsPrinterRedirectionControlledByPolicy() const { return PolicySourcePrinterRedirection != 0; }
    bool IsAudioRedirectionControlledByPolicy() const { return PolicySourceAudioRedirection != 0; }
    bool IsCOMPortRedirectionControlledByPolicy() const { return PolicySourceCOMPortRedirection != 0; }
    bool IsColorDepthControlledByPolicy() const { return PolicySourceColorDepth != 0; }
    bool IsAnyControlledByPolicy() const;
};

struct TRDSProperties
{
    TRDSRemoteControlSettings RemoteControl;
    TRDSSessionSettings Session;
    TRDSSecuritySettings Security;
    TRDSClientSettings Client;
    QString ErrorMessage;
    bool HasError() const { return !ErrorMessage.isEmpty(); }
};

// One load or one apply inside one background task; never shared.
class TRDSPropertiesWMI
{
public:
    TRDSPropertiesWMI(const QString& machineName, const QString& userName, const QString& password);
    ~TRDSPropertiesWMI();
    TRDSPropertiesWMI(const TRDSPropertiesWMI&) = delete;
    TRDSPropertiesWMI& operator=(const TRDSPropertiesWMI&) = delete;

    // Never raises: a failure goes into ErrorMessage, the parts read before it stay.
    TRDSProperties GetRDSProperties();
    // Raise on WMI errors.
    TRDSRemoteControlSettings GetRemoteControlSettings();
    TRDSSessionSettings GetSessionSettings();
    TRDSSecuritySettings GetSecuritySettings();
    TRDSClientSettings GetClientSettings();
    // Raises on failure; writes the audit record "set-remote-control" whatever happens.
    void SetRemoteControlLevel(TRemoteControlLevel level);

private:
    void EnsureConnected();
    void Disconnect();
    bool QuerySingleObject(const QString& wql, std::shared_ptr<const platform::WmiObject>& properties);

    std::shared_ptr<platform::IWmiServices> FServices;
    QString FMachineName;
    QString FUserName;
    QString FPassword;
    bool FConnected = false;
};
