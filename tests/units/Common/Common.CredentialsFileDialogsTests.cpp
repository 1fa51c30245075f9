/*
 * Checks the credentials prompt, the file and folder dialogs and the input box along two paths.
 * With scripted prompts, answers are queued first, the call under test takes them in order, and
 * the recorded requests show what it asked. With the real dialogs installed, the call blocks in a
 * modal loop, so a zero timer started beforehand fills in and closes the dialog from inside that
 * loop. Other cases show the credentials form directly without blocking, or call the filter
 * functions on plain strings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Common.Dialogs.Credentials.h"
#include "Common.FileDlgUtils.h"
#include "Common.PromptDialogs.h"
#include "TestSupport.h"

namespace
{
// Installs the real dialogs for one test and puts the previous handler back.
class TRealDialogs
{
public:
    // SetHandler() returns the handler it replaces, which is kept for the destructor. Guards
    // therefore have to end in the reverse order of their creation, as local variables do.
    TRealDialogs() : FPrevious(TPromptService::SetHandler(&ShowPromptDialog)) {}
    ~TRealDialogs() { TPromptService::SetHandler(std::move(FPrevious)); }

private:
    TPromptHandler FPrevious;
};

// Finds a child at any depth by its object name, so renaming a widget in a dialog breaks these
// tests. ASSERT macros need a function returning void; here a missing child is reported by name
// and null is returned.
template <class T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

TEST(Credentials, PromptGoesThroughTheServiceAndKeepsValuesOnCancel)
{
    TestSupport::TScriptedPrompts prompts;
    TPromptResult ok;
    ok.ModalResult = mrOk;
    ok.UserName = QStringLiteral("CORP\\admin");
    ok.Password = QStringLiteral("s3cret");
    // Answers are taken in the order they are queued: the first call gets the OK, the second the
    // cancel.
    prompts.Answer(ok);
    prompts.Answer(mrCancel);

    QString user = QStringLiteral("old");
    QString password = QStringLiteral("pw");
    // Both strings are input and output: their old values go into the request, and an OK replaces
    // them with the answer.
    EXPECT_TRUE(PromptCredentials(user, password));
    EXPECT_EQ(user, QStringLiteral("CORP\\admin"));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptCredentials);
    EXPECT_EQ(prompts.Requests()[0].UserName, QStringLiteral("old"));
    EXPECT_EQ(prompts.Requests()[0].Password, QStringLiteral("pw"));

    EXPECT_FALSE(PromptCredentials(user, password));
    // The cancelled call must leave the values of the first one in place.
    EXPECT_EQ(user, QStringLiteral("CORP\\admin"));
}

TEST(Credentials, CurrentUserAnswersWithEmptyOutputs)
{
    TRealDialogs real;
    bool checked = false;
    // The timer has to be started before PromptCredentials(), which does not return until the
    // dialog closes. It fires once the dialog's own event loop runs, when the dialog is the active
    // modal widget.
    QTimer::singleShot(0,
                       [&]
                       {
                           QWidget* dialog = QApplication::activeModalWidget();
                           ASSERT_NE(dialog, nullptr);
                           // An empty user name selects the current user, and the two fields and
                           // the eye are then disabled.
                           EXPECT_TRUE(Child<QRadioButton>(dialog, "rbCurrentUser")->isChecked());
                           EXPECT_FALSE(Child<QLineEdit>(dialog, "edUserName")->isEnabled());
                           EXPECT_FALSE(Child<QLineEdit>(dialog, "edUserPassword")->isEnabled());
                           EXPECT_FALSE(Child<QAction>(dialog, "actShowPassword")->isEnabled());
                           // A failed ASSERT leaves only this lambda, so the flag tells the test
                           // body that the checks were reached.
                           checked = true;
                           Child<QPushButton>(dialog, "OKBtn")->click();
                       });
    QString user;
    // Starting with a filled password shows that it is actively cleared: two empty outputs stand
    // for the current user.
    QString password = QStringLiteral("left over");
    EXPECT_TRUE(PromptCredentials(user, password));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
}

TEST(Credentials, OkChecksUserNameAndAsksAboutAnEmptyPassword)
{
    TestSupport::TScriptedPrompts prompts;
    TDlgGetUserNameAndPassword dialog;
    // show() does not block, so the clicks below run straight from the test while the scripted
    // service answers the messages of the form.
    dialog.show();
    auto* user = Child<QLineEdit>(&dialog, "edUserName");
    auto* ok = Child<QPushButton>(&dialog, "OKBtn");

    Child<QRadioButton>(&dialog, "RadioButton2")->click();
    EXPECT_TRUE(user->isEnabled());
    // The message is raised inside click(), so its answer must be queued before it.
    prompts.Answer(mrOk);
    ok->click();
    ASSERT_EQ(prompts.Requests().size(), 1);
    // The password is empty as well at this point, yet the user name is checked first and is the
    // single message.
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("User name can't be empty"));
    EXPECT_TRUE(dialog.isVisible());

    user->setText(QStringLiteral("operator"));
    prompts.Answer(mrCancel);
    ok->click();
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].Kind, TMessageKind::mkWarning);
    // The request holds its buttons as a bit mask; the cast gives both sides of the comparison the
    // same type.
    EXPECT_EQ(prompts.Requests()[1].Buttons, uint32_t(pbYes | pbCancel));
    EXPECT_TRUE(dialog.isVisible()) << "declining keeps the form open";

    // The same question as before, now accepted: the form closes with mrOk and keeps the empty
    // password.
    prompts.Answer(mrYes);
    ok->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.UserName(), QStringLiteral("operator"));

    // Both filled: no question at all.
    TDlgGetUserNameAndPassword filled;
    filled.SetCredentials(QStringLiteral("operator"), QStringLiteral("pw"));
    filled.show();
    Child<QPushButton>(&filled, "OKBtn")->click();
    EXPECT_EQ(filled.result(), mrOk);
    // Still the three requests from the first form: one error and two password questions.
    EXPECT_EQ(prompts.Requests().size(), 3);
}

TEST(Credentials, EyeTogglesTheMaskedPassword)
{
    QWidget host;
    TDlgGetUserNameAndPassword dialog(&host);
    dialog.SetCredentials(QStringLiteral("operator"), QString());
    host.show();
    dialog.show();
    dialog.activateWindow();
    // Focus is given to a widget only in an active window, so the check below has to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* password = Child<QLineEdit>(&dialog, "edUserPassword");
    EXPECT_EQ(QApplication::focusWidget(), password) << "a given user with no password puts the focus there";
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QAction* eye = Child<QAction>(&dialog, "actShowPassword");
    // The action must sit inside the password field, not just belong to the dialog.
    ASSERT_TRUE(password->actions().contains(eye));
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog.PasswordShown());
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST(FileDialogs, FilterIndexForExtension)
{
    const QString filter = QStringLiteral("JSON|*.json|JSON or XML|*.json;*.xml|All files|*.*");
    // Results count from 1, and the first entry whose masks contain the extension wins: "xml"
    // gives 2. A leading dot and surrounding blanks are ignored. The comparison is case-sensitive,
    // so "JSON" matches no mask and falls to the all-files entry, 3, as "txt" does. An empty
    // extension gives 1.
    struct TCase
    {
        const char* Extension;
        int Expected;
    } cases[] = {{"xml", 2}, {"json", 1}, {".json", 1}, {" json ", 1}, {"txt", 3}, {"JSON", 3}, {"", 1}};
    for (const TCase& c : cases)
        EXPECT_EQ(FilterIndexForExtension(filter, QLatin1String(c.Extension)), c.Expected) << c.Extension;
    // Without a match or an all-files entry the first one is used.
    EXPECT_EQ(FilterIndexForExtension(QStringLiteral("Text|*.txt"), QStringLiteral("csv")), 1);
    // With two all-files entries the fallback is the last of them, 3 rather than 1.
    EXPECT_EQ(FilterIndexForExtension(QStringLiteral("A|*.*|B|*.txt|C|*.*"), QStringLiteral("csv")), 3);
    EXPECT_EQ(FilterIndexForExtension(QString(), QStringLiteral("csv")), 1);
}

TEST(FileDialogs, FilterBecomesQtNameFilters)
{
    // Semicolons between masks become single spaces, and the blank after a semicolon is not
    // doubled.
    EXPECT_EQ(FileDialogFilterToQt(QStringLiteral("CSV file|*.csv|Lists|*.json; *.xml|All|*.*")),
              (QStringList{QStringLiteral("CSV file (*.csv)"), QStringLiteral("Lists (*.json *.xml)"),
                           QStringLiteral("All (*.*)")}));
    EXPECT_TRUE(FileDialogFilterToQt(QString()).isEmpty());
}

TEST(FileDialogs, RequestsAndAnswersThroughTheService)
{
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{QStringLiteral("/tmp/a.xml")};
    chosen.FilterIndex = 2;
    prompts.Answer(chosen);
    prompts.Answer(mrCancel);

    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = QStringLiteral("Export");
    dialog.Filter = QStringLiteral("JSON|*.json|XML|*.xml");
    dialog.DefaultExt = QStringLiteral("json");
    dialog.OverwritePrompt = true;
    ASSERT_TRUE(ExecuteFileDialog(dialog));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.xml"));
    EXPECT_EQ(dialog.FilterIndex, 2);
    const TPromptRequest& request = prompts.Requests()[0];
    EXPECT_EQ(request.Type, TPromptType::ptSaveFile);
    EXPECT_EQ(request.Caption, QStringLiteral("Export"));
    EXPECT_TRUE(request.OverwritePrompt);

    EXPECT_FALSE(ExecuteFileDialog(dialog));
    // A cancel keeps the file name of the earlier call.
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.xml"));
}

TEST(FileDialogs, RealSaveDialogKeepsTheOneBasedFilterIndex)
{
    QTemporaryDir folder;
    TRealDialogs real;
    QStringList seenFilters;
    QString seenSelected;
    QTimer::singleShot(0,
                       [&]
                       {
                           // The cast yields null if the modal widget is not a QFileDialog, so a
                           // different kind of dialog stops the checks here.
                           auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(dialog, nullptr);
                           seenFilters = dialog->nameFilters();
                           seenSelected = dialog->selectedNameFilter();
                           // The list counts from 0, so this picks the third filter, which must
                           // come back as index 3.
                           dialog->selectNameFilter(seenFilters[2]);
                           dialog->selectFile(QStringLiteral("servers"));
                           // QFileDialog::accept() is protected, so it is called by name through
                           // the meta-object.
                           QMetaObject::invokeMethod(dialog, "accept");
                       });
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Filter = QStringLiteral("JSON|*.json|XML|*.xml|Text|*.txt");
    dialog.FilterIndex = 2;
    dialog.InitialDir = folder.path();
    dialog.DefaultExt = QStringLiteral("txt");
    ASSERT_TRUE(ExecuteFileDialog(dialog));
    EXPECT_EQ(seenFilters.size(), 3);
    // The index 2 set below has to preselect the second entry.
    EXPECT_EQ(seenSelected, QStringLiteral("XML")); // descriptions are shown without their masks
    EXPECT_EQ(dialog.FilterIndex, 3);
    // The name was entered without an extension; the default one is added.
    EXPECT_EQ(dialog.FileName, QDir(folder.path()).filePath(QStringLiteral("servers.txt")));
}

TEST(FileDialogs, SelectFolderOpensAtAnExistingFolderOnly)
{
    QTemporaryDir folder;
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{folder.path()};
    prompts.Answer(chosen);
    prompts.Answer(mrCancel);

    QString picked = folder.path();
    EXPECT_TRUE(SelectFolder(QStringLiteral("Log folder"), picked));
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptSelectFolder);
    // The current value of the variable is where the dialog opens.
    EXPECT_EQ(prompts.Requests()[0].InitialDir, folder.path());

    QString missing = folder.path() + QStringLiteral("/missing");
    EXPECT_FALSE(SelectFolder(QStringLiteral("Log folder"), missing));
    // A folder that does not exist is not passed on as the start, while the caller's variable
    // keeps it after the cancel.
    EXPECT_TRUE(prompts.Requests()[1].InitialDir.isEmpty());
    EXPECT_EQ(missing, folder.path() + QStringLiteral("/missing"));
}

TEST(InputBox, SeveralFieldsAnswerEveryEditedTextInOrder)
{
    TRealDialogs real;
    // Runs inside the modal loop of the Show() call below. Fields are named by their index from 0,
    // and Return stands for pressing OK.
    QTimer::singleShot(0,
                       [&]
                       {
                           QWidget* dialog = QApplication::activeModalWidget();
                           ASSERT_NE(dialog, nullptr);
                           EXPECT_EQ(Child<QLineEdit>(dialog, "edField1")->text(), QStringLiteral("kept"));
                           Child<QLineEdit>(dialog, "edField0")->setText(QStringLiteral("Services"));
                           QTest::keyClick(dialog, Qt::Key_Return);
                       });
    TPromptRequest request;
    request.Type = TPromptType::ptInput;
    request.Caption = QStringLiteral("Save preset");
    request.FieldPrompts = {QStringLiteral("Name:"), QStringLiteral("Description:")};
    // Values pair with the prompts by position. The second field is not edited, yet its text must
    // be in the answer.
    request.FieldValues = {QString(), QStringLiteral("kept")};
    const TPromptResult result = TPromptService::Show(request);
    EXPECT_EQ(result.ModalResult, mrOk);
    EXPECT_EQ(result.FieldTexts, QStringList({QStringLiteral("Services"), QStringLiteral("kept")}));
}
} // namespace
