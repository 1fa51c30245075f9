// The one confirmation dialog of the administrative actions, built in code: a title with a summary of
// the targets, the consequence, up to five target lines, and by mode a check box, an idle time, the
// shadow options or a password. It answers Yes or Cancel. Below it, the confirmations the dispatcher
// calls: five generic ones (one per mode) and one per action with that action's texts.
#pragma once

#include "WTSActions.Types.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QAction;

enum class TDialogMode
{
    dmSimple = 0,
    dmCheckbox = 1,
    dmIdleTime = 2,
    dmShadow = 3,
    dmPassword = 4
};

class TActionDialog : public QDialog
{
    Q_OBJECT

public:
    TActionDialog(QWidget* owner, TDialogMode mode);
    ~TActionDialog() override;

    void SetTexts(const QString& title, const QString& message, const QString& buttonCaption);
    void SetTarget(const TActionTarget& target);
    void SetCheckboxCaption(const QString& caption);

    bool Checked() const;
    void SetChecked(bool value);
    int32_t IdleMinutes() const;
    void SetIdleMinutes(int32_t minutes);
    bool ShadowControl() const;
    void SetShadowControl(bool value);
    bool ConsentPrompt() const;
    void SetConsentPrompt(bool value);
    QString Password() const;
    void SetUsername(const QString& userName);

    TDialogMode Mode() const { return FMode; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    // Makes room for the message where it needs more lines than the layout gave it, and for a check box
    // caption wider than its line (longer texts, larger fonts, translations).
    void FitMessage();
    void WidenBy(int extra);
    void TogglePasswordVisible();
    void UpdatePasswordIcon();
    int S(int designPixels) const; // design pixels to the dialog's pixels

    TDialogMode FMode;
    int FDpi = 96;
    QWidget* FPanel = nullptr;
    QLabel* FLblInfo = nullptr;
    QCheckBox* FCheckBox = nullptr;
    QLabel* FLblIdleTime = nullptr;
    QSpinBox* FEdIdleTime = nullptr;
    QComboBox* FCmbTimeScale = nullptr;
    QRadioButton* FRbView = nullptr;
    QRadioButton* FRbControl = nullptr;
    QCheckBox* FCbConsent = nullptr;
    QLabel* FLblUsername = nullptr;
    QLabel* FEdUsername = nullptr;
    QLabel* FLblPassword = nullptr;
    QLineEdit* FEdPassword = nullptr;
    QAction* FPasswordButton = nullptr;
    bool FPasswordVisible = false;
    QPushButton* FBtnAction = nullptr;
    QPushButton* FBtnCancel = nullptr;
};

// Instead of showing the dialog modally, the confirmations hand it to this hook (tests drive the real
// dialog and answer a QDialog result). Returns the previous hook.
using TActionDialogHook = std::function<int(TActionDialog&)>;
TActionDialogHook SetActionDialogHook(TActionDialogHook hook);

// Generic confirmations: in-out values change only on Yes.
bool ConfirmAction(const QString& title, const QString& message, const QString& buttonCaption,
                   const TActionTarget& target);
bool ConfirmActionWithCheckbox(bool& checked, const QString& title, const QString& message,
                               const QString& checkboxCaption, const QString& buttonCaption,
                               const TActionTarget& target);
bool ConfirmIdleAction(int32_t& minutes, const QString& title, const QString& message, const QString& buttonCaption,
                       const TActionTarget& target);
bool ConfirmShadow(bool& control, bool& consentPrompt, const QString& title, const QString& buttonCaption,
                   const TActionTarget& target);
bool ConfirmWithPassword(QString& password, const QString& title, const QString& message, const QString& userName,
                         const QString& buttonCaption, const TActionTarget& target);

// Per action.
bool ConfirmDisconnectAllUsers(const TActionTarget& target);
bool ConfirmLogOffDisconnectedUsers(const TActionTarget& target);
bool ConfirmLogOffIdleUsers(int32_t& minutes, const TActionTarget& target);
bool ConfirmDisconnectIdleUsers(int32_t& minutes, const TActionTarget& target);
bool ConfirmLogOffAllUsers(int count, const TActionTarget& target);
bool ConfirmRestartServers(int count, const TActionTarget& target);
bool ConfirmShutDownServers(int count, const TActionTarget& target);
bool ConfirmShutdownForProcesses(int count, TShutdownAction action, const TActionTarget& target);
bool ConfirmServerShutdown(int count, TShutdownAction action, const TActionTarget& target);
bool ConfirmShadowSession(bool& control, bool& consentPrompt, const TActionTarget& target);
bool ConfirmConnect(const QString& userName, QString& password, const TActionTarget& target);
// The widening box starts unchecked every time.
bool ConfirmEndTask(int selected, int sameName, int servers, bool& widen, const TActionTarget& target);
