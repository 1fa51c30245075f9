/*
 * Reads UTF-8 INI language files and answers text look-ups from them. SetLangFile parses a file
 * through TLngIniFile, unescapes and checks its texts, builds the text maps and the form index off
 * to the side, then swaps them in under an exclusive lock; look-ups take that lock shared. T
 * reaches the engine through an atomically held share and works with or without one, while
 * Instance creates it on demand. For forms and components, ClassChainNames turns an object into
 * class names and EntriesForClassChain turns those into property values. FLoadLock is taken before
 * FCacheLock.
 */
#include "LangChanger.Core.h"

#include "Common.AtomicFile.h"
#include "Common.QuotedText.h"
#include "Common.StrUtils.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.Services.h"
#include "Logging.Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringDecoder>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace LangChangerCore
{
const QString LogCategory = QStringLiteral("LangChanger");
// Feeds Translate and the form index; T looks up [Messages] instead, so a text needed by both must
// stand in both sections.
const QString TranslationsSection = QStringLiteral("Translations");
const QString MessagesSection = QStringLiteral("Messages");
const QString MetadataSection = QStringLiteral("Metadata");
constexpr QLatin1StringView EnterToken("{ENTER}");
constexpr QLatin1StringView LineBreak("\n");

// Every reader takes a share of the engine for the look-up, so releasing it never frees an engine that
// another thread is still reading; the last share frees it.
std::atomic<std::shared_ptr<TLangChanger>> GInstance;

// Serialises creating and releasing the engine; look-ups do not take it. The function-local static
// is built on first call, so it is ready even during another unit's static initialisation.
std::mutex& UnitLock()
{
    static std::mutex lock;
    return lock;
}

// Trims blanks and control characters (everything up to U+0020), as INI lines are trimmed; a
// no-break space or another Unicode blank belongs to the text.
QString TrimLine(QStringView text)
{
    return TrimBlanks(text).toString();
}

// A key written twice keeps its first value, as INI look-ups find the first entry.
TLangChanger::TTextMap ReadSectionTexts(const TLngIniFile& ini, const QString& section)
{
    TLangChanger::TTextMap texts;
    QSet<QString> seen;
    for (const TLngIniFile::TEntry& entry : ini.Entries(section))
    {
        if (seen.contains(entry.Key))
            continue;
        seen.insert(entry.Key);
        // Repeats are judged by the key as written. "a{LB}b" and "a[b" therefore both get here,
        // unescape to the same text, and the later one wins.
        texts.insert_or_assign(UnescapeLangKey(entry.Key), UnescapeLangValue(entry.Value));
    }
    return texts;
}

// Drops the translations whose placeholders do not fit their English text (they show in English)
// and returns their keys.
QStringList DropMisfitTranslations(TLangChanger::TTextMap& texts)
{
    QStringList dropped;
    for (auto it = texts.begin(); it != texts.end();)
    {
        if (TranslationPlaceholdersFit(it->first, it->second))
        {
            ++it;
            continue;
        }
        // The key is copied out before erase destroys the node that holds it; erase then returns
        // the next valid position, so the loop must not advance by itself.
        dropped.append(it->first);
        it = texts.erase(it);
    }
    return dropped;
}

// Qt's classes stand in for the toolkit's: a key on "Form" reaches every dialog and main window,
// one on "Frame" every frame (our QWidget/QFrame subclasses), as the toolkit's ancestors would.
const QStringList FormAncestors = {
    QStringLiteral("Form"),       QStringLiteral("CustomForm"), QStringLiteral("ScrollingWinControl"),
    QStringLiteral("WinControl"), QStringLiteral("Control"),    QStringLiteral("Component"),
    QStringLiteral("Persistent"), QStringLiteral("Object")};
// The ancestor lists run from the most specific name to the most generic. EntriesForClassChain
// relies on that order to decide which entry wins, so a new name must go in at its proper rank.
const QStringList FrameAncestors = {
    QStringLiteral("Frame"),      QStringLiteral("CustomFrame"), QStringLiteral("ScrollingWinControl"),
    QStringLiteral("WinControl"), QStringLiteral("Control"),     QStringLiteral("Component"),
    QStringLiteral("Persistent"), QStringLiteral("Object")};
const QStringList ControlAncestors = {QStringLiteral("WinControl"), QStringLiteral("Control"),
                                      QStringLiteral("Component"), QStringLiteral("Persistent"),
                                      QStringLiteral("Object")};
const QStringList ComponentAncestors = {QStringLiteral("Component"), QStringLiteral("Persistent"),
                                        QStringLiteral("Object")};

// Every dialog and main window is a form; a direct QWidget or QFrame subclass is a frame.
const QStringList& GenericAncestors(const QObject* object, const QString& firstToolkitClass)
{
    if (object->inherits("QDialog") || object->inherits("QMainWindow"))
        return FormAncestors;
    // Exact names, not inheritance: QLabel derives from QFrame, but a QLabel subclass arrives here
    // with "QLabel" and is treated as a control.
    if (firstToolkitClass == u"QWidget" || firstToolkitClass == u"QFrame")
        return FrameAncestors;
    return object->isWidgetType() ? ControlAncestors : ComponentAncestors;
}

// A "Q" followed by a capital: "QLabel" counts, "Queue" and a lone "Q" do not. A class of our own
// named in that pattern would end the chain early.
bool IsToolkitClass(const QString& name)
{
    return name.size() > 1 && name[0] == u'Q' && name[1].isUpper();
}

// "Outer::TName" -> "TName" (template arguments are left alone).
QString WithoutScope(const QString& name)
{
    const qsizetype templateStart = name.indexOf(u'<');
    // Searches backwards from the "<", so scopes inside the arguments are ignored:
    // "A::TList<B::C>" has its "<" at 8, the "::" at 1 is found, and "TList<B::C>" remains.
    // Without a template, -1 starts the search at the end.
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), templateStart < 0 ? -1 : templateStart);
    return scope < 0 ? name : name.mid(scope + 2);
}

// Own classes first, then one generic list: a TMainForm derived from QMainWindow gives "MainForm",
// "Form", "CustomForm" and so on. The object must not be null, as typeid reads its dynamic type;
// ClassChainNames checks that.
QStringList ComputeClassChain(const QObject* object)
{
    QStringList names;
    auto addOwn = [&names](const QString& className)
    {
        const QString name = StripClassPrefix(WithoutScope(className));
        // A class with Q_OBJECT turns up twice, once as the dynamic type and once from its
        // meta-object, so repeats are dropped.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    // The dynamic type first: a form class without Q_OBJECT still keys by its own name.
    const QString dynamicName = WithoutScope(DemangledTypeName(typeid(*object)));
    // A plain toolkit object, such as a QPushButton, adds no name of its own; keys reach it
    // through the generic names alone.
    if (!IsToolkitClass(dynamicName))
        addOwn(dynamicName);
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass())
    {
        const QString className = WithoutScope(QString::fromLatin1(meta->className()));
        if (IsToolkitClass(className))
        {
            // The first toolkit class ends the walk. Its generic list already covers everything
            // above it, so the remaining Qt superclasses are not visited.
            names.append(GenericAncestors(object, className));
            break;
        }
        addOwn(className);
    }
    return names;
}
} // namespace LangChangerCore

// ---- TLngIniFile ----

TLngIniFile TLngIniFile::LoadFromFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ELangFileError(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error state has to be checked, or a
    // partly read file would pass as a complete language.
    if (file.error() != QFileDevice::NoError)
        throw ELangFileError(file.errorString());
    return Parse(bytes);
}

TLngIniFile TLngIniFile::Parse(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8); // drops a leading BOM
    // Converting to QString is what runs the decoding; decode itself returns a lazy object.
    // hasError therefore has to be asked after this line.
    const QString text = decoder.decode(bytes);
    // The message goes through T, which takes the engine's FCacheLock shared. Parse must therefore
    // not run on a thread that holds that lock exclusively.
    if (decoder.hasError())
        throw ELangFileError(TLangChanger::T(QStringLiteral("The file is not valid UTF-8 text")));

    TLngIniFile ini;
    // Points into FSections, so it is set again after each append, which may move the sections.
    // While it is null, entries standing before the first header are skipped.
    TSection* current = nullptr;
    for (QStringView rawLine : SplitLines(text))
    {
        const QString line = LangChangerCore::TrimLine(rawLine);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A line like "[All]=[Alle]" also passes this test and would open a section, which is why
        // such keys are written with "{LB}". A "[" without a closing "]" falls through to the "="
        // split.
        if (line.startsWith(u'[') && line.endsWith(u']'))
        {
            const QString name = LangChangerCore::TrimLine(QStringView(line).mid(1, line.size() - 2));
            current = const_cast<TSection*>(ini.FindSection(name));
            if (!current)
            {
                ini.FSections.append(TSection{name, {}});
                current = &ini.FSections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        const QString key = LangChangerCore::TrimLine(QStringView(line).left(eq));
        // An empty value is kept, so "Key=" is an entry that Value returns as empty text; "=text"
        // has no key and is dropped.
        if (!key.isEmpty())
            current->Entries.append(TEntry{key, LangChangerCore::TrimLine(QStringView(line).mid(eq + 1))});
    }
    return ini;
}

// The pointer refers to an element of FSections and is good only until a section is added.
const TLngIniFile::TSection* TLngIniFile::FindSection(const QString& section) const
{
    for (const TSection& s : FSections)
        if (s.Name == section)
            return &s;
    return nullptr;
}

bool TLngIniFile::HasSection(const QString& section) const
{
    return FindSection(section) != nullptr;
}

QStringList TLngIniFile::Sections() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.Name);
    return names;
}

QList<TLngIniFile::TEntry> TLngIniFile::Entries(const QString& section) const
{
    const TSection* s = FindSection(section);
    return s ? s->Entries : QList<TEntry>{};
}

// The default covers a missing section as well as a missing key, but not an entry whose value is
// empty.
QString TLngIniFile::Value(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const TSection* s = FindSection(section))
        for (const TEntry& entry : s->Entries)
            if (entry.Key == key)
                return entry.Value;
    return defaultValue;
}

// The text is stored as given. A value with line breaks must go through EscapeLangValue first, or
// ToBytes would write it over several lines and Parse would not read it back whole.
void TLngIniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    TSection* s = const_cast<TSection*>(FindSection(section));
    if (!s)
    {
        FSections.append(TSection{section, {}});
        s = &FSections.last();
    }
    for (TEntry& entry : s->Entries)
        if (entry.Key == key)
        {
            entry.Value = value;
            return;
        }
    s->Entries.append(TEntry{key, value});
}

// Writes only what Parse kept, so loading and saving a file loses its ";" comments and any line
// without "=".
QByteArray TLngIniFile::ToBytes() const
{
    QString text;
    for (const TSection& s : FSections)
    {
        text += u'[' + s.Name + u"]\r\n";
        for (const TEntry& entry : s.Entries)
            text += entry.Key + u'=' + entry.Value + u"\r\n";
        text += u"\r\n";
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TLngIniFile::SaveToFile(const QString& path) const
{
    // Callers of this class handle one exception type for reading and writing, so the writer's own
    // exception is converted here.
    try
    {
        WriteFileAtomically(path, ToBytes());
    }
    catch (const EFileWriteError& e)
    {
        throw ELangFileError(e.Message()); // it names the file
    }
}

// ---- escapes ----

QString UnescapeLangKey(const QString& key)
{
    QString result = key;
    result.replace(QLatin1StringView("{LB}"), QLatin1StringView("["));
    result.replace(QLatin1StringView("{EQ}"), QLatin1StringView("="));
    return result;
}

QString UnescapeLangValue(const QString& value)
{
    if (!value.contains(LangChangerCore::EnterToken))
        return value;
    QString result = value;
    result.replace(LangChangerCore::EnterToken, LangChangerCore::LineBreak);
    return result;
}

QString EscapeLangValue(const QString& value)
{
    QString result = value;
    // The pair has to go first: "a\r\nb" becomes "a{ENTER}b", whereas replacing the single
    // characters first would give two tokens.
    result.replace(QLatin1StringView("\r\n"), LangChangerCore::EnterToken);
    result.replace(QLatin1StringView("\n"), LangChangerCore::EnterToken);
    result.replace(QLatin1StringView("\r"), LangChangerCore::EnterToken);
    return result;
}

QStringList SplitDelimitedText(const QString& text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Each pass must move i or the loop would not end. "a,,b" gives "a", an empty item and "b"; an
    // empty text gives no items at all, not one empty item.
    while (i < n)
    {
        QString item;
        if (text[i] == u'"')
            item = ReadQuotedItem(text, i);
        else
        {
            const qsizetype start = i;
            while (i < n && text[i] != delimiter)
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        if (i < n && text[i] == delimiter)
        {
            ++i;
            if (i == n) // a trailing delimiter ends with an empty item
                items.append(QString());
        }
    }
    return items;
}

QString StripClassPrefix(const QString& className)
{
    return (className.size() > 1 && className[0] == u'T') ? className.mid(1) : className;
}

bool TranslationPlaceholdersFit(const QString& english, const QString& translation)
{
    const auto expected = FormatArgumentClasses(english);
    if (!expected)
        return true;
    const auto used = FormatArgumentClasses(translation);
    if (!used)
        return false;
    // Only the arguments the translation uses are checked, so it may leave one out: for "%s of
    // %s", a translation with a single "%s" fits.
    for (auto it = used->constBegin(); it != used->constEnd(); ++it)
    {
        // Formatting a width as a number is harmless; reading a number as a width is not (it may be
        // negative or huge).
        const auto found = expected->constFind(it.key());
        const bool fits = found != expected->constEnd() &&
                          (found.value() == it.value() ||
                           (found.value() == TFormatArgClass::facWidth && it.value() == TFormatArgClass::facInteger));
        if (!fits)
            return false;
    }
    return true;
}

// ---- TLanguageInfo ----

TLanguageInfo TLanguageInfo::ReadFromFile(const QString& path)
{
    TLanguageInfo info;
    // Only the last extension is cut off, so "pt.BR.lng" gives "pt.BR".
    info.FileName = QFileInfo(path).completeBaseName();
    info.NativeName = info.FileName;
    info.LanguageName = info.FileName;
    TLngIniFile ini;
    try
    {
        ini = TLngIniFile::LoadFromFile(path);
    }
    catch (const ELangFileError&)
    {
        // Only an unreadable or wrongly encoded file ends up here; a missing one reads as empty,
        // has no [Metadata] and reaches the same defaults below.
        return info;
    }
    if (ini.HasSection(LangChangerCore::MetadataSection))
    {
        info.NativeName = ini.Value(LangChangerCore::MetadataSection, QStringLiteral("NativeName"), info.NativeName);
        info.LanguageName =
            ini.Value(LangChangerCore::MetadataSection, QStringLiteral("LanguageName"), info.LanguageName);
        info.LanguageCode = ini.Value(LangChangerCore::MetadataSection, QStringLiteral("LanguageCode"));
        info.Locale = ini.Value(LangChangerCore::MetadataSection, QStringLiteral("Locale"));
    }
    return info;
}

bool TLanguageInfo::IsCJK() const
{
    // Compares the bare lower-case code: "zh" matches, "zh-CN" and "ZH" do not.
    return LanguageCode == u"zh" || LanguageCode == u"ja" || LanguageCode == u"ko";
}

QString TLanguageInfo::DisplayName() const
{
    // The name can be empty even though ReadFromFile presets it, because a "NativeName=" line in
    // the file overrides the preset with empty text.
    if (!NativeName.isEmpty())
        return NativeName;
    return LanguageName.isEmpty() ? FileName : LanguageName;
}

// ---- TLangChanger ----

TLangChanger& TLangChanger::Instance()
{
    if (const std::shared_ptr<TLangChanger> engine = LangChangerCore::GInstance.load())
        return *engine;
    std::lock_guard guard(LangChangerCore::UnitLock());
    // Looked up again under the lock, since another thread may have created the engine between the
    // first test and here.
    std::shared_ptr<TLangChanger> engine = LangChangerCore::GInstance.load();
    if (!engine)
    {
        CheckServicesRunning("The translator");
        // The constructor is private, so std::make_shared could not reach it.
        engine.reset(new TLangChanger());
        LangChangerCore::GInstance.store(engine);
    }
    // The local share ends with this call, so the reference stays valid only while GInstance keeps
    // the engine.
    return *engine;
}

bool TLangChanger::IsInstanceAlive()
{
    return LangChangerCore::GInstance.load() != nullptr;
}

void TLangChanger::ReleaseInstance()
{
    // Declared outside the inner block so that, if this is the last share, the engine is destroyed
    // after UnitLock has been let go.
    std::shared_ptr<TLangChanger> released;
    {
        std::lock_guard guard(LangChangerCore::UnitLock());
        released = LangChangerCore::GInstance.exchange(nullptr);
    }
}

QString TLangChanger::T(const QString& text)
{
    const std::shared_ptr<const TLangChanger> engine = LangChangerCore::GInstance.load();
    // The look-up comes before the token is replaced, because message keys keep "{ENTER}" as
    // written. Loaded values had theirs replaced at load, so the step below mainly serves English
    // texts that came back unchanged.
    QString result = engine ? engine->TranslateMessage(text) : text;
    // Looking for one character first is much faster than for the token, and most texts have none.
    if (result.contains(u'{') && result.contains(LangChangerCore::EnterToken))
        result.replace(LangChangerCore::EnterToken, LangChangerCore::LineBreak);
    return result;
}

QString TLangChanger::Translate(const QString& text) const
{
    std::shared_lock lock(FCacheLock);
    // The empty path is the off switch: SetLangFile with an empty path leaves the maps filled, and
    // this test keeps their texts from showing.
    if (FLangFile.isEmpty() || text.isEmpty())
        return text;
    const auto it = FTranslationCache.find(text);
    return it == FTranslationCache.end() ? text : it->second;
}

QString TLangChanger::TranslateMessage(const QString& message) const
{
    std::shared_lock lock(FCacheLock);
    if (FLangFile.isEmpty() || message.isEmpty())
        return message;
    const auto it = FMessageCache.find(message);
    return it == FMessageCache.end() ? message : it->second;
}

QString TLangChanger::LangFile() const
{
    std::shared_lock lock(FCacheLock);
    return FLangFile;
}

bool TLangChanger::HasLanguage() const
{
    std::shared_lock lock(FCacheLock);
    return !FLangFile.isEmpty();
}

void TLangChanger::SetLangFile(const QString& path)
{
    // Held through the whole load, so two calls cannot finish in the wrong order and leave one
    // file's path with the other's texts.
    std::lock_guard load(FLoadLock);
    QString stored;
    {
        std::unique_lock lock(FCacheLock);
        // Setting the stored path again does nothing, so a file edited on disk is not picked up
        // this way.
        if (path == FLangFile)
            return;
        FLangFile = LangChangerCore::TrimLine(path);
        // Copied under the lock, so that the file can be checked and read without it. Until the
        // swap, look-ups still answer with the previous file's texts.
        stored = FLangFile;
    }
    if (!stored.isEmpty() && QFileInfo(stored).isFile())
        LoadLanguageFile(stored);
}

// Runs with FLoadLock held by SetLangFile, the logging at the end included, so a log writer must
// not call SetLangFile.
void TLangChanger::LoadLanguageFile(const QString& path)
{
    // The file is read and indexed without the lock; readers wait only for the swap.
    TTextMap translations;
    TTextMap messages;
    QString error;
    try
    {
        const TLngIniFile ini = TLngIniFile::LoadFromFile(path);
        translations = LangChangerCore::ReadSectionTexts(ini, LangChangerCore::TranslationsSection);
        messages = LangChangerCore::ReadSectionTexts(ini, LangChangerCore::MessagesSection);
    }
    catch (const ELangFileError& e)
    {
        error = e.Message();
    }
    // Done before the form index is built from the same map, so a misfit reaches neither forms nor
    // messages.
    QStringList misfits = LangChangerCore::DropMisfitTranslations(translations);
    misfits += LangChangerCore::DropMisfitTranslations(messages);
    // The maps are unordered; sorting gives the warning a stable order.
    misfits.sort();

    QHash<QString, TPropertyMap> formIndex;
    for (const auto& [key, value] : translations)
    {
        const qsizetype dot = key.indexOf(u'.');
        // "MainForm.Button1.Caption" is filed under "MainForm" with the path "Button1.Caption". An
        // ordinary sentence with a full stop is filed too, but is only found if a class bears the
        // words before it.
        if (dot >= 0)
            formIndex[key.left(dot)].insert(key.mid(dot + 1), value);
    }

    {
        // A file that cannot be read leaves no translation at all: the form index of the previous
        // file goes too, so forms and messages never mix two languages.
        std::unique_lock lock(FCacheLock);
        // Swapping keeps the exclusive lock short: the old maps move into the locals and are freed
        // when the function returns, after the lock is gone.
        FTranslationCache.swap(translations);
        FMessageCache.swap(messages);
        FFormIndex.swap(formIndex);
    }
    // Logged outside the lock: a log writer may translate.
    if (!error.isEmpty())
        LogError(LangChangerCore::LogCategory, QStringLiteral("Couldn't load language file %s: %s"), {path, error});
    if (!misfits.isEmpty())
        LogWarning(LangChangerCore::LogCategory,
                   QStringLiteral("Language file %s: %d translations whose placeholders do not fit their English "
                                  "text are shown in English: \"%s\""),
                   {path, int(misfits.size()), misfits.join(QStringLiteral("\", \""))});
}

QString TLangChanger::Separator() const
{
    std::shared_lock lock(FCacheLock);
    return FSeparator;
}

void TLangChanger::SetSeparator(const QString& value)
{
    std::unique_lock lock(FCacheLock);
    // The test trims but the value is stored untrimmed: a space or a tab counts as blank and
    // becomes ",", while "; " is kept with its space.
    if (value != FSeparator)
        FSeparator = LangChangerCore::TrimLine(value).isEmpty() ? QStringLiteral(",") : value;
}

void TLangChanger::TranslateStrings(QStringList& lines, const QString& section) const
{
    // Takes a copy of the path and lets go of the lock, since reading the file may call T, which
    // locks again.
    const QString path = LangFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // May throw ELangFileError; lines is assigned only at the end, so it then keeps its old
    // content.
    const TLngIniFile ini = TLngIniFile::LoadFromFile(path);
    QStringList result;
    for (const TLngIniFile::TEntry& entry : ini.Entries(section))
    {
        // Keys are compared and used as written, without UnescapeLangKey. Value finds the first
        // entry, so "a=1" followed by "a=2" adds "1" twice.
        if (SameTextAscii(entry.Key, u"{ENTER}"))
            result.append(QString());
        else
            result.append(UnescapeLangValue(ini.Value(section, entry.Key, entry.Key)));
    }
    // A section the file does not have gives an empty list, which replaces the previous lines.
    lines = result;
}

QStringList TLangChanger::ClassChainNames(const QObject* object)
{
    if (!object)
        return {};
    const std::type_index type(typeid(*object));
    {
        std::lock_guard guard(FClassChainLock);
        const auto it = FClassHierarchyCache.find(type);
        if (it != FClassHierarchyCache.end())
            return it->second;
    }
    // Computed without the lock, so two threads may both do the work for one type; the result
    // depends only on the type, so either copy will do.
    QStringList names = LangChangerCore::ComputeClassChain(object);
    std::lock_guard guard(FClassChainLock);
    return FClassHierarchyCache.emplace(type, std::move(names)).first->second; // keeps another thread's
}

TLangChanger::TPropertyEntries TLangChanger::EntriesForClassChain(const QStringList& classNames) const
{
    TPropertyEntries entries;
    std::shared_lock lock(FCacheLock);
    if (FLangFile.isEmpty())
        return entries;
    // Entries are appended, not merged: with "Form.Caption" and "MainForm.Caption" loaded,
    // "Caption" comes twice, the value for "MainForm" last. Callers must apply the list in order.
    for (qsizetype i = classNames.size() - 1; i >= 0; --i)
    {
        const auto it = FFormIndex.constFind(classNames[i]);
        if (it == FFormIndex.cend())
            continue;
        for (auto entry = it->cbegin(); entry != it->cend(); ++entry)
            entries.append({entry.key(), entry.value()});
    }
    return entries;
}
