/*
 * Follows a language choice from the stored options through the language manager to the translated
 * text. The options clean the stored name and build the file path; the manager loads that file
 * into TLangChanger, saves the choice, translates open forms and then notifies subscribers.
 * Manager, settings, translator and registry are shared by the whole process, so the fixture
 * resets them around each test. Options may be given to the manager before Initialize, which then
 * loads the file they name.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include "LangChanger.Manager.h"
#include "LangChanger.Options.h"
#include "LangChanger.h"
#include "Platform.Registry.h"
#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"

namespace
{
using namespace Qt::StringLiterals;

// The form key is the class name of the sample dialog below without its leading T, followed by the
// property.
const char* const ManagerGermanFile = "[Metadata]\n"
                                      "NativeName=Deutsch\n"
                                      "LanguageName=German\n"
                                      "LanguageCode=de\n"
                                      "[Translations]\n"
                                      "DlgLangManagerSample.Caption=Beispiel\n"
                                      "[Messages]\n"
                                      "Cancel=Abbrechen\n";
// The literal is split after \xA7 because the "a" that follows is a hex digit and would be read as
// part of the escape. The two bytes are the UTF-8 form of the c with cedilla.
const char* const ManagerFrenchFile = "[Metadata]\nNativeName=Fran\xC3\xA7"
                                      "ais\nLanguageCode=fr\n"
                                      "[Messages]\nCancel=Annuler\n";

// Q_OBJECT gives the dialog a meta-object with its own class name, where it would otherwise report
// QDialog. As the class lives in a .cpp file, the .moc include at the end is needed to build it.
class TDlgLangManagerSample : public QDialog
{
    Q_OBJECT
};

// A failed ASSERT here leaves this helper but not its caller, which runs on without the file.
void WriteManagerFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so the caller's check on the content fails instead
// of this helper.
QByteArray ReadManagerFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const std::string InstallerKey = "Software\\Velmora\\Korvane";

// A languages folder with German and French, an "options.ini" behind the settings manager, and a
// fresh language manager; everything is put back afterwards so other suites see no language.
class LangChangerManager : public ::testing::Test
{
protected:
    // Does not call Initialize: some tests must first store options or write a registry value and
    // then watch what Initialize makes of them.
    void SetUp() override
    {
        TLanguageManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
        FLanguagesDir = FDir.filePath(u"languages"_s) + u'/';
        QDir().mkpath(FLanguagesDir);
        WriteManagerFile(FLanguagesDir + u"German.lng"_s, ManagerGermanFile);
        WriteManagerFile(FLanguagesDir + u"French.lng"_s, ManagerFrenchFile);
        FOptionsPath = FDir.filePath(u"options.ini"_s);
        FStorage = std::make_shared<TIniSettingsStorage>(FOptionsPath);
        SettingsManager().Initialize(FStorage);
    }
    // Runs before the members are destroyed, so both managers are released while the temporary
    // folder still exists.
    void TearDown() override
    {
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
        platform::LocalRegistry().DeleteKey(platform::TRegistryHive::rhLocalMachine, InstallerKey);
    }

    static void SetInstallerCode(const char* code)
    {
        platform::LocalRegistry().WriteString(platform::TRegistryHive::rhLocalMachine, InstallerKey, "DefaultLang",
                                              code);
    }

    QTemporaryDir FDir;
    QString FLanguagesDir;
    QString FOptionsPath;
    // Held jointly with the settings manager; a test can also write to it and hand it straight to
    // LoadFromStorage.
    std::shared_ptr<TIniSettingsStorage> FStorage;
};

// Stands in for a subscriber. During runs inside the notification, which lets a test record the
// state at that very moment or change the subscriptions in the middle of a round.
struct TLanguageProbe
{
    int Calls = 0;
    std::function<void()> During;
    void Changed()
    {
        // Counted before During runs, so the call is on record whatever During does.
        ++Calls;
        if (During)
            During();
    }
};

TEST(LangChangerOptions, StoredLanguageDropsItsExtensionAndEnglishReadsAsEmpty)
{
    struct TCase
    {
        const char* Stored; // nullptr: no key
        QString Expected;
    };
    // One extension is dropped, in any letter case, and the rest is then compared with English.
    // "English.lng.lng" becomes "English.lng", which is no longer English and therefore stays as a
    // name.
    const TCase cases[] = {{"German.lng", u"German"_s},          {"German.LNG", u"German"_s}, {"english", QString()},
                           {"ENGLISH.Lng", QString()},           {"French", u"French"_s},     {nullptr, QString()},
                           {"English.lng.lng", u"English.lng"_s}};
    for (const TCase& c : cases)
    {
        TMemIniFile ini;
        TIniSettingsStorage storage(&ini);
        if (c.Stored)
            storage.WriteString(u"Defaults"_s, u"DefaultLang"_s, QString::fromUtf8(c.Stored));
        TLanguageOptions options;
        // Filled beforehand to show that loading overwrites both fields even when the storage has
        // no such key.
        options.Language = u"Stale"_s;
        options.LastInstallerLang = u"Stale"_s;
        options.LoadFromStorage(storage, u"Defaults"_s);
        EXPECT_EQ(options.Language, c.Expected) << (c.Stored ? c.Stored : "(missing)");
        EXPECT_EQ(options.LastInstallerLang, QString());
    }
}

TEST(LangChangerOptions, SavingWritesEnglishForEmptyAndKeepsAStoredInstallerLanguage)
{
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    storage.WriteString(u"Defaults"_s, u"LastInstallerLang"_s, u"German"_s);
    // Both default fields are empty. The empty language is written out as English, but the empty
    // installer language is not written at all, so the stored German survives.
    TLanguageOptions::Default().SaveToStorage(storage, u"Defaults"_s);
    EXPECT_EQ(ini.ReadString(u"Defaults"_s, u"DefaultLang"_s, {}), u"English"_s);
    EXPECT_EQ(ini.ReadString(u"Defaults"_s, u"LastInstallerLang"_s, {}), u"German"_s);

    // An installer language that is not empty does replace the stored one.
    TLanguageOptions options{u"French"_s, u"French"_s};
    options.SaveToStorage(storage, u"Defaults"_s);
    EXPECT_EQ(ini.ReadString(u"Defaults"_s, u"DefaultLang"_s, {}), u"French"_s);
    EXPECT_EQ(ini.ReadString(u"Defaults"_s, u"LastInstallerLang"_s, {}), u"French"_s);

    // The INI pair uses "Language" and deletes an empty installer language.
    TMemIniFile other;
    other.WriteString(u"Lang"_s, u"LastInstallerLang"_s, u"German"_s);
    TLanguageOptions::Default().SaveToIni(other, u"Lang"_s);
    EXPECT_EQ(other.ReadString(u"Lang"_s, u"Language"_s, {}), u"English"_s);
    EXPECT_FALSE(other.ValueExists(u"Lang"_s, u"LastInstallerLang"_s));
    // Loading from the INI drops the extension too. The installer key was deleted by the save
    // above, hence <empty> in the text form.
    other.WriteString(u"Lang"_s, u"Language"_s, u"German.lng"_s);
    TLanguageOptions loaded;
    loaded.LoadFromIni(other, u"Lang"_s);
    EXPECT_EQ(loaded.Language, u"German"_s);
    EXPECT_EQ(loaded.ToString(), u"TLanguageOptions(Language=German, LastInstallerLang=<empty>)"_s);
}

TEST(LangChangerOptions, LanguageFilePathRefusesNamesThatLeaveTheFolder)
{
    const QString traversal = u"Invalid language name: path traversal not allowed"_s;
    const QString control = u"Invalid language name: control characters not allowed"_s;
    struct TCase
    {
        QString Name;
        QString Error;
    };
    // An empty Error means that a path is expected. The colon counts as traversal because
    // "C:German" would name a drive, and \x1F is the last control character before the space.
    const TCase cases[] = {{u"..German"_s, traversal},
                           {u"a/b"_s, traversal},
                           {u"a\\b"_s, traversal},
                           {u"C:German"_s, traversal},
                           {u"Ger\tman"_s, control},
                           {u"Ger\x1Fman"_s, control},
                           {u"Ger?man"_s, u"Invalid characters in path"_s},
                           {u"German"_s, QString()},
                           {QString(), QString()}};
    for (const TCase& c : cases)
    {
        TLanguageOptions options{c.Name, {}};
        // Guards both directions: a bad name that passes fails the check on the empty error, and a
        // good name that throws fails the comparison of the messages.
        try
        {
            const QString path = options.GetLanguageFilePath(u"/langs/"_s);
            EXPECT_TRUE(c.Error.isEmpty()) << c.Name.toStdString();
            EXPECT_EQ(path, u"/langs/"_s + options.GetDisplayName() + u".lng"_s);
        }
        catch (const EArgumentException& e)
        {
            EXPECT_EQ(e.Message(), c.Error) << c.Name.toStdString();
        }
    }
}

TEST_F(LangChangerManager, InitializeLoadsTheStoredLanguage)
{
    FStorage->WriteString(u"Defaults"_s, u"DefaultLang"_s, u"German.lng"_s);
    TLanguageManager& manager = LanguageManager();
    manager.LoadFromStorage(*FStorage);
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Cancel"_s) << "loading alone switches nothing";

    // Passed without its trailing slash, which the manager must put back: file names are appended
    // directly to LanguagesDir.
    manager.Initialize(FLanguagesDir.chopped(1));
    EXPECT_EQ(manager.LanguagesDir(), FLanguagesDir);
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    EXPECT_EQ(manager.CurrentLanguageInfo().NativeName, u"Deutsch"_s);
    EXPECT_FALSE(manager.IsCJKLanguage());
    EXPECT_EQ(manager.GetAvailableLanguages(), (QStringList{u"French"_s, u"German"_s}));
    EXPECT_TRUE(manager.IsValidLanguage(u"French"_s));
    // The empty name stands for English and is valid although this folder holds no English.lng.
    EXPECT_TRUE(manager.IsValidLanguage(QString()));
    EXPECT_FALSE(manager.IsValidLanguage(u"Klingon"_s));
}

TEST_F(LangChangerManager, MissingFilesLeaveNoTranslationAndFallBackToTheOptionName)
{
    TLanguageManager& manager = LanguageManager();
    manager.Initialize(FLanguagesDir);
    // After Initialize, applying options loads the language at once; no further call is needed.
    manager.ApplyOptions({u"German"_s, {}});
    ASSERT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);

    // No English.lng here: English must not keep showing German.
    manager.ApplyOptions(TLanguageOptions::Default());
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Cancel"_s);
    // ApplyOptions accepts a name that has no file, unlike SetLanguage, which keeps the old
    // language. The info then carries the requested name and an empty code.
    manager.ApplyOptions({u"Klingon"_s, {}});
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Cancel"_s);
    EXPECT_EQ(manager.CurrentLanguageInfo().NativeName, u"Klingon"_s);
    EXPECT_EQ(manager.CurrentLanguageInfo().LanguageCode, QString());
}

TEST_F(LangChangerManager, InstallerLanguageIsTakenOverOncePerInstallerChoice)
{
    struct TCase
    {
        const char* Installer; // nullptr: no registry value
        QString StoredLanguage;
        QString StoredLast;
        bool Synced;
        QString Language;
        QString Last;
    };
    // The installer's code is matched to a language, and that language is taken over when it
    // differs from StoredLast. With "fr" and a last value of German, French replaces both fields;
    // with "de" and a last value of German nothing is new, so the user's French stays. Codes match
    // in any letter case, "en" works without a file, and the unknown "xx" leaves both fields
    // alone.
    const TCase cases[] = {
        {nullptr, u"French"_s, QString(), false, u"French"_s, QString()},
        {"DE", QString(), QString(), true, u"German"_s, u"German"_s},
        {"de", u"French"_s, u"German"_s, false, u"French"_s, u"German"_s}, // the user's later choice stays
        {"fr", u"German"_s, u"German"_s, true, u"French"_s, u"French"_s},
        {"en", u"German"_s, QString(), true, u"English"_s, u"English"_s},
        {"xx", u"German"_s, QString(), false, u"German"_s, QString()},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Installer ? c.Installer : "(none)");
        // Removes the value of the case before, so that the nullptr case really finds none.
        platform::LocalRegistry().DeleteKey(platform::TRegistryHive::rhLocalMachine, InstallerKey);
        if (c.Installer)
            SetInstallerCode(c.Installer);
        TLanguageManager::ReleaseInstance();
        TLanguageManager& manager = LanguageManager();
        // Given before Initialize, as at a program start where the options are read first.
        manager.ApplyOptions({c.StoredLanguage, c.StoredLast});
        manager.Initialize(FLanguagesDir);
        EXPECT_EQ(manager.SyncWithInstallerLanguage(), c.Synced);
        EXPECT_EQ(manager.Options().Language, c.Language);
        EXPECT_EQ(manager.Options().LastInstallerLang, c.Last);
    }
    // A synchronised choice reaches the file with the next save.
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    // This is still the manager of the last case, "xx", with German as language and no installer
    // language. An empty installer language is not written, so the section holds a single line.
    LanguageManager().SaveToStorage(storage);
    EXPECT_EQ(ini.SectionLines(u"Defaults"_s), (QStringList{u"DefaultLang=German"_s}));
    SetInstallerCode("fr");
    // French differs from the empty last installer language, so it is taken over and its file
    // loaded at once.
    ASSERT_TRUE(LanguageManager().SyncWithInstallerLanguage());
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Annuler"_s);
    LanguageManager().SaveToStorage(storage);
    EXPECT_EQ(ini.SectionLines(u"Defaults"_s), (QStringList{u"DefaultLang=French"_s, u"LastInstallerLang=French"_s}));
}

TEST_F(LangChangerManager, SetLanguageNotifiesOnceAfterLoadingSavingAndTranslatingForms)
{
    TLanguageManager& manager = LanguageManager();
    manager.Initialize(FLanguagesDir);
    TDlgLangManagerSample dialog;
    dialog.setWindowTitle(u"Sample"_s);
    dialog.show();

    TLanguageProbe first;
    TLanguageProbe second;
    QString seenText, seenCaption;
    QByteArray seenFile;
    bool onMainThread = false;
    // Records what a subscriber sees while it is being notified. The checks below thus prove the
    // order: texts loaded, form translated and options file written before the first call.
    first.During = [&]
    {
        seenText = TLangChanger::T(u"Cancel"_s);
        seenCaption = dialog.windowTitle();
        seenFile = ReadManagerFile(FOptionsPath);
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    SubscribeLanguageChange({&first, &TLanguageProbe::Changed});
    // The same object and method again; the count of 1 below shows that the pair is held once.
    SubscribeLanguageChange({&first, &TLanguageProbe::Changed});
    SubscribeLanguageChange({&second, &TLanguageProbe::Changed});

    TestSupport::TLogCapture log;
    manager.SetLanguage(u"German"_s);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(seenText, u"Abbrechen"_s);
    EXPECT_EQ(seenCaption, u"Beispiel"_s);
    // Read from the disk and not from the storage object, so the choice must have been flushed by
    // then.
    EXPECT_TRUE(seenFile.contains("DefaultLang=German")) << seenFile.toStdString();
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(manager.Options().Language, u"German"_s);

    // A language without its file changes nothing and tells nobody.
    manager.SetLanguage(u"Klingon"_s);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(manager.Options().Language, u"German"_s);
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(u"INFO LangChanger Language changed to: German"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"WARNING LangChanger Language file not found: "_s + FLanguagesDir + u"Klingon.lng"_s))
        << lines.join(u'\n').toStdString();

    // One call is enough although the pair was subscribed twice.
    UnsubscribeLanguageChange({&first, &TLanguageProbe::Changed});
    manager.SetLanguage(u"French"_s);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 2);
}

TEST_F(LangChangerManager, InvalidNamesAreRefusedBeforeTheyAreStored)
{
    TLanguageManager& manager = LanguageManager();
    manager.Initialize(FLanguagesDir);
    manager.SetLanguage(u"German"_s);
    TLanguageProbe probe;
    SubscribeLanguageChange({&probe, &TLanguageProbe::Changed});

    // The file exists, but the name leaves the folder.
    const QString outside = u"../languages/French"_s;
    ASSERT_TRUE(QFileInfo::exists(FLanguagesDir + outside + u".lng"_s));
    EXPECT_THROW(manager.SetLanguage(outside), EArgumentException);
    EXPECT_THROW(manager.ApplyOptions({outside, {}}), EArgumentException);
    EXPECT_EQ(manager.Options().Language, u"German"_s);
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    EXPECT_EQ(probe.Calls, 0);
    // Nothing waits in the lock: another thread still reads the options.
    QString fromThread;
    // Needs a second thread because a recursive lock would let the owning thread pass. If the lock
    // were still held, join would not return, so a failure shows as a hang and not as a failed
    // check.
    std::thread reader([&] { fromThread = manager.Options().Language; });
    reader.join();
    EXPECT_EQ(fromThread, u"German"_s);
}

TEST_F(LangChangerManager, SubscribersMayChangeTheListWhileTheyAreNotified)
{
    TLanguageManager& manager = LanguageManager();
    manager.Initialize(FLanguagesDir);
    TLanguageProbe first, second, late;
    // Removes itself and a later subscriber and adds a new one while the round is running. The
    // round must skip the removed one and must not yet call the new one.
    first.During = [&]
    {
        UnsubscribeLanguageChange({&first, &TLanguageProbe::Changed});
        UnsubscribeLanguageChange({&second, &TLanguageProbe::Changed});
        SubscribeLanguageChange({&late, &TLanguageProbe::Changed});
        // Reading the options from inside a notification must not block, and the new language is
        // already in place.
        EXPECT_EQ(LanguageManager().Options().Language, u"German"_s);
    };
    SubscribeLanguageChange({&first, &TLanguageProbe::Changed});
    SubscribeLanguageChange({&second, &TLanguageProbe::Changed});

    manager.SetLanguage(u"German"_s);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 0) << "unsubscribed before its turn";
    EXPECT_EQ(late.Calls, 0) << "subscribed during the round";

    // A second round works with the changed list: the late subscriber gets its first call, and the
    // removed one stays at 1.
    manager.NotifySubscribers();
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(late.Calls, 1);
}

TEST_F(LangChangerManager, SubscribingBeforeTheManagerExistsHasNoEffect)
{
    TLanguageManager::ReleaseInstance();
    TLanguageProbe probe;
    // Subscribing neither creates the manager nor is kept for later: the manager made two lines
    // below knows nothing of the probe.
    SubscribeLanguageChange({&probe, &TLanguageProbe::Changed});
    EXPECT_FALSE(TLanguageManager::IsInstanceAlive());
    LanguageManager().NotifySubscribers();
    EXPECT_EQ(probe.Calls, 0);
}
} // namespace

#include "LangChanger.ManagerTests.moc"
