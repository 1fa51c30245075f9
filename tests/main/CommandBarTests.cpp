/*
 * Checks how the section command bars turn a record of actions into buttons. A test fills the
 * record, passes it to Initialize and then finds the buttons by name. A list in the record becomes
 * a drop-down, whose button carries a TCommandFamilyAction that is enabled while at least one
 * member is. Its caption belongs to the bar and follows the language, not the members. The actions
 * and menus are declared before the bar that uses them and so outlive it.
 */
#include <gtest/gtest.h>

#include "LangChanger.Core.h"
#include "WTS.Log.CommandBar.h"
#include "WTS.Servers.CommandBar.h"
#include "WTS.Users.CommandBar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace CommandBarTestsUnit
{
// The text doubles as the object name. The owner is the parent and deletes the action, so no test
// has to.
QAction* NewAction(QObject* owner, const char* text)
{
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setObjectName(QString::fromLatin1(text));
    return action;
}

// Separators are listed as "-", which makes the place of a divider part of the comparison.
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* item : menu->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return texts;
}
} // namespace CommandBarTestsUnit

using namespace CommandBarTestsUnit;

// Binds a list of two commands, one with a divider and one without any command, then switches
// members off and on to see the button follow.
TEST(CommandBar, DropDownsBindTheirListsAndFollowTheMembersEnabledStates)
{
    QObject owner;
    QAction* all = NewAction(&owner, "Disconnect users");
    QAction* idle = NewAction(&owner, "Disconnect idle users...");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    all->setIcon(QIcon(red));
    QAction* reboot = NewAction(&owner, "Restart");
    QAction* powerOff = NewAction(&owner, "Shut down");
    QAction* refresh = NewAction(&owner, "Refresh");

    TWTSServersCommands commands;
    commands.Refresh = refresh;
    commands.Disconnect = {all, idle};
    // The null between the two commands becomes a separator, giving "Restart", "-", "Shut down".
    // The log-off list holds nothing but nulls and counts as empty, so its button stays hidden.
    commands.Power = {reboot, nullptr, powerOff};
    commands.LogOff = {nullptr, nullptr};
    TWTSServersCommandBar bar(nullptr);
    auto* logOffMenu = bar.findChild<QMenu*>(QStringLiteral("pmLogOff"));
    // Put in before Initialize to show that the bar leaves this menu alone: binding the empty list
    // would have cleared it or added to it.
    logOffMenu->addAction(QStringLiteral("kept"));
    bar.Initialize(TSectionBarSetup{}, commands);

    QToolButton* disconnect = bar.Button("tbDisconnect");
    auto* family = qobject_cast<TCommandFamilyAction*>(disconnect->defaultAction());
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(disconnect->text(), QStringLiteral("Disconnect")) << "the table caption survives the binding";
    EXPECT_FALSE(disconnect->icon().isNull()) << "no icon of its own: the first command's";
    EXPECT_EQ(MenuTexts(bar.findChild<QMenu*>(QStringLiteral("pmPower"))), (QStringList{"Restart", "-", "Shut down"}));
    EXPECT_EQ(bar.Button("tbPower")->text(), QStringLiteral("Power"));
    EXPECT_EQ(MenuTexts(logOffMenu), QStringList{"kept"}) << "an all-empty list binds nothing";

    EXPECT_TRUE(family->isEnabled());
    // Switching off one of two members leaves the button enabled, the second one disables it, and
    // a single member coming back is enough to enable it again.
    all->setEnabled(false);
    EXPECT_TRUE(family->isEnabled()) << "the idle command is still enabled";
    idle->setEnabled(false);
    EXPECT_FALSE(family->isEnabled());
    idle->setEnabled(true);
    EXPECT_TRUE(family->isEnabled());

    // Buttons with nothing behind them are not shown, nor dividers with nothing to divide.
    bar.show();
    // isVisible() is true only inside a shown parent, so the bar has to be shown first; otherwise
    // the checks for hidden buttons would pass for the wrong reason.
    EXPECT_TRUE(bar.Button("tbRefresh")->isVisible());
    EXPECT_EQ(bar.Button("tbRefresh")->text(), QStringLiteral("Refresh"));
    EXPECT_FALSE(bar.Button("tbRefreshAll")->isVisible());
    EXPECT_FALSE(bar.Button("tbLogOff")->isVisible());
    EXPECT_FALSE(bar.Button("tbCards")->isVisible());
    EXPECT_FALSE(bar.findChild<QToolButton*>(QStringLiteral("tbToggleInspector"))->isVisible());
}

// The buttons a narrow bar has no room for are one press on its chevron away: a menu lists them in the bar's
// order, a drop-down as a submenu of its commands, and choosing one runs the bar's own command.
TEST(CommandBar, TheChevronListsTheButtonsWithoutRoom)
{
    QObject owner;
    TWTSServersCommands commands;
    commands.Refresh = NewAction(&owner, "Refresh");
    commands.RefreshAll = NewAction(&owner, "Refresh all");
    commands.RemoteDesktop = NewAction(&owner, "Remote Desktop");
    commands.SendMessage = NewAction(&owner, "Send message to all users");
    commands.Disconnect = {NewAction(&owner, "Disconnect users")};
    commands.Power = {NewAction(&owner, "Restart"), nullptr, NewAction(&owner, "Shut down")};
    QMenu cards;
    cards.addAction(QStringLiteral("Active sessions"));
    commands.CardsMenu = &cards;
    TWTSServersCommandBar bar(nullptr);
    bar.Initialize(TSectionBarSetup{}, commands);
    // Too narrow for the seven buttons, while the height is the one the bar asks for, so only the
    // width pushes buttons out.
    bar.resize(320, bar.sizeHint().height());
    bar.show();
    // The object name Qt gives the extension button of a QToolBar.
    auto* chevron = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(chevron, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chevron->isVisible(); }));
    QStringList without; // the captions of the buttons the layout left out, in the bar's order
    for (const char* name :
         {"tbRefresh", "tbRefreshAll", "tbRemoteDesktop", "tbSendMessage", "tbDisconnect", "tbPower", "tbCards"})
        if (bar.Button(name)->isHidden())
            without << bar.Button(name)->text();
    // Which buttons drop out depends on the fonts and the style, so the expected list is read from
    // the bar. The assertion only makes sure that it holds a plain command, a drop-down and the
    // cards menu, the three kinds checked below.
    ASSERT_TRUE(without.contains(QStringLiteral("Send message to all users")) &&
                without.contains(QStringLiteral("Power")) && without.contains(QStringLiteral("Cards")))
        << without.join(u',').toStdString();

    // The menu is read and closed from the event loop, so that a menu run modally by the press returns too.
    QStringList listed;
    QStringList powerCommands;
    QMenu* cardsMenu = nullptr;
    QAction* sendMessage = nullptr;
    bool read = false;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout,
                     [&]
                     {
                         // Null until a popup is open; the timer then tries again 10 ms later.
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (!menu)
                             return;
                         for (QAction* item : menu->actions())
                         {
                             if (item->isSeparator())
                                 continue;
                             listed << item->text();
                             if (item->text() == u"Power" && item->menu())
                                 powerCommands = MenuTexts(item->menu());
                             else if (item->text() == u"Cards")
                                 cardsMenu = item->menu();
                             else if (item == commands.SendMessage)
                                 sendMessage = item;
                         }
                         menu->close();
                         reader.stop();
                         read = true;
                     });
    reader.start(10);
    QTest::mousePress(chevron, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read; })) << "no menu opened";
    // Needed when no menu came up, since the timer would otherwise go on firing and could pick up
    // a later popup.
    reader.stop();
    QTest::mouseRelease(chevron, Qt::LeftButton);
    // Joined into one text, so the order counts and a failure prints both lists in readable form.
    EXPECT_EQ(listed.join(u", ").toStdString(), without.join(u", ").toStdString());
    EXPECT_EQ(powerCommands.join(u", ").toStdString(), "Restart, -, Shut down");
    EXPECT_EQ(cardsMenu, &cards) << "the bar's menu itself";
    // Set only if the menu holds the very action of the record, compared by address. A copy with
    // the same caption would leave it null.
    ASSERT_NE(sendMessage, nullptr);
    QSignalSpy sent(commands.SendMessage, &QAction::triggered);
    sendMessage->trigger();
    EXPECT_EQ(sent.count(), 1);
}

// Looks at the title label and at a button whose short caption differs from the text of its
// action.
TEST(CommandBar, TitleIsUpperCaseAndFollowsTheRequest)
{
    QObject owner;
    TWTSLogCommands commands;
    commands.Clear = NewAction(&owner, "Clear log");
    commands.CopyRows = {NewAction(&owner, "Copy row")};
    TWTSLogCommandBar bar(nullptr);
    bar.Initialize(TSectionBarSetup{}, commands);
    bar.show();
    EXPECT_EQ(bar.TitleLabel()->text(), QStringLiteral("APPLICATION LOG"));
    // The label must be at least as wide as its text in its own font, or the title would be cut
    // off.
    EXPECT_GE(bar.TitleLabel()->width(), bar.TitleLabel()->fontMetrics().horizontalAdvance(bar.TitleLabel()->text()));
    EXPECT_EQ(bar.Button("tbClear")->text(), QStringLiteral("Clear")) << "the bar's short caption";
    EXPECT_EQ(commands.Clear->text(), QStringLiteral("Clear log")) << "the action keeps its own";
    // A QToolButton takes over the text of its default action whenever that action changes, and a
    // new enabled state counts as a change. The short caption has to survive this.
    commands.Clear->setEnabled(false);
    EXPECT_EQ(bar.Button("tbClear")->text(), QStringLiteral("Clear")) << "also after the action changed";
    bar.SetSectionTitleVisible(false);
    EXPECT_FALSE(bar.TitleLabel()->isVisible());
    // 26 and 8 make 34 pixels, which the bar must keep even with its title hidden.
    EXPECT_GE(bar.height(), 26 + 8) << "the button row and its padding";
}

// After a switch of the language a drop-down reads in the new language, and keeps it when its members change
// (a switch of the section changes their states); back in English it reads in English again.
TEST(CommandBar, DropDownCaptionsFollowALanguageSwitch)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("German.lng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys are the English captions of the two drop-downs and the values their translations.
    file.write("[Messages]\r\nDisconnect=Trennen\r\nHistory=Verlauf\r\n");
    // Closed first, so the whole text is on disk before SetLangFile gets the path.
    file.close();
    struct TEnglishAfterwards
    {
        // The language belongs to the whole process, so it goes back to English on every way out
        // of the test.
        ~TEnglishAfterwards() { TLangChanger::Instance().SetLangFile(QString()); }
    } english;

    QObject owner;
    QAction* all = NewAction(&owner, "Disconnect users");
    QAction* idle = NewAction(&owner, "Disconnect idle users...");
    QAction* history = NewAction(&owner, "Session history...");
    TWTSServersCommands servers;
    servers.Disconnect = {all, idle};
    TWTSServersCommandBar serversBar(nullptr);
    serversBar.Initialize(TSectionBarSetup{}, servers);
    TWTSUsersCommands users;
    users.History = {history};
    TWTSUsersCommandBar usersBar(nullptr);
    usersBar.Initialize(TSectionBarSetup{}, users);
    QToolButton* disconnect = serversBar.Button("tbDisconnect");
    QToolButton* sessions = usersBar.Button("tbHistory");
    // Leaves the states as they were but makes the members announce two changes each. "Disconnect"
    // stays enabled throughout through its idle command, while "History" has a single member and
    // goes off and on itself, so both cases are covered.
    const auto changeMembers = [&]
    {
        for (QAction* member : {all, history})
        {
            member->setEnabled(false);
            member->setEnabled(true);
        }
    };

    TLangChanger::Instance().SetLangFile(path);
    // The bars are told only after the language is set, since they fetch their captions in this
    // call. The list names the base class because the two bars have different types.
    for (TSectionCommandBar* bar : std::initializer_list<TSectionCommandBar*>{&serversBar, &usersBar})
        bar->LanguageChanged();
    EXPECT_EQ(disconnect->text(), QStringLiteral("Trennen"));
    EXPECT_EQ(sessions->text(), QStringLiteral("Verlauf"));
    changeMembers();
    EXPECT_EQ(disconnect->text(), QStringLiteral("Trennen"));
    EXPECT_EQ(sessions->text(), QStringLiteral("Verlauf"));

    TLangChanger::Instance().SetLangFile(QString());
    for (TSectionCommandBar* bar : std::initializer_list<TSectionCommandBar*>{&serversBar, &usersBar})
        bar->LanguageChanged();
    // Runs before the checks this time, so the English captions have to hold after the switch and
    // the member changes together.
    changeMembers();
    EXPECT_EQ(disconnect->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(sessions->text(), QStringLiteral("History"));
}
