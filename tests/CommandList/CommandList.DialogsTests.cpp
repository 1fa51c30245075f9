// The tool editor and the "Manage tools" dialog: kinds of tools and their fields, values kept as stored, the
// category prompt, Cancel leaving the tools as they were; screenshots in the light and the dark style.
#include "Appearance.System.h"
#include "CommandList.Dialogs.EditCommand.h"
#include "CommandList.Dialogs.Manage.h"
#include "CommandList.Dialogs.Shutdown.h"
#include "CommandList.Manager.h"
#include "Common.VirtualImageList.h"
#include "SVGIconImageCollection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>

namespace DialogsTestsUnit
{
// An image list of a few named icons and one greyed twin.
struct TIcons
{
    // All four names share one drawing, since the tests look at names and not at pictures.
    // "powershell_Disabled" is there to check that a greyed twin is not offered as a choice of its
    // own.
    TIcons()
    {
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><rect x='2' y='2' "
                               "width='12' height='12' fill='#3070c0'/></svg>";
        for (const char* name : {"powershell", "powershell_Disabled", "shutdown", "information"})
        {
            Collection.Add(QString::fromLatin1(name), svg);
            List.Add(QString::fromLatin1(name));
        }
        List.SetImageCollection(&Collection);
    }
    // The list keeps a pointer to the collection. Members are destroyed in reverse order, so the
    // collection must stay declared before the list to outlive it.
    TSVGIconImageCollection Collection;
    TVirtualImageList List;
};

// Does nothing unless the environment variable names a folder, so an ordinary run neither shows
// the widget nor writes files. The folder is not created here.
void SaveShot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
    {
        TSystemAppearance::ApplyTheme(style);
        widget.show();
        QApplication::processEvents();
        // The last word of the style name goes into the file name: "tool-edit-dialog" in the dark
        // style becomes "tool-edit-dialog-dark.png".
        widget.grab().save(
            QDir(folder).filePath(name + u'-' + style.section(u' ', -1).toLower() + QStringLiteral(".png")));
    }
    // The theme is application-wide, so the light one is put back for the tests that follow.
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
    widget.hide();
}
} // namespace DialogsTestsUnit

using namespace DialogsTestsUnit;

// One dialog object is taken through all the steps, so each block starts from the state the
// previous one left.
TEST(CommandEditDialog, KindsOfToolsAndTheirFields)
{
    TIcons icons;
    TDlgCommandEdit dialog(nullptr, &icons.List);
    QStringList offered;
    for (int i = 0; i < dialog.IconList()->count(); ++i)
        offered << dialog.IconList()->item(i)->text();
    // The list starts with a blank entry, then has the icons in the order they were added, without
    // the "_Disabled" twin.
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("powershell"), QStringLiteral("shutdown"),
                                    QStringLiteral("information")}));

    // The setters receive untidy values on purpose: the spaces around the name are trimmed by
    // GetName, the marker is recognised in any letter case and comes back in lower case, and
    // "runas" is dropped because an internal tool has no shell operation.
    dialog.SetCommandName(QStringLiteral("  Off  "));
    dialog.SetFileName(QStringLiteral("%SHUTDOWN%"));
    dialog.SetOperation(QStringLiteral("runas"));
    EXPECT_EQ(dialog.GetCommandType(), TInternalCommandType::ictShutdown);
    EXPECT_FALSE(dialog.FileNameEdit()->isEnabled());
    EXPECT_EQ(dialog.FileNameEdit()->text(), QStringLiteral("%shutdown%"));
    EXPECT_TRUE(dialog.ShellOperationBox()->isHidden());
    EXPECT_EQ(dialog.GetFileName(), QStringLiteral("%shutdown%"));
    EXPECT_EQ(dialog.GetOperation(), QString());
    EXPECT_EQ(dialog.GetName(), QStringLiteral("Off"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // Back to a standard command: the marker goes, and without a program OK is off.
    dialog.CommandTypeBox()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.FileNameEdit()->isEnabled());
    EXPECT_TRUE(dialog.FileNameEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Percent signs alone do not make an internal tool. This name is no known marker, so the type
    // stays standard and the text keeps its letter case.
    dialog.SetFileName(QStringLiteral("%MyTool%"));
    EXPECT_EQ(dialog.GetCommandType(), TInternalCommandType::ictNone);
    EXPECT_EQ(dialog.GetFileName(), QStringLiteral("%MyTool%"));

    // A stored operation outside the verb list stays unless the user picks a verb.
    dialog.SetOperation(QStringLiteral("maximize"));
    // Index 0 is what the box shows for a verb it does not have, while GetOperation still returns
    // the stored text.
    EXPECT_EQ(dialog.ShellOperationBox()->currentIndex(), 0);
    EXPECT_EQ(dialog.GetOperation(), QStringLiteral("maximize"));
    dialog.ShellOperationBox()->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test emits it to stand for the pick.
    emit dialog.ShellOperationBox()->activated(2);
    EXPECT_EQ(dialog.GetOperation(), QStringLiteral("print"));

    // An icon that is not offered keeps its name; the blank entry means no icon.
    dialog.SetImageName(QStringLiteral("gone"));
    EXPECT_EQ(dialog.GetImageName(), QStringLiteral("gone"));
    dialog.SetImageName(QStringLiteral("shutdown"));
    EXPECT_EQ(dialog.GetImageName(), QStringLiteral("shutdown"));
    // Selecting the blank entry must win over the "shutdown" name set just before, giving an empty
    // name and not the earlier one.
    dialog.IconList()->item(0)->setSelected(true);
    EXPECT_EQ(dialog.GetImageName(), QString());
    // Gives the dialog a visible selection for the screenshot.
    dialog.SetImageName(QStringLiteral("powershell"));
    SaveShot(dialog, QStringLiteral("tool-edit-dialog"));
}

TEST(CommandEditDialog, ShowFunctionTitlesAndReturnsTheValues)
{
    // These variables are both input and output of ShowCommandEditDialog. The second call below
    // reuses them as the first one left them, which makes it an edit of the tool just added.
    QString name, operation = QStringLiteral("open"), fileName, parameters, directory, imageName;
    TCommandLevel level = TCommandLevel::lvComputer;
    TCommandMultiTarget multiTarget = TCommandMultiTarget::mtAsk;
    QString title;
    // The show function blocks until the dialog closes, so the steps are queued beforehand and run
    // inside the modal event loop. The title is copied out there because the dialog is out of
    // reach after the call returns.
    QTimer::singleShot(
        0,
        [&]
        {
            auto* dialog = qobject_cast<TDlgCommandEdit*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            // Padded texts go in here and in the parameters; the checks after the call expect
            // "Notify" and "-x".
            dialog->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral(" Notify "));
            // Index 2 is the message tool. It fills in the file name marker by itself and clears
            // the "open" operation passed in.
            dialog->CommandTypeBox()->setCurrentIndex(2);
            dialog->findChild<QLineEdit*>(QStringLiteral("edParameters"))->setText(QStringLiteral(" -x "));
            // Index 1 stands for lvSession, so the level has to change from the lvComputer passed
            // in.
            dialog->findChild<QComboBox*>(QStringLiteral("cbLevel"))->setCurrentIndex(1);
            dialog->OkButton()->click();
        });
    ASSERT_TRUE(ShowCommandEditDialog(name, operation, fileName, parameters, directory, imageName, level, multiTarget,
                                      nullptr));
    EXPECT_EQ(title, QStringLiteral("Add tool"));
    EXPECT_EQ(name, QStringLiteral("Notify"));
    EXPECT_EQ(fileName, QStringLiteral("%send_message%"));
    EXPECT_EQ(operation, QString());
    EXPECT_EQ(parameters, QStringLiteral("-x"));
    EXPECT_EQ(level, TCommandLevel::lvSession);

    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<TDlgCommandEdit*>(QApplication::activeModalWidget());
                           ASSERT_TRUE(dialog);
                           title = dialog->windowTitle();
                           dialog->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("changed"));
                           // The name was changed in the field before rejecting, so the unchanged
                           // variable below shows that Cancel writes nothing back.
                           dialog->reject();
                       });
    EXPECT_FALSE(ShowCommandEditDialog(name, operation, fileName, parameters, directory, imageName, level, multiTarget,
                                       nullptr));
    EXPECT_EQ(title, QStringLiteral("Edit tool"));
    EXPECT_EQ(name, QStringLiteral("Notify"));
}

TEST(CommandEditDialog, HintFollowsTheLevelAndUnknownPlaceholdersAreAskedAbout)
{
    // Both pointers are null: the dialog has to work without a parent and without an icon list.
    TDlgCommandEdit dialog(nullptr, nullptr);
    auto* hint = dialog.findChild<QLabel*>(QStringLiteral("lblHintVariables"));
    ASSERT_TRUE(hint);
    const struct
    {
        TCommandLevel Level;
        const char* Hint;
    } hints[] = {
        {TCommandLevel::lvComputer, "Use variables %computer_name%, %computer_ip%, %path%"},
        {TCommandLevel::lvSession, "Use variables %computer_name%, %computer_ip%, %path%, %session_id%, "
                                   "%session_user%, %session_domain%, %client_name%, %client_ip%"},
        {TCommandLevel::lvProcess, "Use variables %computer_name%, %computer_ip%, %path%, %session_id%, "
                                   "%session_user%, %session_domain%, %client_name%, %client_ip%, %pid%, "
                                   "%process_name%"},
    };
    // The levels build on each other, each hint adding variables to the one before. The loop ends
    // on lvProcess, and the checks below depend on that, because %pid% is a known name only at
    // this level.
    for (const auto& c : hints)
    {
        dialog.SetLevel(c.Level);
        EXPECT_EQ(hint->text(), QString::fromLatin1(c.Hint));
    }

    dialog.SetCommandName(QStringLiteral("Probe"));
    dialog.SetFileName(QStringLiteral("ping"));
    auto* parameters = dialog.findChild<QLineEdit*>(QStringLiteral("edParameters"));
    // Two names are known, %PID% despite its capitals. %bogus% and %Bogus% count as one and are
    // reported once in the first spelling, so the question lists "%bogus%, %also_bad%".
    parameters->setText(QStringLiteral("%computer_name% %bogus% %PID% %Bogus% %also_bad%"));
    TestSupport::TScriptedPrompts prompts;
    // The answer must be queued before accept, which asks its question during the call.
    prompts.Answer(mrNo);
    dialog.accept();
    // Requests keeps every prompt so far, so the counts in this test are running totals: 1 here,
    // still 1 after the known names, and 2 after the environment variable.
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_TRUE(prompts.Requests().first().Text.contains(QStringLiteral("%bogus%, %also_bad%")))
        << prompts.Requests().first().Text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open, nothing stored

    // Known names in any letter case pass without a question; an internal tool's marker is no placeholder.
    parameters->setText(QStringLiteral("%Computer_Name% %pid%"));
    dialog.accept();
    EXPECT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A name the user means (an environment variable of the path) is kept once confirmed.
    dialog.setResult(QDialog::Rejected);
    // The file name is checked for placeholders as well as the parameters. %windir% is not among
    // the dialog's own variables, so the question comes up again and Yes lets the dialog close.
    dialog.SetFileName(QStringLiteral("%windir%\\system32\\mmc.exe"));
    prompts.Answer(mrYes);
    dialog.accept();
    EXPECT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ManageToolsDialog, WordsCategoryPromptAndCancel)
{
    // Declared before the manager so that it is destroyed after it, and the folder is removed only
    // once the manager is gone.
    QTemporaryDir dir;
    TCommandsManager manager(dir.filePath(QStringLiteral("database.sqlite")),
                             QStringLiteral(KORVANE_DEFAULT_DIR "/commands.sql"));
    TCommandCategories copy;
    // The dialog works on clones, so nothing done in it reaches the manager's own categories.
    copy.AppendClonesOf(manager.Categories());
    {
        // The inner scope ends this dialog before the later part opens another one through the
        // manager.
        TDlgCommandTreeManager dialog(nullptr, &copy, nullptr);
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnAddItem"))->text(), QStringLiteral("Add Tool"));
        SaveShot(dialog, QStringLiteral("tools-manage-dialog"));
    }

    TestSupport::TScriptedPrompts prompts;
    TPromptResult entered;
    entered.ModalResult = mrOk;
    // Spaces and a tab surround the name to show that the prompt's answer is trimmed to "Network".
    entered.Text = QStringLiteral("  Network \t");
    prompts.Answer(entered);
    QString name;
    EXPECT_TRUE(PromptCategoryName(name));
    EXPECT_EQ(name, QStringLiteral("Network"));
    // An answer of blanks only is refused even though it was confirmed with OK: the function
    // returns false and the name keeps its former value.
    entered.Text = QStringLiteral("   ");
    // A callable answer sees the request itself, so the caption and the preset value can be
    // checked. The name is already "Network" by now, and the prompt speaks of editing.
    prompts.Answer(
        [&](const TPromptRequest& request)
        {
            EXPECT_EQ(request.Caption, QStringLiteral("Edit category"));
            EXPECT_EQ(request.Value, QStringLiteral("Network"));
            return entered;
        });
    EXPECT_FALSE(PromptCategoryName(name));
    EXPECT_EQ(name, QStringLiteral("Network"));

    // Cancel after changes: the tools and the database stay as they were.
    const int before = manager.Categories().Count();
    // Queued ahead because ManageCategories blocks while its dialog is open.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = dynamic_cast<TDlgCommandTreeManager*>(QApplication::activeModalWidget());
                           ASSERT_TRUE(dialog);
                           EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manage tools"));
                           // The category is added to the dialog's own collection, so there is a
                           // real change for Cancel to drop.
                           dialog->Categories()->AddCategory(QStringLiteral("Added then cancelled"));
                           dialog->reject();
                       });
    manager.ManageCategories();
    EXPECT_EQ(manager.Categories().Count(), before);
    // The first count covers the categories in memory. Reloading then shows that nothing was
    // written to the database either.
    manager.LoadFromDatabase();
    EXPECT_EQ(manager.Categories().Count(), before);
}

TEST(ComputerShutdownDialog, TheResultOfTheSendReachesTheDialogAndNotOneClosedMeanwhile)
{
    struct TCase
    {
        const char* Name;
        // Stands in for the send: it returns a result code or throws, so no computer is contacted.
        std::function<int32_t()> Outcome;
        TShutdownDialogState State;
    };
    // Code 0 means accepted, while another code such as 5 means failed. Of the exceptions only
    // EShutdownUnconfirmed has a state of its own; a plain Exception ends as failed.
    const TCase cases[] = {
        {"accepted", [] { return 0; }, TShutdownDialogState::sdsAccepted},
        {"refused", [] { return 5; }, TShutdownDialogState::sdsFailed},
        {"unconfirmed", []() -> int32_t { throw EShutdownUnconfirmed(QStringLiteral("no answer")); },
         TShutdownDialogState::sdsUnconfirmed},
        {"failed", []() -> int32_t { throw Exception(QStringLiteral("boom")); }, TShutdownDialogState::sdsFailed},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TdlgComputerShutdown dialog(nullptr, QStringLiteral("RDSH01"), QString(), QString(),
                                    [&](const QString&, const QString&, const QString&, int, bool)
                                    { return c.Outcome(); });
        dialog.OkButton()->click();
        // The state is still sending even if the task has already ended, because the outcome
        // reaches the dialog only through the event queue.
        EXPECT_EQ(dialog.State(), TShutdownDialogState::sdsSending);
        // Waiting ends the task but does not update the dialog. The posted events have to be
        // delivered next, or the state would still read as sending.
        dialog.Task().waitForFinished();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialog.State(), c.State);
        // Every outcome but accepted must leave a message for the user, and accepted must leave
        // none.
        EXPECT_EQ(dialog.ErrorMessage().isEmpty(), c.State == TShutdownDialogState::sdsAccepted);
    }

    // A dialog gone before the answer arrives gets nothing; the command was still sent.
    std::atomic<int> sent{0};
    // Kept outside the block so that the future outlives the dialog it came from.
    QFuture<void> task;
    {
        TdlgComputerShutdown dialog(nullptr, QStringLiteral("RDSH01"), QString(), QString(),
                                    [&](const QString&, const QString&, const QString&, int, bool)
                                    {
                                        ++sent;
                                        return 0;
                                    });
        dialog.OkButton()->click();
        task = dialog.Task();
        // The wait is inside the block on purpose: the task finishes while the dialog exists, but
        // no events are processed, so the outcome is still undelivered when the dialog is
        // destroyed.
        task.waitForFinished();
    }
    // Delivers whatever is still queued. With the dialog gone this must pass without touching it,
    // and the counter shows that the send ran exactly once.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sent.load(), 1);
}
