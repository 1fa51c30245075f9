/*
 * Builds a radio-style submenu from the language files of a folder and turns a click into a switch
 * of the program's language. A build turns each readable file into an entry, then gives each entry
 * an action in order of native name. A click is traced back from its action to the entry's file
 * name, checked, and handed to the language manager. The check marks are recomputed from
 * FCurrentLanguage, so they need setting again after each rebuild.
 */
#include "LangChanger.MenuManager.h"

#include "Common.AsciiText.h"
#include "Common.EventBoundary.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace LangChangerMenu
{
const QString EnglishName = QStringLiteral("English");

QString NameOrEnglish(const QString& name)
{
    return name.isEmpty() ? EnglishName : name;
}

// Captions are shown as they stand: an "&" in a native name is not an accelerator.
QString MenuCaption(const QString& text)
{
    // Qt menus take a single "&" as a shortcut marker and "&&" as a literal one: "A & B" becomes
    // "A && B".
    QString caption = text;
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}
} // namespace LangChangerMenu

TLanguageMenuManager::TLanguageMenuManager(QObject* owner, QMenu* languageMenu, const QString& languagesDir,
                                           const QString& currentLanguage)
    : QObject(owner)
{
    if (!languageMenu)
        throw ELanguageMenuException(TLangChanger::T(QStringLiteral("Language menu item cannot be nil")));
    FLanguageMenuItem = languageMenu;
    FLanguagesDir = languagesDir;
    FCurrentLanguage = currentLanguage;
    BuildMenu();
    UpdateChecks();
}

// The group is a child of this object and goes with it; the actions belong to the submenu.
TLanguageMenuManager::~TLanguageMenuManager() = default;

void TLanguageMenuManager::BuildMenu()
{
    FLanguages.clear();
    // Reset to null at once, because the early returns below leave without a new group and the
    // next build deletes this pointer again.
    delete FGroup;
    FGroup = nullptr;
    // The QPointer turns null when the submenu is destroyed; the list then stays empty and lookups
    // find nothing.
    if (!FLanguageMenuItem)
        return;
    FLanguageMenuItem->clear();
    if (FLanguagesDir.isEmpty() || !QFileInfo(FLanguagesDir).isDir())
        return;

    // Case-sensitive: only a file whose name ends in ".lng" is found again by its language name.
    const QFileInfoList files =
        QDir(FLanguagesDir).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo& file : files)
    {
        // A file that cannot be read (or is not UTF-8) could never be loaded: it gets no item.
        try
        {
            // Only a trial load: the result is dropped, and the exception decides whether the file
            // is skipped.
            TLngIniFile::LoadFromFile(file.filePath());
        }
        catch (const ELangFileError&)
        {
            continue;
        }
        auto entry = std::make_unique<TLanguageMenuItem>();
        entry->FLanguageInfo = TLanguageInfo::ReadFromFile(file.filePath());
        FLanguages.push_back(std::move(entry));
    }

    // Only these pointers are sorted. FLanguages keeps its folder order, and an action stored
    // through a pointer lands in the entry it owns.
    std::vector<TLanguageMenuItem*> sorted;
    for (const auto& entry : FLanguages)
        sorted.push_back(entry.get());
    // Stable, so entries whose native names compare equal stay in file name order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TLanguageMenuItem* a, const TLanguageMenuItem* b)
                     { return CompareTextAscii(a->FLanguageInfo.NativeName, b->FLanguageInfo.NativeName) < 0; });

    FGroup = new QActionGroup(this);
    // Radio look; the check marks are set by UpdateChecks only, never by a click itself.
    FGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (TLanguageMenuItem* entry : sorted)
    {
        QAction* item = FLanguageMenuItem->addAction(LangChangerMenu::MenuCaption(entry->FLanguageInfo.NativeName));
        item->setObjectName(QStringLiteral("miLanguage") + entry->FLanguageInfo.FileName);
        item->setCheckable(true);
        item->setActionGroup(FGroup);
        connect(item, &QAction::triggered, this, Guarded(this, [this, item] { MenuItemClicked(item); }));
        entry->FMenuItem = item;
    }
}

// An empty current language checks the "English" entry. If no entry matches, no item stays
// checked, which the optional exclusive group permits.
void TLanguageMenuManager::UpdateChecks()
{
    const QString name = LangChangerMenu::NameOrEnglish(FCurrentLanguage);
    for (const auto& entry : FLanguages)
        if (entry->FMenuItem)
            entry->FMenuItem->setChecked(SameTextAscii(entry->FLanguageInfo.FileName, name));
}

// Qt toggles a checkable action before it emits triggered, so clicking the current language has
// just unchecked it. The final UpdateChecks puts the mark back.
void TLanguageMenuManager::MenuItemClicked(QAction* item)
{
    QString fileName;
    for (const auto& entry : FLanguages)
        if (entry->FMenuItem == item)
            fileName = entry->FLanguageInfo.FileName;
    if (!fileName.isEmpty())
        ApplyLanguage(fileName);
    // A refused choice leaves the marks as they were before the click.
    UpdateChecks();
}

void TLanguageMenuManager::ApplyLanguage(const QString& fileName)
{
    // The name becomes part of a path below, so anything that could lead out of the folder is
    // refused first.
    if (fileName.isEmpty() || fileName.contains(QStringLiteral("..")) || fileName.contains(u'/') ||
        fileName.contains(u'\\') || fileName.contains(u':'))
    {
        LogWarning(QStringLiteral("LangChanger"), QStringLiteral("Invalid language filename rejected: %s"), {fileName});
        return;
    }
    const TLanguageMenuItem* entry = nullptr;
    for (const auto& candidate : FLanguages)
        if (SameTextAscii(candidate->FLanguageInfo.FileName, fileName))
        {
            entry = candidate.get();
            break;
        }
    // The entry was matched without regard to ASCII case, but the path uses the name as passed: on
    // a case-sensitive file system "german" does not reach "German.lng" and nothing changes.
    if (!entry || !QFileInfo(QDir(FLanguagesDir).filePath(fileName + QStringLiteral(".lng"))).isFile())
        return;

    const TLanguageInfo languageInfo = entry->FLanguageInfo; // a subscriber may rebuild the menu
    // Set before the switch, because SetLanguage calls the subscribers before it returns, and one
    // that refreshes this menu must already see the new language checked.
    FCurrentLanguage = fileName;
    LanguageManager().SetLanguage(fileName);
    UpdateChecks();
    if (OnLanguageChange)
        OnLanguageChange(this, languageInfo);
}

void TLanguageMenuManager::RefreshMenu()
{
    BuildMenu();
    UpdateChecks();
}

// The pointer is valid only until the next BuildMenu, which frees the entries.
const TLanguageMenuItem* TLanguageMenuManager::FindEntry(const QString& name) const
{
    const QString wanted = LangChangerMenu::NameOrEnglish(name);
    for (const auto& entry : FLanguages)
        if (SameTextAscii(entry->FLanguageInfo.FileName, wanted))
            return entry.get();
    return nullptr;
}

QAction* TLanguageMenuManager::FindMenuItemByLanguage(const QString& name) const
{
    const TLanguageMenuItem* entry = FindEntry(name);
    return entry ? entry->FMenuItem : nullptr;
}

// Answers from the last build, not from the disk. The empty name needs an "English" entry here,
// whereas TLanguageManager::IsValidLanguage accepts it without a file.
bool TLanguageMenuManager::HasLanguage(const QString& fileName) const
{
    return FindEntry(fileName) != nullptr;
}

TLanguageInfo TLanguageMenuManager::GetCurrentLanguageInfo() const
{
    if (const TLanguageMenuItem* entry = FindEntry(FCurrentLanguage))
        return entry->FLanguageInfo;
    // With no entry for the current language, its bare name stands in for the missing details.
    TLanguageInfo info;
    info.FileName = FCurrentLanguage;
    info.NativeName = FCurrentLanguage;
    info.LanguageName = FCurrentLanguage;
    return info;
}

#include "moc_LangChanger.MenuManager.cpp"
