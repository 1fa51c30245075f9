/*
 * Drives the message dialogs and the presets popup as a user would, against a temporary database
 * and a simulated server farm. A dialog call blocks until its dialog closes, so each test first
 * registers a handler with OnNextDialog, which then works the controls by object name, and queues
 * the answers for message boxes in FPrompts. Handlers and answers must therefore be in place
 * before the action that opens the dialog or box. The options in SendMessageManagerInstance are
 * shared, so the tests that depend on them apply their own first.
 */
#include "SendMessageTestSupport.h"

#include "Common.Defaults.h"
#include "Logging.Audit.h"
#include "Platform.Clock.h"
#include "SendMessage.Dialogs.SendTo.h"
#include "SendMessage.Manager.h"
#include "SendMessage.Presets.Dialogs.EditPreset.h"
#include "SendMessage.Presets.Manager.h"
#include "TestSupport.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
// Polls the condition while the event loop runs, since qWait lets queued events and timers
// through; a plain sleep would block the very work being waited for. The condition is tested
// before the clock, so one that already holds returns true at once, and false comes only after
// more than five seconds.
bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > 5000)
            return false;
        QTest::qWait(5);
    }
    return true;
}
} // namespace

TEST_F(MessageDialogs, PresetsPopupAndImportSummary)
{
    TPresetsManager manager(DatabasePath, DefaultDir + QStringLiteral("message_presets.sql"));
    ASSERT_EQ(manager.Categories().Count(), 3); // the shipped seed
    QMenu popup;
    manager.SetupPopupMenu(&popup);
    // The menu is never shown here: the signal alone makes the manager fill it, and emitting it
    // again after a change rebuilds the entries.
    emit popup.aboutToShow();
    const QStringList captions = MenuCaptions(&popup);
    EXPECT_EQ(captions.first(), QStringLiteral("Maintenance"));
    EXPECT_EQ(captions.mid(captions.size() - 5),
              (QStringList{"-", "Import presets", "Export presets", "Reset to defaults", "Manage presets"}));

    manager.ClearCategories();
    manager.AddCategory(QStringLiteral("R&D"));
    emit popup.aboutToShow();
    // A single ampersand in a Qt menu text marks the shortcut letter, so the name R&D has to be
    // doubled to be displayed as typed.
    EXPECT_EQ(MenuCaptions(&popup).first(), QStringLiteral("R&&D"));
    manager.ClearCategories();
    emit popup.aboutToShow();
    // With no categories the separator goes too, leaving only the four commands.
    EXPECT_EQ(MenuCaptions(&popup),
              (QStringList{"Import presets", "Export presets", "Reset to defaults", "Manage presets"}));

    // An import into a category differing only in letter case reuses it; the summary lists every counter.
    manager.AddCategory(QStringLiteral("General"));
    QFile file(FDir.filePath(QStringLiteral("in.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"categories\":[{\"name\":\"GENERAL\",\"presets\":[{\"name\":\"Hi\",\"messageText\":\"Hello\"}]}]}");
    file.close();
    // Queued before the import because the summary box appears inside ImportFromFile.
    FPrompts.Answer(mrOk);
    manager.ImportFromFile(file.fileName());
    EXPECT_EQ(FPrompts.Requests().last().Text,
              QStringLiteral("Import completed successfully!\n\nPresets added: 1\nDuplicate presets skipped: 0\n"
                             "Invalid presets skipped: 0\nNew preset categories added: 0\n"
                             "Existing preset categories used: 1"));
    // GENERAL was matched to General, so the one preset went into the existing category and no
    // second one appeared.
    EXPECT_EQ(manager.Categories().Count(), 1);
    manager.SetAutoSave(false);
}

TEST_F(MessageDialogs, EditorTimeOutPresetsAndAddToPresets)
{
    TDlgEditMessage dialog;
    auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("cbTimeout"));
    auto* value = dialog.findChild<QSpinBox*>(QStringLiteral("edTimeout"));
    auto* unit = dialog.findChild<QComboBox*>(QStringLiteral("cmbTimeoutType"));
    // 3600 s is shown as 1 with unit index 2, hours.
    dialog.SetMessageTimeOut(3600);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(value->value(), 1);
    EXPECT_EQ(unit->currentIndex(), 2);
    // Zero means no timeout: the box is cleared and the disabled fields show 10 minutes as a
    // starting value.
    dialog.SetMessageTimeOut(0);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(value->value(), 10);
    EXPECT_EQ(unit->currentIndex(), 1);
    EXPECT_FALSE(value->isEnabled());
    check->setChecked(true);
    value->setValue(5);
    // The unit is still minutes from the reset above, so 5 gives 5 * 60 = 300 s. Clearing the box
    // below gives 0 whatever the fields hold.
    EXPECT_EQ(dialog.MessageTimeOut(), 300);
    check->setChecked(false);
    EXPECT_EQ(dialog.MessageTimeOut(), 0);

    // Choosing a preset in the menu fills the editor.
    ASSERT_NE(dialog.PresetsManager(), nullptr);
    auto* presets = dialog.findChild<QMenu*>(QStringLiteral("pmPresets"));
    emit presets->aboutToShow();
    // Takes the first preset of the first category; the submenus exist only once aboutToShow has
    // been emitted.
    presets->actions().at(0)->menu()->actions().at(0)->trigger();
    EXPECT_EQ(dialog.Title(), QStringLiteral("Scheduled maintenance"));
    EXPECT_EQ(dialog.GetMessageTypeEnum(), TMsgType::msgtWarning);
    EXPECT_EQ(dialog.MessageLines().size(), 2);

    // Adding to presets: the preset editor, then the category chooser (Cancel: nothing is added).
    auto* add = dialog.findChild<QAction*>(QStringLiteral("acttAddMessageToPreset"));
    const int before = dialog.PresetsManager()->Categories()[0]->ItemCount();
    // The chooser opens after the editor is accepted, so its handler is registered inside the
    // editor's handler, before accept().
    OnNextDialog(QStringLiteral("DlgPresetEdit"),
                 [](QDialog* editor)
                 {
                     editor->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Mine"));
                     OnNextDialog(QStringLiteral("DlgSelectCategory"), [](QDialog* chooser) { chooser->reject(); });
                     editor->accept();
                 });
    add->trigger();
    EXPECT_EQ(dialog.PresetsManager()->Categories()[0]->ItemCount(), before);

    OnNextDialog(QStringLiteral("DlgPresetEdit"),
                 [](QDialog* editor)
                 {
                     editor->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Mine"));
                     OnNextDialog(
                         QStringLiteral("DlgSelectCategory"),
                         [](QDialog* chooser)
                         {
                             // Index 2 is the third category, which the query below finds to be
                             // General.
                             chooser->findChild<QComboBox*>(QStringLiteral("cmbCategories"))->setCurrentIndex(2);
                             chooser->accept();
                         });
                     editor->accept();
                 });
    add->trigger();
    // Reads the database file through a connection of its own, so the new preset must have been
    // saved while the dialog is still open. The message type 2 is the warning type taken over from
    // the preset chosen earlier.
    TSQLiteDatabase db(DatabasePath);
    const TSQLiteTable row = db.GetTable(
        QStringLiteral("SELECT c.name, p.message_type FROM presets p JOIN preset_categories c ON c.id = p.category_id "
                       "WHERE p.name = 'Mine'"));
    ASSERT_FALSE(row.Eof());
    EXPECT_EQ(row.FieldAsString(0), QStringLiteral("General"));
    EXPECT_EQ(row.FieldAsInteger(1), 2);

    // Without any category only the warning is shown.
    dialog.PresetsManager()->ClearCategories();
    FPrompts.Answer(mrOk);
    add->trigger();
    EXPECT_EQ(FPrompts.Requests().last().Text, QStringLiteral("No categories available. Create a category first."));
}

TEST_F(MessageDialogs, SendDialogReplacesVariablesButStoresThemAsTyped)
{
    // Both fields hold variables, so the test can tell the text that is sent from the text that is
    // stored.
    TSendMessageOptions defaults;
    defaults.Title = QStringLiteral("%computer_name%");
    defaults.Text = LinesToDelimitedText({QStringLiteral("Sent at %time%"), QStringLiteral("Bye")});
    SendMessageManagerInstance().ApplyOptions(defaults);
    OnNextDialog(QStringLiteral("DlgEditMessage"),
                 [](QDialog* dialog)
                 {
                     EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("mMessage"))->toPlainText(),
                               QStringLiteral("Sent at %time%\nBye"));
                     // Enter adds a line to the message; Ctrl+Enter sends.
                     dialog->activateWindow();
                     EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                     auto* message = dialog->findChild<QPlainTextEdit*>(QStringLiteral("mMessage"));
                     message->setFocus();
                     // With the cursor at the end, Return appends an empty line and Backspace
                     // takes it away again, so the text that is sent is the one the dialog opened
                     // with.
                     message->moveCursor(QTextCursor::End);
                     QTest::keyClick(message, Qt::Key_Return);
                     EXPECT_EQ(message->toPlainText(), QStringLiteral("Sent at %time%\nBye\n"));
                     QTest::keyClick(message, Qt::Key_Backspace);
                     QTest::keyClick(message, Qt::Key_Return, Qt::ControlModifier);
                     // A dialog that is still open would keep the call below from returning, so it
                     // is rejected after the failure is recorded.
                     if (dialog->isVisible())
                     {
                         ADD_FAILURE() << "Ctrl+Enter did not send";
                         dialog->reject();
                     }
                 });
    // Title and text go in empty and the editor opens with the stored defaults; type and timeout
    // go in with values and must come back unchanged.
    QString title;
    QString text;
    int typeIndex = 2;
    int timeout = 120;
    ASSERT_TRUE(ExecuteSendMessageDialog(title, text, typeIndex, timeout, QStringLiteral("To 3 users"), QString()));
    EXPECT_FALSE(title.contains(u'%'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Sent at ")));
    EXPECT_FALSE(text.contains(QStringLiteral("%time%")));
    // The returned text joins its lines with CR LF, while the editor itself uses a bare line feed.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nBye")));
    EXPECT_EQ(typeIndex, 2);
    EXPECT_EQ(timeout, 120);
    // The options keep the variables themselves, so a later message gets fresh values instead of
    // those of this one.
    EXPECT_EQ(SendMessageManagerInstance().GetOptions().Title, QStringLiteral("%computer_name%"));
    EXPECT_EQ(SendMessageManagerInstance().GetOptions().Text, defaults.Text);
}

TEST_F(MessageDialogs, SendToDialogRetriesAfterAFailureAndAudits)
{
    // The farm has one server with the single session 3, so sending to session 4 fails and sending
    // to session 3 succeeds.
    auto farm = std::make_shared<platform::sim::SimFarm>(5, std::make_shared<platform::ManualTimeSource>());
    platform::sim::SimServer server;
    server.Name = u"RDS1";
    server.Dynamic = false;
    platform::sim::SimSession session;
    session.SessionId = 3;
    session.UserName = u"anna";
    server.Sessions[3] = session;
    farm->AddServer(server);
    platform::sim::SimFarmInstallation installation(farm);

    TSendMessageOptions defaults;
    defaults.Text = QStringLiteral("Hello");
    SendMessageManagerInstance().ApplyOptions(defaults);

    // Session 4 has ended: the error box offers Retry and the dialog stays; then Cancel closes it.
    TestSupport::TLogCapture log;
    // One answer for each failed send: Retry for the first, Cancel for the second.
    FPrompts.Answer(mrRetry);
    FPrompts.Answer(mrCancel);
    int attempts = 0;
    OnNextDialog(QStringLiteral("DlgSendMessageTo"),
                 [&](QDialog* dialog)
                 {
                     auto* send = dialog->findChild<QAction*>(QStringLiteral("actMessageSend"));
                     send->trigger();
                     // One answer left means the first error box has come and been answered with
                     // Retry. Only then is it meaningful to check that the dialog is still open
                     // and to send again.
                     ASSERT_TRUE(WaitUntil([&] { return FPrompts.Pending() == 1; }));
                     EXPECT_TRUE(dialog->isVisible());
                     ++attempts;
                     send->trigger();
                 });
    EXPECT_FALSE(ShowSendMessageToDialog(QStringLiteral("RDS1"), 4));
    // A failed ASSERT inside the handler leaves only the handler, so this count proves that it got
    // as far as the second send.
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(FPrompts.Requests().at(0).Text.contains(QStringLiteral("Error code: 0x1B6E")));
    const QStringList lines = log.Finish();
    // Each of the two failed sends leaves its own audit line, the retried one included.
    EXPECT_EQ(lines.filter(QStringLiteral("Audit Action failed")).size(), 2) << lines.join(u'\n').toStdString();

    // Session 3 gets it and the dialog closes with OK; its caption names the session and the server.
    OnNextDialog(QStringLiteral("DlgSendMessageTo"),
                 [](QDialog* dialog)
                 {
                     EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Send message to session 3 - RDS1"));
                     dialog->findChild<QLineEdit*>(QStringLiteral("edTitle"))->setText(QStringLiteral("Notice"));
                     // No wait is needed after this: ShowSendMessageToDialog returns only when the
                     // dialog has closed, and its result tells whether the message was sent.
                     dialog->findChild<QAction*>(QStringLiteral("actMessageSend"))->trigger();
                 });
    EXPECT_TRUE(ShowSendMessageToDialog(QStringLiteral("RDS1"), 3));
    const auto inbox = farm->Server(u"RDS1")->Sessions.at(3).Inbox;
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].Title, u"Notice");
    // The title typed in the dialog becomes the stored one after a successful send.
    EXPECT_EQ(SendMessageManagerInstance().GetOptions().Title, QStringLiteral("Notice"));
}

TEST_F(MessageDialogs, PresetEditorNeedsANameAndText)
{
    OnNextDialog(QStringLiteral("DlgPresetEdit"),
                 [](QDialog* editor)
                 {
                     EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit preset"));
                     auto* ok = editor->findChild<QPushButton*>(QStringLiteral("OKBtn"));
                     auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("mMessage"));
                     // The name is still "Old" here, so only the blank text can be what disables
                     // OK. Further down it is the other way round: the text is valid and the name
                     // is blank.
                     text->setPlainText(QStringLiteral("   \n  "));
                     EXPECT_FALSE(ok->isEnabled());
                     text->setPlainText(QStringLiteral("  Hello  "));
                     EXPECT_TRUE(ok->isEnabled());
                     editor->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral(" \t"));
                     EXPECT_FALSE(ok->isEnabled());
                     editor->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral(" Renamed "));
                     QTest::mouseClick(ok, Qt::LeftButton);
                 });
    QString name = QStringLiteral("Old");
    QString title = QStringLiteral(" T ");
    QString text = QStringLiteral("x");
    TMsgType type = TMsgType::msgtError;
    ASSERT_TRUE(ExecutePresetEditDialog(name, title, text, type));
    // Name, title and text come back without their outer blanks, including the title, which the
    // handler never touched. The type passes through unchanged.
    EXPECT_EQ(name, QStringLiteral("Renamed"));
    EXPECT_EQ(title, QStringLiteral("T"));
    EXPECT_EQ(text, QStringLiteral("Hello"));
    EXPECT_EQ(type, TMsgType::msgtError);
}
