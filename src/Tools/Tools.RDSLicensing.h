// Remote Desktop licensing of one server: the licence servers it is configured to use, the days left
// of its grace period, and (on a licence server) its installed client-access licence key packs.
// Reads only; changes nothing on the server.
#pragma once

#include "Common.DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace platform
{
class IWmiServices;
}

// The ordinals are WMI's KeyPackType values.
enum class TKeyPackType
{
    kptUnknown = 0,
    kptRetail = 1,
    kptVolume = 2,
    kptConcurrent = 3,
    kptTemporary = 4,
    kptOpen = 5,
    kptBuiltIn = 6
};

TKeyPackType KeyPackTypeFromInt(int32_t value);
QString KeyPackTypeToText(TKeyPackType type);

enum class TLicenseStatus
{
    lsOK,
    lsWarning,
    lsCritical
};

// p > 20: OK; 5 <= p <= 20: warning; p < 5: critical.
TLicenseStatus LicenseStatusFromPercent(double percent);
QString LicenseStatusToText(TLicenseStatus status);
QString LicenseStatusImageName(TLicenseStatus status); // "ok", "warning", "error"; not translated

struct TLicenseKeyPack
{
    uint32_t KeyPackId = 0;
    QString ProductVersion;
    QString ProductType;
    TKeyPackType KeyPackType = TKeyPackType::kptUnknown;
    uint32_t TotalLicenses = 0;
    uint32_t IssuedLicenses = 0;
    uint32_t AvailableLicenses = 0;
    TDateTime ExpirationDate = 0;
    QString Description;

    void Empty() { *this = TLicenseKeyPack(); }
    QString GetKeyPackTypeName() const { return KeyPackTypeToText(KeyPackType); }
    double GetAvailablePercent() const;
    TLicenseStatus GetStatus() const { return LicenseStatusFromPercent(GetAvailablePercent()); }
    bool HasExpiration() const { return ExpirationDate > 0; }
};

struct TLicenseServerInfo
{
    QString ServerName;
    QString LicenseServerName;   // the first configured licence server; empty when none
    int32_t GracePeriodDays = 0; // -1: licensing active (no grace period); 0: ended
    QList<TLicenseKeyPack> KeyPacks;
    uint32_t TotalLicenses = 0;
    uint32_t TotalIssued = 0;
    uint32_t TotalAvailable = 0;
    TDateTime QueryTime = 0;
    QString ErrorMessage;
    // Why a value could not be read; empty when it was read. A value that was not read is unknown: it is
    // never shown as "not configured", "active" or "no key packs".
    QString LicenseServerError;
    QString GracePeriodError;
    QString KeyPacksError;

    void CalculateTotals();
    bool IsGracePeriodActive() const { return GracePeriodDays == -1; }
    bool IsInGracePeriod() const { return GracePeriodDays > 0; }
};

struct TRDSLicensingStats
{
    int32_t SuccessfulQueries = 0;
    int32_t FailedQueries = 0;
    TDateTime LastQueryTime = 0;
    QString LastErrorMessage;

    void Clear() { *this = TRDSLicensingStats(); }
    void RecordSuccess();
    void RecordFailure(const QString& message);
};

// Created, used and freed inside one background task; never shared.
class TRDSLicensingWMI
{
public:
    TRDSLicensingWMI(const QString& machineName, const QString& userName, const QString& password);
    ~TRDSLicensingWMI();
    TRDSLicensingWMI(const TRDSLicensingWMI&) = delete;
    TRDSLicensingWMI& operator=(const TRDSLicensingWMI&) = delete;

    const QString& MachineName() const { return FMachineName; }
    const TRDSLicensingStats& Statistics() const { return FStatistics; }

    void Disconnect();
    // Never raise: a failure answers empty or -1, and its reason when error is given.
    QStringList GetLicenseServerList(QString* error = nullptr);
    int32_t GetGracePeriodDays(QString* error = nullptr);
    // Raises on failure. A server without the key-pack class (no licence server) has no key packs.
    QList<TLicenseKeyPack> GetLicenseKeyPacks();

private:
    std::shared_ptr<platform::IWmiServices> ConnectNamespace(const QString& nameSpace);
    void EnsureCIMv2Connection();
    void EnsureTerminalServicesConnection();

    std::shared_ptr<platform::IWmiServices> FServicesCIMv2;
    std::shared_ptr<platform::IWmiServices> FServicesTS;
    QString FMachineName;
    QString FUserName;
    QString FPassword;
    TRDSLicensingStats FStatistics;
};

// What one retrieval reads, in the order the dialog asks: the licence servers, the grace period and
// the key packs with their totals. Each part that fails keeps its reason; the others stay as read.
TLicenseServerInfo RetrieveLicenseInfo(const QString& serverName, const QString& userName, const QString& password);
