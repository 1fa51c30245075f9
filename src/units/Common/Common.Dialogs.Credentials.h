// "Connect as...": act as the current Windows user or as a given user with a password.
#pragma once

#include <QDialog>

#include "Common.Prompts.h"

class QAction;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TDlgGetUserNameAndPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgGetUserNameAndPassword(QWidget* owner = nullptr);

    // Fills the edits and chooses "The following user" exactly when a user name is given.
    void SetCredentials(const QString& userName, const QString& password);
    bool FollowingUser() const;
    QString UserName() const;
    QString Password() const;
    bool PasswordShown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void actCurrentUserExecute();
    void actFolllowingUserExecute();
    void actShowPasswordExecute();
    void OKBtnClick();
    void ControlsStateUpdate();
    void ShowPassword(bool shown);

    QRadioButton* FCurrentUser = nullptr;
    QRadioButton* FFollowingUser = nullptr;
    QLineEdit* FUserName = nullptr;
    QLineEdit* FPassword = nullptr;
    QAction* FActCurrentUser = nullptr;
    QAction* FActFollowingUser = nullptr;
    QAction* FActShowPassword = nullptr;
    QPushButton* FOK = nullptr;
};

// Asks for credentials through the prompt service. True when OK was pressed: the outputs then hold
// the chosen user and password, both empty for the current user. Unchanged otherwise.
bool PromptCredentials(QString& userName, QString& password);

// The prompt-service side: shows the dialog for a ptCredentials request.
TPromptResult ExecuteCredentialsDialog(const TPromptRequest& request);
