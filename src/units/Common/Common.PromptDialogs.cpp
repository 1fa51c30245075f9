#include "Common.PromptDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

#include "Common.Dialogs.TaskPromptForm.h"

namespace CommonPromptDialogs
{
struct TButtonMap
{
    TPromptButton Button;
    QMessageBox::StandardButton Standard;
    int Result;
};

constexpr TButtonMap ButtonMap[] = {
    {pbOK, QMessageBox::Ok, mrOk},           {pbCancel, QMessageBox::Cancel, mrCancel},
    {pbYes, QMessageBox::Yes, mrYes},        {pbNo, QMessageBox::No, mrNo},
    {pbAbort, QMessageBox::Abort, mrAbort},  {pbRetry, QMessageBox::Retry, mrRetry},
    {pbIgnore, QMessageBox::Ignore, mrIgnore}, {pbClose, QMessageBox::Close, mrClose},
    {pbYesToAll, QMessageBox::YesToAll, mrYesToAll}, {pbNoToAll, QMessageBox::NoToAll, mrNoToAll},
};

QMessageBox::Icon IconFor(TMessageKind kind)
{
    switch (kind)
    {
    case TMessageKind::mkInformation: return QMessageBox::Information;
    case TMessageKind::mkWarning:
    case TMessageKind::mkShield: return QMessageBox::Warning;
    case TMessageKind::mkError: return QMessageBox::Critical;
    case TMessageKind::mkConfirmation: return QMessageBox::Question;
    case TMessageKind::mkNone: break;
    }
    return QMessageBox::NoIcon;
}

TPromptResult ShowMessage(const TPromptRequest& request)
{
    QMessageBox box(IconFor(request.Kind), request.Caption.isEmpty() ? QApplication::applicationDisplayName() : request.Caption,
                    request.Instruction.isEmpty() ? request.Text : request.Instruction, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (!request.Instruction.isEmpty())
        box.setInformativeText(request.Text);
    if (!request.Details.isEmpty())
        box.setDetailedText(request.Details);
    for (const TButtonMap& map : ButtonMap)
        if (request.Buttons & map.Button)
        {
            box.addButton(map.Standard);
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
    result.ModalResult = mrCancel;
    for (const TButtonMap& map : ButtonMap)
        if (chosen == map.Standard)
            result.ModalResult = map.Result;
    result.VerificationChecked = verification && verification->isChecked();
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
    default:
        // Kinds whose dialogs live in their own units register a fuller handler over this one.
        return CommonPromptDialogs::ShowMessage(request);
    }
}

void InstallPromptDialogs()
{
    TPromptService::SetHandler(&ShowPromptDialog);
}
