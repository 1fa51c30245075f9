/*
 * Drives the command palette window with key events and checks what it lists, runs and remembers.
 * A fixture opens it over a plain widget with four made-up entries, whose actions just add a word
 * to a list, so a test can tell which one ran and when. The options live in a manager that
 * outlasts a test, so they are set before each one and reset after it. A chosen entry runs from
 * the event queue and the closed window goes by deferred delete, so both have to be pumped before
 * the results are checked.
 */
#include "Appearance.System.h"
#include "Commands.Palette.Form.h"
#include "Commands.Palette.Manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

namespace PaletteFormTests
{
// Uses the title as the English title too, so searching gives the same result whichever of the two
// is matched.
TPaletteEntry Entry(TPaletteEntryKind kind, const QString& key, const QString& title, const QString& category,
                    bool available, std::function<void()> run)
{
    TPaletteEntry e;
    e.Kind = kind;
    e.Key = key;
    e.Title = e.EnglishTitle = title;
    e.Category = category;
    e.Available = available;
    if (!available)
        e.UnavailableReason = QStringLiteral("Not available right now");
    e.Run = std::move(run);
    return e;
}

// Entries capture this fixture, so a palette must not outlive it; TearDown sees to that even when
// a test stops halfway.
class PaletteWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from the defaults, so uses, hidden keys or a query left by another test cannot
        // change the order of the list.
        TPaletteOptions options;
        options.SetDefaults();
        GetPaletteManager().ApplyOptions(options);
    }
    void TearDown() override
    {
        // An ASSERT that fails leaves the palette open. It is deleted here, while Owner, its
        // parent, and Ran, which its entries write to, still exist.
        if (TDlgCommandPalette* open = TDlgCommandPalette::OpenPalette())
            delete open;
        GetPaletteManager().ApplyOptions(TPaletteOptions());
    }
    // The window the palette opens over.
    QWidget Owner;
    std::vector<TPaletteEntry> Entries()
    {
        // Kinds and availability are mixed on purpose: the expected lists differ from this order,
        // so a palette that did not sort would fail.
        return {
            Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:actPreferences"), QStringLiteral("Preferences"),
                  QStringLiteral("File"), true, [this] { Ran << QStringLiteral("prefs"); }),
            Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:actDelete"), QStringLiteral("Delete"),
                  QStringLiteral("Computers"), false, [this] { Ran << QStringLiteral("delete"); }),
            Entry(TPaletteEntryKind::pekCommand, QStringLiteral("command:4"), QStringLiteral("Remote Desktop"),
                  QStringLiteral("Remote Desktop Services"), true, [this] { Ran << QStringLiteral("rdp"); }),
            Entry(TPaletteEntryKind::pekAction, QStringLiteral("action:actExit"), QStringLiteral("Exit"),
                  QStringLiteral("File"), true, [this] { Ran << QStringLiteral("exit"); }),
        };
    }
    TDlgCommandPalette* Open()
    {
        // The last argument is what runs a chosen entry; here it calls the entry's own function,
        // which writes to Ran.
        ShowCommandPalette(&Owner, Entries(), false, TCommandLevel::lvComputer,
                           [](const TPaletteEntry& entry) { entry.Run(); });
        QApplication::processEvents();
        return TDlgCommandPalette::OpenPalette();
    }
    // Reads column 0 from top to bottom, so a comparison checks the order as well as the content.
    QStringList Titles(TDlgCommandPalette* palette)
    {
        QStringList titles;
        for (int i = 0; i < palette->EntryList()->topLevelItemCount(); ++i)
            titles << palette->EntryList()->topLevelItem(i)->text(0);
        return titles;
    }
    QStringList Ran;
};
} // namespace PaletteFormTests

using namespace PaletteFormTests;

TEST_F(PaletteWindowTest, TypingFiltersAndEnterRunsAfterTheWindowIsGone)
{
    TDlgCommandPalette* palette = Open();
    ASSERT_NE(palette, nullptr);
    // It opens over the window it was asked for, which the caller names.
    EXPECT_EQ(palette->parentWidget(), &Owner);
    EXPECT_EQ(palette->windowTitle(), QStringLiteral("Command palette"));
    // Tools before actions without a query; the unavailable one last.
    EXPECT_EQ(Titles(palette), (QStringList{QStringLiteral("Remote Desktop"), QStringLiteral("Preferences"),
                                            QStringLiteral("Exit"), QStringLiteral("Delete")}));
    // "rd" matches the initials of Remote Desktop; no other title has an r followed by a d.
    QTest::keyClicks(palette->SearchBox(), QStringLiteral("rd"));
    EXPECT_EQ(Titles(palette), QStringList{QStringLiteral("Remote Desktop")});
    // Without this the next keys would be added to "rd" and the query would be "rdopt".
    palette->SearchBox()->clear();
    // The letters o, p, t do not occur in this order in any of the four titles, so plain matching
    // finds nothing here.
    QTest::keyClicks(palette->SearchBox(), QStringLiteral("opt"));
    EXPECT_EQ(Titles(palette), QStringList{QStringLiteral("Preferences")}); // through the synonyms

    // The palette deletes itself, so the raw pointer may dangle from here on; the guard turns null
    // instead.
    QPointer<TDlgCommandPalette> guard(palette);
    QTest::keyClick(palette->SearchBox(), Qt::Key_Return);
    EXPECT_TRUE(Ran.isEmpty()); // queued: it runs once the palette has closed
    QApplication::processEvents();
    // processEvents leaves deferred deletes alone when no event loop is running, so they are sent
    // by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(Ran, QStringList{QStringLiteral("prefs")});
    // Index 0 is the most recent use: choosing an entry also records it.
    EXPECT_EQ(GetPaletteManager().GetOptions().RecentIndex(QStringLiteral("action:actPreferences")), 0);
    EXPECT_EQ(TDlgCommandPalette::OpenPalette(), nullptr);
}

TEST_F(PaletteWindowTest, UnavailableEntriesCannotBeChosenAndEscClosesRememberingTheQuery)
{
    // Works on a copy and applies it as a whole; RememberQuery must be on before the palette
    // closes for the query to be kept.
    TPaletteOptions options = GetPaletteManager().GetOptions();
    options.RememberQuery = true;
    GetPaletteManager().ApplyOptions(options);

    TDlgCommandPalette* palette = Open();
    QTest::keyClicks(palette->SearchBox(), QStringLiteral("del"));
    // Stops the test on a mismatch, because item 0 is dereferenced just below.
    ASSERT_EQ(Titles(palette), QStringList{QStringLiteral("Delete")});
    EXPECT_EQ(palette->EntryList()->topLevelItem(0)->toolTip(0), QStringLiteral("Not available right now"));
    // Tries both ways of choosing, Enter and a double click; neither may close the window or run
    // the entry.
    QTest::keyClick(palette->SearchBox(), Qt::Key_Return);
    emit palette->EntryList()->itemDoubleClicked(palette->EntryList()->topLevelItem(0), 0);
    QApplication::processEvents();
    ASSERT_EQ(TDlgCommandPalette::OpenPalette(), palette);
    EXPECT_TRUE(palette->isVisible());

    // A second opening only brings the open one forward, with its list as it was.
    ShowCommandPalette(&Owner, {}, false, TCommandLevel::lvComputer, nullptr);
    // That call passed no entries and no function to run them, so a palette that took over its
    // arguments would now be empty.
    EXPECT_EQ(TDlgCommandPalette::OpenPalette(), palette);
    EXPECT_EQ(Titles(palette), QStringList{QStringLiteral("Delete")});

    QTest::keyClick(palette->SearchBox(), Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TDlgCommandPalette::OpenPalette(), nullptr);
    // The events have been pumped since Enter and the double click, so a queued run would show by
    // now.
    EXPECT_TRUE(Ran.isEmpty());
    EXPECT_EQ(GetPaletteManager().GetOptions().LastQuery, QStringLiteral("del"));
    // The next opening starts with it.
    palette = Open();
    EXPECT_EQ(palette->SearchBox()->text(), QStringLiteral("del"));
}

TEST_F(PaletteWindowTest, ArrowsPagesAndHidingMoveThroughTheList)
{
    // With no query the rows are 0 Remote Desktop, 1 Preferences, 2 Exit and 3 Delete.
    TDlgCommandPalette* palette = Open();
    QTreeWidget* list = palette->EntryList();
    // Keys go to the search box, which keeps the focus while the list moves. Down leads from row 0
    // to row 1.
    QTest::keyClick(palette->SearchBox(), Qt::Key_Down);
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 1);
    // A page is longer than the list, so the move stops at the last row, 3. That is the
    // unavailable Delete: it can be focused though not chosen.
    QTest::keyClick(palette->SearchBox(), Qt::Key_PageDown);
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 3);
    QTest::keyClick(palette->SearchBox(), Qt::Key_PageUp);
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
    // Page Up went back to row 0, so this hides Remote Desktop, whose key is command:4, and the
    // list is rebuilt at once.
    palette->HideFocused();
    EXPECT_TRUE(GetPaletteManager().GetOptions().IsHidden(QStringLiteral("command:4")));
    EXPECT_EQ(Titles(palette).size(), 3);
    EXPECT_FALSE(Titles(palette).contains(QStringLiteral("Remote Desktop")));

    // The rest takes pictures and runs just when the variable names a folder; a normal run ends
    // here.
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    palette->SearchBox()->clear();
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        QApplication::processEvents();
        // The last word of the style names the file: "Windows11 Modern Dark" gives
        // command-palette-dark.png.
        palette->grab().save(QDir(folder).filePath(QStringLiteral("command-palette-") +
                                                   style.section(u' ', -1).toLower() + QStringLiteral(".png")));
    }
    // The theme belongs to the application, not to this window, so it would otherwise stay dark
    // for the tests that follow.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
}
