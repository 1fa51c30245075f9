/*
 * Shows the Remote Desktop settings of one server on four pages and lets the user change one of
 * them, the remote control level. LoadProperties reads in a background task and ends in OnLoaded,
 * which keeps two copies, FProperties to edit and FOriginalProperties to compare with, and fills
 * the pages. ApplyProperties puts the chosen level into the first copy and, if the two differ,
 * writes it in a second task that ends in OnApplied. FLoaded keeps OK disabled until there are
 * real values, and FApplying tells a write from a read. The tasks work on copies of the connection
 * data, and only their completion handlers touch the dialog.
 */
#include "Tools.RDSProperties.Dialog.h"

#include "Common.Format.h"
#include "Common.Prompts.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "Tools.WMI.Helpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ToolsRDSPropertiesDialog
{
const QString PropsDlgCategory = QStringLiteral("RDSProperties");

QString PropsDlgText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Returns the widget with its own type, so that creating, naming and storing it fit into one
// expression.
template <typename W> W* PropsDlgNamed(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Holds plain literals, not translated strings: the table is built at program start, and BuildForm
// translates the texts when a dialog is made.
struct TLevelTexts
{
    const char* Caption;
    const char* Description;
};

// The position in this table is the numeric value of TRemoteControlLevel, and also the number of
// the radio button. Moving a row would put its text beside another level: choosing the third row
// writes TRemoteControlLevel(2).
const TLevelTexts LevelTexts[5] = {
    {LANG_TEXT("Disable remote control"), LANG_TEXT("Users can't remotely control or view other users' sessions.")},
    {LANG_TEXT("Full control with user's permission"),
     LANG_TEXT("Allows full control of the session. User must grant permission.")},
    {LANG_TEXT("Full control without user's permission"),
     LANG_TEXT("Allows full control of the session without requiring permission.")},
    {LANG_TEXT("View only with user's permission"),
     LANG_TEXT("Allows viewing the session only. User must grant permission.")},
    {LANG_TEXT("View only without user's permission"),
     LANG_TEXT("Allows viewing the session only without requiring permission.")},
};

// Shows a redirection that was read as on or off, and one that was not as neither (partly checked).
void ShowRedirection(QCheckBox* toggle, const std::optional<bool>& allowed)
{
    // Set on each call, so a box that once showed an unknown value returns to two states when a
    // later read brings a real one; its text is cleared for the same reason.
    toggle->setTristate(!allowed.has_value());
    toggle->setCheckState(!allowed ? Qt::PartiallyChecked : *allowed ? Qt::Checked : Qt::Unchecked);
    toggle->setText(!allowed ? PropsDlgText("Unknown") : QString());
    // These boxes only display; nothing reads them back when the settings are applied.
    toggle->setEnabled(false);
}
} // namespace ToolsRDSPropertiesDialog

using namespace ToolsRDSPropertiesDialog;

// Takes whole minutes, where 0 stands for no limit: 45 gives "45 minutes", 120 gives "2 hours" and
// 135 gives "2 hours 15 minutes".
QString FormatSessionLimit(uint32_t minutes)
{
    if (minutes == 0)
        return PropsDlgText("No limit");
    if (minutes < 60)
        return Format(PropsDlgText("%d minutes"), {minutes});
    // Whole hours get a text of their own, so 180 doesn't read "3 hours 0 minutes".
    if (minutes % 60 == 0)
        return Format(PropsDlgText("%d hours"), {minutes / 60});
    return Format(PropsDlgText("%d hours %d minutes"), {minutes / 60, minutes % 60});
}

// The provider counts in milliseconds: 7200000 becomes 120. The division drops a part of a minute,
// and 0 stays 0, which FormatSessionLimit shows as no limit.
uint32_t SessionLimitMinutes(uint32_t providerValue)
{
    return providerValue / 60000;
}

// BuildForm has to come first, because the calls after it use the widgets that it creates. No
// server is contacted here.
TDlgRDSProperties::TDlgRDSProperties(QWidget* owner, const QString& serverName, const QString& userName,
                                     const QString& password)
    : TBackgroundDialog(owner, PropsDlgCategory), FServerName(serverName), FUserName(userName), FPassword(password)
{
    setObjectName(QStringLiteral("DlgRDSProperties"));
    setWindowTitle(PropsDlgText("Remote Desktop Services properties"));
    BuildForm();
    SetBusyParts(ActivityIndicator, btnCancel, nullptr, {pnlMain});
    SelectPage(0);
    SetBusy(false);
    LogDebug(PropsDlgCategory, QStringLiteral("RDS properties dialog created for server: %s"), {FServerName});
}

// Wipes the dialog's own password; each task wipes the copy it was given.
TDlgRDSProperties::~TDlgRDSProperties()
{
    WipeSecret(FPassword);
    LogDebug(PropsDlgCategory, QStringLiteral("RDS properties dialog destroyed for server: %s"), {FServerName});
}

// Wraps the content in a titled, scrolling page. The policy label goes back through policyLabel,
// so that ShowPolicyLabels can switch it later; it starts hidden. The page has no parent until the
// caller adds it to PageControl, which then owns it.
QWidget* TDlgRDSProperties::BuildPage(const QString& title, QLabel*& policyLabel, const char* policyName,
                                      QWidget* content)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* header = new QHBoxLayout;
    auto* titleLabel = new QLabel(title);
    QFont font = titleLabel->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    titleLabel->setFont(font);
    header->addWidget(titleLabel, 1);
    policyLabel = PropsDlgNamed(new QLabel(PropsDlgText("Controlled by policy")), policyName);
    policyLabel->setVisible(false);
    header->addWidget(policyLabel);
    layout->addLayout(header);
    // The content scrolls when it is taller than the page (larger fonts, long translations).
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the page. Without it, and with the horizontal bar
    // switched off, wide content would be cut off with no way to reach it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(content);
    // The stretch takes up the spare height and keeps short content at the top.
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
    return page;
}

// Creates all widgets first and connects the signals last, so no handler runs while parts of the
// form are still missing.
void TDlgRDSProperties::BuildForm()
{
    auto* root = new QVBoxLayout(this);
    auto* pnlHeader = PropsDlgNamed(new QWidget, "pnlHeader");
    auto* headerLayout = new QVBoxLayout(pnlHeader);
    auto* lblTitle = PropsDlgNamed(new QLabel(PropsDlgText("Remote Desktop Services properties")), "lblTitle");
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lblTitle->setFont(titleFont);
    lblServerName = PropsDlgNamed(new QLabel(FServerName), "lblServerName");
    headerLayout->addWidget(lblTitle);
    headerLayout->addWidget(lblServerName);
    root->addWidget(pnlHeader);

    pnlMain = PropsDlgNamed(new QWidget, "pnlMain");
    auto* mainLayout = new QHBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    sidebarNav = PropsDlgNamed(new QListWidget, "sidebarNav");
    // The order of these captions must match the order in which the pages are added to PageControl
    // below, since SelectPage uses one index for both: row 1 opens the security page.
    for (const char* caption : {LANG_TEXT("Remote Control"), LANG_TEXT("Security"), LANG_TEXT("Client Settings"),
                                LANG_TEXT("Session Timeouts")})
        sidebarNav->addItem(PropsDlgText(caption));
    sidebarNav->setFixedWidth(205);
    sidebarNav->setSpacing(2);
    mainLayout->addWidget(sidebarNav);
    PageControl = PropsDlgNamed(new QStackedWidget, "PageControl");
    mainLayout->addWidget(PageControl, 1);

    // Remote control
    auto* remote = new QWidget;
    auto* remoteLayout = new QVBoxLayout(remote);
    remoteLayout->setSpacing(2);
    // The group makes the five buttons exclude one another. SelectLevelOfControl finds it again
    // through the first button, so each button must be added to it.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i)
    {
        rbLevelOfControl[size_t(i)] = new QRadioButton(PropsDlgText(LevelTexts[i].Caption));
        rbLevelOfControl[size_t(i)]->setObjectName(QStringLiteral("rbLevelOfControl%1").arg(i));
        group->addButton(rbLevelOfControl[size_t(i)], i);
        auto* description = new QLabel(PropsDlgText(LevelTexts[i].Description));
        description->setWordWrap(true);
        description->setContentsMargins(24, 0, 0, 2);
        remoteLayout->addWidget(rbLevelOfControl[size_t(i)]);
        remoteLayout->addWidget(description);
    }
    // Appears instead of a checked button when the level that was read matches none of the five.
    lblLevelUnknown = PropsDlgNamed(new QLabel(PropsDlgText("Current level: Unknown")), "lblLevelUnknown");
    lblLevelUnknown->setVisible(false);
    remoteLayout->addWidget(lblLevelUnknown);
    PageControl->addWidget(
        BuildPage(PropsDlgText("Remote control"), lblRemoteControlPolicy, "lblRemoteControlPolicy", remote));

    // Security
    auto* security = new QWidget;
    auto* securityForm = new QFormLayout(security);
    lblSecurityLayerValue = PropsDlgNamed(new QLabel, "lblSecurityLayerValue");
    lblEncryptionLevelValue = PropsDlgNamed(new QLabel, "lblEncryptionLevelValue");
    lblCertificateValue = PropsDlgNamed(new QLabel, "lblCertificateValue");
    securityForm->addRow(PropsDlgText("Security layer"), lblSecurityLayerValue);
    securityForm->addRow(PropsDlgText("Encryption level"), lblEncryptionLevelValue);
    securityForm->addRow(PropsDlgText("Certificate"), lblCertificateValue);
    PageControl->addWidget(BuildPage(PropsDlgText("Security"), lblSecurityPolicy, "lblSecurityPolicy", security));

    // Client settings
    auto* client = new QWidget;
    auto* clientForm = new QFormLayout(client);
    // Takes the box by reference to fill the dialog's own field, so the Show methods can reach it
    // later.
    const auto toggle = [&](const char* caption, QCheckBox*& box, const char* name)
    {
        box = PropsDlgNamed(new QCheckBox, name);
        box->setEnabled(false);
        clientForm->addRow(PropsDlgText(caption), box);
    };
    toggle(LANG_TEXT("Drive redirection"), tsDriveRedirection, "tsDriveRedirection");
    toggle(LANG_TEXT("Clipboard redirection"), tsClipboardRedirection, "tsClipboardRedirection");
    toggle(LANG_TEXT("Printer redirection"), tsPrinterRedirection, "tsPrinterRedirection");
    toggle(LANG_TEXT("Audio redirection"), tsAudioRedirection, "tsAudioRedirection");
    toggle(LANG_TEXT("COM port redirection"), tsCOMPortRedirection, "tsCOMPortRedirection");
    lblColorDepthValue = PropsDlgNamed(new QLabel, "lblColorDepthValue");
    clientForm->addRow(PropsDlgText("Color depth"), lblColorDepthValue);
    PageControl->addWidget(BuildPage(PropsDlgText("Client settings"), lblClientPolicy, "lblClientPolicy", client));

    // Session time-outs
    auto* sessions = new QWidget;
    auto* sessionsForm = new QFormLayout(sessions);
    lblActiveSessionLimitValue = PropsDlgNamed(new QLabel(PropsDlgText("No limit")), "lblActiveSessionLimitValue");
    lblDisconnectedSessionLimitValue =
        PropsDlgNamed(new QLabel(PropsDlgText("No limit")), "lblDisconnectedSessionLimitValue");
    lblIdleSessionLimitValue = PropsDlgNamed(new QLabel(PropsDlgText("No limit")), "lblIdleSessionLimitValue");
    sessionsForm->addRow(PropsDlgText("Active session limit"), lblActiveSessionLimitValue);
    sessionsForm->addRow(PropsDlgText("Disconnected session limit"), lblDisconnectedSessionLimitValue);
    sessionsForm->addRow(PropsDlgText("Idle session limit"), lblIdleSessionLimitValue);
    PageControl->addWidget(
        BuildPage(PropsDlgText("Session timeouts"), lblSessionsPolicy, "lblSessionsPolicy", sessions));
    root->addWidget(pnlMain, 1);

    auto* pnlButtons = PropsDlgNamed(new QWidget, "pnlButtons");
    auto* buttons = new QHBoxLayout(pnlButtons);
    ActivityIndicator = PropsDlgNamed(new QProgressBar, "ActivityIndicator");
    // An empty range makes Qt show a moving bar without a percentage, as the length of a task
    // isn't known.
    ActivityIndicator->setRange(0, 0);
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setMaximumSize(64, 14);
    btnRefresh = PropsDlgNamed(new QPushButton(PropsDlgText("Refresh")), "btnRefresh");
    btnOK = PropsDlgNamed(new QPushButton(PropsDlgText("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = PropsDlgNamed(new QPushButton(PropsDlgText("Close")), "btnCancel");
    lblStatus = PropsDlgNamed(new QLabel, "lblStatus");
    buttons->addWidget(btnRefresh);
    buttons->addWidget(ActivityIndicator);
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addWidget(pnlButtons);
    resize(640, 480);

    // Qt reports row -1 when no row is current; SelectPage ignores it.
    connect(sidebarNav, &QListWidget::currentRowChanged, this, [this](int row) { SelectPage(row); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { LoadProperties(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { ApplyProperties(); });
    // Goes through reject, so the same button cancels a running task and closes an idle dialog.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Keeps the sidebar and the page in step, whether the call comes from the code or from a click. An
// index outside the pages changes nothing.
void TDlgRDSProperties::SelectPage(int index)
{
    if (index < 0 || index >= PageControl->count())
        return;
    PageControl->setCurrentIndex(index);
    // The comparison ends the loop between the two: setCurrentRow signals the change, which calls
    // SelectPage again with the same index, and this time the row already matches.
    if (sidebarNav->currentRow() != index)
        sidebarNav->setCurrentRow(index);
}

// OK also needs FLoaded, so the defaults shown before the first successful read can't be written
// to the server. Refresh needs only an idle dialog.
void TDlgRDSProperties::UpdateActions()
{
    const bool idle = !IsBusy() && !IsLoading();
    btnOK->setEnabled(idle && FLoaded);
    btnRefresh->setEnabled(idle);
}

// FApplying may still be set after a write has ended, so the busy state is tested first and
// FApplying counts only while a task runs.
void TDlgRDSProperties::BusyShown()
{
    // While reading, the pages still show their defaults: the line says that the server's values are on the way.
    lblStatus->setText(!IsBusy()   ? QString()
                       : FApplying ? PropsDlgText("Applying the settings...")
                                   : PropsDlgText("Fetching the settings..."));
}

// Starts the read that CancelRead asked for after a cancelled write. While the dialog is still
// busy the request stays in FReloadAfterTask for a later call.
void TDlgRDSProperties::ReadEnded()
{
    UpdateActions();
    if (FReloadAfterTask && !IsBusy())
    {
        // Cleared before loading, so that the end of the new read doesn't start yet another one.
        FReloadAfterTask = false;
        LoadProperties();
    }
}

// Used for Refresh and for the read after a cancelled write. A new read replaces both copies of
// the settings, so a level that was picked but not applied is lost.
void TDlgRDSProperties::LoadProperties()
{
    // Set before the dialog turns busy, because BusyShown chooses its text by this flag.
    FApplying = false;
    SetBusy(true);
    const std::shared_ptr<ICancellationToken> token = NewReadToken();
    LogInfo(PropsDlgCategory, PropsDlgText("Loading RDS properties from server: %s"), {FServerName});
    // The task gets copies, so it never reads the dialog's fields from another thread. The lambda
    // is mutable because it wipes its copy of the password.
    const QString server = FServerName, user = FUserName;
    QString password = FPassword;
    RunRead(
        token,
        [server, user, password]() mutable
        {
            // Carries the settings and an error text together. Exceptions are caught inside the
            // task, so the password is wiped after a failure too.
            std::pair<TRDSProperties, QString> loaded;
            try
            {
                TRDSPropertiesWMI access(server, user, password);
                loaded.first = access.GetRDSProperties();
            }
            catch (const std::exception& e)
            {
                loaded.second = ExceptionMessage(e);
            }
            WipeSecret(password);
            return loaded;
        },
        [this](std::optional<std::pair<TRDSProperties, QString>> loaded, const QString& error)
        {
            // No value means that the task gave no result; the error text passed in is then
            // reported through the same path.
            if (loaded)
                OnLoaded(loaded->first, loaded->second);
            else
                OnLoaded(TRDSProperties(), error);
        });
}

// A failure can arrive in two ways: as errorText when the read raised, or as the ErrorMessage
// inside props when it returned normally. Either one is logged, shown and closes the dialog, after
// a refresh as well.
void TDlgRDSProperties::OnLoaded(const TRDSProperties& props, const QString& errorText)
{
    SetBusy(false);
    if (!errorText.isEmpty() || props.HasError())
    {
        const QString message = errorText.isEmpty() ? props.ErrorMessage : errorText;
        LogError(PropsDlgCategory,
                 errorText.isEmpty() ? PropsDlgText("Couldn't load RDS properties from %s: %s")
                                     : PropsDlgText("Exception loading RDS properties from %s: %s"),
                 {FServerName, message});
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), message);
        // Calls the base class directly: this is a plain close, with nothing left to cancel.
        QDialog::reject();
        return;
    }
    // Both copies start out equal, so HasChanges answers no until CollectChanges brings in another
    // level.
    FProperties = props;
    FOriginalProperties = props;
    // Must be set before UpdateActions, which reads it to enable OK.
    FLoaded = true;
    ShowProperties();
    UpdateActions();
    LogInfo(PropsDlgCategory, PropsDlgText("RDS properties loaded successfully from server: %s"), {FServerName});
}

// Runs after FProperties has been replaced and fills all pages from it.
void TDlgRDSProperties::ShowProperties()
{
    SelectLevelOfControl(FProperties.RemoteControl.LevelOfControl);
    // A level set by policy can be seen but not changed. The checked button stays as read, so OK
    // finds no difference and closes without writing.
    if (FProperties.RemoteControl.IsControlledByPolicy())
        for (QRadioButton* button : rbLevelOfControl)
            button->setEnabled(false);
    ShowSecuritySettings();
    ShowClientSettings();
    ShowSessionSettings();
    ShowPolicyLabels();
}

void TDlgRDSProperties::ShowSecuritySettings()
{
    const TRDSSecuritySettings& s = FProperties.Security;
    lblSecurityLayerValue->setText(SecurityLayerToText(s.SecurityLayer));
    lblEncryptionLevelValue->setText(EncryptionLevelToText(s.EncryptionLevel));
    lblCertificateValue->setText(s.CertificateName.isEmpty() ? PropsDlgText("Not configured") : s.CertificateName);
}

// A redirection without a value is shown as unknown, not as off.
void TDlgRDSProperties::ShowClientSettings()
{
    const TRDSClientSettings& c = FProperties.Client;
    ShowRedirection(tsDriveRedirection, c.DriveRedirection);
    ShowRedirection(tsClipboardRedirection, c.ClipboardRedirection);
    ShowRedirection(tsPrinterRedirection, c.PrinterRedirection);
    ShowRedirection(tsAudioRedirection, c.AudioRedirection);
    ShowRedirection(tsCOMPortRedirection, c.COMPortRedirection);
    lblColorDepthValue->setText(ColorDepthToText(c.ColorDepth));
}

// The limits are kept in the provider's unit and converted only for display: 9000000 becomes 150
// minutes and is shown as "2 hours 30 minutes".
void TDlgRDSProperties::ShowSessionSettings()
{
    const TRDSSessionSettings& s = FProperties.Session;
    lblActiveSessionLimitValue->setText(FormatSessionLimit(SessionLimitMinutes(s.ActiveSessionLimit)));
    lblDisconnectedSessionLimitValue->setText(FormatSessionLimit(SessionLimitMinutes(s.DisconnectedSessionLimit)));
    lblIdleSessionLimitValue->setText(FormatSessionLimit(SessionLimitMinutes(s.IdleSessionLimit)));
}

// One label serves a whole page, so it appears as soon as one setting there is under policy.
// Visibility is set both ways, so a label can disappear again after a refresh.
void TDlgRDSProperties::ShowPolicyLabels()
{
    const TRDSProperties& p = FProperties;
    lblRemoteControlPolicy->setVisible(p.RemoteControl.IsControlledByPolicy());
    lblSecurityPolicy->setVisible(p.Security.IsSecurityLayerControlledByPolicy() ||
                                  p.Security.IsEncryptionLevelControlledByPolicy());
    lblClientPolicy->setVisible(p.Client.IsAnyControlledByPolicy());
    lblSessionsPolicy->setVisible(p.Session.IsActiveSessionControlledByPolicy() ||
                                  p.Session.IsDisconnectedSessionControlledByPolicy() ||
                                  p.Session.IsIdleSessionControlledByPolicy());
}

void TDlgRDSProperties::SelectLevelOfControl(TRemoteControlLevel level)
{
    // The level is taken as a button number from 0 to 4; any other value counts as unknown and
    // clears all five.
    const int index = int(level);
    const bool known = index >= 0 && index < 5;
    // An unknown level checks no button: nothing is written unless the user picks one.
    auto* group = rbLevelOfControl[0]->group();
    // An exclusive group doesn't let its checked button be unchecked, so the rule is lifted while
    // the buttons are set and restored right after.
    group->setExclusive(false);
    for (int i = 0; i < 5; ++i)
        rbLevelOfControl[size_t(i)]->setChecked(known && i == index);
    group->setExclusive(true);
    lblLevelUnknown->setVisible(!known);
}

// With no button checked, the level as read comes back, so an unknown level counts as unchanged
// and isn't overwritten.
TRemoteControlLevel TDlgRDSProperties::GetSelectedLevelOfControl() const
{
    for (int i = 0; i < 5; ++i)
        if (rbLevelOfControl[size_t(i)]->isChecked())
            return TRemoteControlLevel(i);
    return FOriginalProperties.RemoteControl.LevelOfControl; // none chosen: as read
}

// Only the level is taken from the form; the other settings stay as loaded, since their widgets
// can't be edited.
void TDlgRDSProperties::CollectChanges()
{
    FProperties.RemoteControl.LevelOfControl = GetSelectedLevelOfControl();
}

// Meaningful only after CollectChanges; before that it compares the two copies as they were
// loaded.
bool TDlgRDSProperties::HasChanges() const
{
    return FProperties.RemoteControl.LevelOfControl != FOriginalProperties.RemoteControl.LevelOfControl;
}

void TDlgRDSProperties::ApplyProperties()
{
    // Tests the same conditions that enable OK, so a call that doesn't come from the button can't
    // start a write without loaded values or beside a running task.
    if (!FLoaded || IsBusy() || IsLoading())
        return;
    CollectChanges();
    // Nothing to write: the dialog closes as accepted without contacting the server.
    if (!HasChanges())
    {
        accept();
        return;
    }
    // Set before the task starts: BusyShown names the work by it, and CancelRead uses it to decide
    // on a new read.
    FApplying = true;
    SetBusy(true);
    LogInfo(PropsDlgCategory, PropsDlgText("Applying RDS properties to server: %s"), {FServerName});
    const std::shared_ptr<ICancellationToken> token = NewReadToken();
    const QString server = FServerName, user = FUserName;
    QString password = FPassword;
    // Copied by value, so the task writes the level chosen now, whatever happens to FProperties
    // meanwhile.
    const TRemoteControlLevel level = FProperties.RemoteControl.LevelOfControl;
    RunRead(
        token,
        [server, user, password, level]() mutable
        {
            QString errorText;
            try
            {
                TRDSPropertiesWMI access(server, user, password);
                access.SetRemoteControlLevel(level);
            }
            catch (const EWMICallError& e)
            {
                // This handler has to stand before the general one, which would otherwise catch
                // the WMI error as well and lose its special text.
                errorText = WMICallErrorText(e);
            }
            catch (const std::exception& e)
            {
                errorText = ExceptionMessage(e);
            }
            WipeSecret(password);
            return errorText;
        },
        [this](std::optional<QString> errorText, const QString& error) { OnApplied(errorText ? *errorText : error); });
}

// An empty text means success. Otherwise it is the task's own message, or the runner's when the
// task gave no result.
void TDlgRDSProperties::OnApplied(const QString& errorText)
{
    SetBusy(false);
    if (!errorText.isEmpty())
    {
        LogError(PropsDlgCategory, PropsDlgText("Couldn't apply RDS properties to %s: %s"), {FServerName, errorText});
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), errorText);
        // The dialog stays open with the user's choice still checked and FLoaded still set, so OK
        // can be tried again.
        return;
    }
    LogInfo(PropsDlgCategory, PropsDlgText("RDS properties applied successfully to server: %s"), {FServerName});
    accept();
}

// Also reached by Escape and by closing the window, which Qt sends here. While a task runs the
// dialog only cancels it and stays open; a second call, once idle, closes it.
void TDlgRDSProperties::reject()
{
    if (IsBusy())
        CancelRead();
    else
        QDialog::reject();
}

void TDlgRDSProperties::CancelRead()
{
    // A cancelled change may still reach the server: what it holds is read again once the task ended.
    FReloadAfterTask = FApplying;
    // After a cancelled write the original copy may no longer match the server, so OK stays
    // disabled until the new read succeeds. Cancelling a plain read leaves the values loaded
    // earlier in use.
    if (FApplying)
        FLoaded = false;
    // Comes after both flags are set, so that ReadEnded finds them ready whenever the cancelled
    // task ends.
    TBackgroundDialog::CancelRead();
    LogDebug(PropsDlgCategory, QStringLiteral("User requested cancellation of RDS properties loading"));
}

// Runs the dialog modally and returns when it closes; the dialog lives on the stack, so its
// destructor wipes the password before the function returns.
void ShowRDSPropertiesDialog(const QString& serverName, const QString& userName, const QString& password)
{
    TDlgRDSProperties dialog(QApplication::activeWindow(), serverName, userName, password);
    LocalizeForm(&dialog);
    // Set after LocalizeForm, so the title with the server name is the last one given and replaces
    // the plain title from the constructor.
    dialog.setWindowTitle(Format(PropsDlgText("Remote Desktop Services properties - %s"), {serverName}));
    dialog.exec();
}

#include "moc_Tools.RDSProperties.Dialog.cpp"
