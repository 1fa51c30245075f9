/*
 * Tests where palette entries come from and how the manager keeps their use. One source turns menu
 * actions into entries, another does so for the configured tools, and a collector joins the
 * sources in the order given. Entries are built while the palette opens but run later, so the
 * tests also change things in between: a caption, an enabled state, a removed tool. The last test
 * goes through the shared manager and on to storage, and resets it at the end.
 */
#include "CommandList.Manager.h"
#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Sources.h"
#include "LangChanger.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

TEST(PaletteSources, ActionsGiveEntriesWithEnglishTitlesAndState)
{
    QObject owner;
    // The object name matters: it becomes the entry's key, "action:" plus the name. The actions
    // belong to owner, which deletes them.
    auto action = [&](const char* name, const QString& caption)
    {
        auto* a = new QAction(caption, &owner);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction* open = action("actOpen", QStringLiteral("&Open..."));
    open->setProperty(PaletteCategoryProperty, QStringLiteral("File"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    // This one without a caption, the separator and the menu's own action below are the three that
    // must yield no entry.
    QAction* empty = action("actEmpty", QString());
    QAction* separator = action("actSeparator", QStringLiteral("x"));
    separator->setSeparator(true);
    QMenu submenu;
    QAction* holder = submenu.menuAction();
    holder->setText(QStringLiteral("More"));
    // A doubled ampersand is Qt's way to write a literal one, so the title must read "Delete &
    // purge" and not lose it as a shortcut mark.
    QAction* disabled = action("actDelete", QStringLiteral("Delete && purge"));
    disabled->setVisible(false); // hidden actions are listed all the same

    int updates = 0;
    // The callback brings the actions up to date. It disables actDelete here, so the entry shows
    // as unavailable only if Collect calls it before reading the states.
    TActionPaletteSource source({open, empty, separator, holder, disabled},
                                [&]
                                {
                                    ++updates;
                                    disabled->setEnabled(false);
                                });
    open->setText(QStringLiteral("Ö&ffnen...")); // the language changed after the source was made
    std::vector<TPaletteEntry> entries;
    source.Collect(entries);
    EXPECT_EQ(updates, 1);
    // Five actions go in and two entries come out; the assert also guards the indexing below.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Key, QStringLiteral("action:actOpen"));
    EXPECT_EQ(entries[0].Title, QStringLiteral("Öffnen..."));
    // The English title was taken when the source was made, before the caption changed, so English
    // queries still work in another language.
    EXPECT_EQ(entries[0].EnglishTitle, QStringLiteral("Open..."));
    EXPECT_EQ(entries[0].Category, QStringLiteral("File"));
    EXPECT_FALSE(entries[0].ShortCut.isEmpty());
    EXPECT_TRUE(entries[0].Available);
    EXPECT_EQ(entries[1].Title, QStringLiteral("Delete & purge"));
    EXPECT_FALSE(entries[1].Available);
    // Compared through the translation, so the test holds in whichever language is active.
    EXPECT_EQ(entries[1].UnavailableReason, TLangChanger::T(QStringLiteral("Not available right now")));

    bool ran = false;
    QObject::connect(open, &QAction::triggered, [&] { ran = true; });
    // Running the entry triggers the action itself, so whatever is connected to it responds as it
    // would to a click in the menu.
    entries[0].Run();
    EXPECT_TRUE(ran);
}

TEST(PaletteSources, ToolsInCategoryOrderKeyedByIdAndSafeAfterRemoval)
{
    // Declared before the manager, so the manager is gone before the folder with its database is
    // removed.
    QTemporaryDir dir;
    TCommandsManager manager(dir.filePath(QStringLiteral("database.sqlite")), QString());
    TCommandCategories& categories = manager.Categories();
    categories.Clear(); // the built-in tools are not what this test is about
    TCommandCategory* first = categories.AddCategory(QStringLiteral("Network"));
    TCommandCategory* second = categories.AddCategory(QStringLiteral("Sessions"));
    TCommand* ping = first->AddCommand(QStringLiteral("Ping"), QStringLiteral("open"), QStringLiteral("ping"),
                                       QString(), QString(), QString());
    // The ids 17, 3 and 5 are out of order, so the result shows that entries follow the categories
    // and are not sorted by id.
    ping->SetID(17);
    TCommand* trace = first->AddCommand(QStringLiteral("Trace"), QStringLiteral("open"), QStringLiteral("tracert"),
                                        QString(), QString(), QString());
    trace->SetID(3);
    TCommand* logoff = second->AddCommand(QStringLiteral("Log off"), QStringLiteral("open"), QStringLiteral("x"),
                                          QString(), QString(), QString());
    logoff->SetID(5);
    logoff->SetLevel(TCommandLevel::lvSession);

    int asked = 0;
    // The callback returns why a tool cannot run now, and an empty string means that it can. It is
    // asked once for each of the three tools.
    auto source = std::make_shared<TCommandPaletteSource>(&manager,
                                                          [&](const TCommand& command)
                                                          {
                                                              ++asked;
                                                              return command.Level() == TCommandLevel::lvSession
                                                                         ? QStringLiteral("Select a session")
                                                                         : QString();
                                                          });
    // A source with no actions and no update callback is valid and adds nothing.
    auto none = std::make_shared<TActionPaletteSource>(QList<QAction*>(), nullptr);
    const std::vector<TPaletteEntry> entries = CollectPaletteEntries({none, source});
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Key, QStringLiteral("command:17"));
    EXPECT_EQ(entries[1].Key, QStringLiteral("command:3"));
    EXPECT_EQ(entries[2].Key, QStringLiteral("command:5"));
    EXPECT_EQ(entries[2].Category, QStringLiteral("Sessions"));
    EXPECT_EQ(entries[2].Level, TCommandLevel::lvSession);
    EXPECT_FALSE(entries[2].Available);
    EXPECT_EQ(entries[2].UnavailableReason, QStringLiteral("Select a session"));
    EXPECT_TRUE(entries[0].Available);

    // A tool removed while the palette was open: running its entry does nothing.
    first->RemoveItem(ping);
    int contexts = 0;
    // Counts requests for a context to run in; a count of 0 shows that Run gave up before asking
    // for one.
    manager.OnGetCommandContext = [&](TCommandsManager*)
    {
        ++contexts;
        return TCommandContext();
    };
    entries[0].Run();
    EXPECT_EQ(contexts, 0);
}

TEST(PaletteManager, UsesHidesAndQueriesReachTheOptions)
{
    TPaletteManager& manager = GetPaletteManager();
    TPaletteOptions options;
    options.SetDefaults();
    // Gives the shared manager a known start, with no uses, nothing hidden and query remembering
    // off.
    manager.ApplyOptions(options);
    manager.RecordUse(QStringLiteral("a"));
    manager.RecordUse(QStringLiteral("a"));
    manager.HideEntry(QStringLiteral("b"));
    // Dropped, because RememberQuery is off by default.
    manager.NoteQuery(QStringLiteral("not kept"));
    EXPECT_EQ(manager.GetOptions().UseCount(QStringLiteral("a")), 2);
    EXPECT_TRUE(manager.GetOptions().IsHidden(QStringLiteral("b")));
    EXPECT_TRUE(manager.GetOptions().LastQuery.isEmpty());
    // Changes a copy of the current options, so the uses of "a" recorded so far survive the apply,
    // as "a=2" in the storage shows.
    options = manager.GetOptions();
    options.RememberQuery = true;
    manager.ApplyOptions(options);
    manager.NoteQuery(QStringLiteral("kept"));
    EXPECT_EQ(manager.GetOptions().LastQuery, QStringLiteral("kept"));

    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    manager.SaveToStorage(storage);
    EXPECT_EQ(ini.ReadString(QStringLiteral("CommandPalette"), QStringLiteral("Used"), QString()),
              QStringLiteral("a=2"));
    // The manager outlives this test, so its uses and hidden key are wiped for the next one.
    manager.ApplyOptions(TPaletteOptions());
}
