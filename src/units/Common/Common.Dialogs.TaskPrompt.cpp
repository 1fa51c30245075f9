/*
 * Collects the parts of a question and asks it through the prompt service. The setters and AddLink
 * only store values; Request builds a fresh request from them at each call, and Execute sends it
 * and keeps the state of the check box for the next run. The two functions at the end translate
 * between task icons and message kinds.
 */
#include "Common.Dialogs.TaskPrompt.h"

#include "LangChanger.Core.h"

namespace CommonTaskPrompt
{
// The modal result a default common button stands for; buttons a task prompt cannot show name none.
int ResultOfButton(TPromptButton button)
{
    switch (button)
    {
    case pbYes:
        return mrYes;
    case pbNo:
        return mrNo;
    case pbOK:
        return mrOk;
    case pbCancel:
        return mrCancel;
    default:
        return mrNone;
    }
}
} // namespace CommonTaskPrompt

void TTaskPrompt::AddLink(const QString& caption, const QString& hint, int modalResult, bool isDefault)
{
    if (FLinks.size() >= MaxLinks)
        throw EAssertionFailed(TLangChanger::T(QStringLiteral("A task prompt holds at most three links.")));
    FLinks.append(TTaskPromptLink{caption, hint, modalResult, isDefault});
}

void TTaskPrompt::SetButtonCaption(TPromptButton button, const QString& caption)
{
    // A second caption for the same button replaces the first. An empty one is stored too, but
    // Request leaves it out, so it withdraws an earlier caption.
    FButtonCaptions.insert(uint32_t(button), caption);
}

TPromptRequest TTaskPrompt::Request() const
{
    TPromptRequest request;
    request.Type = TPromptType::ptTask;
    request.Kind = TaskPromptIconToKind(FIcon);
    request.Caption = FCaption;
    request.Instruction = FTitle;
    request.Text = FText;
    // Flags outside these four are dropped without an error.
    request.Buttons = FCommonButtons & (pbYes | pbNo | pbOK | pbCancel);
    // Comes from FDefaultButton alone, which starts as pbYes; it is not derived from the buttons
    // shown.
    request.DefaultResult = CommonTaskPrompt::ResultOfButton(FDefaultButton);
    for (const TTaskPromptLink& link : FLinks)
        request.Commands.append(TPromptCommand{link.ModalResult, link.Caption, link.Hint, link.IsDefault});
    for (auto it = FButtonCaptions.cbegin(); it != FButtonCaptions.cend(); ++it)
        if (!it.value().isEmpty())
            request.ButtonCaptions.insert(it.key(), it.value());
    request.VerificationText = FVerificationText;
    request.VerificationChecked = FVerificationChecked;
    return request;
}

int TTaskPrompt::Execute()
{
    const TPromptResult result = TPromptService::Show(Request());
    // Returns before the check box state is copied, so a prompt without an answer keeps the
    // earlier setting. An mrCancel result from the service does pass this test and updates it.
    if (result.ModalResult == mrNone)
        return mrCancel;
    FVerificationChecked = result.VerificationChecked;
    return result.ModalResult;
}

TMessageKind TaskPromptIconToKind(TTaskPromptIcon icon)
{
    switch (icon)
    {
    case TTaskPromptIcon::tpiInformation:
        return TMessageKind::mkInformation;
    case TTaskPromptIcon::tpiWarning:
        return TMessageKind::mkWarning;
    case TTaskPromptIcon::tpiError:
        return TMessageKind::mkError;
    case TTaskPromptIcon::tpiQuestion:
        return TMessageKind::mkConfirmation;
    case TTaskPromptIcon::tpiNone:
        break;
    }
    return TMessageKind::mkNone;
}

TTaskPromptIcon TaskPromptIconFromKind(TMessageKind kind)
{
    switch (kind)
    {
    case TMessageKind::mkInformation:
        return TTaskPromptIcon::tpiInformation;
    case TMessageKind::mkWarning:
    // There is no shield among the task icons, so the way back is not exact: mkShield becomes
    // tpiWarning, and TaskPromptIconToKind turns that into mkWarning.
    case TMessageKind::mkShield:
        return TTaskPromptIcon::tpiWarning;
    case TMessageKind::mkError:
        return TTaskPromptIcon::tpiError;
    case TMessageKind::mkConfirmation:
        return TTaskPromptIcon::tpiQuestion;
    case TMessageKind::mkNone:
        break;
    }
    return TTaskPromptIcon::tpiNone;
}
