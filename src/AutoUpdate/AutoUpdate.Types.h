// The update service's vocabulary: the release record with its structured change log, the result of a
// check, the download progress, the update mode and check frequency, and the dotted version comparison.
#pragma once

#include "Common.DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QJsonArray;
class QJsonObject;

enum class TUpdateMode : uint8_t
{
    umAutomatic,
    umDownload,
    umNotify,
    umManual
};

enum class TCheckFrequency : uint8_t
{
    cfOnStartup,
    cfDaily,
    cfWeekly,
    cfMonthly
};

enum class TUpdateCheckState : uint8_t
{
    ucsIdle,
    ucsChecking,
    ucsDownloading,
    ucsReadyToInstall,
    ucsError
};

// Names for log lines (not translated); an unknown ordinal gives "Download" and "Weekly".
QString UpdateModeToString(TUpdateMode mode);
QString CheckFrequencyToString(TCheckFrequency frequency);
// A stored ordinal as the enumeration; outside its range the displayed fallbacks (umDownload, cfWeekly).
TUpdateMode UpdateModeFromOrdinal(int32_t ordinal);
TCheckFrequency CheckFrequencyFromOrdinal(int32_t ordinal);

struct TReleaseChangeItem
{
    QString Text;
    QStringList Children;
};

struct TReleaseChangeGroup
{
    QString Kind; // lower-case key
    QString Caption;
    QString Icon;
    QList<TReleaseChangeItem> Items;
};

struct TReleaseChangelog
{
    QList<TReleaseChangeGroup> Groups;

    void Clear() { Groups.clear(); }
    bool IsEmpty() const { return Groups.isEmpty(); }
    int GroupCount() const { return int(Groups.size()); }
    // Items of every group; children are not counted.
    int TotalItemCount() const;
    // From the answer's "changes" array; elements of the wrong type are skipped.
    void Parse(const QJsonArray& changes);
    // Clear, then Parse of the object's "changes" array when it has one.
    void FromRelease(const QJsonObject& release);
    // Caption line per group, "- " items and "    - " children, groups apart by an empty line.
    QString ToDisplayText() const;
};

struct TReleaseInfo
{
    QString Version;
    TDateTime ReleaseDate = 0; // local time; 0 when absent or unreadable
    QString Description;
    TReleaseChangelog Changes;
    QString InstallerURL;
    int64_t InstallerSize = 0;
    QString Sha256;
    // The vendor's Ed25519 signature of the installer (base64) and the time the offer ends (ISO 8601, as sent;
    // empty when the offer does not end), both bound by the signature.
    QString Signature;
    QString Expires;

    void Clear() { *this = TReleaseInfo(); }
    bool IsValid() const { return !Version.isEmpty() && !InstallerURL.isEmpty(); }
    bool IsNewerThan(const QString& currentVersion) const;
    // Reads one release object of the answer.
    static TReleaseInfo FromJson(const QJsonObject& object);
};

struct TUpdateCheckResult
{
    bool Success = false; // the service answered 200 or 304
    bool HasUpdate = false;
    bool NotModified = false; // the answer was 304
    TReleaseInfo Release;
    QString ErrorMessage;
    QString LastModified; // the answer's Last-Modified header, verbatim

    void Clear() { *this = TUpdateCheckResult(); }
};

struct TDownloadProgress
{
    int64_t TotalBytes = 0; // <= 0 when unknown
    int64_t DownloadedBytes = 0;
    int64_t SpeedBytesPerSec = 0;
    TDateTime StartTime = 0;

    int PercentComplete() const;
    QString FormatProgress() const;
    QString FormatSpeed() const;
};

// "1023 B", "1.0 KB", "1.0 MB", "1.0 GB" (the locale's decimal separator).
QString FormatDownloadSize(int64_t bytes);

// -1, 0 or 1 comparing dotted versions part by part as integers (missing, empty or non-numeric parts are 0).
int CompareVersions(const QString& a, const QString& b);
bool SameVersion(const QString& a, const QString& b);

// The release list of an answer body: a JSON array of releases or an object whose "results" holds one; any
// other text gives an empty list. Elements that are not objects give empty (invalid) releases.
QList<TReleaseInfo> ParseReleaseList(const QByteArray& body);
