// The data of the user-profile tool: a profile's status flags and health with their texts, the profile and
// the owning list with its counters, the dialog's filter vocabularies and the columns of the profile list.
// Plain data and pure functions.
#pragma once

#include "Common.DateTime.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <vector>

enum class TUserProfileStatusFlag : uint8_t
{
    upsfTemporary = 0,
    upsfRoaming = 1,
    upsfMandatory = 2,
    upsfCorrupted = 3
};

// A set of status flags: bit n is the flag of ordinal n, so the byte is the low four bits of "Status".
struct TUserProfileStatusFlags
{
    uint8_t Bits = 0;

    bool Has(TUserProfileStatusFlag flag) const { return (Bits & (1u << uint8_t(flag))) != 0; }
    void Include(TUserProfileStatusFlag flag) { Bits = uint8_t(Bits | (1u << uint8_t(flag))); }
    bool IsEmpty() const { return Bits == 0; }
    bool operator==(const TUserProfileStatusFlags&) const = default;
};

enum class TUserProfileHealthStatus : int8_t
{
    uphsUnknown = -1,
    uphsHealthy = 0,
    uphsUnhealthy = 1,
    uphsCaution = 2,
    uphsNotApplicable = 3
};

enum class TUserProfileTypeFilter
{
    uptfAll,
    uptfLocal,
    uptfTemporary,
    uptfRoaming,
    uptfMandatory,
    uptfCorrupted
};

enum class TInactivityPeriodUnit
{
    ipuHours,
    ipuDays,
    ipuWeeks,
    ipuMonths,
    ipuYears
};

enum class TUserProfileColumn
{
    upcUser,
    upcServer,
    upcStatus,
    upcLoaded,
    upcHealth,
    upcLocalPath,
    upcLastUse,
    upcSize
};

QString StatusFlagsToText(TUserProfileStatusFlags flags);
TUserProfileStatusFlags StatusFlagsFromInt(int32_t status);
QString HealthStatusToText(TUserProfileHealthStatus health);
TUserProfileHealthStatus HealthStatusFromInt(int32_t value);
bool MatchesProfileType(TUserProfileTypeFilter filter, TUserProfileStatusFlags flags);
// The local time `now` moved back by count units (months and years as calendar months, the day of month
// clipped to the last day of a shorter month).
TDateTime InactivityCutoff(TInactivityPeriodUnit unit, int32_t count);
TDateTime InactivityCutoffFrom(const QDateTime& now, TInactivityPeriodUnit unit, int32_t count);

class TUserProfile
{
public:
    TUserProfile() = default;
    explicit TUserProfile(const QString& serverName) : FServerName(serverName) {}
    explicit TUserProfile(const TUserProfile* source);
    static std::unique_ptr<TUserProfile> CreateForServer(const QString& serverName);
    void Assign(const TUserProfile* source);

    const QString& SID() const { return FSID; }
    void SetSID(const QString& value) { FSID = value; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& ServerName() const { return FServerName; }
    void SetServerName(const QString& value) { FServerName = value; }
    const QString& LocalPath() const { return FLocalPath; }
    void SetLocalPath(const QString& value) { FLocalPath = value; }
    bool Loaded() const { return FLoaded; }
    void SetLoaded(bool value) { FLoaded = value; }
    bool Special() const { return FSpecial; }
    void SetSpecial(bool value) { FSpecial = value; }
    uint32_t RefCount() const { return FRefCount; }
    void SetRefCount(uint32_t value) { FRefCount = value; }
    TUserProfileStatusFlags StatusFlags() const { return FStatusFlags; }
    void SetStatusFlags(TUserProfileStatusFlags value) { FStatusFlags = value; }
    TUserProfileHealthStatus HealthStatus() const { return FHealthStatus; }
    void SetHealthStatus(TUserProfileHealthStatus value) { FHealthStatus = value; }
    TDateTime LastUseTime() const { return FLastUseTime; }
    void SetLastUseTime(TDateTime value) { FLastUseTime = value; }
    int64_t Size() const { return FSize; }
    void SetSize(int64_t value) { FSize = value; }
    int32_t Index() const { return FIndex; }
    void SetIndex(int32_t value) { FIndex = value; }

    QString GetDisplayName() const { return FUserName.isEmpty() ? FSID : FUserName; }
    QString GetStatusText() const { return StatusFlagsToText(FStatusFlags); }
    QString GetHealthStatusText() const { return HealthStatusToText(FHealthStatus); }
    QString GetSizeText() const;
    QString GetLastUseTimeText() const;

private:
    QString FSID;
    QString FUserName;
    QString FServerName;
    QString FLocalPath;
    bool FLoaded = false;
    bool FSpecial = false;
    uint32_t FRefCount = 0;
    TUserProfileStatusFlags FStatusFlags;
    TUserProfileHealthStatus FHealthStatus = TUserProfileHealthStatus::uphsUnknown;
    TDateTime FLastUseTime = 0;
    int64_t FSize = 0;
    int32_t FIndex = -1;
};

struct TUserProfileCollectionStats
{
    int32_t TotalCount = 0;
    int32_t LoadedCount = 0;
    int32_t LocalCount = 0;
    int32_t RoamingCount = 0;
    int32_t TemporaryCount = 0;
    int32_t MandatoryCount = 0;
    int32_t CorruptedCount = 0;
    int64_t TotalSize = 0;

    void Reset() { *this = TUserProfileCollectionStats(); }
};

// Owns its profiles, in the order they were added.
class TUserProfileCollection
{
public:
    void Add(std::unique_ptr<TUserProfile> profile) { FItems.push_back(std::move(profile)); }
    int Count() const { return int(FItems.size()); }
    TUserProfile* Item(int index) const { return FItems[size_t(index)].get(); }
    void Clear() { FItems.clear(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    TUserProfileCollectionStats Stats() const;

private:
    std::vector<std::unique_ptr<TUserProfile>> FItems;
};

// The profile folder as "smb://server/C$/path/" through the administrative share. The path comes from the
// server, so only a drive path ("X:\...") of plain folder names is accepted; anything else gives an empty URL.
QUrl ProfileFolderUrl(const QString& serverName, const QString& localPath);

QString UserProfileColumnCaption(TUserProfileColumn column); // English
TUserProfileColumn UserProfileColumnFromIndex(int index);
QString UserProfileColumnCaptions(); // translated, joined by ","
