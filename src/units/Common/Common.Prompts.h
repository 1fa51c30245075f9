// The one seam every modal question goes through (message boxes, task prompts, file and folder
// dialogs, input boxes, credential prompts). The UI installs a handler that shows real dialogs;
// tests install one that answers from a script, so nothing blocks headless.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Modal results, with the values the program stores and compares.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

enum class TPromptType
{
    ptMessage,
    ptTask,
    ptOpenFile,
    ptSaveFile,
    ptSelectFolder,
    ptInput,
    ptCredentials
};
enum class TMessageKind
{
    mkNone,
    mkInformation,
    mkWarning,
    mkError,
    mkConfirmation,
    mkShield
};

// Button set of a message box or task prompt.
enum TPromptButton : uint32_t
{
    pbOK = 1u << 0,
    pbCancel = 1u << 1,
    pbYes = 1u << 2,
    pbNo = 1u << 3,
    pbAbort = 1u << 4,
    pbRetry = 1u << 5,
    pbIgnore = 1u << 6,
    pbClose = 1u << 7,
    pbYesToAll = 1u << 8,
    pbNoToAll = 1u << 9,
};

// One command link of a task prompt; choosing it answers with its Id as the modal result.
struct TPromptCommand
{
    int Id = 0;
    QString Caption;
    QString Hint;
    bool IsDefault = false; // the default control of the prompt, ahead of DefaultResult
};

struct TPromptRequest
{
    TPromptType Type = TPromptType::ptMessage;
    TMessageKind Kind = TMessageKind::mkInformation;
    QString Caption;     // window title
    QString Instruction; // main instruction (task prompts)
    QString Text;        // message or content text
    QString Details;     // expandable details / footer
    uint32_t Buttons = pbOK;
    int DefaultResult = mrNone;
    QList<TPromptCommand> Commands;
    QMap<uint32_t, QString> ButtonCaptions; // caption overrides of single TPromptButton values
    QString VerificationText;               // a check box under the text, when not empty
    bool VerificationChecked = false;
    // File and folder dialogs.
    QString Filter;      // "Description|*.ext;*.ext2|Other|*.*"
    int FilterIndex = 1; // 1-based
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    bool MultiSelect = false;
    bool OverwritePrompt = true;
    // Input boxes and credential prompts.
    QString Value;
    // An input box of several fields: one prompt and one initial value per field (Text and Value unused).
    QStringList FieldPrompts;
    QStringList FieldValues;
    QString UserName;
    QString Password; // never logged
    bool PasswordInput = false;
};

struct TPromptResult
{
    int ModalResult = mrNone;
    bool VerificationChecked = false;
    QStringList Files;
    int FilterIndex = 1;
    QString Text;
    QStringList FieldTexts; // the edited fields of an input box of several fields, in order
    QString UserName;
    QString Password;
    bool SavePassword = false;

    bool Accepted() const { return ModalResult == mrOk || ModalResult == mrYes; }
};

using TPromptHandler = std::function<TPromptResult(const TPromptRequest&)>;

class TPromptService
{
public:
    // Asks the installed handler; without one the question is written to the debug output and
    // answered with mrNone (nothing is shown, nothing is chosen). Main thread only.
    static TPromptResult Show(const TPromptRequest& request);
    // Installs a handler and returns the previous one.
    static TPromptHandler SetHandler(TPromptHandler handler);
    static bool HasHandler();
};

// A message box: the modal result of the chosen button.
int ShowMessagePrompt(TMessageKind kind, const QString& caption, const QString& text, uint32_t buttons = pbOK,
                      int defaultResult = mrNone);
