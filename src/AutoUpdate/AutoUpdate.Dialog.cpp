/*
 * Shows a software update as a stack of pages, one per TDialogState, and passes the user's choices
 * to the update manager. ShowState is the single place that switches page, subtitle and buttons;
 * the manager's callbacks, the timers and the click handlers all lead to it. A check's result is
 * parked until the minimum display time is over, and download progress sets a target that a timer
 * moves the bar towards. The dialog occupies the shared manager's callbacks while it is open and
 * has to give them up before it goes, which StopAll and the destructor see to.
 */
#include "AutoUpdate.Dialog.h"

#include "AutoUpdate.Manager.h"
#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.Logger.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace AutoUpdateDialog
{
const QString LogCategory = QStringLiteral("AutoUpdate");
// Interval of the spinner and of the progress bar's animation, about 60 steps a second.
constexpr int ProgressAnimMs = 16;

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Single-path icons on a 24 x 24 view box.
const char* const IconRefresh = "M20 12a8 8 0 1 1-2.34-5.66M20 4v4h-4";
const char* const IconCheck = "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20M7 12l3.5 3.5L17 9";
const char* const IconAlert = "M12 2L1.5 21h21zM12 9v5M12 17.5v.5";
const char* const IconDownload = "M12 3v12M7 10l5 5l5-5M4 19h16";
const char* const IconBadge =
    "M12 2l2.6 2.2l3.4-.3l.8 3.3l2.9 1.8l-1.3 3.2l1.3 3.2l-2.9 1.8l-.8 3.3l-3.4-.3L12 "
    "22l-2.6-2.2l-3.4.3l-.8-3.3l-2.9-1.8l1.3-3.2l-1.3-3.2l2.9-1.8l.8-3.3l3.4.3zM8.5 12l2.5 2.5l4.5-4.5";

// Draws the path as a line icon by wrapping it in a small SVG. The pixmap is allocated in device
// pixels but painted in logical ones: size 48 at a ratio of 2 gives 96 x 96 pixels that still take
// up 48 x 48 on screen.
QPixmap IconPixmap(const char* path, int size, const QColor& color)
{
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='%1' "
                                       "fill='none' stroke='%2' stroke-width='1.5' stroke-linecap='round' "
                                       "stroke-linejoin='round'/></svg>")
                            .arg(QString::fromLatin1(path), color.name(QColor::HexRgb));
    QSvgRenderer renderer(svg.toUtf8());
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

// The colour is taken from the parent's palette once, when the label is built; a later palette
// change doesn't recolour the finished pixmap.
QLabel* IconLabel(const char* path, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QColor color = parent->palette().color(QPalette::Disabled, QPalette::Text);
    color.setAlpha(255);
    label->setPixmap(IconPixmap(path, size, color));
    label->setFixedSize(size, size);
    return label;
}
} // namespace AutoUpdateDialog

using namespace AutoUpdateDialog;

// A grey arc that turns while a check runs.
class TUpdateSpinner : public QWidget
{
public:
    explicit TUpdateSpinner(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
    {
        setFixedSize(96, 96);
        FTimer->setInterval(ProgressAnimMs);
        connect(FTimer, &QTimer::timeout, this,
                [this]
                {
                    // 180 frames of 16 ms make one cycle of about 2.9 seconds.
                    FFrame = (FFrame + 1) % 180;
                    update();
                });
    }
    void Start() { FTimer->start(); }
    void Stop() { FTimer->stop(); }
    bool Running() const { return FTimer->isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(0.4, 0.4, 0.4), 5 * width() / 100.0);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double t = FFrame / 180.0;
        // The arc grows to three quarters and shrinks again while the whole turns three times.
        const double span = 36 + 234 * std::sin(t * M_PI);
        // At t = 0.5 the span is 270 degrees and the start is -540. Over the whole cycle the start
        // runs to -1080, three full turns, so the jump back to frame 0 isn't visible.
        const double start = -1080.0 * t;
        // The inset of a tenth leaves room for the thick pen: at 96 pixels the box starts 9.6 in,
        // and half the pen's width is 2.4.
        const QRectF box(width() * 0.1, height() * 0.1, width() * 0.8, height() * 0.8);
        // drawArc counts in sixteenths of a degree, and negative angles run clockwise.
        painter.drawArc(box, int(start * 16), int(-span * 16));
    }

private:
    QTimer* FTimer;
    int FFrame = 0;
};

// A bar of fixed size that shows exactly the percentage it was last given. The smooth movement
// comes from the dialog, which calls SetPercent at each animation step.
class TUpdateProgressBar : public QWidget
{
public:
    explicit TUpdateProgressBar(QWidget* parent) : QWidget(parent) { setFixedSize(360, 6); }
    void SetPercent(double percent)
    {
        FPercent = percent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawPercentBar(painter, QRectF(rect()), FPercent, height());
    }

private:
    double FPercent = 0;
};

// Turns free-form notes into a uniform list: blank lines go, "Version ..." lines become headings
// with a blank line in front unless they come first, and the rest become bullets. "Version 2.1",
// "* Faster start" and "New icons" give the heading followed by "•  Faster start" and "•  New
// icons".
QString FormatReleaseNotes(const QString& description)
{
    QStringList out;
    // CR LF pairs are replaced first, so that the second replacement meets only single CRs.
    const QString normalized =
        QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (QString line : normalized.split(u'\n'))
    {
        // Trimming comes before the marker tests, so indented items are recognised too, though
        // their nesting is lost.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // The same words the API client puts above each release when it merges the notes of
        // several.
        if (line.startsWith(QStringLiteral("Version ")))
        {
            if (!out.isEmpty())
                out << QString();
            out << line;
        }
        else if (line.startsWith(QStringLiteral("* ")) || line.startsWith(QStringLiteral("- ")) ||
                 line.startsWith(QStringLiteral("\u00B7 ")))
            out << QStringLiteral("\u2022  ") + line.mid(2);
        else if (line.startsWith(u'\u2022'))
            out << line;
        else
            out << QStringLiteral("\u2022  ") + line;
    }
    return out.join(u'\n');
}

// Builds all pages and buttons at once, then the timers, then attaches to the manager. ShowState
// comes last because it touches the pages, labels, buttons, spinner and animation timer, which
// must all exist by then. No check is started here; StartCheck or ShowRelease decides what the
// dialog is for.
TdlgCheckForUpdates::TdlgCheckForUpdates(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgCheckForUpdates"));
    setWindowTitle(T("Software Update"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    LogInfo(LogCategory, T("Check for updates dialog opened"));

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFixedHeight(72);
    auto* title = new QLabel(T("Software Update"), header);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    FSubtitle = new QLabel(header);
    FSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    auto* titles = new QVBoxLayout;
    titles->addWidget(title);
    titles->addWidget(FSubtitle);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 8);
    headerLayout->addWidget(IconLabel(IconRefresh, 48, header));
    headerLayout->addSpacing(16);
    headerLayout->addLayout(titles, 1);

    FPages = new QStackedWidget(this);
    // Texts from the release service are shown as they are, never as markup.
    FSubtitle->setTextFormat(Qt::PlainText);
    FPages->setObjectName(QStringLiteral("pnlContent"));
    // Checking.
    {
        auto* panel = new QWidget(FPages);
        panel->setObjectName(QStringLiteral("pnlChecking"));
        auto* layout = new QVBoxLayout(panel);
        FSpinner = new TUpdateSpinner(panel);
        layout->addWidget(FSpinner, 0, Qt::AlignHCenter);
        auto* text = new QLabel(T("Checking for updates..."), panel);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        // Panels are stored under the state's numeric value, the same index ShowState uses to find
        // them.
        FPanels[int(TDialogState::dsChecking)] = panel;
    }
    // Update available.
    {
        auto* panel = new QWidget(FPages);
        panel->setObjectName(QStringLiteral("pnlUpdateAvailable"));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(24, 4, 24, 8);
        auto* versions = new QHBoxLayout;
        FCurrentVersion = new QLabel(panel);
        FCurrentVersion->setObjectName(QStringLiteral("lblCurrentVersion"));
        FNewVersion = new QLabel(panel);
        FNewVersion->setObjectName(QStringLiteral("lblNewVersion"));
        QFont large = FNewVersion->font();
        large.setPointSizeF(large.pointSizeF() * 1.6);
        large.setWeight(QFont::DemiBold);
        FNewVersion->setFont(large);
        for (QLabel* label : {FCurrentVersion, FNewVersion})
            label->setTextFormat(Qt::PlainText);
        versions->addWidget(FCurrentVersion);
        versions->addWidget(new QLabel(QStringLiteral("\u2192"), panel));
        versions->addWidget(FNewVersion);
        versions->addStretch(1);
        layout->addLayout(versions);
        FReleaseDate = new QLabel(panel);
        FReleaseDate->setObjectName(QStringLiteral("lblReleaseDate"));
        FReleaseDate->setTextFormat(Qt::PlainText);
        layout->addWidget(FReleaseDate);
        layout->addWidget(new QLabel(T("What's new"), panel));
        // The notes sit padded on a button-face background.
        auto* notesBox = new QWidget(panel);
        notesBox->setObjectName(QStringLiteral("pnlReleaseNotes"));
        notesBox->setAutoFillBackground(true);
        notesBox->setBackgroundRole(QPalette::Button);
        auto* notesLayout = new QVBoxLayout(notesBox);
        notesLayout->setContentsMargins(12, 8, 12, 8);
        FNotes = new QPlainTextEdit(notesBox);
        FNotes->setObjectName(QStringLiteral("memoReleaseNotes"));
        FNotes->setReadOnly(true);
        FNotes->setFrameShape(QFrame::NoFrame);
        FNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QPalette notesPalette = FNotes->palette();
        // Base is the colour a text editor fills its background with; taking it from Button makes
        // the notes blend into the box around them.
        notesPalette.setColor(QPalette::Base, notesPalette.color(QPalette::Button));
        FNotes->setPalette(notesPalette);
        notesLayout->addWidget(FNotes);
        layout->addWidget(notesBox, 1);
        FPanels[int(TDialogState::dsUpdateAvailable)] = panel;
    }
    FPanels[int(TDialogState::dsNoUpdates)] = BuildPanel(QStringLiteral("pnlNoUpdates"), QString::fromLatin1(IconCheck),
                                                         T("No updates available"), &FNoUpdatesLine);
    // The heading is handed out as well as the line, because ShowState rewrites it to say which
    // step failed.
    FPanels[int(TDialogState::dsError)] = BuildPanel(QStringLiteral("pnlError"), QString::fromLatin1(IconAlert),
                                                     T("Couldn't check for updates"), &FErrorLine, &FErrorCaption);
    FErrorCaption->setObjectName(QStringLiteral("lblErrorCaption"));
    FErrorLine->setObjectName(QStringLiteral("lblError"));
    FErrorLine->setText(T("Check the internet connection and try again."));
    FPanels[int(TDialogState::dsDownloading)] =
        BuildPanel(QStringLiteral("pnlDownloading"), QString::fromLatin1(IconDownload), T("Downloading update..."),
                   &FProgressLine);
    {
        // BuildPanel leaves icon, heading, line and stretch at positions 0 to 3. Putting the bar
        // at 2 moves the line to 3 and the stretch to 4, so the speed inserted at 4 lands between
        // them. A change to BuildPanel's order has to be matched here.
        auto* layout = qobject_cast<QVBoxLayout*>(FPanels[int(TDialogState::dsDownloading)]->layout());
        FProgressBar = new TUpdateProgressBar(FPanels[int(TDialogState::dsDownloading)]);
        FProgressBar->setObjectName(QStringLiteral("pbDownload"));
        layout->insertWidget(2, FProgressBar, 0, Qt::AlignHCenter);
        FSpeedLine = new QLabel(FPanels[int(TDialogState::dsDownloading)]);
        FSpeedLine->setObjectName(QStringLiteral("lblSpeed"));
        layout->insertWidget(4, FSpeedLine, 0, Qt::AlignHCenter);
    }
    // This page's text is fixed, so its label needs no member.
    QLabel* readyText = nullptr;
    FPanels[int(TDialogState::dsReadyToInstall)] = BuildPanel(
        QStringLiteral("pnlReadyToInstall"), QString::fromLatin1(IconBadge), T("Ready to install"), &readyText);
    readyText->setText(
        T("The update has been downloaded. Click \"Install Now\" to close the application and start the installer."));
    // Each state must have its panel by now. The order in the stack doesn't matter, as pages are
    // selected by pointer.
    for (QWidget* panel : FPanels)
        FPages->addWidget(panel);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setFixedHeight(41);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 8, 8, 8);
    const auto button = [bottom](const char* name, const QString& caption)
    {
        auto* created = new QPushButton(caption, bottom);
        created->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise. With that off, Enter
        // goes to the button ShowState makes the default, not to whichever has the focus.
        created->setAutoDefault(false);
        return created;
    };
    // The doubled ampersand shows as a single one; one alone would mark a shortcut letter.
    btnUpdate = button("btnUpdate", T("Download && Install"));
    btnSkipVersion = button("btnSkipVersion", T("Skip version"));
    btnRemindLater = button("btnRemindLater", T("Remind later"));
    btnTryAgain = button("btnTryAgain", T("Try again"));
    btnInstallNow = button("btnInstallNow", T("Install now"));
    btnInstallLater = button("btnInstallLater", T("Later"));
    btnClose = button("btnClose", T("Close"));
    btnCancel = button("btnCancel", T("Cancel"));
    // Hidden buttons take up no space in the layout, so whichever of these a state shows stand
    // together at the left.
    for (QPushButton* left : {btnUpdate, btnSkipVersion, btnRemindLater, btnTryAgain, btnInstallNow, btnInstallLater})
        bottomLayout->addWidget(left);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(btnClose);
    bottomLayout->addWidget(btnCancel);
    connect(btnUpdate, &QPushButton::clicked, this, [this] { UpdateClick(); });
    connect(btnSkipVersion, &QPushButton::clicked, this, [this] { SkipVersionClick(); });
    connect(btnRemindLater, &QPushButton::clicked, this, [this] { RemindLaterClick(); });
    connect(btnTryAgain, &QPushButton::clicked, this, [this] { TryAgainClick(); });
    connect(btnInstallNow, &QPushButton::clicked, this, [this] { InstallNowClick(); });
    connect(btnInstallLater, &QPushButton::clicked, this, [this] { InstallLaterClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    // Close is hidden while a check or a download runs, so there is nothing to cancel on this
    // path.
    connect(btnClose, &QPushButton::clicked, this,
            [this]
            {
                StopAll();
                done(QDialog::Rejected);
            });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(FPages, 1);
    layout->addWidget(bottom);
    resize(480, 320);

    // Keeps the checking page up for at least MinDisplayMs, so that a quick answer doesn't make it
    // flash by.
    FMinDisplayTimer = new QTimer(this);
    FMinDisplayTimer->setSingleShot(true);
    FMinDisplayTimer->setInterval(MinDisplayMs);
    connect(FMinDisplayTimer, &QTimer::timeout, this, [this] { MinDisplayElapsed(); });
    // Repeats until AnimateProgress reaches the target or the state leaves downloading.
    FProgressAnimTimer = new QTimer(this);
    FProgressAnimTimer->setInterval(ProgressAnimMs);
    connect(FProgressAnimTimer, &QTimer::timeout, this, [this] { AnimateProgress(); });
    HookManager();
    ShowState(TDialogState::dsChecking);
}

// The manager's callbacks capture this dialog, so they must be gone before it is. After StopAll
// the call here does nothing.
TdlgCheckForUpdates::~TdlgCheckForUpdates()
{
    LogInfo(LogCategory, T("Check for updates dialog closed"));
    UnhookManager();
}

// Builds the common page of icon, heading and one text line, stacked from the top. The line
// parameter is written unconditionally and must not be null; title may be null when the caller has
// no use for the heading.
QWidget* TdlgCheckForUpdates::BuildPanel(const QString& name, const QString& icon, const QString& caption,
                                         QLabel** line, QLabel** title)
{
    auto* panel = new QWidget(FPages);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(IconLabel(icon.toLatin1().constData(), 96, panel), 0, Qt::AlignHCenter);
    auto* heading = new QLabel(caption, panel);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    if (title)
        *title = heading;
    *line = new QLabel(panel);
    (*line)->setTextFormat(Qt::PlainText);
    (*line)->setWordWrap(true);
    (*line)->setAlignment(Qt::AlignHCenter);
    layout->addWidget(*line);
    layout->addStretch(1);
    return panel;
}

// Each callback is a single slot on the shared manager, so attaching replaces whatever was set
// there before. The callbacks capture this and are valid only as long as the dialog lives.
void TdlgCheckForUpdates::HookManager()
{
    TAutoUpdateManager& manager = AutoUpdateManager();
    manager.OnCheckStarted = [this](QObject*)
    {
        if (!FDisplayOnly)
            ShowState(TDialogState::dsChecking);
    };
    manager.OnCheckCompleted = [this](QObject*, const TUpdateCheckResult& result)
    {
        // A dialog opened to show one given release must not be turned to another page by a check
        // running in the background.
        if (FDisplayOnly)
            return;
        // The result is stored first. While the minimum display timer runs it waits there for
        // MinDisplayElapsed; otherwise it is applied at once.
        FPendingResult = result;
        FHasPendingResult = true;
        if (!FMinDisplayTimer->isActive())
            ApplyPendingResult();
    };
    manager.OnDownloadProgress = [this](QObject*, const TDownloadProgress& progress) { DownloadProgress(progress); };
    manager.OnDownloadCompleted = [this](QObject*, const QString&, bool success, const QString& error)
    {
        if (success)
            ShowState(TDialogState::dsReadyToInstall);
        else
            ShowError(TFailure::fDownload, error);
    };
}

// Works once per dialog. Without FUnhooked, a second call from the destructor could clear
// callbacks that another dialog has attached in the meantime. HasInstance is asked first, so the
// manager isn't requested when it no longer exists.
void TdlgCheckForUpdates::UnhookManager()
{
    if (FUnhooked || !TAutoUpdateManager::HasInstance())
        return;
    FUnhooked = true;
    TAutoUpdateManager& manager = AutoUpdateManager();
    manager.OnCheckStarted = nullptr;
    manager.OnCheckCompleted = nullptr;
    manager.OnDownloadProgress = nullptr;
    manager.OnDownloadCompleted = nullptr;
}

// The common step of the closing paths: after it neither the manager nor a timer changes the
// dialog again. It can be called repeatedly, but it can't be undone, since nothing attaches the
// callbacks a second time.
void TdlgCheckForUpdates::StopAll()
{
    UnhookManager();
    FMinDisplayTimer->stop();
    FProgressAnimTimer->stop();
    FSpinner->Stop();
    FHasPendingResult = false;
}

bool TdlgCheckForUpdates::MinDisplayRunning() const
{
    return FMinDisplayTimer->isActive();
}

void TdlgCheckForUpdates::StartCheck()
{
    // Drops a result left from an earlier check, so the timer can't apply it to the new one.
    FHasPendingResult = false;
    // Started before the check is requested, so that even an immediate answer waits out the
    // minimum display time.
    FMinDisplayTimer->start();
    ShowState(TDialogState::dsChecking);
    AutoUpdateManager().CheckForUpdatesNow();
}

// Shows a release that is already known, without asking the service. FReleaseInfo has to be set
// before ShowState, which fills the page from it.
void TdlgCheckForUpdates::ShowRelease(const TReleaseInfo& release)
{
    FDisplayOnly = true;
    FReleaseInfo = release;
    ShowState(TDialogState::dsUpdateAvailable);
}

// Applies a result that arrived early. If none has arrived, nothing changes here, and
// OnCheckCompleted applies it directly when it comes.
void TdlgCheckForUpdates::MinDisplayElapsed()
{
    FMinDisplayTimer->stop();
    ApplyPendingResult();
}

void TdlgCheckForUpdates::ApplyPendingResult()
{
    if (!FHasPendingResult)
        return;
    // Cleared before the result is used, so each result is applied once.
    FHasPendingResult = false;
    if (FPendingResult.Success && FPendingResult.HasUpdate)
    {
        FReleaseInfo = FPendingResult.Release;
        ShowState(TDialogState::dsUpdateAvailable);
    }
    else if (FPendingResult.Success)
        ShowState(TDialogState::dsNoUpdates);
    else
        ShowError(TFailure::fCheck, FPendingResult.ErrorMessage);
}

// Both values are stored before the switch because ShowState reads them to fill the error page.
void TdlgCheckForUpdates::ShowError(TFailure failure, const QString& message)
{
    FFailure = failure;
    FLastError = message;
    ShowState(TDialogState::dsError);
}

QString TdlgCheckForUpdates::NotesText() const
{
    return FNotes->toPlainText();
}

// Starts from a common base, with the optional buttons hidden and Close shown, and then lets each
// state add its own. A new button therefore has to be in the hide list as well, or it would stay
// visible in states that don't want it.
void TdlgCheckForUpdates::ShowState(TDialogState state)
{
    FState = state;
    // The two animations belong to one state each, so any other state stops them.
    if (state != TDialogState::dsChecking)
        FSpinner->Stop();
    if (state != TDialogState::dsDownloading)
        FProgressAnimTimer->stop();
    FPages->setCurrentWidget(FPanels[int(state)]);
    for (QPushButton* b :
         {btnUpdate, btnSkipVersion, btnRemindLater, btnTryAgain, btnInstallNow, btnInstallLater, btnCancel})
        b->hide();
    btnClose->show();
    switch (state)
    {
    case TDialogState::dsChecking:
        FSpinner->Start();
        FSubtitle->setText(T("Checking for available updates"));
        break;
    case TDialogState::dsUpdateAvailable:
        FSubtitle->setText(T("A new version is available"));
        FCurrentVersion->setText(GetFileVersionString());
        FNewVersion->setText(FReleaseInfo.Version);
        // A release date of 0 counts as unknown and leaves the date part of the line empty.
        FReleaseDate->setText(
            Format(T("Released %s"),
                   {FReleaseInfo.ReleaseDate > 0 ? LocalDateText(DateTimeToQDateTime(FReleaseInfo.ReleaseDate).date())
                                                 : QString()}));
        // The structured change list is preferred; the free-form description is formatted only
        // when that list is empty.
        FNotes->setPlainText(FReleaseInfo.Changes.IsEmpty() ? FormatReleaseNotes(FReleaseInfo.Description)
                                                            : FReleaseInfo.Changes.ToDisplayText());
        for (QPushButton* b : {btnUpdate, btnSkipVersion, btnRemindLater})
            b->show();
        btnUpdate->setDefault(true);
        break;
    case TDialogState::dsNoUpdates:
        FSubtitle->setText(T("The latest version is installed"));
        FNoUpdatesLine->setText(Format(T("Version %s is the latest version available."), {GetFileVersionString()}));
        break;
    case TDialogState::dsDownloading:
        FSubtitle->setText(T("Downloading update"));
        // Both values go back to 0, so that a second download starts with an empty bar and doesn't
        // slide down from the old position.
        FDownloadPercent = 0;
        FTargetPercent = 0;
        FProgressBar->SetPercent(0);
        FProgressLine->clear();
        FSpeedLine->clear();
        break;
    case TDialogState::dsReadyToInstall:
        FSubtitle->setText(T("Ready to install"));
        btnInstallNow->show();
        btnInstallLater->show();
        btnInstallNow->setDefault(true);
        break;
    case TDialogState::dsError:
        // The headings say what failed; the line below says why.
        switch (FFailure)
        {
        case TFailure::fCheck:
            FSubtitle->setText(T("Update check failed"));
            FErrorCaption->setText(T("Couldn't check for updates"));
            break;
        case TFailure::fDownload:
            FSubtitle->setText(T("Download failed"));
            FErrorCaption->setText(T("The update download was refused"));
            break;
        case TFailure::fInstall:
            FSubtitle->setText(T("Installation failed"));
            FErrorCaption->setText(T("Couldn't start the update"));
            break;
        }
        // The text passed to ShowError, shown under the heading for the step that failed.
        FErrorLine->setText(FLastError);
        btnTryAgain->show();
        break;
    }
    // While something runs, Cancel takes the place of Close, so one of the two is visible in each
    // state.
    if (state == TDialogState::dsChecking || state == TDialogState::dsDownloading)
    {
        btnClose->hide();
        btnCancel->show();
    }
}

// Takes one report from the manager. The texts change at once, but the bar only gets a new target,
// which AnimateProgress approaches.
void TdlgCheckForUpdates::DownloadProgress(const TDownloadProgress& progress)
{
    // Switches only on the first report; entering the state again would reset the bar to 0 each
    // time.
    if (FState != TDialogState::dsDownloading)
        ShowState(TDialogState::dsDownloading);
    // Without a known total there is no percentage: the bar stays empty and the line gives just
    // the amount received.
    if (progress.TotalBytes <= 0)
    {
        FTargetPercent = 0;
        FProgressLine->setText(FormatDownloadSize(progress.DownloadedBytes));
    }
    else
    {
        FTargetPercent = progress.PercentComplete();
        FProgressLine->setText(
            Format(QStringLiteral("%s (%d%%)"), {progress.FormatProgress(), progress.PercentComplete()}));
    }
    // The animation stops itself on reaching its target, so a later report has to start it again.
    if (!FProgressAnimTimer->isActive())
        FProgressAnimTimer->start();
    FSpeedLine->setText(progress.FormatSpeed());
}

// Moves the bar by 15 percent of the remaining gap per tick. From 0 to a target of 100 it goes 15,
// 27.75, 38.59 and so on, fast at first and then slower, arriving after about 0.7 seconds.
void TdlgCheckForUpdates::AnimateProgress()
{
    const double delta = FTargetPercent - FDownloadPercent;
    // The steps keep shrinking and wouldn't hit the target exactly, so a gap below 0.1 is closed
    // in one go and the timer stops.
    if (std::abs(delta) < 0.1)
    {
        FDownloadPercent = FTargetPercent;
        FProgressAnimTimer->stop();
    }
    else
        FDownloadPercent += 0.15 * delta;
    FProgressBar->SetPercent(FDownloadPercent);
}

void TdlgCheckForUpdates::UpdateClick()
{
    LogInfo(LogCategory, T("User initiated download of update"));
    // From here on the dialog follows the manager again, even if it was opened just to show a
    // release.
    FDisplayOnly = false;
    // The page is switched before the download is requested, so a report or failure that comes at
    // once meets the right state.
    ShowState(TDialogState::dsDownloading);
    AutoUpdateManager().DownloadUpdate();
}

void TdlgCheckForUpdates::SkipVersionClick()
{
    LogInfo(LogCategory, T("User chose to skip version: %s"), {FReleaseInfo.Version});
    AutoUpdateManager().SkipCurrentVersion();
    // No check or download is running on this page, so the dialog can close directly without
    // cancelling anything.
    StopAll();
    done(QDialog::Accepted);
}

void TdlgCheckForUpdates::RemindLaterClick()
{
    LogInfo(LogCategory, T("User chose to be reminded later"));
    AutoUpdateManager().RemindLater();
    StopAll();
    done(QDialog::Accepted);
}

// Each kind of failure starts over with a new check, including a failed download or installation.
void TdlgCheckForUpdates::TryAgainClick()
{
    LogInfo(LogCategory, T("User requested retry of update check"));
    StartCheck();
}

void TdlgCheckForUpdates::InstallNowClick()
{
    LogInfo(LogCategory, T("User initiated immediate installation"));
    TAutoUpdateManager& manager = AutoUpdateManager();
    // StopAll runs only on success. After a failure the dialog stays open with its callbacks
    // attached, since Try again depends on them to receive the new result.
    if (manager.InstallUpdate())
    {
        StopAll();
        done(QDialog::Accepted);
        return;
    }
    ShowError(TFailure::fInstall, manager.LastError());
}

void TdlgCheckForUpdates::InstallLaterClick()
{
    LogInfo(LogCategory, T("User chose to install later"));
    StopAll();
    done(QDialog::Accepted);
}

// Adds only the log entry; stopping and cancelling happen in reject.
void TdlgCheckForUpdates::CancelClick()
{
    LogInfo(LogCategory, T("User cancelled update operation"));
    reject();
}

void TdlgCheckForUpdates::reject()
{
    // Closing while a check or a download runs cancels it; closing is always allowed.
    const bool running = FState == TDialogState::dsChecking || FState == TDialogState::dsDownloading;
    // The callbacks come off before the cancel, so whatever the manager reports about the
    // broken-off operation no longer changes this dialog.
    StopAll();
    if (running)
        AutoUpdateManager().CancelOperation();
    QDialog::reject();
}

// Closing the window from its frame cancels a running operation just as reject does.
// QDialog::closeEvent in turn rejects a dialog that is still visible, so StopAll may run twice
// here, which it tolerates.
void TdlgCheckForUpdates::closeEvent(QCloseEvent* event)
{
    const bool running = FState == TDialogState::dsChecking || FState == TDialogState::dsDownloading;
    StopAll();
    if (running)
        AutoUpdateManager().CancelOperation();
    event->accept();
    QDialog::closeEvent(event);
}

// Escape closes the dialog in every state; the branches differ only in the log entry for a
// cancelled operation. The event is accepted and not passed on, so QDialog doesn't handle the key
// a second time.
void TdlgCheckForUpdates::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
    {
        if (FState == TDialogState::dsChecking || FState == TDialogState::dsDownloading)
            CancelClick();
        else
            reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace AutoUpdateDialog
{
// Uses the top-level window that contains the given widget, or the active window when there is
// none. That may be null too, and the dialog then has no parent.
QWidget* DialogOwner(QWidget* owner)
{
    if (owner)
        return owner->window();
    return QApplication::activeWindow();
}

// Translates the dialog only if the language object already exists, so that opening the dialog
// doesn't bring one into being.
void Translate(QDialog* dialog)
{
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateForm(dialog);
}
} // namespace AutoUpdateDialog

// The dialog lives on the stack for as long as exec runs. StartCheck merely sets things going; the
// display timer fires inside exec's event loop.
void ShowCheckForUpdatesDialog(QWidget* owner)
{
    TdlgCheckForUpdates dialog(DialogOwner(owner));
    Translate(&dialog);
    dialog.StartCheck();
    dialog.exec();
}

// ShowRelease puts the dialog in display-only mode before it appears, so check results are ignored
// unless the user starts the download. On return the destructor releases the manager's callbacks.
void ShowReleaseDialog(const TReleaseInfo& release, QWidget* owner)
{
    TdlgCheckForUpdates dialog(DialogOwner(owner));
    Translate(&dialog);
    dialog.ShowRelease(release);
    dialog.exec();
}
