/*
 * Turns the release service's JSON answer into release records and supplies the version, size and
 * progress helpers used with them. ParseReleaseList unwraps the answer and passes each object to
 * TReleaseInfo::FromJson, which cleans the version, parses the date and lets TReleaseChangelog
 * build its groups. Bad or absent values become empty or zero instead of raising an error, so
 * callers have to judge a record by its contents. CompareVersions is the one ordering of versions,
 * on which IsNewerThan and SameVersion rest.
 */
#include "AutoUpdate.Types.h"

#include "Common.Format.h"
#include "Common.Math.h"
#include "Serializers.JsonDocument.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace AutoUpdateTypes
{
// Kind is the key to match; Caption and Icon are defaults for a group whose JSON brings no label
// or icon of its own.
struct TChangeKind
{
    const char* Kind;
    const char* Caption;
    const char* Icon;
};

// The last row stands for an unknown or empty kind.
const TChangeKind ChangeKinds[] = {
    {"added", "Added", "icon-plus"},
    {"changed", "Changed", "icon-pencil"},
    {"deprecated", "Deprecated", "icon-alert-triangle"},
    {"removed", "Removed", "icon-minus"},
    {"fixed", "Fixed", "icon-wrench"},
    {"security", "Security", "icon-shield"},
    {"other", "Other", "icon-check"},
};

// Always finds a row, since the last one is the fallback, so a new kind has to be added before it.
// The reference points into the static table and stays valid.
const TChangeKind& FindChangeKind(const QString& kind)
{
    for (const TChangeKind& entry : ChangeKinds)
        if (kind.compare(QLatin1String(entry.Kind), Qt::CaseInsensitive) == 0)
            return entry;
    return ChangeKinds[std::size(ChangeKinds) - 1];
}

// Leading and trailing blanks and control characters.
QString TrimVersion(const QString& text)
{
    // Cuts every code up to 32, NUL included. A no-break space (160) is not cut and makes
    // ReleaseVersion refuse the text.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// A release's version is digits in dotted groups ("26.02"); anything else (a line break, a letter) is no
// version: it goes into the signed trailer, whose fields a line feed separates.
QString ReleaseVersion(const QString& text)
{
    const QString version = TrimVersion(text);
    // True while the current group has at least one digit. A dot needs it set and clears it, so
    // ".5" and "26..1" fail at the dot, and "26." fails at the end because its last group is
    // empty.
    bool groupStarted = false;
    for (const QChar c : version)
    {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            groupStarted = true;
        else if (c == QLatin1Char('.') && groupStarted)
            groupStarted = false;
        else
            return QString();
    }
    return groupStarted ? version : QString();
}

TDateTime ParseIsoDate(const QString& text)
{
    // 0 is the answer for absent as well as unreadable dates. A valid one is converted to local
    // time before it is stored.
    if (text.isEmpty())
        return 0;
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid())
        return 0;
    return QDateTimeToDateTime(value.toLocalTime());
}

int64_t VersionPart(const QStringList& parts, qsizetype index)
{
    // A missing group counts as 0, which makes "26" equal to "26.0". A group that is not a number,
    // or does not fit 64 bits, counts as 0 too.
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int64_t value = parts[index].toLongLong(&ok);
    return ok ? value : 0;
}
} // namespace AutoUpdateTypes

using namespace AutoUpdateTypes;

QString UpdateModeToString(TUpdateMode mode)
{
    switch (mode)
    {
    case TUpdateMode::umAutomatic:
        return QStringLiteral("Automatic");
    case TUpdateMode::umNotify:
        return QStringLiteral("Notify");
    case TUpdateMode::umManual:
        return QStringLiteral("Manual");
    // Download itself and any value outside the enum end here, in line with the fallback of
    // UpdateModeFromOrdinal.
    default:
        return QStringLiteral("Download");
    }
}

QString CheckFrequencyToString(TCheckFrequency frequency)
{
    switch (frequency)
    {
    case TCheckFrequency::cfOnStartup:
        return QStringLiteral("OnStartup");
    case TCheckFrequency::cfDaily:
        return QStringLiteral("Daily");
    case TCheckFrequency::cfMonthly:
        return QStringLiteral("Monthly");
    // Covers Weekly and any unknown value, the same fallback as in CheckFrequencyFromOrdinal.
    default:
        return QStringLiteral("Weekly");
    }
}

TUpdateMode UpdateModeFromOrdinal(int32_t ordinal)
{
    // The test relies on Automatic being the first and Manual the last enumerator; a mode added
    // outside that range would be read as Download.
    if (ordinal < int32_t(TUpdateMode::umAutomatic) || ordinal > int32_t(TUpdateMode::umManual))
        return TUpdateMode::umDownload;
    return TUpdateMode(ordinal);
}

TCheckFrequency CheckFrequencyFromOrdinal(int32_t ordinal)
{
    // The options page depends on this for a combo box without a selection: its index -1 becomes
    // Weekly.
    if (ordinal < int32_t(TCheckFrequency::cfOnStartup) || ordinal > int32_t(TCheckFrequency::cfMonthly))
        return TCheckFrequency::cfWeekly;
    return TCheckFrequency(ordinal);
}

int TReleaseChangelog::TotalItemCount() const
{
    int count = 0;
    // Counts top-level items only; their children are not included.
    for (const TReleaseChangeGroup& group : Groups)
        count += int(group.Items.size());
    return count;
}

// Replaces the present groups with those of the array, in its order. Entries that are not objects
// are skipped, while a group without usable items is kept and shows as a bare caption.
void TReleaseChangelog::Parse(const QJsonArray& changes)
{
    Clear();
    for (const auto& element : changes)
    {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        TReleaseChangeGroup group;
        // Normalised before it is stored, so " Fixed " is kept as "fixed". An unknown kind keeps
        // its own name in Kind and borrows only the caption and icon of the last row.
        group.Kind = object.value(QStringLiteral("kind")).toString().trimmed().toLower();
        const TChangeKind& kind = FindChangeKind(group.Kind);
        // A label that is absent or not a string reads as empty, so both cases take the default
        // caption.
        group.Caption = object.value(QStringLiteral("label")).toString();
        if (group.Caption.isEmpty())
            group.Caption = QString::fromLatin1(kind.Caption);
        group.Icon = object.value(QStringLiteral("icon")).toString();
        if (group.Icon.isEmpty())
            group.Icon = QString::fromLatin1(kind.Icon);
        for (const auto& itemValue : object.value(QStringLiteral("items")).toArray())
        {
            if (!itemValue.isObject())
                continue;
            const QJsonObject itemObject = itemValue.toObject();
            TReleaseChangeItem item;
            item.Text = itemObject.value(QStringLiteral("text")).toString();
            // Children that are not strings are dropped, but the item itself stays, even with an
            // empty text.
            for (const auto& child : itemObject.value(QStringLiteral("children")).toArray())
                if (child.isString())
                    item.Children << child.toString();
            group.Items << item;
        }
        Groups << group;
    }
}

void TReleaseChangelog::FromRelease(const QJsonObject& release)
{
    // Cleared here as well as in Parse, because a release without a "changes" array does not reach
    // Parse and would otherwise keep the old groups.
    Clear();
    const QJsonValue changes = release.value(QStringLiteral("changes"));
    if (changes.isArray())
        Parse(changes.toArray());
}

QString TReleaseChangelog::ToDisplayText() const
{
    QString text;
    for (qsizetype i = 0; i < Groups.size(); ++i)
    {
        const TReleaseChangeGroup& group = Groups[i];
        // Each line already ends in a line feed, so this extra one leaves a blank line between
        // groups: "Added\n- A\n\nFixed\n- B".
        if (i > 0)
            text += u'\n';
        text += group.Caption + u'\n';
        for (const TReleaseChangeItem& item : group.Items)
        {
            text += QStringLiteral("- ") + item.Text + u'\n';
            for (const QString& child : item.Children)
                text += QStringLiteral("    - ") + child + u'\n';
        }
    }
    // Removes the final line feed and any blanks before it; a changelog without groups gives an
    // empty text.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    text.truncate(end);
    return text;
}

bool TReleaseInfo::IsNewerThan(const QString& currentVersion) const
{
    // A record whose version was refused has an empty Version, which compares as 0 and so is not
    // newer than, say, "26.02".
    return CompareVersions(currentVersion, Version) < 0;
}

TReleaseInfo TReleaseInfo::FromJson(const QJsonObject& object)
{
    TReleaseInfo release;
    release.Version = ReleaseVersion(object.value(QStringLiteral("version")).toString());
    release.ReleaseDate = ParseIsoDate(object.value(QStringLiteral("date")).toString());
    release.Description = object.value(QStringLiteral("description")).toString();
    release.Changes.FromRelease(object);
    // "file_offline" only when the full installer's key is absent or not a text.
    const QJsonValue installer = object.value(QStringLiteral("installer_offline"));
    release.InstallerURL =
        installer.isString() ? installer.toString() : object.value(QStringLiteral("file_offline")).toString();
    const QJsonValue size = object.value(QStringLiteral("size"));
    // A size sent as text or with a fraction becomes 0, which the installer check treats as
    // unknown and does not compare.
    release.InstallerSize = size.isDouble() ? size.toInteger(0) : 0;
    release.Sha256 = object.value(QStringLiteral("sha256")).toString();
    release.Signature = object.value(QStringLiteral("signature")).toString();
    // Kept as the exact text sent, not parsed like the release date, because the signed trailer
    // contains these characters and a reformatted date would no longer verify.
    release.Expires = object.value(QStringLiteral("expires")).toString();
    return release;
}

int TDownloadProgress::PercentComplete() const
{
    if (TotalBytes <= 0)
        return 0;
    // Divides as doubles, since an integer division would give 0 until the end. 1 of 3 bytes gives
    // 33, but 999 of 1000 rounds to 100, so 100 does not prove that the transfer is complete. The
    // cap covers more bytes arriving than announced.
    return int(std::min<int64_t>(100, RoundHalfEven(double(DownloadedBytes) / double(TotalBytes) * 100.0)));
}

QString TDownloadProgress::FormatProgress() const
{
    // Without a known total only the received amount is shown.
    if (TotalBytes <= 0)
        return FormatDownloadSize(DownloadedBytes);
    return Format(QStringLiteral("%s / %s"), {FormatDownloadSize(DownloadedBytes), FormatDownloadSize(TotalBytes)});
}

QString TDownloadProgress::FormatSpeed() const
{
    if (SpeedBytesPerSec <= 0)
        return QString();
    return FormatDownloadSize(SpeedBytesPerSec) + QStringLiteral("/s");
}

QString FormatDownloadSize(int64_t bytes)
{
    constexpr int64_t GB = 1073741824;
    constexpr int64_t MB = 1048576;
    // Tested from the largest unit down, with steps of 1024: 1536 bytes become "1.5 KB" and 1023
    // stay "1023 B".
    if (bytes >= GB)
        return Format(QStringLiteral("%.1f GB"), {double(bytes) / double(GB)});
    if (bytes >= MB)
        return Format(QStringLiteral("%.1f MB"), {double(bytes) / double(MB)});
    if (bytes < 1024)
        return Format(QStringLiteral("%d B"), {bytes});
    return Format(QStringLiteral("%.1f KB"), {double(bytes) / 1024.0});
}

int CompareVersions(const QString& a, const QString& b)
{
    const QStringList partsA = a.split(u'.');
    const QStringList partsB = b.split(u'.');
    const qsizetype count = std::max(partsA.size(), partsB.size());
    // Groups are compared as numbers from the left and the first difference decides: "26.10" is
    // above "26.9", while "26.2" equals "26.02". The longer version sets the number of rounds, and
    // the shorter one is filled up with zeros.
    for (qsizetype i = 0; i < count; ++i)
    {
        const int64_t left = VersionPart(partsA, i);
        const int64_t right = VersionPart(partsB, i);
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

bool SameVersion(const QString& a, const QString& b)
{
    // Not a text comparison: "26.2" and "26.02.0" are the same version here.
    return CompareVersions(a, b) == 0;
}

QList<TReleaseInfo> ParseReleaseList(const QByteArray& body)
{
    // A byte-order mark before the answer is the server's encoding, not its content.
    QByteArrayView json(body);
    if (json.startsWith("\xEF\xBB\xBF"))
        json = json.sliced(3);
    const QJsonValue document = ParseJsonOrNull(json);
    QJsonArray array;
    // Accepts a bare array or an object holding it under "results"; any other answer leaves the
    // array empty and gives an empty list.
    if (document.isArray())
        array = document.toArray();
    else if (document.isObject())
        array = document.toObject().value(QStringLiteral("results")).toArray();
    // Sized in advance so that each record keeps the position of its array element. An element
    // that is not an object leaves a default record in its place, so the list can hold entries
    // without a version.
    QList<TReleaseInfo> releases(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        if (array[i].isObject())
            releases[i] = TReleaseInfo::FromJson(array[i].toObject());
    return releases;
}
