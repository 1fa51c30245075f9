// The language submenu of the main window: one radio item per language file in the languages
// folder, the current language checked; picking an item switches the language.
#pragma once

#include "Common.Exception.h"
#include "LangChanger.Core.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QActionGroup;
class QMenu;

KORVANE_DECLARE_EXCEPTION(ELanguageMenuException, Exception)

struct TLanguageMenuItem
{
    QPointer<QAction> FMenuItem; // owned by the submenu
    TLanguageInfo FLanguageInfo;
};

class TLanguageMenuManager : public QObject
{
    Q_OBJECT

public:
    using TLanguageChangeEvent = std::function<void(TLanguageMenuManager* sender, const TLanguageInfo& languageInfo)>;

    // Fills the submenu from the folder and checks the current language (empty = English). A null
    // submenu throws ELanguageMenuException.
    TLanguageMenuManager(QObject* owner, QMenu* languageMenu, const QString& languagesDir,
                         const QString& currentLanguage);
    ~TLanguageMenuManager() override;

    // Switches to the language of that file name through the language manager, then checks its item
    // and raises OnLanguageChange. A name that is not a plain file name is logged and refused; one
    // without an item or a file changes nothing.
    void ApplyLanguage(const QString& fileName);
    // Rebuilds the submenu from the folder.
    void RefreshMenu();

    // The item of that language file (ASCII case ignored; "English" for the empty name), or null.
    QAction* FindMenuItemByLanguage(const QString& name) const;
    bool HasLanguage(const QString& fileName) const;
    TLanguageInfo GetCurrentLanguageInfo() const;
    QString GetCurrentLanguageFileName() const { return FCurrentLanguage; }
    QString GetSelectedLanguage() const { return FCurrentLanguage; }

    // Raised after a switch made here.
    TLanguageChangeEvent OnLanguageChange;

private:
    void BuildMenu();
    void UpdateChecks();
    void MenuItemClicked(QAction* item);
    const TLanguageMenuItem* FindEntry(const QString& name) const;

    QPointer<QMenu> FLanguageMenuItem;
    std::vector<std::unique_ptr<TLanguageMenuItem>> FLanguages; // folder-listing order
    QActionGroup* FGroup = nullptr;
    QString FCurrentLanguage;
    QString FLanguagesDir;
};
