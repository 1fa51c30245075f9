// The chosen user-interface language: stored in "options.ini", loaded into the translator from the
// languages folder, switched at run time, taken over from the installer, and announced to
// subscribers after every switch.
#pragma once

#include "LangChanger.Core.h"
#include "LangChanger.Options.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <typeindex>
#include <vector>

class ISettingsStorage;
class QObject;
class QWidget;

// A parameterless method of an object, called after the language changed. Two notifies are the same
// subscription when they name the same method of the same object.
class TLanguageChangeNotify
{
public:
    template <typename TObject, typename TClass>
    TLanguageChangeNotify(TObject* object, void (TClass::*method)())
        : FObject(static_cast<TClass*>(object)), FClass(typeid(TClass))
    {
        static_assert(sizeof(method) <= sizeof(FMethod), "method pointer larger than expected");
        std::memcpy(FMethod.data(), &method, sizeof(method));
        TClass* target = static_cast<TClass*>(object);
        FCall = [target, method] { (target->*method)(); };
    }

    void operator()() const { FCall(); }
    bool operator==(const TLanguageChangeNotify& other) const
    {
        return FObject == other.FObject && FClass == other.FClass && FMethod == other.FMethod;
    }

private:
    const void* FObject;
    std::type_index FClass;
    std::array<unsigned char, 2 * sizeof(void*)> FMethod{};
    std::function<void()> FCall;
};

class TLanguageManager
{
public:
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;

    // The manager, created on first use.
    static TLanguageManager& GetInstance();
    // Frees the manager at program end, with its subscriptions.
    static void ReleaseInstance();
    static bool IsInstanceAlive();

    // Copies taken under the lock; any thread.
    TLanguageOptions Options() const;
    TLanguageOptions GetOptions() const { return Options(); }
    TLanguageInfo CurrentLanguageInfo() const;
    QString LanguagesDir() const;
    // The translation engine while it exists, else null.
    TLangChanger* LangChanger() const;

    // Section "Defaults". Loading does not switch the language: Initialize does.
    void LoadFromStorage(ISettingsStorage& storage);
    void SaveToStorage(ISettingsStorage& storage);

    // Sets the languages folder and loads the stored language. A stored name that is not a plain file
    // name throws EArgumentException.
    void Initialize(const QString& languagesDir);
    // Takes the options and loads their language; saves nothing, translates no form, tells nobody.
    // An invalid language name throws EArgumentException and changes nothing.
    void ApplyOptions(const TLanguageOptions& options);
    // Switches to the language file of that name (empty = English): loads it, saves the choice and
    // writes the settings file, translates every open form, then tells the subscribers. A name
    // whose file is missing is logged and changes nothing. UI thread.
    void SetLanguage(const QString& name);
    // Takes over the installer's language once per installer choice; true when it did. Saves nothing.
    bool SyncWithInstallerLanguage();

    // Forward to the translation engine while it exists (defined in unit LangChanger; UI thread).
    void TranslateForm(QWidget* form);
    void TranslateComponent(QObject* component);
    void SaveProperties(QWidget* form, TSaveKind saveKind);

    bool IsCJKLanguage() const;
    // True for the empty name (English); otherwise whether its file is in the languages folder.
    bool IsValidLanguage(const QString& name) const;
    // The names of the language files directly in the languages folder.
    QStringList GetAvailableLanguages() const;

    // Act on the manager only while it exists. Subscribing twice keeps one entry.
    static void Subscribe(const TLanguageChangeNotify& callback);
    static void Unsubscribe(const TLanguageChangeNotify& callback);
    // Calls every subscriber on this thread, in subscription order. A subscriber may subscribe or
    // unsubscribe meanwhile: one subscribed during the round is called from the next round on, one
    // unsubscribed during the round is no longer called.
    void NotifySubscribers();

    static QString T(const QString& text) { return TLangChanger::T(text); }

private:
    TLanguageManager();

    // Points the engine at the options' file and refreshes the language info; under FLock.
    void ReloadLanguage();
    void RefreshLanguageInfo(const QString& path);
    bool IsSubscribed(const TLanguageChangeNotify& callback) const;

    mutable std::recursive_mutex FLock;
    TLanguageOptions FOptions;
    QString FLanguagesDir; // with a trailing "/"; empty until Initialize
    TLanguageInfo FCurrentLanguageInfo;
    std::vector<TLanguageChangeNotify> FSubscribers;

    static std::atomic<TLanguageManager*> FInstance;
};

TLanguageManager& LanguageManager();
// The locale of the language the texts are shown in (the language file's "Locale"), for the names of months and
// days in dates: a German text shows "Dez", not "Dec". Without a language file, or one naming no known locale,
// the user's locale. Number and date formats stay the user's own (QLocale::system()).
QLocale LanguageLocale();
// A date, a time or both in the user's own format (QLocale::system()), its month and day names in the language the
// texts are shown in.
QString LocalDateText(const QDate& date, QLocale::FormatType format = QLocale::ShortFormat);
QString LocalTimeText(const QTime& time, QLocale::FormatType format = QLocale::LongFormat);
QString LocalDateTimeText(const QDateTime& value, QLocale::FormatType format = QLocale::ShortFormat);
void SubscribeLanguageChange(const TLanguageChangeNotify& callback);
void UnsubscribeLanguageChange(const TLanguageChangeNotify& callback);

// Translates every open form. The widget side (unit LangChanger) registers it when it is linked in;
// without widgets there are no forms and a switch translates none.
void RegisterFormsTranslator(void (*translateAllForms)());
