#include <gtest/gtest.h>

#include "WTS.Log.CommandBar.h"
#include "WTS.Servers.CommandBar.h"

#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

namespace CommandBarTestsUnit
{
QAction* NewAction(QObject* owner, const char* text)
{
    auto* action = new QAction(QString::fromLatin1(text), owner);
    action->setObjectName(QString::fromLatin1(text));
    return action;
}

QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* item : menu->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return texts;
}
} // namespace CommandBarTestsUnit

using namespace CommandBarTestsUnit;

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
    commands.Power = {reboot, nullptr, powerOff};
    commands.LogOff = {nullptr, nullptr};
    TWTSServersCommandBar bar(nullptr);
    auto* logOffMenu = bar.findChild<QMenu*>(QStringLiteral("pmLogOff"));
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
    all->setEnabled(false);
    EXPECT_TRUE(family->isEnabled()) << "the idle command is still enabled";
    idle->setEnabled(false);
    EXPECT_FALSE(family->isEnabled());
    idle->setEnabled(true);
    EXPECT_TRUE(family->isEnabled());

    // Buttons with nothing behind them are not shown, nor dividers with nothing to divide.
    bar.show();
    EXPECT_TRUE(bar.Button("tbRefresh")->isVisible());
    EXPECT_EQ(bar.Button("tbRefresh")->text(), QStringLiteral("Refresh"));
    EXPECT_FALSE(bar.Button("tbRefreshAll")->isVisible());
    EXPECT_FALSE(bar.Button("tbLogOff")->isVisible());
    EXPECT_FALSE(bar.Button("tbCards")->isVisible());
    EXPECT_FALSE(bar.findChild<QToolButton*>(QStringLiteral("tbToggleInspector"))->isVisible());
}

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
    EXPECT_GE(bar.TitleLabel()->width(), bar.TitleLabel()->fontMetrics().horizontalAdvance(bar.TitleLabel()->text()));
    EXPECT_EQ(bar.Button("tbClear")->text(), QStringLiteral("Clear")) << "the bar's short caption";
    EXPECT_EQ(commands.Clear->text(), QStringLiteral("Clear log")) << "the action keeps its own";
    commands.Clear->setEnabled(false);
    EXPECT_EQ(bar.Button("tbClear")->text(), QStringLiteral("Clear")) << "also after the action changed";
    bar.SetSectionTitleVisible(false);
    EXPECT_FALSE(bar.TitleLabel()->isVisible());
    EXPECT_GE(bar.height(), 26 + 8) << "the button row and its padding";
}
