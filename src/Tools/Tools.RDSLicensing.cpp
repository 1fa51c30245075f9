/*
 * Reads a server's Remote Desktop licensing over WMI and turns the raw values into typed records,
 * display texts and a status. RetrieveLicenseInfo drives it: one TRDSLicensingWMI object answers
 * for the licence servers, the grace period and the key packs, and the answers end up in one
 * TLicenseServerInfo. That object connects to a namespace when a question first needs it and keeps
 * the connection, so the first two questions can share one. The two settings questions swallow
 * their errors and hand back a reason, while the key-pack question records its outcome in the
 * statistics and raises.
 */
#include "Tools.RDSLicensing.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Wmi.h"
#include "Tools.WMI.Helpers.h"

namespace ToolsRDSLicensing
{
const QString LicCategory = QStringLiteral("RDSLicensing");
const QString NamespaceCIMv2 = QStringLiteral("Root\\CIMv2");
const QString NamespaceTS = QStringLiteral("Root\\CIMv2\\TerminalServices");
const QString SettingQuery = QStringLiteral("SELECT * FROM Win32_TerminalServiceSetting");

// The text is read as Latin-1, so a literal passed here must not hold UTF-8 sequences.
QString LicText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Lets callers catch std::exception once and still get the special text of a failed WMI call. The
// exception has to arrive by reference: a copy made as std::exception would lose the type that the
// cast looks for.
QString MessageOf(const std::exception& e)
{
    if (const auto* call = dynamic_cast<const EWMICallError*>(&e))
        return WMICallErrorText(*call);
    return ExceptionMessage(e);
}
} // namespace ToolsRDSLicensing

using namespace ToolsRDSLicensing;

// The range is checked before the cast, so a value without an enumerator, such as 7 or -1, becomes
// kptUnknown.
TKeyPackType KeyPackTypeFromInt(int32_t value)
{
    return value >= 0 && value <= 6 ? TKeyPackType(value) : TKeyPackType::kptUnknown;
}

QString KeyPackTypeToText(TKeyPackType type)
{
    switch (type)
    {
    case TKeyPackType::kptRetail:
        return LicText("Retail");
    case TKeyPackType::kptVolume:
        return LicText("Volume");
    case TKeyPackType::kptConcurrent:
        return LicText("Concurrent");
    case TKeyPackType::kptTemporary:
        return LicText("Temporary");
    case TKeyPackType::kptOpen:
        return LicText("Open");
    case TKeyPackType::kptBuiltIn:
        return LicText("Built-in");
    default:
        return LicText("Unknown");
    }
}

// The tests run from the top down, so the second one sees only values up to 20: 20 and 5 give a
// warning, 4.9 is critical.
TLicenseStatus LicenseStatusFromPercent(double percent)
{
    if (percent > 20)
        return TLicenseStatus::lsOK;
    if (percent >= 5)
        return TLicenseStatus::lsWarning;
    return TLicenseStatus::lsCritical;
}

QString LicenseStatusToText(TLicenseStatus status)
{
    switch (status)
    {
    case TLicenseStatus::lsOK:
        return LicText("OK");
    case TLicenseStatus::lsWarning:
        return LicText("Warning");
    default:
        return LicText("Critical");
    }
}

QString LicenseStatusImageName(TLicenseStatus status)
{
    switch (status)
    {
    case TLicenseStatus::lsOK:
        return QStringLiteral("ok");
    case TLicenseStatus::lsWarning:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("error");
    }
}

// A pack with no licences answers 0 instead of dividing by zero, which GetStatus then rates as
// critical. The casts come before the division because whole-number division would give 0 for any
// partly used pack: 30 of 200 gives 15.0, a warning.
double TLicenseKeyPack::GetAvailablePercent() const
{
    return TotalLicenses == 0 ? 0.0 : double(AvailableLicenses) / double(TotalLicenses) * 100.0;
}

// Sums the packs as they are now, so it has to run after KeyPacks is filled. The available count
// is added up from the packs, not worked out as total minus issued.
void TLicenseServerInfo::CalculateTotals()
{
    // Starting from zero keeps a second call from adding the same packs twice.
    TotalLicenses = TotalIssued = TotalAvailable = 0;
    for (const TLicenseKeyPack& pack : KeyPacks)
    {
        TotalLicenses += pack.TotalLicenses;
        TotalIssued += pack.IssuedLicenses;
        TotalAvailable += pack.AvailableLicenses;
    }
}

// Clearing the message means that LastErrorMessage speaks of the latest recorded query, not of an
// older failure. The counters keep adding up until Clear.
void TRDSLicensingStats::RecordSuccess()
{
    ++SuccessfulQueries;
    LastQueryTime = Now();
    LastErrorMessage.clear();
}

void TRDSLicensingStats::RecordFailure(const QString& message)
{
    ++FailedQueries;
    LastQueryTime = Now();
    LastErrorMessage = message;
}

// Opens no connection: that happens in the first question asked, so a connection error is handled
// there and not thrown from here.
TRDSLicensingWMI::TRDSLicensingWMI(const QString& machineName, const QString& userName, const QString& password)
    : FMachineName(machineName), FUserName(userName), FPassword(password)
{
    FStatistics.Clear();
    LogDebug(LicCategory, QStringLiteral("RDS licensing WMI created for server: %s"), {FMachineName});
}

// The password is kept for the whole life of the object because a namespace may be connected late;
// it is wiped once the connections are dropped.
TRDSLicensingWMI::~TRDSLicensingWMI()
{
    Disconnect();
    WipeSecret(FPassword);
}

// The object stays usable afterwards: with both pointers empty, the next question connects again.
void TRDSLicensingWMI::Disconnect()
{
    FServicesCIMv2.reset();
    FServicesTS.reset();
    LogDebug(LicCategory, QStringLiteral("WMI connections closed for server: %s"), {FMachineName});
}

// Raises when the connection fails; the public methods that lead here deal with the exception.
std::shared_ptr<platform::IWmiServices> TRDSLicensingWMI::ConnectNamespace(const QString& nameSpace)
{
    LogDebug(LicCategory, QStringLiteral("Connecting to WMI namespace %s on %s"), {nameSpace, FMachineName});
    // Credentials go along only when both a machine and a user are named; otherwise both are
    // passed empty, and a password without a user name is ignored. WMI refuses explicit
    // credentials for a connection to the local computer.
    const bool withCredentials = !FMachineName.isEmpty() && !FUserName.isEmpty();
    auto services = ConnectWMINamespace(FMachineName, nameSpace, withCredentials ? FUserName : QString(),
                                        withCredentials ? FPassword : QString());
    LogDebug(LicCategory, QStringLiteral("WMI connection established to %s: %s"), {FMachineName, nameSpace});
    return services;
}

void TRDSLicensingWMI::EnsureCIMv2Connection()
{
    // The pointer is set only after a successful connection, so a failed attempt leaves it empty
    // and the next call tries again.
    if (!FServicesCIMv2)
        FServicesCIMv2 = ConnectNamespace(NamespaceCIMv2);
}

void TRDSLicensingWMI::EnsureTerminalServicesConnection()
{
    if (!FServicesTS)
        FServicesTS = ConnectNamespace(NamespaceTS);
}

QStringList TRDSLicensingWMI::GetLicenseServerList(QString* error)
{
    QStringList result;
    LogDebug(LicCategory, QStringLiteral("Retrieving license server list from %s"), {FMachineName});
    try
    {
        EnsureTerminalServicesConnection();
        platform::WmiObject setting;
        if (QueryFirstWMIObject(*FServicesTS, SettingQuery, setting))
        {
            const auto out = ExecWMIMethod(*FServicesTS, setting, QStringLiteral("GetSpecifiedLicenseServerList"));
            const QVariant list = TWMIPropertyHelper::Create(out).GetValue(QStringLiteral("SpecifiedLSList"));
            // The out parameter is converted only when it holds an array; any other value leaves
            // the list empty.
            if (VarIsArrayValue(list))
                result = list.toStringList();
        }
        if (result.isEmpty())
            LogDebug(LicCategory, QStringLiteral("No license servers configured for %s"), {FMachineName});
        else
            LogInfo(LicCategory, LicText("License servers configured for %s: %s"),
                    {FMachineName, result.join(QStringLiteral(", "))});
    }
    catch (const std::exception& e)
    {
        const QString message = MessageOf(e);
        LogWarning(LicCategory, LicText("License server list query failed for %s: %s"), {FMachineName, message});
        if (error)
            *error = message;
        return QStringList();
    }
    return result;
}

// The answer -1 has two meanings, no grace period and not read, so a caller must look at error to
// tell them apart. A DaysLeft of 90 is returned as 90.
int32_t TRDSLicensingWMI::GetGracePeriodDays(QString* error)
{
    int32_t result = -1;
    LogDebug(LicCategory, QStringLiteral("Retrieving grace period days from %s"), {FMachineName});
    try
    {
        EnsureTerminalServicesConnection();
        platform::WmiObject setting;
        if (QueryFirstWMIObject(*FServicesTS, SettingQuery, setting))
        {
            const auto out = ExecWMIMethod(*FServicesTS, setting, QStringLiteral("GetGracePeriodDays"));
            const QVariant days = TWMIPropertyHelper::Create(out).GetValue(QStringLiteral("DaysLeft"));
            if (!VarIsNullOrEmpty(days))
                result = VarToIntegerDef(days, -1);
        }
        // Every other number is logged as a warning, 0 included, since it means that the grace
        // period counts or has ended.
        if (result == -1)
            LogInfo(LicCategory, LicText("Grace period status for %s: active (no grace period)"), {FMachineName});
        else
            LogWarning(LicCategory, LicText("Grace period status for %s: %d days remaining"), {FMachineName, result});
    }
    catch (const std::exception& e)
    {
        const QString message = MessageOf(e);
        LogDebug(LicCategory, QStringLiteral("Grace period query failed for %s: %s"), {FMachineName, message});
        if (error)
            *error = message;
        return -1;
    }
    return result;
}

// Works with two nested handlers: the inner one turns a missing class into an empty list, the
// outer one records, logs and passes on everything else, a failed connection included.
QList<TLicenseKeyPack> TRDSLicensingWMI::GetLicenseKeyPacks()
{
    QList<TLicenseKeyPack> packs;
    LogInfo(LicCategory, LicText("Retrieving license key packs from %s"), {FMachineName});
    try
    {
        EnsureCIMv2Connection();
        std::vector<platform::WmiObject> objects;
        try
        {
            // The filter leaves out types 0, 4 and 6 (unknown, temporary and built-in) on the
            // server, so they appear neither in the list nor in the totals.
            objects = RunWMIQuery(*FServicesCIMv2,
                                  QStringLiteral("SELECT KeyPackId, ProductVersion, ProductVersionID, KeyPackType, "
                                                 "TotalLicenses, IssuedLicenses, AvailableLicenses, ExpirationDate, "
                                                 "TypeAndModel FROM Win32_TSLicenseKeyPack WHERE KeyPackType <> 0 "
                                                 "AND KeyPackType <> 4 AND KeyPackType <> 6"));
        }
        catch (const EWMICallError& e)
        {
            // A session host that is not a licence server has no key-pack class: it has no key packs.
            if (uint32_t(e.ErrorCode()) != platform::WBEM_E_INVALID_CLASS)
                throw;
            // With objects still empty the loop below does nothing, and the query counts as a
            // success with 0 packs.
            LogDebug(LicCategory, QStringLiteral("No license key pack class on %s"), {FMachineName});
        }
        for (platform::WmiObject& object : objects)
        {
            // The object is moved out of the vector into the helper, so its element must not be
            // used after this.
            const auto helper =
                TWMIPropertyHelper::Create(std::make_shared<const platform::WmiObject>(std::move(object)));
            TLicenseKeyPack pack;
            pack.KeyPackId = helper.GetCardinal(QStringLiteral("KeyPackId"), 0);
            pack.ProductVersion = helper.GetString(QStringLiteral("ProductVersion"));
            pack.ProductType = helper.GetString(QStringLiteral("ProductVersionID"));
            pack.KeyPackType = KeyPackTypeFromInt(helper.GetInteger(QStringLiteral("KeyPackType"), 0));
            pack.TotalLicenses = helper.GetCardinal(QStringLiteral("TotalLicenses"), 0);
            pack.IssuedLicenses = helper.GetCardinal(QStringLiteral("IssuedLicenses"), 0);
            pack.AvailableLicenses = helper.GetCardinal(QStringLiteral("AvailableLicenses"), 0);
            pack.ExpirationDate = helper.GetDateTime(QStringLiteral("ExpirationDate"));
            pack.Description = helper.GetString(QStringLiteral("TypeAndModel"));
            packs.push_back(pack);
            LogDebug(LicCategory, QStringLiteral("License key pack found: %s, Type: %s, Total: %d, Available: %d"),
                     {pack.ProductVersion, pack.GetKeyPackTypeName(), pack.TotalLicenses, pack.AvailableLicenses});
        }
        FStatistics.RecordSuccess();
        LogInfo(LicCategory, LicText("License key packs retrieved from %s: %d packs found"),
                {FMachineName, packs.size()});
    }
    catch (const std::exception& e)
    {
        const QString message = MessageOf(e);
        FStatistics.RecordFailure(message);
        LogError(LicCategory, LicText("Couldn't retrieve license key packs from %s: %s"), {FMachineName, message});
        // A bare throw keeps the original exception type, which MessageOf needs in
        // RetrieveLicenseInfo to recognise a WMI call error.
        throw;
    }
    return packs;
}

// Doesn't raise for a failed question. If the settings namespace can't be reached for the first
// question, the second one tries to connect again and stores its own reason.
TLicenseServerInfo RetrieveLicenseInfo(const QString& serverName, const QString& userName, const QString& password)
{
    TLicenseServerInfo info;
    info.ServerName = serverName;
    info.QueryTime = Now();
    TRDSLicensingWMI access(serverName, userName, password);
    const QStringList servers = access.GetLicenseServerList(&info.LicenseServerError);
    // Only the first server of the list is kept; the full list goes to the log.
    info.LicenseServerName = servers.isEmpty() ? QString() : servers.front();
    info.GracePeriodDays = access.GetGracePeriodDays(&info.GracePeriodError);
    try
    {
        // If this raises, the assignment and the totals are skipped: the list stays empty and the
        // totals stay 0, so KeyPacksError must be checked before they are taken as real.
        info.KeyPacks = access.GetLicenseKeyPacks();
        info.CalculateTotals();
    }
    catch (const std::exception& e)
    {
        info.KeyPacksError = MessageOf(e);
        LogError(LicCategory, LicText("License retrieval failed for %s: %s"), {serverName, info.KeyPacksError});
    }
    return info;
}
