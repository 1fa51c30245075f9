/*
 * Turns raw profile values into typed ones and into display text, and holds the rules for
 * filtering, counting and addressing profiles. Numbers from a server pass through
 * StatusFlagsFromInt and HealthStatusFromInt, which map any input to a defined value; the text
 * functions translate at the time of the call. The dialog's filter rests on MatchesProfileType and
 * the inactivity cutoffs, and its columns on one caption table indexed by TUserProfileColumn.
 * Apart from the current time and language, results depend on the arguments and the object alone.
 */
#include "Tools.UserProfiles.Types.h"

#include "Common.FormatUtils.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace ToolsUserProfilesTypes
{
QString ProfileText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Indexed by the ordinal of TUserProfileColumn, so both must keep the same order. The texts are
// stored in English and translated in UserProfileColumnCaptions.
const char* const ColumnCaptions[] = {LANG_TEXT("User"),     LANG_TEXT("Server"), LANG_TEXT("Status"),
                                      LANG_TEXT("Loaded"),   LANG_TEXT("Health"), LANG_TEXT("Local Path"),
                                      LANG_TEXT("Last Use"), LANG_TEXT("Size")};
} // namespace ToolsUserProfilesTypes

using namespace ToolsUserProfilesTypes;

// A profile without flags is a local one. Flags can be combined, and the texts follow the order of
// the tests: bits 3 give "Temporary, Roaming".
QString StatusFlagsToText(TUserProfileStatusFlags flags)
{
    if (flags.IsEmpty())
        return ProfileText("Local");
    QStringList texts;
    if (flags.Has(TUserProfileStatusFlag::upsfTemporary))
        texts << ProfileText("Temporary");
    if (flags.Has(TUserProfileStatusFlag::upsfRoaming))
        texts << ProfileText("Roaming");
    if (flags.Has(TUserProfileStatusFlag::upsfMandatory))
        texts << ProfileText("Mandatory");
    if (flags.Has(TUserProfileStatusFlag::upsfCorrupted))
        texts << ProfileText("Corrupted");
    return texts.join(QStringLiteral(", "));
}

// Bits above the four known flags are dropped, otherwise IsEmpty would fail for a local profile
// that carries one of them: 18 becomes 2 (Roaming), 16 becomes 0 (Local).
TUserProfileStatusFlags StatusFlagsFromInt(int32_t status)
{
    return TUserProfileStatusFlags{uint8_t(status & 15)};
}

QString HealthStatusToText(TUserProfileHealthStatus health)
{
    switch (health)
    {
    case TUserProfileHealthStatus::uphsHealthy:
        return ProfileText("Healthy");
    case TUserProfileHealthStatus::uphsUnhealthy:
        return ProfileText("Unhealthy");
    case TUserProfileHealthStatus::uphsCaution:
        return ProfileText("Caution");
    case TUserProfileHealthStatus::uphsNotApplicable:
        return ProfileText("Not Applicable");
    default:
        return QString();
    }
}

// The range is checked before the cast, so numbers such as 7 or -5 become unknown, which
// HealthStatusToText shows as empty text.
TUserProfileHealthStatus HealthStatusFromInt(int32_t value)
{
    return value >= 0 && value <= 3 ? TUserProfileHealthStatus(value) : TUserProfileHealthStatus::uphsUnknown;
}

// Local means no flag at all, while the other filters test a single flag, so a profile that is
// both roaming and mandatory matches either filter.
bool MatchesProfileType(TUserProfileTypeFilter filter, TUserProfileStatusFlags flags)
{
    switch (filter)
    {
    case TUserProfileTypeFilter::uptfAll:
        return true;
    case TUserProfileTypeFilter::uptfLocal:
        return flags.IsEmpty();
    case TUserProfileTypeFilter::uptfTemporary:
        return flags.Has(TUserProfileStatusFlag::upsfTemporary);
    case TUserProfileTypeFilter::uptfRoaming:
        return flags.Has(TUserProfileStatusFlag::upsfRoaming);
    case TUserProfileTypeFilter::uptfMandatory:
        return flags.Has(TUserProfileStatusFlag::upsfMandatory);
    case TUserProfileTypeFilter::uptfCorrupted:
        return flags.Has(TUserProfileStatusFlag::upsfCorrupted);
    }
    return false;
}

TDateTime InactivityCutoffFrom(const QDateTime& now, TInactivityPeriodUnit unit, int32_t count)
{
    QDateTime cutoff = now;
    switch (unit)
    {
    case TInactivityPeriodUnit::ipuHours:
        // The count is widened to 64 bits before multiplying; 4000 weeks are 2419200000 seconds,
        // more than a 32-bit integer holds.
        cutoff = now.addSecs(-int64_t(count) * 3600);
        break;
    case TInactivityPeriodUnit::ipuDays:
        cutoff = now.addSecs(-int64_t(count) * 24 * 3600);
        break;
    case TInactivityPeriodUnit::ipuWeeks:
        cutoff = now.addSecs(-int64_t(count) * 7 * 24 * 3600);
        break;
    case TInactivityPeriodUnit::ipuMonths:
        cutoff = now.addMonths(-count); // keeps the day, clipped to the end of a shorter month
        break;
    case TInactivityPeriodUnit::ipuYears:
        // Years are counted as twelve calendar months each, so one year back from 29 February 2024
        // is 28 February 2023.
        cutoff = now.addMonths(-count * 12);
        break;
    }
    return QDateTimeToDateTime(cutoff);
}

TDateTime InactivityCutoff(TInactivityPeriodUnit unit, int32_t count)
{
    return InactivityCutoffFrom(LocalNow(), unit, count);
}

TUserProfile::TUserProfile(const TUserProfile* source)
{
    Assign(source);
}

std::unique_ptr<TUserProfile> TUserProfile::CreateForServer(const QString& serverName)
{
    return std::make_unique<TUserProfile>(serverName);
}

// A null source leaves the object as it is, so the copying constructor yields a default profile
// for null. Otherwise all fields are copied, the server name and the index included.
void TUserProfile::Assign(const TUserProfile* source)
{
    if (source && source != this)
        *this = *source;
}

QString TUserProfile::GetSizeText() const
{
    if (FSize <= 0)
        return QString();
    return FormatBytes(FSize, 1, true); // kilobytes, no decimals
}

QString TUserProfile::GetLastUseTimeText() const
{
    // Zero is the default and means that no last use is known; it must not be shown as a date.
    if (FLastUseTime <= 0)
        return QString();
    return LocalDateTimeText(DateTimeToQDateTime(FLastUseTime));
}

// Profiles with several flags are counted once under each, so the type counts can add up to more
// than TotalCount. LoadedCount is independent of the type.
TUserProfileCollectionStats TUserProfileCollection::Stats() const
{
    TUserProfileCollectionStats stats;
    for (const auto& profile : FItems)
    {
        ++stats.TotalCount;
        if (profile->Loaded())
            ++stats.LoadedCount;
        const TUserProfileStatusFlags flags = profile->StatusFlags();
        if (flags.IsEmpty())
            ++stats.LocalCount;
        else
        {
            stats.RoamingCount += flags.Has(TUserProfileStatusFlag::upsfRoaming) ? 1 : 0;
            stats.TemporaryCount += flags.Has(TUserProfileStatusFlag::upsfTemporary) ? 1 : 0;
            stats.MandatoryCount += flags.Has(TUserProfileStatusFlag::upsfMandatory) ? 1 : 0;
            stats.CorruptedCount += flags.Has(TUserProfileStatusFlag::upsfCorrupted) ? 1 : 0;
        }
        stats.TotalSize += profile->Size();
    }
    return stats;
}

// The column is not range-checked; a raw index has to go through UserProfileColumnFromIndex first,
// which turns anything outside 0 to 7, such as -1, into User.
QString UserProfileColumnCaption(TUserProfileColumn column)
{
    return QString::fromLatin1(ColumnCaptions[int(column)]);
}

TUserProfileColumn UserProfileColumnFromIndex(int index)
{
    return index >= 0 && index <= 7 ? TUserProfileColumn(index) : TUserProfileColumn::upcUser;
}

QString UserProfileColumnCaptions()
{
    QStringList captions;
    for (const char* caption : ColumnCaptions)
        captions << ProfileText(caption);
    // The comma is the separator, so a translation that contains one would read as two captions.
    return captions.join(QLatin1Char(','));
}

QUrl ProfileFolderUrl(const QString& serverName, const QString& localPath)
{
    // A drive, a colon, a backslash, then folder names without the characters Windows forbids in them.
    static const char* const pattern = R"([A-Za-z]:\\[^\x00-\x1f"*?<>|:/]*)";
    static const QRegularExpression drivePath(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    if (localPath.size() > 1024 || !drivePath.match(localPath).hasMatch())
        return QUrl();
    // Skips the three characters of "C:\". Empty parts are dropped, so doubled or trailing
    // backslashes do no harm, and "C:\" alone leads to the root of the share.
    const QStringList folders = localPath.mid(3).split(u'\\', Qt::SkipEmptyParts);
    // The pattern lets dots through, but these two names would make the URL point to a folder
    // other than the one spelled out.
    for (const QString& folder : folders)
        if (folder == u"." || folder == u"..")
            return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    // Strict parsing makes a malformed server name invalidate the URL instead of being corrected.
    // An empty name is caught by the host test below.
    url.setHost(serverName, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    QString path = u'/' + localPath.left(1).toUpper() + u'$' + u'/';
    for (const QString& folder : folders)
        path += folder + u'/';
    // Decoded mode takes a percent sign in a folder name literally; otherwise a folder called
    // "%41" would be read as "A".
    url.setPath(path, QUrl::DecodedMode);
    return url.isValid() ? url : QUrl();
}
