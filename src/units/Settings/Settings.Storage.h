// Typed section/key storage of the program's settings, and its INI-file implementation.
#pragma once

#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "Settings.IniFile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

KORVANE_DECLARE_EXCEPTION(ESettingsFileError, Exception)

// How floats and date-times are written: the user's locale as it was when the program started,
// so that a value written in one run reads back equal in the next on the same machine.
struct TSettingsValueFormat
{
    QLocale Locale;
    QChar DecimalSeparator;
    QString DateFormat; // the locale's short date, with a four-digit year
    QString TimeFormat; // the locale's long time, without a time zone

    static TSettingsValueFormat FromLocale(const QLocale& locale);
    // Captured from the system locale on first use and never again.
    static const TSettingsValueFormat& Startup();

    // General format, up to 15 significant digits, exponent form only for very large or small values.
    QString FormatFloat(double value) const;
    bool TryParseFloat(const QString& text, double& value) const;
    // Date and time; the time is left out at exactly midnight.
    QString FormatDateTime(TDateTime value) const;
    bool TryParseDateTime(const QString& text, TDateTime& value) const;
};

// Decimal with an optional sign; "$" and, for more than two characters, "0x"/"0X" mark hexadecimal.
// Hexadecimal covers the full 32 bits ("$FFFFFFFF" is -1); decimal must fit a 32-bit signed integer.
bool TryParseSettingsInteger(QStringView text, int32_t& value);

class ISettingsStorage
{
public:
    virtual ~ISettingsStorage() = default;

    virtual QString ReadString(const QString& section, const QString& key, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;
    virtual int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) = 0;
    virtual void WriteInteger(const QString& section, const QString& key, int32_t value) = 0;
    virtual bool ReadBool(const QString& section, const QString& key, bool defaultValue) = 0;
    virtual void WriteBool(const QString& section, const QString& key, bool value) = 0;
    virtual double ReadFloat(const QString& section, const QString& key, double defaultValue) = 0;
    virtual void WriteFloat(const QString& section, const QString& key, double value) = 0;
    virtual TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue) = 0;
    virtual void WriteDateTime(const QString& section, const QString& key, TDateTime value) = 0;
    virtual bool ValueExists(const QString& section, const QString& key) = 0;
    virtual bool SectionExists(const QString& section) = 0;
    virtual void DeleteSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& key) = 0;
    // The list arguments are cleared, then filled; a missing section leaves them empty.
    virtual void ReadSection(const QString& section, QStringList& lines) = 0; // "key=value"
    virtual void ReadSectionKeys(const QString& section, QStringList& keys) = 0;
    virtual void ReadSections(QStringList& sections) = 0;
    virtual bool TryReadString(const QString& section, const QString& key, QString& value) = 0;
    virtual bool TryReadInteger(const QString& section, const QString& key, int32_t& value) = 0;
    virtual bool TryReadBool(const QString& section, const QString& key, bool& value) = 0;
    virtual bool TryReadFloat(const QString& section, const QString& key, double& value) = 0;
    virtual void Flush() = 0;
};

// The TryRead operations on top of ValueExists and the plain reads: an existing key reads with a
// neutral default, so a key holding text of the wrong type gives true and the neutral value.
class TSettingsStorageBase : public ISettingsStorage
{
public:
    bool TryReadString(const QString& section, const QString& key, QString& value) override;
    bool TryReadInteger(const QString& section, const QString& key, int32_t& value) override;
    bool TryReadBool(const QString& section, const QString& key, bool& value) override;
    bool TryReadFloat(const QString& section, const QString& key, double& value) override;
};

class TIniSettingsStorage : public TSettingsStorageBase
{
public:
    // Opens the file: a missing file gives an empty store; a file that cannot be read or decoded is
    // logged and left alone for the whole life of the storage (its Flush writes nothing).
    explicit TIniSettingsStorage(const QString& filePath,
                                 const TSettingsValueFormat& format = TSettingsValueFormat::Startup());
    // Wraps the caller's INI object; Flush never writes a file.
    explicit TIniSettingsStorage(TMemIniFile* iniFile,
                                 const TSettingsValueFormat& format = TSettingsValueFormat::Startup());
    ~TIniSettingsStorage() override;

    TMemIniFile* IniFile() const { return FIniFile; }
    const QString& FilePath() const { return FFilePath; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) override;
    void WriteInteger(const QString& section, const QString& key, int32_t value) override;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) override;
    void WriteBool(const QString& section, const QString& key, bool value) override;
    double ReadFloat(const QString& section, const QString& key, double defaultValue) override;
    void WriteFloat(const QString& section, const QString& key, double value) override;
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime defaultValue) override;
    void WriteDateTime(const QString& section, const QString& key, TDateTime value) override;
    bool ValueExists(const QString& section, const QString& key) override;
    bool SectionExists(const QString& section) override;
    void DeleteSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& key) override;
    void ReadSection(const QString& section, QStringList& lines) override;
    void ReadSectionKeys(const QString& section, QStringList& keys) override;
    void ReadSections(QStringList& sections) override;
    // Rewrites the whole file from memory. A write error throws ESettingsFileError; a storage whose
    // file could not be loaded logs one warning and writes nothing, so the unread file survives. A
    // storage whose file was found unwritable at start (SaveProblem) still tries, but only logs a failure.
    void Flush() override;
    // Why changes will not reach the file, found when it was opened: the reason it could not be read
    // (LoadFailed), or why neither it nor a new file beside it can be written; empty when saving works.
    QString SaveProblem() const { return FSaveProblem; }
    bool LoadFailed() const { return FLoadFailed; }
    // The save problem is the folder's: nothing new can be made there (not just the file read-only).
    bool FolderUnwritable() const { return FFolderUnwritable; }
    // From now on Flush writes nothing (it logs once), for the reason given.
    void SetReadOnly(const QString& reason);

private:
    void LoadFile();
    void CheckWritable();

    TMemIniFile* FIniFile;
    QString FFilePath;
    bool FOwnsIniFile;
    TSettingsValueFormat FFormat;
    bool FLoadFailed = false;
    bool FReadOnly = false;
    bool FFolderUnwritable = false;
    QString FSaveProblem;
    // What the last flush wrote, to leave the file alone when nothing changed since.
    bool FWritten = false;
    size_t FWrittenHash = 0;
    qsizetype FWrittenSize = 0;
    std::atomic<bool> FFlushRefusalLogged{false};
};
