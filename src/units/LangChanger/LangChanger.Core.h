// The process-wide translation engine: every text shown to the user passes through T, and forms,
// frames and components take their captions, hints, items and font sizes from the loaded language
// file. The file reading and the look-ups live here (no widgets); the members that write into
// widgets are defined in unit LangChanger (korvane_ui).
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <shared_mutex>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

class QObject;
class QWidget;

KORVANE_DECLARE_EXCEPTION(ELangFileError, Exception)

// A language file (".lng"): UTF-8 INI with case-sensitive section and key names. Lines are trimmed
// of blanks and control characters; ";" starts a comment; "[name]" opens a section; other lines
// split at the first "=". A repeated section continues the first one. Written back with a BOM,
// CRLF line ends and a blank line after each section.
class TLngIniFile
{
public:
    struct TEntry
    {
        QString Key;
        QString Value;
    };

    // A missing file reads as an empty one; a file that cannot be read or is not UTF-8 throws
    // ELangFileError.
    static TLngIniFile LoadFromFile(const QString& path);
    static TLngIniFile Parse(const QByteArray& bytes);

    bool HasSection(const QString& section) const;
    QStringList Sections() const;
    // The entries of a section in file order; a key written twice appears twice.
    QList<TEntry> Entries(const QString& section) const;
    // The value of the first entry with this key.
    QString Value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Replaces the value of the first entry with this key, or appends the entry (and the section).
    void SetValue(const QString& section, const QString& key, const QString& value);

    QByteArray ToBytes() const;
    // Replaces the file as a whole (never half-written); throws ELangFileError.
    void SaveToFile(const QString& path) const;

private:
    struct TSection
    {
        QString Name;
        QList<TEntry> Entries;
    };
    const TSection* FindSection(const QString& section) const;

    QList<TSection> FSections;
};

// "{LB}" -> "[" and then "{EQ}" -> "=": keys that would otherwise break the INI syntax.
QString UnescapeLangKey(const QString& key);
// "{ENTER}" -> line break.
QString UnescapeLangValue(const QString& value);
// Line breaks (CRLF, LF or CR) -> "{ENTER}", so that a multi-line text stays on one INI line.
QString EscapeLangValue(const QString& value);
// Splits delimited text the way string-list values are stored: only the delimiter separates, items
// are not trimmed, an item that starts with '"' is quoted ('""' inside is one quote).
QStringList SplitDelimitedText(const QString& text, QChar delimiter);
// A class name as keys write it: without its leading capital "T" when longer than one character.
QString StripClassPrefix(const QString& className);
// Whether a translation can be filled with the arguments of its English text: it uses no argument the
// English text does not have, none as another kind (a "%d" for a "%s", a "*" width for a "%d"), and is a
// valid format where the English text is one. An English text that is no valid format is never formatted, so anything
// fits. Translations that do not fit are not loaded: the English text shows instead.
bool TranslationPlaceholdersFit(const QString& english, const QString& translation);

// The metadata of a language file.
struct TLanguageInfo
{
    QString FileName; // without folder and extension
    QString NativeName;
    QString LanguageName;
    QString LanguageCode;
    QString Locale;

    static TLanguageInfo CreateEmpty() { return {}; }
    // Name fields default to the file name, code and locale to empty; an unreadable file keeps the
    // defaults.
    static TLanguageInfo ReadFromFile(const QString& path);
    bool IsEmpty() const { return FileName.isEmpty() && LanguageCode.isEmpty(); }
    bool IsCJK() const;
    QString DisplayName() const;
};

enum class TSaveKindProperties
{
    skStringProperties,
    skIntegerProperties,
    skFloatProperties
};

// A set of TSaveKindProperties; its bits are 1, 2 and 4.
class TSaveKind
{
public:
    constexpr TSaveKind() = default;
    constexpr TSaveKind(std::initializer_list<TSaveKindProperties> kinds)
    {
        for (TSaveKindProperties kind : kinds)
            FBits |= Bit(kind);
    }
    static constexpr TSaveKind FromBits(uint8_t bits)
    {
        TSaveKind kind;
        kind.FBits = bits & 7u;
        return kind;
    }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool Contains(TSaveKindProperties kind) const { return (FBits & Bit(kind)) != 0; }

private:
    static constexpr uint8_t Bit(TSaveKindProperties kind) { return uint8_t(1u << unsigned(kind)); }
    uint8_t FBits = 0;
};

class ITranslator
{
public:
    virtual ~ITranslator() = default;
    virtual QString Translate(const QString& text) const = 0;
    virtual QString TranslateMessage(const QString& message) const = 0;
};

class TLangChanger : public ITranslator
{
public:
    // Property path -> value for one class name, sorted, so a run applies them in a fixed order.
    using TPropertyMap = QMap<QString, QString>;
    using TPropertyEntries = QList<QPair<QString, QString>>;
    // QHash seeds its string hash per process, which this Qt computes with SipHash: several times
    // the cost of the rest of a look-up. The texts are the program's own, so a fixed seed is safe.
    struct TTextHash
    {
        size_t operator()(const QString& text) const noexcept { return qHash(text, 0); }
    };
    using TTextMap = std::unordered_map<QString, QString, TTextHash>;

    // The engine, created on first use (EServicesEnded once the program's services have ended). The
    // reference is for the main thread, which releases the engine; other threads translate through T.
    static TLangChanger& Instance();
    static bool IsInstanceAlive();
    // Lets go of the engine. A T still running on another thread keeps its share until it returns; later
    // calls of T return their text.
    static void ReleaseInstance();

    // Translates one English text; "{ENTER}" becomes a line break whether or not it is translated.
    // Any thread, before and after the engine exists.
    static QString T(const QString& text);

    // [Translations] and [Messages] look-ups; the text itself when no language is loaded, the text
    // is empty or it has no entry. Any thread.
    QString Translate(const QString& text) const override;
    QString TranslateMessage(const QString& message) const override;

    QString LangFile() const;
    // Stores the trimmed path when it differs from the stored one and loads the file when it
    // exists; a missing file changes nothing else (the previous texts stay). An empty path turns
    // translation off.
    void SetLangFile(const QString& path);
    QString Separator() const;
    // The delimiter of string-list values; a blank value means ",".
    void SetSeparator(const QString& value);

    // Fills lines from one section of the language file, read afresh: a key "{ENTER}" (any case)
    // adds an empty line, any other key its value. Nothing happens when the file does not exist.
    void TranslateStrings(QStringList& lines, const QString& section) const;

    // The class names a key's class part is matched against, most derived first: the object's own
    // classes without the leading "T", then the toolkit's generic ancestors (see the .cpp).
    QStringList ClassChainNames(const QObject* object);
    // The [Translations] entries for these class names, the most generic class first, so that a
    // descendant's entry for the same path is applied last and wins.
    TPropertyEntries EntriesForClassChain(const QStringList& classNames) const;
    bool HasLanguage() const;

    // Defined in unit LangChanger (korvane_ui); they run on the UI thread.
    // Applies the loaded translations to one form, or to every open form when form is null.
    void TranslateForm(QWidget* form);
    // Applies the translations of the component's class chain to one frame or component.
    void TranslateComponent(QObject* component);
    // Writes the form's translatable properties into a language file ("Native.lng" beside the
    // program when outputFile is empty); existing entries of the file stay.
    void SaveProperties(QWidget* form, TSaveKind saveKind, const QString& outputFile = {});
    void SaveObjectRtti(QObject* instance, const QString& objectName, TSaveKind saveKind, TLngIniFile& iniFile);

private:
    TLangChanger() = default;
    // Replaces the caches with the file's texts; a file that cannot be read leaves them empty and
    // is logged.
    void LoadLanguageFile(const QString& path);

    mutable std::shared_mutex FCacheLock; // guards every field up to FFormIndex
    QString FLangFile;
    QString FSeparator = QStringLiteral(",");
    TTextMap FTranslationCache;
    TTextMap FMessageCache;
    QHash<QString, TPropertyMap> FFormIndex; // [Translations] split at the first "."

    // The class-chain cache has its own lock, so it can be filled while a reader holds FCacheLock.
    std::mutex FClassChainLock;
    std::unordered_map<std::type_index, QStringList> FClassHierarchyCache;

    std::mutex FLoadLock; // one load at a time; reading the file happens outside FCacheLock
};

// Marks an English text kept in a table and translated later through T, so that the check of the
// shipped language files finds it. The text itself is unchanged.
#define LANG_TEXT(text) text
