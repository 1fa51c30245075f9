/*
 * Checks the cue text shown over empty edits and the helpers that build and mirror menus. A cue is
 * driven by a hook attached to the edit: focus, text and enabled state decide whether its overlay
 * is visible and which text it shows. The menu cases fill a popup, mirror it into another menu and
 * then trigger the copies, to see that captions, state, tags and handlers carry over.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "Common.EditHint.h"
#include "Common.Menus.h"

namespace
{
// Needs two edits: the cue depends on focus, so the second one gives the focus somewhere to go.
// The window owns both, and the hook is looked up anew for each test.
class EditHintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&FWindow);
        FEdit = new QLineEdit(&FWindow);
        FOther = new QLineEdit(&FWindow);
        layout->addWidget(FEdit);
        layout->addWidget(FOther);
        FWindow.show();
        FWindow.activateWindow();
        // Focus changes take effect only in an active window, so a failure here ends the setup and
        // the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        // Moves the focus away before the cue is attached, so each test starts with the cue
        // visible.
        FOther->setFocus();
        SetEditHint(FEdit, QStringLiteral("Filter computers"), 0.62f);
        FHook = FindEditHintHook(FEdit);
        ASSERT_NE(FHook, nullptr);
    }

    bool CueShown() const { return FHook->Overlay()->isVisible(); }

    QWidget FWindow;
    QLineEdit* FEdit = nullptr;
    QLineEdit* FOther = nullptr;
    TEditHintHook* FHook = nullptr;
};

TEST_F(EditHintTest, ShowsByFocusTextAndEnabledState)
{
    EXPECT_TRUE(CueShown());
    EXPECT_EQ(FHook->TextToShow(), QStringLiteral("Filter computers"));

    FEdit->setFocus();
    EXPECT_FALSE(CueShown()) << "a focused empty edit shows no cue";
    // Typing fills the edit, so the cue must stay hidden after the focus leaves.
    QTest::keyClick(FEdit, Qt::Key_A);
    FOther->setFocus();
    EXPECT_FALSE(CueShown()) << "an edit with text shows no cue";
    FEdit->clear();
    EXPECT_TRUE(CueShown()) << "shown again once focus has left and the text is gone";

    FEdit->setEnabled(false);
    EXPECT_FALSE(CueShown()) << "disabled without a note: nothing";
    // The note replaces the hint while the edit is disabled.
    FHook->SetNote(QStringLiteral("No list loaded"));
    EXPECT_TRUE(CueShown());
    EXPECT_EQ(FHook->TextToShow(), QStringLiteral("No list loaded"));
    FEdit->setEnabled(true);
    // The note has not been removed, yet an enabled edit goes back to its hint.
    EXPECT_EQ(FHook->TextToShow(), QStringLiteral("Filter computers"));
}

TEST_F(EditHintTest, SecondCallReusesTheHookAndItsFade)
{
    SetEditHint(FEdit, QStringLiteral("Search"), 0.2f);
    // A second hook on the same edit would mean two overlays. The text is updated, but the fade of
    // the first call stays: 0.62, not 0.2.
    EXPECT_EQ(FEdit->findChildren<TEditHintHook*>().size(), 1);
    EXPECT_EQ(FHook->Hint(), QStringLiteral("Search"));
    EXPECT_FLOAT_EQ(FHook->Fade(), 0.62f);
    SetEditHint(nullptr, QStringLiteral("x"), 0.5f); // nothing happens
}

TEST_F(EditHintTest, PaintsTheCueFadedAndNeverThePlaceholder)
{
    auto* designed = new QLineEdit(&FWindow);
    designed->setPlaceholderText(QStringLiteral("Message filter"));
    FWindow.layout()->addWidget(designed);
    ApplyEditTextHint(designed, 0.5f);
    // The placeholder is taken over as the cue and then cleared, or Qt would draw it as well.
    EXPECT_TRUE(designed->placeholderText().isEmpty());
    ASSERT_NE(FindEditHintHook(designed), nullptr);
    EXPECT_EQ(FindEditHintHook(designed)->Hint(), QStringLiteral("Message filter"));

    // Some pixels of the faded text colour: faded as designed, but never below a text's 4.5:1 contrast.
    FEdit->setFixedWidth(300);
    // Fixed black on white makes the expected colour independent of the system theme.
    QPalette palette = FEdit->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    FEdit->setPalette(palette);
    // Lets the new width and palette take effect before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = FEdit->grab().toImage();
    // A blend of 0.62 from black to white gives a grey of 158, with a contrast of about 2.7:1 on
    // white. That is below 4.5:1, so ReadableTextColor() has to return a darker grey, and this is
    // what the edit should paint.
    const QColor faded = ReadableTextColor(BlendColors(Qt::black, Qt::white, 0.62), Qt::black, Qt::white);
    EXPECT_NE(faded, QColor(Qt::black));
    EXPECT_GE(ContrastRatio(faded, Qt::white), MinTextContrast);
    int fadedPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            fadedPixels += image.pixelColor(x, y) == faded;
    // Only exact matches are counted. Smoothed glyph edges have other shades, hence the low limit.
    EXPECT_GT(fadedPixels, 5);
}

TEST(EditHint, WorksOnMultiLineEdits)
{
    QPlainTextEdit edit;
    SetEditHint(&edit, QStringLiteral("Notes"), 0.5f);
    edit.show();
    TEditHintHook* hook = FindEditHintHook(&edit);
    EXPECT_TRUE(hook->Overlay()->isVisible());
    edit.setPlainText(QStringLiteral("x"));
    // Checked without running the event loop: the cue has to vanish as soon as the text is set.
    EXPECT_FALSE(hook->Overlay()->isVisible());
}

TEST(EditHint, BlendColorsRoundsHalvesToEven)
{
    // The last number is the share of the second colour: 0 gives the first, 1 the second.
    EXPECT_EQ(BlendColors(QColor(0, 0, 0), QColor(255, 255, 255), 0.5), QColor(128, 128, 128)); // 127.5 -> 128
    EXPECT_EQ(BlendColors(QColor(0, 0, 0), QColor(5, 3, 1), 0.5), QColor(2, 2, 0));             // 2.5, 1.5, 0.5
    EXPECT_EQ(BlendColors(QColor(10, 20, 30), QColor(200, 100, 0), 2.0), QColor(200, 100, 0));  // clamped
    EXPECT_EQ(BlendColors(QColor(10, 20, 30), QColor(200, 100, 0), -1.0), QColor(10, 20, 30));
}

// Separators become "-", so one list comparison covers both the captions and their order.
QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* item : menu.actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

TEST(Menus, MirroringCollapsesSeparatorsAndSkipsHiddenItems)
{
    QMenu popup;
    // The source has a separator at the start, two in a row, another after the hidden item's
    // neighbour and one at the end. Just the one between the visible A and C may survive.
    popup.addSeparator();
    QAction* a = AddCheckMenuItem(&popup, QStringLiteral("A"), 7, nullptr);
    a->setChecked(true);
    popup.addSeparator();
    popup.addSeparator();
    AddMenuItem(&popup, QStringLiteral("B"), nullptr)->setVisible(false);
    QAction* c = AddMenuItem(&popup, QStringLiteral("C"), nullptr);
    c->setEnabled(false);
    popup.addSeparator();

    QMenu bar;
    QMenu* target = bar.addMenu(QStringLiteral("Columns"));
    // The guarded pointer turns null when the action is deleted, which shows that old items are
    // destroyed and not merely taken out of the menu.
    QPointer<QAction> stale = target->addAction(QStringLiteral("stale"));
    MirrorPopupMenu(target, &popup);
    EXPECT_EQ(Captions(*target), (QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("C")}));
    EXPECT_TRUE(stale.isNull());
    const QList<QAction*> copies = target->actions();
    EXPECT_TRUE(copies[0]->isCheckable());
    EXPECT_TRUE(copies[0]->isChecked());
    EXPECT_EQ(MenuItemTag(copies[0]), 7);
    EXPECT_FALSE(copies[2]->isEnabled());
    EXPECT_TRUE(target->menuAction()->isVisible());

    // Without a source the menu is emptied and its entry in the bar is hidden.
    MirrorPopupMenu(target, nullptr);
    EXPECT_TRUE(target->actions().isEmpty());
    EXPECT_FALSE(target->menuAction()->isVisible());
}

TEST(Menus, CopiesCallTheSameHandlerWithThemselves)
{
    QMenu popup;
    QList<QAction*> senders;
    // The handler receives the item that was triggered. For a copy that is the copy itself, so
    // handlers have to read tag and check state from the argument, not from a remembered original.
    AddCheckMenuItem(&popup, QStringLiteral("Show CPU"), 3, [&](QAction* sender) { senders << sender; });
    QMenu* sub = popup.addMenu(QStringLiteral("More"));
    int forwarded = 0;
    QAction* plain = sub->addAction(QStringLiteral("Wired elsewhere"));
    // Connected directly and not through the menu helpers, so the copy has no handler to share and
    // must pass its trigger on to the original.
    QObject::connect(plain, &QAction::triggered, [&] { ++forwarded; });

    QMenu target;
    MirrorMenuItems(&target, &popup);
    ASSERT_EQ(target.actions().size(), 2);
    QAction* copy = target.actions()[0];
    copy->trigger();
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders[0], copy);
    EXPECT_TRUE(copy->isChecked());
    // Submenus are mirrored with their items, not just their captions.
    ASSERT_NE(target.actions()[1]->menu(), nullptr);
    target.actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(forwarded, 1);
}

TEST(Menus, RadioItemsFollowTheirTag)
{
    QMenu menu;
    // Carries the same tag as the second radio item, to show that selecting by tag passes over
    // plain check items.
    QAction* plain = AddCheckMenuItem(&menu, QStringLiteral("Plain"), 2, nullptr);
    plain->setChecked(true);
    QAction* r1 = AddRadioMenuItem(&menu, QStringLiteral("One"), 1, nullptr);
    QAction* r2 = AddRadioMenuItem(&menu, QStringLiteral("Two"), 2, nullptr);
    EXPECT_TRUE(IsRadioMenuItem(r1));
    EXPECT_EQ(MenuItemGroupIndex(r2), 1);
    CheckRadioItemByTag(&menu, 2);
    EXPECT_FALSE(r1->isChecked());
    EXPECT_TRUE(r2->isChecked());
    // No radio item has the tag 9, so none stays checked.
    CheckRadioItemByTag(&menu, 9);
    EXPECT_FALSE(r2->isChecked());
    EXPECT_TRUE(plain->isChecked()) << "other items are untouched";
    r1->trigger();
    r2->trigger();
    EXPECT_FALSE(r1->isChecked()) << "radio items exclude each other";

    QMenu copy;
    MirrorMenuItems(&copy, &menu);
    // Index 2 is the item "Two": the copy keeps both its radio nature and its check mark.
    EXPECT_TRUE(IsRadioMenuItem(copy.actions()[2]));
    EXPECT_TRUE(copy.actions()[2]->isChecked());
    // Without a menu there would be no owner, so no item is made.
    EXPECT_EQ(AddMenuItem(nullptr, QStringLiteral("x"), nullptr), nullptr);
}
} // namespace
