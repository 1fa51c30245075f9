/*
 * Answers prompt requests with modal Qt dialogs and returns the user's choice as a TPromptResult.
 * InstallPromptDialogs registers ShowPromptDialog with the prompt service, and it picks the dialog
 * by the request's type: messages, files and inputs are built here, tasks and credentials
 * elsewhere. Each builder here copies the request into a dialog on the stack, blocks in exec while
 * the event loop runs on, and reads the answer back before the dialog goes out of scope.
 * Dismissing a file or input dialog gives mrCancel and leaves its files or texts unset.
 */
#include "Common.PromptDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Common.Dialogs.Credentials.h"
#include "Common.Dialogs.TaskPromptForm.h"
#include "Common.FileDlgUtils.h"
#include "LangChanger.Core.h"

namespace CommonPromptDialogs
{
// One row ties together the request's flag, Qt's button and the modal result. ShowMessage reads
// the table both ways, to add buttons and to translate the one clicked, so a flag without a row
// here would show no button.
struct TButtonMap
{
    TPromptButton Button;
    QMessageBox::StandardButton Standard;
    int Result;
    const char* Caption; // Qt's own captions are English whatever the language; "&" marks the key
};

constexpr TButtonMap ButtonMap[] = {
    {pbOK, QMessageBox::Ok, mrOk, LANG_TEXT("OK")},
    {pbCancel, QMessageBox::Cancel, mrCancel, LANG_TEXT("Cancel")},
    {pbYes, QMessageBox::Yes, mrYes, LANG_TEXT("&Yes")},
    {pbNo, QMessageBox::No, mrNo, LANG_TEXT("&No")},
    {pbAbort, QMessageBox::Abort, mrAbort, LANG_TEXT("Abort")},
    {pbRetry, QMessageBox::Retry, mrRetry, LANG_TEXT("Retry")},
    {pbIgnore, QMessageBox::Ignore, mrIgnore, LANG_TEXT("Ignore")},
    {pbClose, QMessageBox::Close, mrClose, LANG_TEXT("Close")},
    {pbYesToAll, QMessageBox::YesToAll, mrYesToAll, LANG_TEXT("Yes to all")},
    {pbNoToAll, QMessageBox::NoToAll, mrNoToAll, LANG_TEXT("No to all")},
};

QMessageBox::Icon IconFor(TMessageKind kind)
{
    switch (kind)
    {
    case TMessageKind::mkInformation:
        return QMessageBox::Information;
    case TMessageKind::mkWarning:
    // The message box has no shield icon, so this kind shares the warning one.
    case TMessageKind::mkShield:
        return QMessageBox::Warning;
    case TMessageKind::mkError:
        return QMessageBox::Critical;
    case TMessageKind::mkConfirmation:
        return QMessageBox::Question;
    case TMessageKind::mkNone:
        break;
    }
    return QMessageBox::NoIcon;
}

TPromptResult ShowMessage(const TPromptRequest& request)
{
    // With an instruction, that is the headline and Text moves to the informative line below it;
    // without one, Text is the headline itself.
    QMessageBox box(IconFor(request.Kind),
                    request.Caption.isEmpty() ? QApplication::applicationDisplayName() : request.Caption,
                    request.Instruction.isEmpty() ? request.Text : request.Instruction, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (!request.Instruction.isEmpty())
        box.setInformativeText(request.Text);
    // Messages carry names from servers and files: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!request.Details.isEmpty())
        box.setDetailedText(request.Details);
    for (const TButtonMap& map : ButtonMap)
        if (request.Buttons & map.Button)
        {
            box.addButton(map.Standard)->setText(TLangChanger::T(QString::fromLatin1(map.Caption)));
            // The button must already be in the box to become its default, hence after addButton.
            // A DefaultResult that matches no requested button leaves the choice to Qt.
            if (map.Result == request.DefaultResult)
                box.setDefaultButton(map.Standard);
        }
    QCheckBox* verification = nullptr;
    if (!request.VerificationText.isEmpty())
    {
        verification = new QCheckBox(request.VerificationText, &box);
        verification->setChecked(request.VerificationChecked);
        box.setCheckBox(verification);
    }
    const int chosen = box.exec();
    TPromptResult result;
    // Stays so when exec returns a value that no row of the table has.
    result.ModalResult = mrCancel;
    for (const TButtonMap& map : ButtonMap)
        if (chosen == map.Standard)
            result.ModalResult = map.Result;
    // False when the request had no VerificationText and so no check box.
    result.VerificationChecked = verification && verification->isChecked();
    return result;
}

// Open, save and folder dialogs: Qt's own dialog, so it looks the same everywhere and runs offscreen.
TPromptResult ShowFileDialog(const TPromptRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.Caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Descriptions are shown as the program wrote them; the masks stay out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (request.Type == TPromptType::ptSelectFolder)
    {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    else if (request.Type == TPromptType::ptSaveFile)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request's flag.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
    }
    else
        dialog.setFileMode(request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.InitialDir.isEmpty())
        dialog.setDirectory(request.InitialDir);
    // The extension may come with or without its dot: ".txt" and "txt" both become "txt".
    QString suffix = request.DefaultExt;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    const QStringList filters = FileDialogFilterToQt(request.Filter);
    if (!filters.isEmpty())
    {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1 and the list from 0: 2 selects filters[1]. An index outside
        // the list, such as 0, which gives -1, falls back to the first filter.
        dialog.selectNameFilter(filters.value(request.FilterIndex - 1, filters.first()));
    }
    // Comes after setDirectory, so a bare name belongs to InitialDir; an absolute path takes the
    // dialog to its own folder.
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);

    TPromptResult result;
    // Kept when the dialog is cancelled or no filter matches below.
    result.FilterIndex = request.FilterIndex;
    if (dialog.exec() != QDialog::Accepted)
    {
        result.ModalResult = mrCancel;
        return result;
    }
    result.ModalResult = mrOk;
    result.Files = dialog.selectedFiles();
    // With the details hidden the dialog reports the bare description.
    const QString selected = dialog.selectedNameFilter();
    // The " (" keeps a description from matching a longer one: "Text" matches "Text (*.txt)" but
    // not "Text files (*.log)". A hit at i = 1 is reported as 2, counting from 1 as the request
    // does.
    for (int i = 0; i < filters.size(); ++i)
        if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" (")))
        {
            result.FilterIndex = i + 1;
            break;
        }
    return result;
}

// An input box of several fields: one labelled edit per prompt; OK answers every edited text in order.
TPromptResult ShowMultiInputBox(const TPromptRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.Caption);
    auto* form = new QFormLayout(&dialog);
    QList<QLineEdit*> edits;
    for (int i = 0; i < request.FieldPrompts.size(); ++i)
    {
        // value(i) gives an empty string when there are fewer values than prompts, so FieldValues
        // may be shorter or empty.
        auto* edit = new QLineEdit(request.FieldValues.value(i), &dialog);
        edit->setObjectName(QStringLiteral("edField%1").arg(i));
        edit->setMinimumWidth(260);
        form->addRow(request.FieldPrompts[i], edit);
        edits << edit;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    TPromptResult result;
    result.ModalResult = dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
    if (result.ModalResult == mrOk)
        for (const QLineEdit* edit : edits)
            result.FieldTexts << edit->text();
    return result;
}

// An input box: the caption, the prompt text and the initial value; OK answers the edited text.
TPromptResult ShowInputBox(const TPromptRequest& request)
{
    // The presence of field prompts decides between the two boxes; the single one uses Text and
    // Value instead.
    if (!request.FieldPrompts.isEmpty())
        return ShowMultiInputBox(request);
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.Caption);
    dialog.setLabelText(request.Text);
    dialog.setTextValue(request.Value);
    dialog.setTextEchoMode(request.PasswordInput ? QLineEdit::Password : QLineEdit::Normal);
    TPromptResult result;
    result.ModalResult = dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
    if (result.ModalResult == mrOk)
        result.Text = dialog.textValue();
    return result;
}
} // namespace CommonPromptDialogs

TPromptResult ShowPromptDialog(const TPromptRequest& request)
{
    switch (request.Type)
    {
    case TPromptType::ptMessage:
        return CommonPromptDialogs::ShowMessage(request);
    case TPromptType::ptTask:
        return ExecuteTaskPromptDialog(request);
    case TPromptType::ptOpenFile:
    case TPromptType::ptSaveFile:
    case TPromptType::ptSelectFolder:
        return CommonPromptDialogs::ShowFileDialog(request);
    case TPromptType::ptCredentials:
        return ExecuteCredentialsDialog(request);
    case TPromptType::ptInput:
        return CommonPromptDialogs::ShowInputBox(request);
    default:
        // Kinds whose dialogs live in their own units register a fuller handler over this one.
        return CommonPromptDialogs::ShowMessage(request);
    }
}

// The handler is a free function that keeps no state between requests, so nothing has to be kept
// alive for it.
void InstallPromptDialogs()
{
    TPromptService::SetHandler(&ShowPromptDialog);
}
