/*
 * Drives the computer and group edit dialogs through their real widgets and checks both what they
 * show and what they hand back. Each test first registers a handler with OnNextDialog, then calls
 * the function that shows the dialog; the handler fills the edits by object name and ends the
 * dialog with OK or Cancel. The values go in and come back through the same variables, so the
 * checks after the call see what the dialog wrote. Where a message is expected, a scripted answer
 * is queued before the dialog is shown.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Dialogs.ComputerEdit.h"
#include "ComputerList.Dialogs.GroupEdit.h"
#include "TestSupport.h"

namespace
{
using namespace ComputerListDialogTestSupport;

// Asks the tab bar, not the page widget: a page that is not the current one is hidden in a
// QTabWidget, so its own visibility would not tell a removed tab from one in the background.
bool CredentialsShown(const QDialog* dialog)
{
    auto* pages = Child<QTabWidget>(dialog, "pcParameters");
    return pages->isTabVisible(pages->indexOf(Child<QWidget>(dialog, "tsCredentials")));
}

// The button's slots run before this returns, so a handler can check the dialog right after it. Qt
// ignores click() on a disabled button: a handler that clicks OK while it is disabled leaves the
// dialog open.
void Click(const QDialog* dialog, const char* button)
{
    Child<QPushButton>(dialog, button)->click();
}

// One set of values to edit, filled so that a field changed or cleared by mistake shows up. The
// members are both input and output: a confirmed dialog leaves its result here, and a later Show
// on the same object starts from that.
struct TComputerValues
{
    QString Name = QStringLiteral("srv1");
    QString Description = QStringLiteral("old description");
    QString Notes = QStringLiteral("old notes");
    TUserConnectAs Mode = TUserConnectAs::Specified;
    QString User = QStringLiteral("admin");
    QString Password = QStringLiteral("secret");

    // Returns true for OK and false for Cancel. With altCreds false the credentials tab is hidden
    // and Mode, User and Password keep their values.
    bool Show(bool altCreds)
    {
        return ShowComputerEditDialog(Name, Description, Notes, Mode, User, Password, altCreds);
    }
};
} // namespace

TEST(ComputerListEditDialogs, ComputerDialogReturnsWhatWasTypedAndCancelKeepsEverything)
{
    TComputerValues values;
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit computer"));
            EXPECT_FALSE(CredentialsShown(dialog));
            EXPECT_EQ(Child<QTabWidget>(dialog, "pcParameters")->currentWidget(), Child<QWidget>(dialog, "tsGeneral"));
            EXPECT_EQ(Child<QLineEdit>(dialog, "edDescription")->text(), QStringLiteral("old description"));
            Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("srv9 "));
            Child<QLineEdit>(dialog, "edDescription")->setText(QStringLiteral("new description"));
            Child<QPlainTextEdit>(dialog, "mmNotes")->setPlainText(QStringLiteral("\n  line 1\nline 2\n\n   \n"));
            SaveScreenshot(dialog, QStringLiteral("computer_edit_general.png"));
            Click(dialog, "OKBtn");
        });
    ASSERT_TRUE(values.Show(false));
    EXPECT_EQ(values.Name, QStringLiteral("srv9 ")); // as typed
    EXPECT_EQ(values.Description, QStringLiteral("new description"));
    EXPECT_EQ(values.Notes, QStringLiteral("line 1\nline 2"));
    // Without the credentials page the credentials are not touched.
    EXPECT_EQ(values.Mode, TUserConnectAs::Specified);
    EXPECT_EQ(values.User, QStringLiteral("admin"));

    // Taken after the confirmed edit, so the cancelled one is compared with "srv9 " and the new
    // notes, not with the defaults.
    const TComputerValues before = values;
    OnNextDialog(
        [](QDialog* dialog)
        {
            Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("other"));
            Child<QPlainTextEdit>(dialog, "mmNotes")->setPlainText(QStringLiteral("changed"));
            Click(dialog, "CancelBtn");
        });
    EXPECT_FALSE(values.Show(true));
    EXPECT_EQ(values.Name, before.Name);
    EXPECT_EQ(values.Notes, before.Notes);
    EXPECT_EQ(values.Password, before.Password);

    TComputerValues added;
    // An empty name is what turns the dialog into "Add computer". The description still holds "old
    // description" here, yet its edit starts empty.
    added.Name.clear();
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add computer"));
            EXPECT_TRUE(Child<QLineEdit>(dialog, "edDescription")->text().isEmpty());
            // An empty name cannot be confirmed.
            EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
            Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("10.0.0.1"));
            EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
            Click(dialog, "OKBtn");
        });
    ASSERT_TRUE(added.Show(false));
    EXPECT_EQ(added.Name, QStringLiteral("10.0.0.1"));
}

// A refused name must leave the dialog open and usable, so each handler goes on after the refusal:
// the computer dialog is confirmed with a good name, the group dialog is cancelled.
TEST(ComputerListEditDialogs, InvalidNamesAreRefusedAndTheDialogStaysOpen)
{
    const QString message = QStringLiteral("Special characters are not allowed: \\ / : * ? \" < > |");
    // Two names with a listed character and one of blanks alone. Unlike an empty name, the blanks
    // do not disable OK; they are refused on the click, with the same message.
    for (const QString& bad : {QStringLiteral("a|b"), QStringLiteral("srv*"), QStringLiteral("   ")})
    {
        // New for each name, so the count of one below covers a single dialog: the bad name is
        // reported once and "good" not at all.
        TestSupport::TScriptedPrompts prompts;
        prompts.Answer(mrOk);
        TComputerValues values;
        OnNextDialog(
            [&](QDialog* dialog)
            {
                auto* pages = Child<QTabWidget>(dialog, "pcParameters");
                // Leaves the general page first; otherwise the later check could not tell that the
                // refusal brings the user back to the page with the name.
                pages->setCurrentWidget(Child<QWidget>(dialog, "tsNotes"));
                Child<QLineEdit>(dialog, "edComputerName")->setText(bad);
                Click(dialog, "OKBtn");
                EXPECT_TRUE(dialog->isVisible()) << bad.toStdString();
                EXPECT_EQ(pages->currentWidget(), Child<QWidget>(dialog, "tsGeneral"));
                Child<QLineEdit>(dialog, "edComputerName")->setText(QStringLiteral("good"));
                Click(dialog, "OKBtn");
            });
        ASSERT_TRUE(values.Show(false));
        EXPECT_EQ(values.Name, QStringLiteral("good"));
        ASSERT_EQ(prompts.Requests().size(), 1);
        EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkError);
        EXPECT_EQ(prompts.Requests()[0].Text, message);
    }

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    QString name = QStringLiteral("Sites");
    TUserConnectAs mode = TUserConnectAs::Inherited;
    QString user, password;
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit group"));
            EXPECT_EQ(Child<QLineEdit>(dialog, "edName")->text(), QStringLiteral("Sites"));
            // The slash is among the refused characters, so this OK uses up the queued answer and
            // the dialog stays up until Cancel.
            Child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Europe/West"));
            Click(dialog, "OKBtn");
            EXPECT_TRUE(dialog->isVisible());
            Click(dialog, "CancelBtn");
        });
    EXPECT_FALSE(ShowGroupEditDialog(name, mode, user, password, false, false));
    EXPECT_EQ(name, QStringLiteral("Sites"));
    EXPECT_EQ(prompts.Requests().size(), 1);
}

TEST(ComputerListEditDialogs, CredentialsPageOffersSpecifiedUserAndMasksThePassword)
{
    TComputerValues values;
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_TRUE(CredentialsShown(dialog));
            // TUserConnectAs::Specified shows as this action being checked, with the user name and
            // password edits enabled.
            EXPECT_TRUE(Child<QAction>(dialog, "actFolllowingUser")->isChecked());
            auto* user = Child<QLineEdit>(dialog, "edUserName");
            auto* password = Child<QLineEdit>(dialog, "edUserPassword");
            EXPECT_TRUE(user->isEnabled());
            EXPECT_EQ(user->text(), QStringLiteral("admin"));
            EXPECT_EQ(password->text(), QStringLiteral("secret"));
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            Child<QTabWidget>(dialog, "pcParameters")->setCurrentWidget(Child<QWidget>(dialog, "tsCredentials"));
            SaveScreenshot(dialog, QStringLiteral("computer_edit_credentials.png"));
            // The action toggles: the first trigger shows the password in plain text, the second
            // masks it again.
            Child<QAction>(dialog, "actShowPassword")->trigger();
            EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
            Child<QAction>(dialog, "actShowPassword")->trigger();
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            // The following user needs both a user name and a password before OK.
            password->clear();
            EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
            password->setText(QStringLiteral("new secret"));
            Click(dialog, "OKBtn");
        });
    ASSERT_TRUE(values.Show(true));
    EXPECT_EQ(values.Mode, TUserConnectAs::Specified);
    EXPECT_EQ(values.User, QStringLiteral("admin"));
    EXPECT_EQ(values.Password, QStringLiteral("new secret"));

    // Any other mode: the edits are disabled and the user name and password come back empty.
    values.Mode = TUserConnectAs::Current;
    // The values still hold "admin" and "new secret" from the confirmed dialog above, so the empty
    // strings checked afterwards come from this one.
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_TRUE(Child<QAction>(dialog, "actCurrentUser")->isChecked());
            EXPECT_FALSE(Child<QLineEdit>(dialog, "edUserName")->isEnabled());
            EXPECT_EQ(Child<QComboBox>(dialog, "cbUserConnectAs")->currentText(), QStringLiteral("Current user"));
            Click(dialog, "OKBtn");
        });
    ASSERT_TRUE(values.Show(true));
    EXPECT_EQ(values.Mode, TUserConnectAs::Current);
    EXPECT_TRUE(values.User.isEmpty());
    EXPECT_TRUE(values.Password.isEmpty());
}

// Follows a new group from inherited credentials to a specified user, with OK staying disabled
// until both the user name and the password are filled.
TEST(ComputerListEditDialogs, GroupDialogChoosesTheModeFromTheDropDown)
{
    QString name;
    TUserConnectAs mode = TUserConnectAs::Inherited;
    QString user, password;
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create new group"));
            Child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Europe"));
            SaveScreenshot(dialog, QStringLiteral("group_edit_general.png"));
            auto* modes = Child<QComboBox>(dialog, "cbUserConnectAs");
            EXPECT_EQ(modes->currentText(), QStringLiteral("Inherited credentials"));
            modes->setCurrentIndex(3);
            // setCurrentIndex does not send activated, which Qt keeps for a choice made by the
            // user, so the test sends it itself. Index 3 is the entry that checks
            // actFolllowingUser and comes back as TUserConnectAs::Specified.
            emit modes->activated(3);
            EXPECT_TRUE(Child<QAction>(dialog, "actFolllowingUser")->isChecked());
            EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
            Child<QLineEdit>(dialog, "edUserName")->setText(QStringLiteral("EU\\ops"));
            // A user name without a password is not enough.
            EXPECT_FALSE(Child<QPushButton>(dialog, "OKBtn")->isEnabled());
            Child<QLineEdit>(dialog, "edUserPassword")->setText(QStringLiteral("pw"));
            Child<QTabWidget>(dialog, "pcParameters")->setCurrentWidget(Child<QWidget>(dialog, "tsCredentials"));
            SaveScreenshot(dialog, QStringLiteral("group_edit_credentials.png"));
            Click(dialog, "OKBtn");
        });
    ASSERT_TRUE(ShowGroupEditDialog(name, mode, user, password, true, true));
    EXPECT_EQ(name, QStringLiteral("Europe"));
    EXPECT_EQ(mode, TUserConnectAs::Specified);
    EXPECT_EQ(user, QStringLiteral("EU\\ops"));
    EXPECT_EQ(password, QStringLiteral("pw"));
}
