// What the computer and group edit dialogs share: the page control with its "General" and
// "Credentials" pages, the connect-as actions, the button row and the checks behind OK. The dialogs
// only collect and validate values; the caller applies them.
#pragma once

#include <QDialog>

#include "ComputerList.Types.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TItemEditDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows or hides the "Credentials" page.
    void SetCredentialsVisible(bool visible);
    bool CredentialsVisible() const;
    // Checks the action of the mode (none for a value outside the four), fills the edits and enables
    // them exactly for the Specified mode.
    void SetCredentials(TUserConnectAs mode, const QString& userName, const QString& password);
    // The chosen mode with its user name and password (both empty unless Specified); the mode stays
    // as it came in when no action is checked.
    void GetCredentials(TUserConnectAs& mode, QString& userName, QString& password) const;
    void ShowGeneralPage();

protected:
    TItemEditDialog(QWidget* owner, const QString& objectName);
    QWidget* GeneralPage() const { return FGeneralPage; }
    QTabWidget* Pages() const { return FPages; }
    // The subclass hands over its name edit once its page is built, then the layout is finished.
    void SetNameEdit(QLineEdit* edit);
    virtual bool IsValidName(const QString& name) const = 0;

private:
    void actAddExecute();
    void ControlsStateUpdate();
    void SelectConnectAsAction(int comboIndex);
    void ConnectAsActionChanged();
    QAction* ActionOf(TUserConnectAs mode) const;
    void ShowCredentialsPage();

    QTabWidget* FPages = nullptr;
    QWidget* FGeneralPage = nullptr;
    QWidget* FCredentialsPage = nullptr;
    QComboBox* FConnectAs = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QLineEdit* FUserName = nullptr;
    QLineEdit* FPassword = nullptr;
    QAction* FActPromptUser = nullptr;
    QAction* FActInherited = nullptr;
    QAction* FActCurrentUser = nullptr;
    QAction* FActFollowingUser = nullptr;
    QAction* FActShowPassword = nullptr;
    QAction* FActAdd = nullptr;
    QActionGroup* FConnectAsGroup = nullptr;
    QPushButton* FOK = nullptr;
};
