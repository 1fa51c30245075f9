/*
 * Drives the language menu from a folder of .lng files to the switched language.
 * TLanguageMenuManager fills a menu owned by the test with one checkable item per readable file;
 * picking an item goes through the shared LanguageManager, then moves the check and raises
 * OnLanguageChange. The last test stands outside the fixture and checks that Qt's own dialogs
 * follow the same switch. Manager and translator are shared by the process, so each test has to
 * leave them reset.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "LangChanger.Manager.h"
#include "LangChanger.MenuManager.h"
#include "TestSupport.h"

namespace
{
using namespace Qt::StringLiterals;

// A languages folder whose files are listed in another order than their native names sort.
class LangChangerMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLanguageManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
        FLanguagesDir = FDir.path() + u'/';
        Write(u"English.lng"_s, "[Metadata]\nNativeName=English\nLanguageCode=en\n");
        Write(u"German.lng"_s, "[Metadata]\nNativeName=deutsch\nLanguageCode=de\n[Messages]\nCancel=Abbrechen\n");
        // By file name this comes first, by native name it falls between "deutsch" and "English",
        // provided that letter case is ignored. The ampersand tests the escaping of the caption.
        Write(u"Afrikaans.lng"_s, "[Metadata]\nNativeName=Dutchy & Co\nLanguageCode=af\n");
        Write(u"Zulu.lng"_s, "[Messages]\nCancel=Khansela\n"); // no metadata: listed by file name
        // The bytes FF and FE cannot occur in UTF-8, so the file is unreadable as text and must
        // not get an item.
        Write(u"Broken.lng"_s, "[Metadata]\nNativeName=\xFF\xFE\n");
        Write(u"Notes.txt"_s, "not a language");
        LanguageManager().Initialize(FLanguagesDir);
    }
    void TearDown() override
    {
        TLanguageManager::ReleaseInstance();
        TLangChanger::Instance().SetLangFile(QString());
    }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(FLanguagesDir + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Keeps the order of the menu, so comparing the whole list also checks the sorting.
    static QStringList Captions(const QMenu& menu)
    {
        QStringList captions;
        for (QAction* action : menu.actions())
            captions.append(action->text());
        return captions;
    }

    // Gives object names, which are built from the file name ("miLanguage" and "German") and do
    // not depend on the native name shown.
    static QStringList Checked(const QMenu& menu)
    {
        QStringList checked;
        for (QAction* action : menu.actions())
            if (action->isChecked())
                checked.append(action->objectName());
        return checked;
    }

    QTemporaryDir FDir;
    QString FLanguagesDir;
};

struct TMenuLanguageProbe
{
    int Calls = 0;
    void Changed() { ++Calls; }
};

TEST_F(LangChangerMenu, ListsReadableFilesByNativeNameAndChecksTheCurrentLanguage)
{
    QMenu menu;
    // Must be gone afterwards: the manager empties the menu before it fills it.
    menu.addAction(u"left over"_s);
    TLanguageMenuManager manager(nullptr, &menu, FLanguagesDir, QString());

    // Qt takes a single ampersand in a caption as the mark of a shortcut key, so a literal one has
    // to be doubled.
    EXPECT_EQ(Captions(menu), (QStringList{u"deutsch"_s, u"Dutchy && Co"_s, u"English"_s, u"Zulu"_s}));
    for (QAction* action : menu.actions())
    {
        EXPECT_TRUE(action->isCheckable());
        ASSERT_NE(action->actionGroup(), nullptr);
        EXPECT_TRUE(action->actionGroup()->isExclusive()) << "drawn as a radio item";
    }
    EXPECT_EQ(Checked(menu), (QStringList{u"miLanguageEnglish"_s})) << "the empty language is English";
    EXPECT_TRUE(manager.HasLanguage(u"zulu"_s));
    EXPECT_FALSE(manager.HasLanguage(u"Broken"_s));
    EXPECT_EQ(manager.FindMenuItemByLanguage(u"GERMAN"_s), menu.findChild<QAction*>(u"miLanguageGerman"_s));
    EXPECT_EQ(manager.GetCurrentLanguageInfo().LanguageCode, u"en"_s);

    QMenu germanMenu;
    // The current language matches in any letter case, as the lookups above do.
    TLanguageMenuManager germanFirst(nullptr, &germanMenu, FLanguagesDir, u"german"_s);
    EXPECT_EQ(Checked(germanMenu), (QStringList{u"miLanguageGerman"_s}));
    QMenu unknownMenu;
    // A language without an item checks nothing, and its info falls back to the name that was
    // passed in.
    TLanguageMenuManager unknown(nullptr, &unknownMenu, FLanguagesDir, u"Klingon"_s);
    EXPECT_TRUE(Checked(unknownMenu).isEmpty());
    EXPECT_EQ(unknown.GetCurrentLanguageInfo().NativeName, u"Klingon"_s);
}

TEST_F(LangChangerMenu, PickingAnItemSwitchesTheLanguageAndMovesTheCheck)
{
    QMenu menu;
    TLanguageMenuManager manager(nullptr, &menu, FLanguagesDir, QString());
    TMenuLanguageProbe probe;
    SubscribeLanguageChange({&probe, &TMenuLanguageProbe::Changed});
    QStringList raised;
    manager.OnLanguageChange = [&](TLanguageMenuManager* sender, const TLanguageInfo& info)
    {
        EXPECT_EQ(sender, &manager);
        raised.append(info.NativeName);
    };

    QAction* german = menu.findChild<QAction*>(u"miLanguageGerman"_s);
    ASSERT_NE(german, nullptr);
    // Takes the same path as a click by the user. One pick must reach the translator, the stored
    // options, the check, the menu's own event and the general subscribers, each of the last two
    // once.
    german->trigger();
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    EXPECT_EQ(LanguageManager().Options().Language, u"German"_s);
    EXPECT_EQ(manager.GetSelectedLanguage(), u"German"_s);
    EXPECT_EQ(Checked(menu), (QStringList{u"miLanguageGerman"_s}));
    EXPECT_EQ(raised, (QStringList{u"deutsch"_s}));
    EXPECT_EQ(probe.Calls, 1);

    // Clicking the checked item again does not take its check away.
    german->trigger();
    EXPECT_EQ(Checked(menu), (QStringList{u"miLanguageGerman"_s}));
}

TEST_F(LangChangerMenu, RefusedOrVanishedLanguagesChangeNothing)
{
    QMenu menu;
    TLanguageMenuManager manager(nullptr, &menu, FLanguagesDir, u"German"_s);
    int raised = 0;
    manager.OnLanguageChange = [&](TLanguageMenuManager*, const TLanguageInfo&) { ++raised; };

    TestSupport::TLogCapture log;
    // Three ways to fail: a name refused for its form, a name without an item, and an item whose
    // file vanished after the menu was built.
    manager.ApplyLanguage(u"C:Zulu"_s);
    manager.ApplyLanguage(u"Klingon"_s); // no item
    ASSERT_TRUE(QFile::remove(FLanguagesDir + u"Zulu.lng"_s));
    QAction* zulu = menu.findChild<QAction*>(u"miLanguageZulu"_s);
    ASSERT_NE(zulu, nullptr);
    zulu->trigger();

    EXPECT_EQ(raised, 0);
    EXPECT_EQ(manager.GetSelectedLanguage(), u"German"_s);
    EXPECT_EQ(Checked(menu), (QStringList{u"miLanguageGerman"_s}));
    // Passing German to the constructor merely marks the item; the language of the program is not
    // switched by it and stays empty.
    EXPECT_EQ(LanguageManager().Options().Language, QString());
    const QStringList lines = log.Finish();
    // The filter shows that the refused name is the one failure logged under LangChanger; the
    // other two stay silent there.
    EXPECT_EQ(lines.filter(u"LangChanger"_s),
              (QStringList{u"WARNING LangChanger Invalid language filename rejected: C:Zulu"_s}));

    // Reads the folder again, so the item of the deleted file goes and three of the four remain.
    manager.RefreshMenu();
    EXPECT_FALSE(manager.HasLanguage(u"Zulu"_s));
    EXPECT_EQ(menu.actions().size(), 3);
}

TEST_F(LangChangerMenu, NullMenuIsRefusedAndAMissingFolderGivesAnEmptyMenu)
{
    // Without a menu there is nothing to fill, so the constructor throws; a missing folder, by
    // contrast, is treated as one without languages.
    EXPECT_THROW(TLanguageMenuManager(nullptr, nullptr, FLanguagesDir, QString()), ELanguageMenuException);
    QMenu menu;
    TLanguageMenuManager manager(nullptr, &menu, FLanguagesDir + u"missing/"_s, QString());
    EXPECT_TRUE(menu.actions().isEmpty());
}
} // namespace

// The toolkit's own dialogs follow a switch of the language: an open file dialog and one opened afterwards read in
// German, and in English again after the switch back.
TEST(LanguageToolkitTexts, FileDialogsFollowTheLanguage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(u"German.lng"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Metadata]\nNativeName=Deutsch\nLanguageCode=de\nLocale=de-DE\n");
    file.close();
    TLanguageManager::ReleaseInstance();
    LanguageManager().Initialize(folder.path() + u'/');
    // Resets the shared state in a destructor, so that it also happens when an ASSERT below leaves
    // the test early.
    struct TEnglishAfterwards
    {
        ~TEnglishAfterwards()
        {
            TLanguageManager::ReleaseInstance();
            TLangChanger::Instance().SetLangFile(QString());
        }
    } english;
    // Gives an empty string when the label is missing, which the ASSERT on the English text then
    // catches.
    const auto lookIn = [](const QFileDialog& dialog)
    {
        const auto* label = dialog.findChild<QLabel*>(u"lookInLabel"_s);
        return label ? label->text() : QString();
    };
    QFileDialog open;
    // A native dialog has no Qt label to read; this option makes Qt build its own widgets.
    open.setOption(QFileDialog::DontUseNativeDialog);
    const QString englishText = lookIn(open);
    ASSERT_EQ(englishText, u"Look in:"_s);

    LanguageManager().SetLanguage(u"German"_s);
    // The open dialog may change its text only once events are processed. qWaitFor runs the event
    // loop and returns as soon as the text differs, after 30 seconds at the latest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lookIn(open) != englishText; }, 30000)) << "the open dialog";
    QFileDialog later;
    later.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(lookIn(later), lookIn(open));
    EXPECT_NE(lookIn(later), englishText);

    // The empty name is English. This folder has no English.lng, so the dialog has to return to
    // its built-in text.
    LanguageManager().SetLanguage(QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lookIn(open) == englishText; }, 30000));
}
