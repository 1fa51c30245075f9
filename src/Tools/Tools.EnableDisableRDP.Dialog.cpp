/*
 * Shows the Remote Desktop switch of one server and carries out the user's choice. The constructor
 * starts a background read of the current state, OK starts a background change, and both report
 * back through a completion that stops the shared timer and ends the busy state. A step can also
 * be given up by the timer or by the user; its task may then still be running, which keeps OK
 * disabled. FRereadAfterTask carries the need for a new read from that moment to ReadEnded. The
 * outcome is kept in FOperationResult and is read after the dialog has closed.
 */
#include "Tools.EnableDisableRDP.Dialog.h"

#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.RunOnMain.h"
#include "LangChanger.h"
#include "Logging.Audit.h"
#include "Logging.Logger.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ToolsEnableDisableRDPDialog
{
const QString RdpDlgCategory = QStringLiteral("EnableDisableRDP");
const QString OptionsSection = QStringLiteral("EnableDisableRDP");
// In milliseconds. The time-out text in FriendlyErrorText says 30 seconds in words, so the two
// have to be changed together.
constexpr int TimeoutMs = 30000;

// The English text is itself the translation key, so rewording a literal also changes which
// translation is looked up. Latin-1 conversion means the literals passed here must stay within
// that character set.
QString RdpDlgText(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Returns the widget it was given, with its own type, so that creating, naming and storing it fit
// in one expression.
template <typename W> W* RdpDlgNamed(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* SectionHeader(const QString& text, const char* name)
{
    auto* label = RdpDlgNamed(new QLabel(text), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The left margin of 24 indents the text beneath the caption of its radio button.
QLabel* Description(const QString& text, const char* name)
{
    auto* label = RdpDlgNamed(new QLabel(text), name);
    label->setWordWrap(true);
    label->setContentsMargins(24, 0, 0, 6);
    return label;
}
} // namespace ToolsEnableDisableRDPDialog

using namespace ToolsEnableDisableRDPDialog;

// Sorts an error by words found in its text, ignoring case; the words listed here must therefore
// be lower case. The first matching group wins: "WMI provider: Access denied" holds words of two
// groups and becomes recAccessDenied, because that group is tested before the WMI one. Text that
// matches nothing, including an empty one or one in another language, is recGeneric. recTimeout
// does not come from here; OnTimeoutTimer passes it to FriendlyErrorText directly.
TRDPErrorCategory ClassifyError(const QString& text)
{
    const QString lower = text.toLower();
    const auto any = [&](std::initializer_list<const char*> words)
    {
        for (const char* word : words)
            if (lower.contains(QLatin1String(word)))
                return true;
        return false;
    };
    // Tested first, so a text that names both an unreachable host and a WMI term gets the advice
    // about the connection.
    if (any({"rpc server", "network path", "could not connect", "unreachable", "timed out", "host not found"}))
        return TRDPErrorCategory::recConnection;
    if (any({"access denied", "access is denied", "permission", "privilege", "not authorized", "administrator"}))
        return TRDPErrorCategory::recAccessDenied;
    if (any({"wmi", "wbem", "win32_", "namespace", "provider"}))
        return TRDPErrorCategory::recWMIService;
    return TRDPErrorCategory::recGeneric;
}

// The connection, access and WMI categories put a translated checklist before the original text,
// which stays at the end as technical detail. The time-out advice ignores the text argument, and a
// generic error is returned unchanged.
QString FriendlyErrorText(TRDPErrorCategory category, const QString& text)
{
    const QString br = QStringLiteral("\r\n");
    const QString bullet = QStringLiteral(" \u2022 ");
    switch (category)
    {
    case TRDPErrorCategory::recConnection:
        return RdpDlgText("Can't connect to the remote server. Verify:") + br + bullet +
               RdpDlgText("The server name is correct") + br + bullet +
               RdpDlgText("The server is online and reachable") + br + bullet +
               RdpDlgText("Windows Firewall allows WMI connections") + br + br + RdpDlgText("Technical details:") +
               QStringLiteral(" ") + text;
    case TRDPErrorCategory::recAccessDenied:
        return RdpDlgText("Access denied. Verify:") + br + bullet + RdpDlgText("You are running as Administrator") +
               br + bullet + RdpDlgText("You have administrative rights on the remote server") + br + bullet +
               RdpDlgText("Remote WMI management is enabled") + br + br + RdpDlgText("Technical details:") + text;
    case TRDPErrorCategory::recWMIService:
        return RdpDlgText("WMI service error. Verify:") + br + bullet +
               RdpDlgText("WMI service is running on the remote server") + br + bullet +
               RdpDlgText("Terminal Services WMI provider is available") + br + br + RdpDlgText("Technical details:") +
               text;
    case TRDPErrorCategory::recTimeout:
        return RdpDlgText("Operation timed out after 30 seconds.") + br +
               RdpDlgText("The server may be unresponsive or overloaded.") + br + RdpDlgText("Try again later.");
    default:
        return text;
    }
}

// The order matters: BuildForm creates the widgets that the later calls use, and the timer has to
// exist before LoadCurrentState starts it. The read begins here, before the dialog is shown.
TdlgEnableDisableRDP::TdlgEnableDisableRDP(QWidget* owner, const QString& serverName)
    : TBackgroundDialog(owner, RdpDlgCategory), FServerName(serverName)
{
    setObjectName(QStringLiteral("dlgEnableDisableRDP"));
    setWindowTitle(RdpDlgText("Remote Desktop"));
    BuildForm();
    FTimeoutTimer = new QTimer(this);
    FTimeoutTimer->setObjectName(QStringLiteral("FTimeoutTimer"));
    // Single shot, because each step starts the timer anew and a step can time out once at most.
    FTimeoutTimer->setSingleShot(true);
    FTimeoutTimer->setInterval(TimeoutMs);
    connect(FTimeoutTimer, &QTimer::timeout, this, [this] { OnTimeoutTimer(); });
    SetBusyParts(ActivityIndicator, btnCancel, nullptr, {pnlContent});

    // A provisional choice, so that one of the two buttons is checked until OnStateLoaded sets the
    // state read from the server.
    rbEnableRDP->setChecked(true);
    LoadDialogOptions();
    UpdateLogOffControls();
    ActivityIndicator->setVisible(false);
    lblStatus->clear();
    lblStatus->setVisible(false);
    LoadCurrentState();
}

TdlgEnableDisableRDP::~TdlgEnableDisableRDP()
{
    FTimeoutTimer->stop();
    LogDebug(RdpDlgCategory, QStringLiteral("Dialog destroyed for server: %s"), {GetServerDisplayName()});
}

// Widgets are created without a parent and get one when their layout is attached to the dialog or
// to pnlContent. The options sit inside pnlContent, the panel handed to SetBusyParts, while the
// status row and the buttons stay outside it. Both radio buttons end up with the same parent,
// which is what makes Qt treat them as exclusive.
void TdlgEnableDisableRDP::BuildForm()
{
    auto* root = new QVBoxLayout(this);
    pnlContent = RdpDlgNamed(new QWidget(this), "pnlContent");
    auto* content = new QVBoxLayout(pnlContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(SectionHeader(RdpDlgText("Remote Desktop status"), "lblConnectionTitle"));
    rbEnableRDP = RdpDlgNamed(new QRadioButton(RdpDlgText("Allow remote connections to this computer")), "rbEnableRDP");
    content->addWidget(rbEnableRDP);
    content->addWidget(Description(RdpDlgText("Users can connect remotely using Remote Desktop."), "lblEnableDesc"));
    rbDisableRDP =
        RdpDlgNamed(new QRadioButton(RdpDlgText("Don't allow remote connections to this computer")), "rbDisableRDP");
    content->addWidget(rbDisableRDP);
    content->addWidget(
        Description(RdpDlgText("Users cannot connect remotely. Active sessions will be preserved."), "lblDisableDesc"));
    content->addWidget(SectionHeader(RdpDlgText("Options"), "lblOptionsTitle"));
    // The row layout has no owner until addLayout passes it to the content layout, so that call
    // must not be left out.
    const auto toggleRow = [content](QLabel* label, QCheckBox* toggle)
    {
        auto* row = new QHBoxLayout;
        row->addWidget(label, 1);
        row->addWidget(toggle);
        content->addLayout(row);
    };
    tsFirewallException = RdpDlgNamed(new QCheckBox, "tsFirewallException");
    // A starting value that LoadDialogOptions replaces with the stored option or its default.
    tsFirewallException->setChecked(true);
    toggleRow(
        RdpDlgNamed(new QLabel(RdpDlgText("Update Windows Firewall rules for Remote Desktop")), "lblFirewallException"),
        tsFirewallException);
    tsLogoffUsers = RdpDlgNamed(new QCheckBox, "tsLogoffUsers");
    lblLogoffUsers =
        RdpDlgNamed(new QLabel(RdpDlgText("Log off all users when disabling Remote Desktop")), "lblLogoffUsers");
    toggleRow(lblLogoffUsers, tsLogoffUsers);
    content->addStretch(1);
    root->addWidget(pnlContent, 1);

    auto* buttons = new QHBoxLayout;
    lblStatus = RdpDlgNamed(new QLabel, "lblStatus");
    ActivityIndicator = RdpDlgNamed(new QProgressBar, "ActivityIndicator");
    ActivityIndicator->setRange(0, 0); // a busy indicator that animates
    ActivityIndicator->setTextVisible(false);
    ActivityIndicator->setMaximumSize(48, 12);
    btnOK = RdpDlgNamed(new QPushButton(RdpDlgText("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = RdpDlgNamed(new QPushButton(RdpDlgText("Close")), "btnCancel");
    buttons->addWidget(ActivityIndicator);
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    resize(480, 345);

    // Choosing the other radio button toggles both, so the update runs twice per change; it merely
    // copies the current state and can be repeated freely.
    connect(rbEnableRDP, &QRadioButton::toggled, this, [this] { UpdateLogOffControls(); });
    connect(rbDisableRDP, &QRadioButton::toggled, this, [this] { UpdateLogOffControls(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { ApplySettings(); });
    // Goes through the overridden reject, so the same button cancels a running step and closes an
    // idle dialog.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// An empty server name stands for the local computer. This text is for display and logs; calls
// that reach the server get FServerName itself.
QString TdlgEnableDisableRDP::GetServerDisplayName() const
{
    return FServerName.isEmpty() ? RdpDlgText("Local Computer") : FServerName;
}

// Defaults are set first, so the check boxes get defined values even when there is no settings
// storage.
void TdlgEnableDisableRDP::LoadDialogOptions()
{
    TEnableDisableRDPOptions options;
    options.SetDefaults();
    if (const auto& storage = SettingsManager().Storage())
        options.LoadFromStorage(*storage, OptionsSection);
    tsFirewallException->setChecked(options.ModifyFirewall);
    tsLogoffUsers->setChecked(options.LogOffUsers);
}

// Saves the two check boxes but not the chosen switch state, which is read from the server for
// each dialog. Without a storage nothing is saved.
void TdlgEnableDisableRDP::SaveDialogOptions()
{
    TEnableDisableRDPOptions options;
    options.ModifyFirewall = tsFirewallException->isChecked();
    options.LogOffUsers = tsLogoffUsers->isChecked();
    if (const auto& storage = SettingsManager().Storage())
        options.SaveToStorage(*storage, OptionsSection);
}

// Only greys the log-off option and leaves its check mark as it is, so the preference survives a
// change to "allow" and back. ApplySettings therefore has to test the radio button as well as the
// check box.
void TdlgEnableDisableRDP::UpdateLogOffControls()
{
    const bool disabling = rbDisableRDP->isChecked();
    tsLogoffUsers->setEnabled(disabling);
    lblLogoffUsers->setEnabled(disabling);
}

void TdlgEnableDisableRDP::UpdateActions()
{
    // OK waits for the task of an abandoned step as well: a second switch never runs beside the first.
    btnOK->setEnabled(!IsBusy() && !IsLoading());
}

// The text is stored before the busy state changes, because BusyShown copies it from FStatusText
// into the label.
void TdlgEnableDisableRDP::ShowStep(bool busy, const QString& statusText)
{
    FStatusText = statusText;
    SetBusy(busy);
}

// An idle dialog or an empty text hides the label. Progress texts sent by the worker in
// ApplySettings go straight to the label, so a later pass through here replaces them with
// FStatusText.
void TdlgEnableDisableRDP::BusyShown()
{
    lblStatus->setText(FStatusText);
    lblStatus->setVisible(IsBusy() && !FStatusText.isEmpty());
}

// An abandoned change can finish after the dialog has stopped waiting for it, so the state is read
// again here, when the result on the server is settled. While another step is busy the flag stays
// set.
void TdlgEnableDisableRDP::ReadEnded()
{
    UpdateActions();
    if (FRereadAfterTask && !IsBusy())
    {
        // Cleared before the new read starts, otherwise the end of that read would start yet
        // another one.
        FRereadAfterTask = false;
        LoadCurrentState();
    }
}

void TdlgEnableDisableRDP::LoadCurrentState()
{
    // Marks the step as a plain read, so cancelling it does not ask for a second read.
    FApplying = false;
    ShowStep(true, RdpDlgText("Reading current status..."));
    FTimeoutTimer->start();
    // Copied so that the worker uses its own string and does not reach into the dialog.
    const QString server = FServerName;
    RunRead(
        NewReadToken(), [server] { return GetRDPStatus(server); },
        [this](std::optional<TRDPStatus> status, const QString& error)
        {
            FTimeoutTimer->stop();
            // No status means that the task itself failed, and error says why. A status can also
            // report failure through IsAvailable, so both kinds end in OnStateLoaded with success
            // false.
            if (status)
                OnStateLoaded(status->IsAvailable, status->AllowTSConnections, status->ErrorMessage);
            else
                OnStateLoaded(false, false, error);
        });
}

// On success the radio button follows the server and the dialog stays open. On failure the dialog
// reports the error and closes, since there is no known state to change. This also holds for the
// new read after an abandoned step, where a failure replaces the earlier cancelled or timed-out
// result with rdpFailed.
void TdlgEnableDisableRDP::OnStateLoaded(bool success, bool enabled, const QString& errorText)
{
    // The busy state ends before the prompt below, so the dialog does not look as if it were still
    // working while the message is open.
    ShowStep(false, QString());
    if (success)
    {
        FInitialStateLoaded = true;
        (enabled ? rbEnableRDP : rbDisableRDP)->setChecked(true);
        LogDebug(RdpDlgCategory,
                 enabled ? QStringLiteral("Current state: RDP enabled on %s")
                         : QStringLiteral("Current state: RDP disabled on %s"),
                 {GetServerDisplayName()});
        UpdateLogOffControls();
        return;
    }
    LogError(RdpDlgCategory, RdpDlgText("Couldn't read RDP status from %s: %s"), {GetServerDisplayName(), errorText});
    ShowMessagePrompt(TMessageKind::mkError, windowTitle(), FriendlyErrorText(ClassifyError(errorText), errorText));
    FOperationResult = TEnableDisableRDPResult::rdpFailed;
    // Calls the base version directly: the step is over, so the cancel branch of the override has
    // no part in this.
    QDialog::reject();
}

// Reads the controls on the main thread, then runs the change, its audit record and the optional
// log-off as one background task. One run of the timer covers the whole task, so a slow log-off
// can time out although the switch has already been made.
void TdlgEnableDisableRDP::ApplySettings()
{
    // The second test covers an abandoned task that is still running while the dialog is no longer
    // busy.
    if (IsBusy() || IsLoading())
        return;
    const QString server = FServerName;
    const bool enable = rbEnableRDP->isChecked();
    const bool modifyFirewall = tsFirewallException->isChecked();
    // The check box keeps its mark while it is disabled, so the radio button decides whether it
    // counts.
    const bool logOffUsers = rbDisableRDP->isChecked() && tsLogoffUsers->isChecked();
    // CancelRead looks at this to decide whether the server has to be read again.
    FApplying = true;
    if (enable)
    {
        ShowStep(true, RdpDlgText("Enabling Remote Desktop..."));
        LogInfo(RdpDlgCategory, RdpDlgText("Enabling RDP on server: %s"), {GetServerDisplayName()});
    }
    else
    {
        ShowStep(true, RdpDlgText("Disabling Remote Desktop..."));
        LogInfo(RdpDlgCategory, RdpDlgText("Disabling RDP on server: %s"), {GetServerDisplayName()});
    }
    FTimeoutTimer->start();
    const std::shared_ptr<ICancellationToken> token = NewReadToken();
    // The status updates below may arrive after the dialog is gone; this pointer turns null then,
    // where a plain one would dangle.
    const QPointer<TdlgEnableDisableRDP> dialog(this);
    struct TApplied
    {
        bool Success = false;
        QString ErrorText;
        TLogOffResult LogOff;
    };
    RunRead(
        token,
        [server, enable, modifyFirewall, logOffUsers, token, dialog]
        {
            TApplied applied;
            // The audit record and the log lines need a name, so an empty one becomes "localhost"
            // here; the calls that act on the server still get the original.
            const QString display = server.isEmpty() ? QStringLiteral("localhost") : server;
            applied.Success = SetRDPStatus(server, enable, modifyFirewall, applied.ErrorText);
            // Written before the token is tested, so a change that was cancelled or timed out
            // meanwhile is still on record, with its real outcome.
            WriteAuditRecord(enable ? QStringLiteral("enable-rdp") : QStringLiteral("disable-rdp"),
                             TAuditTarget::OfServer(display), applied.Success, 0);
            // Cancelling cannot undo the switch, but it does prevent the log-off from starting.
            // LogOff keeps its default value on this path.
            if (token->IsCancelled() || !applied.Success || !logOffUsers || enable)
                return applied;
            // What the step does now shows in the status line, while the dialog lives and the step stands.
            const auto showStatus = [dialog, token](const QString& text)
            {
                // Widgets may be touched on the main thread only, so the text is sent there. Token
                // and dialog are tested when the text arrives, not when it is sent, because the
                // step may be given up in between.
                RunOnMain(qApp,
                          [dialog, token, text]
                          {
                              if (!token->IsCancelled() && dialog)
                                  dialog->lblStatus->setText(text);
                          });
            };
            showStatus(RdpDlgText("Logging off users..."));
            // This call does not get the token, so cancelling while it runs does not stop it; the
            // token is looked at again once it returns.
            applied.LogOff = LogOffAllUsers(server);
            if (token->IsCancelled())
                return applied;
            const TLogOffResult& logOff = applied.LogOff;
            if (logOff.SuccessCount > 0)
            {
                LogInfo(RdpDlgCategory, RdpDlgText("Logged off %d users on server: %s"),
                        {logOff.SuccessCount, display});
                showStatus(Format(RdpDlgText("Logged off %d users"), {logOff.SuccessCount}));
            }
            else if (logOff.TotalSessions == 0)
                LogDebug(RdpDlgCategory, QStringLiteral("No active users to log off on server: %s"), {display});
            if (logOff.FailureCount > 0)
                LogWarning(RdpDlgCategory, RdpDlgText("Couldn't log off %d sessions on server %s: %s"),
                           {logOff.FailureCount, display, logOff.ErrorMessage});
            return applied;
        },
        [this, enable](std::optional<TApplied> applied, const QString& error)
        {
            // Stopped before the result is handled, since OnApplyCompleted can open a prompt and
            // the timer must not fire for a finished step.
            FTimeoutTimer->stop();
            if (applied)
                OnApplyCompleted(applied->Success, applied->ErrorText, enable, applied->LogOff);
            else
                OnApplyCompleted(false, error, enable, TLogOffResult());
        });
}

// A failed switch leaves the dialog open for another attempt, with rdpFailed as the result if the
// user closes it instead. A successful one closes it with rdpSuccess, even when some users could
// not be logged off; that part is reported as a warning.
void TdlgEnableDisableRDP::OnApplyCompleted(bool success, const QString& errorText, bool enabled,
                                            const TLogOffResult& logOff)
{
    ShowStep(false, QString());
    if (!success)
    {
        FOperationResult = TEnableDisableRDPResult::rdpFailed;
        LogError(RdpDlgCategory, RdpDlgText("Couldn't configure RDP on %s: %s"), {GetServerDisplayName(), errorText});
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(), FriendlyErrorText(ClassifyError(errorText), errorText));
        return;
    }
    FOperationResult = TEnableDisableRDPResult::rdpSuccess;
    // The window behind the dialog says what changed once the dialog has closed.
    if (enabled)
        ShowNotice(parentWidget(), TLangText("Remote Desktop enabled on %s", {GetServerDisplayName()}));
    else if (logOff.SuccessCount > 0)
        ShowNotice(parentWidget(), TLangText("Remote Desktop disabled on %s; %d users logged off",
                                             {GetServerDisplayName(), logOff.SuccessCount}));
    else
        ShowNotice(parentWidget(), TLangText("Remote Desktop disabled on %s", {GetServerDisplayName()}));
    LogInfo(RdpDlgCategory,
            enabled ? RdpDlgText("RDP enabled successfully on server: %s")
                    : RdpDlgText("RDP disabled successfully on server: %s"),
            {GetServerDisplayName()});
    // The switch took effect; users that are still logged on are named before the dialog closes.
    if (logOff.FailureCount > 0)
        ShowMessagePrompt(
            TMessageKind::mkWarning, windowTitle(),
            Format(RdpDlgText("Remote Desktop was turned off, but %d of %d sessions couldn't be logged off."),
                   {logOff.FailureCount, logOff.TotalSessions}));
    else if (!logOff.ErrorMessage.isEmpty())
        ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(),
                          Format(RdpDlgText("Remote Desktop was turned off, but the users couldn't be logged off: %s"),
                                 {logOff.ErrorMessage}));
    // Comes after the prompts, which use this dialog's title; it ends in done, where the options
    // are saved.
    QDialog::accept();
}

// Gives up the current step without closing the dialog. The task may still change the server, so a
// new read is requested for the moment it ends.
void TdlgEnableDisableRDP::OnTimeoutTimer()
{
    FTimeoutTimer->stop();
    // A timer event can already be waiting when the step finishes or is cancelled; it is then
    // ignored.
    if (!IsBusy() || !IsLoading())
        return;
    FOperationResult = TEnableDisableRDPResult::rdpTimeout;
    // Set before the cancel and the prompt, because ReadEnded may look at it as soon as the task
    // ends.
    FRereadAfterTask = true;
    FStatusText.clear();
    // The base version is named on purpose: the override would set the result to rdpCancelled and
    // log a cancellation by the user.
    TBackgroundDialog::CancelRead();
    LogWarning(RdpDlgCategory, RdpDlgText("Operation timed out for server: %s"), {GetServerDisplayName()});
    ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(),
                      FriendlyErrorText(TRDPErrorCategory::recTimeout, QString()));
}

// While a step is busy this gives up the step and keeps the dialog open; a further call closes it.
// The result set by the last step is left as it is when closing.
void TdlgEnableDisableRDP::reject()
{
    if (IsBusy())
        CancelRead();
    else
        QDialog::reject();
}

// Unlike a time-out, which requests a new read after both kinds of step, this requests one only
// for a change, as an abandoned read cannot have altered the server.
void TdlgEnableDisableRDP::CancelRead()
{
    FTimeoutTimer->stop();
    FRereadAfterTask = FApplying; // a cancelled switch may still take effect
    FStatusText.clear();
    TBackgroundDialog::CancelRead();
    FOperationResult = TEnableDisableRDPResult::rdpCancelled;
    LogDebug(RdpDlgCategory, QStringLiteral("User cancelled operation for server: %s"), {GetServerDisplayName()});
}

// QDialog's accept and reject both end here, so the options are saved however the dialog is
// closed, including after a failure or without any change.
void TdlgEnableDisableRDP::done(int result)
{
    SaveDialogOptions();
    QDialog::done(result);
}

// Blocks until the dialog has closed. An empty name passes the check and means the local computer;
// a rejected name returns rdpFailed without creating a dialog. Closing the dialog without applying
// anything returns rdpCancelled, the initial result.
TEnableDisableRDPResult ShowEnableDisableRDPDialog(const QString& serverName)
{
    if (!IsValidServerName(serverName))
    {
        LogWarning(RdpDlgCategory, RdpDlgText("Invalid server name: %s"), {serverName});
        ShowMessagePrompt(TMessageKind::mkWarning, RdpDlgText("Remote Desktop"),
                          RdpDlgText("The specified server name contains invalid characters."));
        return TEnableDisableRDPResult::rdpFailed;
    }
    TdlgEnableDisableRDP dialog(QApplication::activeWindow(), serverName);
    LocalizeForm(&dialog);
    // Replaces the short title from the constructor and follows LocalizeForm, so it is the title
    // that stands. The prompts opened by the dialog take it over through windowTitle.
    dialog.setWindowTitle(Format(RdpDlgText("Configure Remote Desktop - %s"), {dialog.GetServerDisplayName()}));
    LogDebug(RdpDlgCategory, QStringLiteral("Dialog opened for server: %s"), {dialog.GetServerDisplayName()});
    dialog.exec();
    return dialog.OperationResult();
}

#include "moc_Tools.EnableDisableRDP.Dialog.cpp"
