// A task-dialog style question: icon, title, text, up to three command links, common buttons and
// a verification check box. It is asked through the prompt service (a ptTask request), so the
// real dialog and scripted test answers see the same request.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "Common.Exception.h"
#include "Common.Prompts.h"

KORVANE_DECLARE_EXCEPTION(EAssertionFailed, Exception)

enum class TTaskPromptIcon
{
    tpiNone,
    tpiInformation,
    tpiWarning,
    tpiError,
    tpiQuestion
};

struct TTaskPromptLink
{
    QString Caption;
    QString Hint; // the note under the caption
    int ModalResult = mrNone;
    bool IsDefault = false;
};

class TTaskPrompt
{
public:
    static constexpr int MaxLinks = 3;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    QString Text() const { return FText; }
    void SetText(const QString& value) { FText = value; }
    TTaskPromptIcon Icon() const { return FIcon; }
    void SetIcon(TTaskPromptIcon value) { FIcon = value; }
    // A set of TPromptButton flags; only Yes, No, OK and Cancel are shown.
    uint32_t CommonButtons() const { return FCommonButtons; }
    void SetCommonButtons(uint32_t value) { FCommonButtons = value; }
    TPromptButton DefaultButton() const { return FDefaultButton; }
    void SetDefaultButton(TPromptButton value) { FDefaultButton = value; }
    QString VerificationText() const { return FVerificationText; }
    void SetVerificationText(const QString& value) { FVerificationText = value; }
    bool VerificationChecked() const { return FVerificationChecked; }
    void SetVerificationChecked(bool value) { FVerificationChecked = value; }

    const QList<TTaskPromptLink>& Links() const { return FLinks; }

    // Throws EAssertionFailed (and adds nothing) when three links are already there.
    void AddLink(const QString& caption, const QString& hint, int modalResult, bool isDefault = false);
    void SetButtonCaption(TPromptButton button, const QString& caption);

    // The request the prompt service receives.
    TPromptRequest Request() const;
    // The chosen link's or button's modal result; mrCancel when the window was closed or nobody answered.
    int Execute();

private:
    QString FCaption;
    QString FTitle;
    QString FText;
    TTaskPromptIcon FIcon = TTaskPromptIcon::tpiNone;
    uint32_t FCommonButtons = 0;
    TPromptButton FDefaultButton = pbYes;
    QString FVerificationText;
    bool FVerificationChecked = false;
    QList<TTaskPromptLink> FLinks;
    QMap<uint32_t, QString> FButtonCaptions;
};

// Icon of a prompt request and back; the task prompt's icons travel as message kinds.
TMessageKind TaskPromptIconToKind(TTaskPromptIcon icon);
TTaskPromptIcon TaskPromptIconFromKind(TMessageKind kind);
