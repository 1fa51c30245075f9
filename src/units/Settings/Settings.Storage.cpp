/*
 * Turns settings values into text and back, and keeps them in an INI object held in memory. A
 * storage built from a path loads the file once in its constructor and then tests whether it can
 * be written; reads and writes after that touch memory until Flush saves the whole content. Floats
 * and date-times go through the storage's value format, so reading and writing must share one
 * format for a value to survive. Load and write problems found at the start are remembered in
 * shared flags, and Flush consults them to decide between refusing, trying quietly and throwing.
 */
#include "Settings.Storage.h"

#include "Common.AtomicFile.h"
#include "Common.Format.h"
#include "Logging.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <limits>

namespace SettingsStorage
{
const QString LogCategory = QStringLiteral("Settings");

bool IsQuote(QChar c)
{
    return c == u'\'';
}

// Rewrites every run of one pattern letter outside quoted literals.
template <typename TRewrite> QString RewritePatternRuns(const QString& pattern, char16_t letter, TRewrite rewrite)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();)
    {
        // The flag flips before the test, so an opening quote is copied as quoted text, and a
        // closing one is copied because it is not the wanted letter. A doubled quote flips the
        // flag twice and leaves the state as it was.
        const QChar c = pattern[i];
        if (IsQuote(c))
            quoted = !quoted;
        if (quoted || c != letter)
        {
            out += c;
            ++i;
            continue;
        }
        // The run is measured whole and replaced in one go, because its length carries the meaning
        // in a pattern. The run is at least 1 here, so the loop always advances.
        qsizetype run = 0;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        out += rewrite(run);
        i += run;
    }
    return out;
}

// A two-digit year would read back in the wrong century.
QString WithFullYear(const QString& datePattern)
{
    // "dd.MM.yy" becomes "dd.MM.yyyy"; a run of any other length, such as an existing "yyyy",
    // keeps its length.
    return RewritePatternRuns(datePattern, u'y', [](qsizetype run) { return QString(run == 2 ? 4 : run, u'y'); });
}

// The zone name is not part of a stored local time, and Qt could not read every zone name back.
QString WithoutTimeZone(const QString& timePattern)
{
    // Removing the letter can leave empty brackets and stray blanks: "HH:mm:ss (t)" becomes
    // "HH:mm:ss ()", then "HH:mm:ss " and at last "HH:mm:ss".
    QString pattern = RewritePatternRuns(timePattern, u't', [](qsizetype) { return QString(); });
    pattern.remove(QStringLiteral("()"));
    return pattern.simplified();
}

// Digits of other scripts are refused on purpose, since accepted characters are narrowed to char
// or turned into numbers by subtracting '0'.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Digits, one optional decimal separator and an optional exponent; the separator of the stored
// locale only, never a thousands separator.
bool TryParseFloatText(QStringView text, QChar decimalSeparator, double& value)
{
    QByteArray ascii;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ascii += char(text[i++].unicode());
    const QStringView rest = text.mid(i);
    // The special values hold no digits and would fail the mantissa check below, so they are
    // matched first, after an optional sign. The sign matters for infinity and is dropped for NaN.
    if (rest.compare(u"INF", Qt::CaseInsensitive) == 0 || rest.compare(u"NAN", Qt::CaseInsensitive) == 0)
    {
        const bool negative = ascii == "-";
        value = rest.compare(u"NAN", Qt::CaseInsensitive) == 0 ? std::numeric_limits<double>::quiet_NaN()
                : negative                                     ? -std::numeric_limits<double>::infinity()
                                                               : std::numeric_limits<double>::infinity();
        return true;
    }
    // Digits are counted on both sides of the separator together, so ",5" and "5," pass this check
    // while a lone separator does not.
    int mantissaDigits = 0;
    while (i < text.size() && IsAsciiDigit(text[i]))
    {
        ascii += char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == decimalSeparator)
    {
        ascii += '.';
        ++i;
        while (i < text.size() && IsAsciiDigit(text[i]))
        {
            ascii += char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E'))
    {
        ascii += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ascii += char(text[i++].unicode());
        int exponentDigits = 0;
        while (i < text.size() && IsAsciiDigit(text[i]))
        {
            ascii += char(text[i++].unicode());
            ++exponentDigits;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (exponentDigits == 0)
            return false;
    }
    // Leftover text fails the whole parse. With a comma as separator, "1.234,5" stops at the dot
    // and is refused instead of being read as 1.
    if (i != text.size())
        return false;
    bool ok = false;
    const double parsed = ascii.toDouble(&ok);
    // A number too large for a double, such as "1e999", is refused here. The caller's value is
    // assigned on success alone, so a failed parse leaves it untouched.
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// The view points into the given string, so that string must outlive it.
QStringView TrimmedView(const QString& text)
{
    return QStringView(text).trimmed();
}
} // namespace SettingsStorage

using namespace SettingsStorage;

// ---- value encodings ----

TSettingsValueFormat TSettingsValueFormat::FromLocale(const QLocale& locale)
{
    TSettingsValueFormat format;
    format.Locale = locale;
    const QString decimalPoint = locale.decimalPoint();
    // The locale gives its decimal point as a string, while parsing and formatting work with one
    // character; an empty string falls back to a dot.
    format.DecimalSeparator = decimalPoint.isEmpty() ? QChar(u'.') : decimalPoint.front();
    format.DateFormat = WithFullYear(locale.dateFormat(QLocale::ShortFormat));
    format.TimeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return format;
}

const TSettingsValueFormat& TSettingsValueFormat::Startup()
{
    // A function-local static is initialised once, even with several threads calling, and the
    // reference stays valid until the program ends.
    static const TSettingsValueFormat format = FromLocale(QLocale::system());
    return format;
}

QString TSettingsValueFormat::FormatFloat(double value) const
{
    // Starting from the invariant settings and replacing just the decimal separator ties the text
    // to the separator that TryParseFloat expects.
    TFormatSettings settings = TFormatSettings::Invariant();
    settings.DecimalSeparator = DecimalSeparator;
    return Format(settings, QStringLiteral("%g"), {value});
}

bool TSettingsValueFormat::TryParseFloat(const QString& text, double& value) const
{
    return TryParseFloatText(TrimmedView(text), DecimalSeparator, value);
}

QString TSettingsValueFormat::FormatDateTime(TDateTime value) const
{
    const QDateTime dateTime = DateTimeToQDateTime(value);
    // Midnight is tested to the millisecond. TryParseDateTime takes a text without a time as
    // midnight, so leaving it out loses nothing.
    if (dateTime.time().msecsSinceStartOfDay() == 0)
        return Locale.toString(dateTime.date(), DateFormat);
    return Locale.toString(dateTime, DateFormat + u' ' + TimeFormat);
}

bool TSettingsValueFormat::TryParseDateTime(const QString& text, TDateTime& value) const
{
    const QString trimmed = TrimmedView(text).toString();
    if (trimmed.isEmpty())
        return false;
    // The full pattern is tried first and the bare date second, matching the two forms
    // FormatDateTime writes. Blank or unreadable text returns false with the value unchanged.
    QDateTime dateTime = Locale.toDateTime(trimmed, DateFormat + u' ' + TimeFormat);
    if (!dateTime.isValid())
    {
        const QDate date = Locale.toDate(trimmed, DateFormat);
        if (!date.isValid())
            return false;
        dateTime = QDateTime(date, QTime(0, 0));
    }
    value = QDateTimeToDateTime(dateTime);
    return true;
}

// Reads the sign, then the hexadecimal mark, then digits up to the end of the text. Blanks are not
// trimmed, so " 5" fails, and the value is assigned on success alone.
bool TryParseSettingsInteger(QStringView text, int32_t& value)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        ++i;
    bool hex = false;
    if (i < text.size() && text[i] == u'$')
    {
        hex = true;
        i += 1;
    }
    else if (text.size() > 2 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
    {
        hex = true;
        i += 2;
    }
    // Nothing is left after the sign or mark, as in "", "-" or "$".
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i)
    {
        const int digit = hex ? HexDigitValue(text[i]) : (IsAsciiDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (digit < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + uint64_t(digit);
        // Testing after each digit keeps the 64-bit sum from wrapping, since it is at most 32 bits
        // wide before the next multiplication.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (hex)
    {
        // Hexadecimal is a bit pattern: "$FFFFFFFF" is -1.
        const uint32_t bits = static_cast<uint32_t>(magnitude);
        // The negation is done unsigned, where wrapping is defined: "-$1" gives 0 - 1, the bits
        // FFFFFFFF, which is -1.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    // Negating in 64 bits lets "-2147483648" through, while "2147483648" is one too large and
    // fails.
    const int64_t signedValue = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

// ---- TSettingsStorageBase ----

bool TSettingsStorageBase::TryReadString(const QString& section, const QString& key, QString& value)
{
    // Existence is asked separately, because an empty text or a zero can also be a stored value.
    // The output is overwritten even when the key is missing, so the caller's earlier value is
    // lost; the other TryRead methods do the same.
    const bool exists = ValueExists(section, key);
    value = exists ? ReadString(section, key, QString()) : QString();
    return exists;
}

bool TSettingsStorageBase::TryReadInteger(const QString& section, const QString& key, int32_t& value)
{
    const bool exists = ValueExists(section, key);
    value = exists ? ReadInteger(section, key, 0) : 0;
    return exists;
}

bool TSettingsStorageBase::TryReadBool(const QString& section, const QString& key, bool& value)
{
    const bool exists = ValueExists(section, key);
    value = exists ? ReadBool(section, key, false) : false;
    return exists;
}

bool TSettingsStorageBase::TryReadFloat(const QString& section, const QString& key, double& value)
{
    const bool exists = ValueExists(section, key);
    value = exists ? ReadFloat(section, key, 0.0) : 0.0;
    return exists;
}

// ---- TIniSettingsStorage ----

TIniSettingsStorage::TIniSettingsStorage(const QString& filePath, const TSettingsValueFormat& format)
    : FIniFile(new TMemIniFile), FFilePath(filePath), FOwnsIniFile(true), FFormat(format)
{
    // A failed load skips the write test: Flush refuses to write then anyway, and the test could
    // replace the load error kept in FSaveProblem.
    LoadFile();
    if (!FLoadFailed)
        CheckWritable();
}

// The INI object is borrowed: the destructor does not delete it, so the caller must keep it alive
// as long as this storage is used.
TIniSettingsStorage::TIniSettingsStorage(TMemIniFile* iniFile, const TSettingsValueFormat& format)
    : FIniFile(iniFile), FOwnsIniFile(false), FFormat(format)
{
}

TIniSettingsStorage::~TIniSettingsStorage()
{
    if (FOwnsIniFile)
        delete FIniFile;
}

void TIniSettingsStorage::LoadFile()
{
    QFile file(FFilePath);
    // A missing file is no failure: the store stays empty and a later Flush may create the file.
    if (!file.exists())
        return;
    try
    {
        if (!file.open(QIODevice::ReadOnly))
            throw ESettingsFileError(file.errorString());
        const QByteArray bytes = file.readAll();
        // readAll can return part of the content when reading fails, so the error state is checked
        // before the bytes are parsed.
        if (file.error() != QFileDevice::NoError)
            throw ESettingsFileError(file.errorString());
        FIniFile->LoadFromBytes(bytes);
    }
    catch (const Exception& e)
    {
        // Whatever was parsed before the failure is dropped, so reads give the callers' defaults
        // and not a mixture with half a file.
        FIniFile->Clear();
        FLoadFailed = true;
        FSaveProblem = e.Message();
        LogError(LogCategory, QStringLiteral("Couldn't load settings file %s: %s"), {FFilePath, e.Message()});
    }
}

void TIniSettingsStorage::SetReadOnly(const QString& reason)
{
    // The new reason replaces one found when the file was opened.
    FReadOnly = true;
    FSaveProblem = reason;
}

void TIniSettingsStorage::CheckWritable()
{
    // The save writes a new file beside the old one and renames it, so both the folder and an existing
    // file must be writable; a probe file tells it for every user, the superuser on a read-only mount too.
    // A folder that could not be made (a read-only home at the first start) is told by the nearest folder
    // above it that exists: the reason nothing can be made there.
    const QFileInfo info(FFilePath);
    const QString folder = info.absolutePath();
    QString existing = folder;
    // Climbs to the nearest existing folder. The root is its own parent, which is what ends the
    // climb when no folder is found.
    while (!QFileInfo(existing).isDir())
    {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return; // nothing to tell yet: a save's error says what is wrong
        existing = parent;
    }
    // QTemporaryFile fills in the XXXXXX with a unique name and removes the file when the object
    // is destroyed, so a successful probe leaves nothing behind.
    QTemporaryFile probe(existing + QStringLiteral("/.write-probe-XXXXXX"));
    QString reason;
    // Cleared so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    // A folder that takes no new file keeps nothing of the program's, whatever its files allow (a read-only
    // installation that already holds data): that is told before a read-only file in a folder that could replace it.
    if (!probe.open())
    {
        reason = FileWriteReasonOf(probe, errno);
        FFolderUnwritable = true;
    }
    else if (info.exists() && !info.isWritable())
        reason = QStringLiteral("the file is read-only");
    if (reason.isEmpty())
        return;
    // FReadOnly stays unset: the condition may go away while the program runs, so Flush still
    // tries to write.
    FSaveProblem = reason;
    LogWarning(LogCategory, QStringLiteral("Settings file %s cannot be written: %s"), {FFilePath, reason});
}

QString TIniSettingsStorage::ReadString(const QString& section, const QString& key, const QString& defaultValue)
{
    return FIniFile->ReadString(section, key, defaultValue);
}

void TIniSettingsStorage::WriteString(const QString& section, const QString& key, const QString& value)
{
    FIniFile->WriteString(section, key, value);
}

int32_t TIniSettingsStorage::ReadInteger(const QString& section, const QString& key, int32_t defaultValue)
{
    QString text;
    int32_t value = 0;
    // Missing keys and texts that are no valid integer both end in the default.
    if (FIniFile->TryReadString(section, key, text) && TryParseSettingsInteger(text, value))
        return value;
    return defaultValue;
}

void TIniSettingsStorage::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    FIniFile->WriteString(section, key, QString::number(value));
}

bool TIniSettingsStorage::ReadBool(const QString& section, const QString& key, bool defaultValue)
{
    // Stored as an integer, so a nonzero number counts as true. A word such as "true" does not
    // parse and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniSettingsStorage::WriteBool(const QString& section, const QString& key, bool value)
{
    FIniFile->WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniSettingsStorage::ReadFloat(const QString& section, const QString& key, double defaultValue)
{
    double value = 0;
    // A missing key reads as empty text, which fails to parse and so gives the default;
    // ReadDateTime relies on the same.
    return FFormat.TryParseFloat(FIniFile->ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TIniSettingsStorage::WriteFloat(const QString& section, const QString& key, double value)
{
    FIniFile->WriteString(section, key, FFormat.FormatFloat(value));
}

TDateTime TIniSettingsStorage::ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue)
{
    TDateTime value = 0;
    return FFormat.TryParseDateTime(FIniFile->ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TIniSettingsStorage::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    FIniFile->WriteString(section, key, FFormat.FormatDateTime(value));
}

bool TIniSettingsStorage::ValueExists(const QString& section, const QString& key)
{
    return FIniFile->ValueExists(section, key);
}

bool TIniSettingsStorage::SectionExists(const QString& section)
{
    return FIniFile->SectionExists(section);
}

void TIniSettingsStorage::DeleteSection(const QString& section)
{
    FIniFile->DeleteSection(section);
}

void TIniSettingsStorage::DeleteKey(const QString& section, const QString& key)
{
    FIniFile->DeleteKey(section, key);
}

void TIniSettingsStorage::ReadSection(const QString& section, QStringList& lines)
{
    lines = FIniFile->SectionLines(section);
}

void TIniSettingsStorage::ReadSectionKeys(const QString& section, QStringList& keys)
{
    keys = FIniFile->KeyNames(section);
}

void TIniSettingsStorage::ReadSections(QStringList& sections)
{
    sections = FIniFile->SectionNames();
}

void TIniSettingsStorage::Flush()
{
    // The checks run from the firmest refusal to the mildest: a borrowed object, a failed load, a
    // read-only storage, then unchanged content. FFlushRefusalLogged is shared by the refusals and
    // the quiet failure below, so one storage logs one such warning in total.
    if (!FOwnsIniFile)
        return;
    if (FLoadFailed)
    {
        // Writing now would replace the user's file with the defaults of this run.
        if (!FFlushRefusalLogged.exchange(true))
            LogWarning(LogCategory,
                       QStringLiteral("Settings are not saved: %s could not be loaded and is left unchanged"),
                       {FFilePath});
        return;
    }
    if (FReadOnly)
    {
        if (!FFlushRefusalLogged.exchange(true))
            LogWarning(LogCategory, QStringLiteral("Settings are not saved to %s: %s"), {FFilePath, FSaveProblem});
        return;
    }
    // A flush that would write what the last one wrote leaves the file alone: the saves at exit write it
    // once, however many parts of the program save their options.
    const QByteArray bytes = FIniFile->SaveToBytes();
    const size_t hash = qHash(bytes);
    // The comparison is with this storage's own last write, not with the file on disk, so the
    // first Flush writes even when nothing was changed.
    if (FWritten && hash == FWrittenHash && bytes.size() == FWrittenSize)
        return;
    QString message;
    try
    {
        WriteFileAtomically(FFilePath, bytes);
        // Recorded after the write has succeeded; a failed write leaves the old record, and the
        // next Flush tries again.
        FWritten = true;
        FWrittenHash = hash;
        FWrittenSize = bytes.size();
        return;
    }
    catch (const EFileWriteError& e)
    {
        message = e.Message(); // names the file, says why in words and that the old file stays
    }
    // Known since the start and already told: the old file stays as it was.
    if (!FSaveProblem.isEmpty())
    {
        if (!FFlushRefusalLogged.exchange(true))
            LogWarning(LogCategory, QStringLiteral("Settings are not saved: %s"), {message});
        return;
    }
    // Reached when the start showed no problem, so the failure is news and the caller must handle
    // it.
    throw ESettingsFileError(message);
}
