/*
 * Reads the user profiles of one server through WMI and deletes single ones. Both operations
 * connect on first need and share the connection in FServices until the object is destroyed.
 * Reading turns each WMI object into a TUserProfile, with the account name looked up from the SID,
 * and skips objects that cannot be parsed. Deleting checks the SID, queries the profile afresh,
 * refuses a loaded one and removes the instance by its path, leaving an audit record however it
 * ends.
 */
#include "Tools.UserProfiles.Service.h"

#include "Common.Format.h"
#include "Common.SidCache.h"
#include "LangChanger.Core.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "Platform.Security.h"
#include "Tools.WMI.Helpers.h"

#include <QRegularExpression>

#include <limits>

namespace ToolsUserProfilesService
{
const QString ProfilesCategory = QStringLiteral("UserProfiles");

QString ProfilesText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// The strict Boolean of a property: a missing or unconvertible value raises.
bool StrictBoolean(const QVariant& value, const char* name)
{
    // Without this check a missing value would pass as the default false, and a profile with no
    // "Loaded" value would be listed as not loaded. The property name goes into the message so
    // that the log tells which one failed.
    if (VarIsNullOrEmpty(value))
        throw EWMIVariantCastError(QStringLiteral("Could not convert variant of type (Null) into type (Boolean)") +
                                   QStringLiteral(" [%1]").arg(QString::fromLatin1(name)));
    return VarToBooleanDef(value, false);
}

// A UInt32 property ("Status", "refCount"): 0 when missing; a value no UInt32 can hold raises.
uint32_t StrictCardinal(const QVariant& value, const char* name)
{
    // The 64-bit step keeps the upper half of the UInt32 range positive: 4294967295 is accepted,
    // while 4294967296 and -1 raise instead of wrapping round in the cast.
    const int64_t number = VarToInt64Def(value, 0);
    if (number < 0 || number > int64_t(std::numeric_limits<uint32_t>::max()))
        throw EWMIVariantCastError(QStringLiteral("Could not convert variant of value %1 into type (Cardinal) [%2]")
                                       .arg(number)
                                       .arg(QString::fromLatin1(name)));
    return uint32_t(number);
}
} // namespace ToolsUserProfilesService

using namespace ToolsUserProfilesService;

// In "S-1-5-21-1-2-3-1001" the 5 matches the first number and the other five match the repeated
// group. The length is tested first, so an overlong text never reaches the pattern. Empty text
// fails.
bool IsValidProfileSid(const QString& sid)
{
    // Anchored at both ends: "$" alone would let a trailing line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("S-1-[0-9]+(-[0-9]+){1,14}")));
    return sid.size() <= 256 && pattern.match(sid).hasMatch();
}

QString WqlStringLiteral(const QString& text)
{
    QString escaped = text;
    // Backslashes have to be doubled before the quotes are escaped. For a'b the result is 'a\'b';
    // in the reverse order the backslash added for the quote would be doubled as well, and the
    // quote would end the literal early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

TUserProfileService::TUserProfileService(const QString& serverName) : FServerName(serverName) {}

TUserProfileService::~TUserProfileService()
{
    Disconnect();
}

// Does nothing when a connection exists, so each operation can call it first. A failure is
// rethrown as EWMIConnectionException with the server name and an empty SID, since no single
// profile is concerned; FServices is then null, and the next call tries again.
void TUserProfileService::Connect()
{
    if (FServices)
        return;
    try
    {
        FServices = ConnectWMINamespace(FServerName, QStringLiteral("root\\CIMV2"));
        LogDebug(ProfilesCategory, QStringLiteral("Connected to WMI on server: %s"), {FServerName});
    }
    catch (const std::exception& e)
    {
        FServices.reset();
        throw EWMIConnectionException(
            Format(ProfilesText("Couldn't connect to server %s: %s"), {FServerName, ExceptionMessage(e)}), FServerName,
            QString());
    }
}

// Falls back to the SID text when it cannot be converted or no name is found, as for a deleted
// account, so the result is empty only if the SID is.
QString TUserProfileService::LookupAccountNameBySid(const QString& sid)
{
    // The shared SID cache answers every profile of an account after the first look-up.
    std::vector<uint8_t> binary;
    QString name;
    if (platform::ConvertStringSidToSid(sid.toStdU16String(), binary))
        name = SidToAccountName(binary, sid);
    return name.isEmpty() ? sid : name;
}

// Failures of the connection or the query leave this method, while a failure within one object
// costs just that profile. New profiles are added behind those already in the collection.
void TUserProfileService::RetrieveProfiles(TUserProfileCollection& profiles)
{
    Connect();
    LogInfo(ProfilesCategory, ProfilesText("Retrieving user profiles from server: %s"), {FServerName});
    std::vector<platform::WmiObject> objects =
        RunWMIQuery(*FServices, QStringLiteral("SELECT * FROM Win32_UserProfile WHERE Special=False"));
    for (platform::WmiObject& object : objects)
    {
        // The object is moved out of the vector, so the vector's element must not be used after
        // this line.
        const auto set = std::make_shared<const platform::WmiObject>(std::move(object));
        auto profile = TUserProfile::CreateForServer(FServerName);
        try
        {
            profile->SetSID(GetWMIPropertyString(set, QStringLiteral("SID")));
            // A malformed SID is shown as it came and is not looked up.
            profile->SetUserName(IsValidProfileSid(profile->SID()) ? LookupAccountNameBySid(profile->SID())
                                                                   : profile->SID());
            profile->SetLocalPath(GetWMIPropertyString(set, QStringLiteral("LocalPath")));
            profile->SetSpecial(StrictBoolean(GetWMIPropertyValue(set, QStringLiteral("Special")), "Special"));
            profile->SetLoaded(StrictBoolean(GetWMIPropertyValue(set, QStringLiteral("Loaded")), "Loaded"));
            // No size is read here; 0 stands for unknown, and GetSizeText shows it as empty text.
            profile->SetSize(0);
            // The health value has its own handler because a bad one should not cost the whole
            // profile: it becomes unknown and the rest is still read.
            try
            {
                profile->SetHealthStatus(
                    HealthStatusFromInt(GetWMIPropertyInteger(set, QStringLiteral("HealthStatus"))));
            }
            catch (const std::exception& e)
            {
                LogDebug(ProfilesCategory, QStringLiteral("HealthStatus parse error: %s"), {ExceptionMessage(e)});
                profile->SetHealthStatus(TUserProfileHealthStatus::uphsUnknown);
            }
            // The mask is applied before the signed cast, so high bits cannot make the number
            // negative: 0x80000002 becomes 2, which is Roaming.
            profile->SetStatusFlags(StatusFlagsFromInt(
                int32_t(StrictCardinal(GetWMIPropertyValue(set, QStringLiteral("Status")), "Status") & 15u)));
            profile->SetLastUseTime(CIMDateTimeToDateTime(GetWMIPropertyString(set, QStringLiteral("LastUseTime"))));
            profile->SetRefCount(StrictCardinal(GetWMIPropertyValue(set, QStringLiteral("refCount")), "refCount"));
            // Added last, so a profile that raised halfway never gets into the list.
            profiles.Add(std::move(profile));
        }
        catch (const std::exception& e)
        {
            // One profile the server describes badly is left out; the others are still listed.
            LogError(ProfilesCategory, ProfilesText("Couldn't parse user profile on %s: %s"),
                     {FServerName, ExceptionMessage(e)});
        }
    }
    LogInfo(ProfilesCategory, ProfilesText("Retrieved %d user profiles from server: %s"),
            {profiles.Count(), FServerName});
}

void TUserProfileService::DeleteProfile(const TUserProfile& profile)
{
    const QString& sid = profile.SID();
    const QString auditName = profile.UserName().isEmpty() ? sid : profile.UserName();
    // Starts as failed, so each exit by exception is audited as a failure; just the two regular
    // ends below set another result.
    TAuditResult result = TAuditResult::arFailed;
    // The destructor writes the record on return and on exception alike. It reads the result
    // through a reference at that moment, so the variables it refers to must be declared before
    // it. It also stands before the SID check, so that refused SIDs are audited too.
    struct TAudit
    {
        const QString& Server;
        const QString& Name;
        const TAuditResult& Result;
        ~TAudit()
        {
            WriteAuditRecord(QStringLiteral("delete-profile"), TAuditTarget::OfProfile(Server, Name), Result, 0);
        }
    } audit{FServerName, auditName, result};

    // The SID came from the server: only a well-formed one goes into a query.
    if (!IsValidProfileSid(sid))
        throw EUserProfileException(Format(ProfilesText("Invalid profile SID on %s: %s"), {FServerName, sid}),
                                    FServerName, sid);
    Connect();
    LogInfo(ProfilesCategory, ProfilesText("Deleting user profile on %s: %s"), {FServerName, sid});
    const std::vector<platform::WmiObject> objects =
        RunWMIQuery(*FServices, QStringLiteral("SELECT * FROM Win32_UserProfile WHERE SID=") + WqlStringLiteral(sid));
    // The profile has gone since the list was read, which the caller sees as a normal return.
    if (objects.empty())
    {
        result = TAuditResult::arNothingToDo;
        return;
    }
    if (objects.size() > 1)
        throw EUserProfileException(
            Format(ProfilesText("Several user profiles on %s have the SID %s; none was deleted."), {FServerName, sid}),
            FServerName, sid);
    const platform::WmiObject& object = objects.front();
    const auto set = std::make_shared<const platform::WmiObject>(object);
    // The loaded state comes from the fresh query and not from the profile passed in, whose user
    // may have logged on since the list was read.
    if (VarToBooleanDef(GetWMIPropertyValue(set, QStringLiteral("Loaded")), false))
        throw EProfileInUseException(
            Format(ProfilesText("Profile \"%s\" is in use and cannot be deleted. Log off the user first."),
                   {GetWMIPropertyString(set, QStringLiteral("LocalPath"))}),
            FServerName, sid);
    // By the object's own path: exactly the profile that was found.
    const platform::HResult hr = FServices->DeleteInstance(object.Path);
    if (platform::Failed(hr))
        throw EWMICallError(WMIErrorDescription(int32_t(hr)), int32_t(hr));
    // Set before the log call, so that trouble while logging could not turn a completed deletion
    // into a failed one in the audit.
    result = TAuditResult::arSucceeded;
    LogInfo(ProfilesCategory, ProfilesText("User profile deleted on %s: %s"), {FServerName, sid});
}
