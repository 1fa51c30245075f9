// The "Software Update" dialog: runs a check on demand (showing "checking" for at least 5 seconds), shows
// the offered release with its notes, downloads the installer with a progress bar and hands it over; opened
// from the notice bar it shows the release already found without checking again.
#pragma once

#include "AutoUpdate.Types.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class TUpdateProgressBar;
class TUpdateSpinner;

enum class TDialogState
{
    dsChecking,
    dsUpdateAvailable,
    dsNoUpdates,
    dsDownloading,
    dsReadyToInstall,
    dsError
};

class TdlgCheckForUpdates : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinDisplayMs = 5000;

    explicit TdlgCheckForUpdates(QWidget* owner = nullptr);
    ~TdlgCheckForUpdates() override;

    void StartCheck();
    // Shows a release without checking (opened from the notice bar).
    void ShowRelease(const TReleaseInfo& release);
    TDialogState State() const { return FState; }
    QString LastError() const { return FLastError; }
    bool MinDisplayRunning() const;
    // The end of the minimum display time (the timer's handler).
    void MinDisplayElapsed();
    QString NotesText() const;
    double TargetPercent() const { return FTargetPercent; }

    void UpdateClick();
    void SkipVersionClick();
    void RemindLaterClick();
    void TryAgainClick();
    void InstallNowClick();
    void InstallLaterClick();
    void CancelClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // What failed, for the error state's headings: the check, the download or the start of the installer.
    enum class TFailure
    {
        fCheck,
        fDownload,
        fInstall
    };

    QWidget* BuildPanel(const QString& name, const QString& icon, const QString& caption, QLabel** line,
                        QLabel** title = nullptr);
    void ShowError(TFailure failure, const QString& message);
    void HookManager();
    void UnhookManager();
    void StopAll();
    void ApplyPendingResult();
    void ShowState(TDialogState state);
    void DownloadProgress(const TDownloadProgress& progress);
    void AnimateProgress();

    TDialogState FState = TDialogState::dsChecking;
    bool FDisplayOnly = false;
    QString FLastError;
    TFailure FFailure = TFailure::fCheck;
    TReleaseInfo FReleaseInfo;
    TUpdateCheckResult FPendingResult;
    bool FHasPendingResult = false;
    bool FUnhooked = false;
    QTimer* FMinDisplayTimer;
    QTimer* FProgressAnimTimer;
    double FDownloadPercent = 0;
    double FTargetPercent = 0;

    QLabel* FSubtitle;
    QStackedWidget* FPages;
    QWidget* FPanels[6] = {};
    TUpdateSpinner* FSpinner;
    QLabel* FCurrentVersion;
    QLabel* FNewVersion;
    QLabel* FReleaseDate;
    QPlainTextEdit* FNotes;
    QLabel* FNoUpdatesLine;
    QLabel* FErrorLine;
    QLabel* FErrorCaption = nullptr;
    QLabel* FProgressLine;
    QLabel* FSpeedLine;
    TUpdateProgressBar* FProgressBar;
    QPushButton* btnClose;
    QPushButton* btnUpdate;
    QPushButton* btnSkipVersion;
    QPushButton* btnRemindLater;
    QPushButton* btnTryAgain;
    QPushButton* btnInstallNow;
    QPushButton* btnInstallLater;
    QPushButton* btnCancel;
};

// Plain release notes as bullet lines; "Version " headings stay, apart from the previous line.
QString FormatReleaseNotes(const QString& description);

// Opens the dialog with a check, modally, over the application's main window.
void ShowCheckForUpdatesDialog(QWidget* owner = nullptr);
// Opens the dialog for a release already found, modally.
void ShowReleaseDialog(const TReleaseInfo& release, QWidget* owner = nullptr);
