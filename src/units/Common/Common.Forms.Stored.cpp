/*
 * Gives a main window a remembered placement and a start-up step that runs after its first paint.
 * The constructor runs the options loader, the first show places the window from the shared
 * options record, and a timer then paints it and calls OnTimerStartup. An accepted close, or else
 * the destructor, writes the placement back to that record, which SaveToStorage can then store.
 * The free functions open the product's web pages, fit rectangles to the screens and keep dialog
 * values and sizes in the settings.
 */
#include "Common.Forms.Stored.h"

#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.Notice.h"
#include "Common.Prompts.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Shell.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace CommonFormsStored
{
const QString WindowSection = QStringLiteral("Window");
const QString DialogSection = QStringLiteral("Defaults");
// The product's own website.
const QString VendorWebAddress = QStringLiteral("https://korvane.example");
constexpr int StartupTimerInterval = 100;

int64_t OverlapArea(const QRect& a, const QRect& b)
{
    // The width is widened to 64 bits before the multiplication, so the area of large rectangles
    // cannot overflow an int.
    const QRect overlap = a.intersected(b);
    return overlap.isEmpty() ? 0 : int64_t(overlap.width()) * overlap.height();
}

// Distance between two rectangles that do not overlap (0 when they touch or overlap).
int64_t RectDistance(const QRect& a, const QRect& b)
{
    // On each axis at most one of the two differences is positive, and zero wins when the spans
    // overlap. The sum is the squared distance, which ranks areas in the same order without a
    // square root.
    const int64_t dx = std::max<int64_t>({0, int64_t(b.left()) - a.right(), int64_t(a.left()) - b.right()});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.top()) - a.bottom(), int64_t(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

// Gives null until the settings manager is initialised and has a storage. The dialog functions
// below then return their defaults or write nothing.
TSettingsManager* InitializedSettings()
{
    TSettingsManager& settings = SettingsManager();
    return settings.Initialized() && settings.Storage() ? &settings : nullptr;
}

// Dialog values share one section, so the prefix keeps them apart: prefix "Find" and name "Width"
// give the key "FindWidth". Reader and writer must use the same prefix.
QString DialogKey(const QString& prefix, const QString& name)
{
    return prefix + name;
}
} // namespace CommonFormsStored

using namespace CommonFormsStored;

// Static, so the record can be loaded before a form exists and still holds the captured placement
// after the form is destroyed.
TWindowOptions TFormStored::FWindowOptions;
std::function<void()> TFormStored::FOptionsLoader;

TFormStored::TFormStored(QWidget* parent) : QMainWindow(parent)
{
    // Folders, settings and every options manager, the placement record among them, before the
    // descendant builds its controls.
    if (FOptionsLoader)
        FOptionsLoader();
    SetApplicationTitle();
    // The form is the timer's parent and deletes it. Ticks arrive only once the event loop runs,
    // so the start-up step cannot run inside this constructor.
    FTimerStartup = new QTimer(this);
    FTimerStartup->setObjectName(QStringLiteral("TimerStartup"));
    FTimerStartup->setInterval(StartupTimerInterval);
    connect(FTimerStartup, &QTimer::timeout, this, &TFormStored::HandleStartupTimer);
    FTimerStartup->start();
}

TFormStored::~TFormStored()
{
    FTimerStartup->stop();
    // Covers a form destroyed without an accepted close. The QMainWindow part is still alive here,
    // so its geometry can be read.
    if (!FCaptured)
        CaptureWindowState();
}

// Has to be called before the form is constructed, since the constructor is where the loader runs.
void TFormStored::SetOptionsLoader(std::function<void()> loader)
{
    FOptionsLoader = std::move(loader);
}

void TFormStored::LoadFromStorage(ISettingsStorage& storage, int32_t defaultState)
{
    FWindowOptions.LoadFromStorage(storage, WindowSection, defaultState);
}

void TFormStored::SaveToStorage(ISettingsStorage& storage)
{
    FWindowOptions.SaveToStorage(storage, WindowSection);
}

TWindowOptions TFormStored::WindowOptions()
{
    return FWindowOptions;
}

// Changes the record but does not move the window. PlaceWindow reads the record once, at the first
// show, and a later capture overwrites it.
void TFormStored::SetWindowOptions(const TWindowOptions& options)
{
    FWindowOptions = options;
}

// QWidget's show functions come through here, which makes it the place to act before the window
// appears. FPlaced limits the placement to the first show, so hiding and showing again keeps the
// position the user chose.
void TFormStored::setVisible(bool visible)
{
    if (visible && !FPlaced)
        PlaceWindow();
    QMainWindow::setVisible(visible);
}

void TFormStored::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first, so that the test below sees its decision. A refused
    // close captures nothing, and FCaptured stops the destructor from capturing a second time.
    QMainWindow::closeEvent(event);
    // Captured while the window still has its last placement, before a descendant saves the options.
    if (event->isAccepted())
    {
        CaptureWindowState();
        FCaptured = true;
    }
}

void TFormStored::PlaceWindow()
{
    FPlaced = true;
    const int32_t ppi = LogicalPixelsPerInch();
    // Only the size is kept in design units and scaled to the current resolution; Left and Top are
    // used as stored. CaptureWindowState mirrors this, and the two must change together.
    QRect rect(FWindowOptions.Left, FWindowOptions.Top, ScaleFromDesign(FWindowOptions.Width, ppi),
               ScaleFromDesign(FWindowOptions.Height, ppi));
    // The saved position may lie on a screen that is no longer connected, so the rectangle is
    // moved into a present work area.
    rect = FitRectToWorkArea(rect, ScreenWorkAreas());
    setGeometry(rect);
    // Set before the first show, so the window appears maximised at once and keeps the rectangle as
    // its normal placement.
    if (FWindowOptions.State == TWindowOptions::StateMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormStored::CaptureWindowState()
{
    // Without a native window there is no real placement to read, and the loaded options stay as
    // they were.
    if (!windowHandle())
        return;
    // Minimised from maximised keeps the maximised flag and restores to it.
    FWindowOptions.State =
        windowState().testFlag(Qt::WindowMaximized) ? TWindowOptions::StateMaximized : TWindowOptions::StateNormal;
    // For a maximised window this is the rectangle it restores to; geometry() would give the
    // maximised size and lose the user's own. It serves only as the fallback when no normal
    // rectangle is known.
    QRect normal = normalGeometry();
    if (!normal.isValid())
        normal = geometry();
    const int32_t ppi = LogicalPixelsPerInch();
    FWindowOptions.Left = normal.left();
    FWindowOptions.Top = normal.top();
    FWindowOptions.Width = ScaleToDesign(normal.width(), ppi);
    FWindowOptions.Height = ScaleToDesign(normal.height(), ppi);
}

void TFormStored::SetApplicationTitle()
{
    QString title = GetProductName() + u' ' + GetFileVersionString();
    const QString kind = GetBuildKind();
    if (!kind.isEmpty())
        title += u' ' + kind;
    setWindowTitle(title);
}

void TFormStored::HandleStartupTimer()
{
    // A QTimer repeats by default, so it is stopped before the start-up work, which may take
    // longer than one interval.
    FTimerStartup->stop();
    // A tick already queued when the timer stopped must not run the start-up again.
    if (FFirstPaintDone)
        return;
    // Painting comes before OnTimerStartup, so the user sees a complete window while the start-up
    // work runs. RevealForm also sets the flag tested above.
    RevealForm();
    if (OnTimerStartup)
        OnTimerStartup(this);
}

void TFormStored::RevealForm()
{
    if (windowHandle())
    {
        // The layout is applied at once so that the controls are in place for the paint; repaint()
        // then draws immediately, where update() would wait for the event loop.
        if (QLayout* rootLayout = layout())
            rootLayout->activate();
        repaint();
    }
    FFirstPaintDone = true;
}

void TFormStored::OpenVendorPage(const QString& path)
{
    // The browser takes a while to come up, so the status bar says at once that it is on its way; when no
    // browser can be started the user gets the page's address to open it elsewhere.
    const QString url = VendorPageUrl(path);
    uint32_t error = 0;
    if (platform::Shell()->OpenDocument(url.toStdString(), error))
    {
        LogInfo(QStringLiteral("Shell"), QStringLiteral("Opening %s in the web browser"), {url});
        ShowNotice(this, TLangText("The page opens in your web browser."));
        return;
    }
    LogWarning(QStringLiteral("Shell"), QStringLiteral("Couldn't open %s: no web browser could be started (code %d)"),
               {url, int64_t(error)});
    // The prompt shows the address without the product and version query; the log lines hold the
    // full one.
    ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(),
                      Format(TLangChanger::T(QStringLiteral(
                                 "Couldn't open the page: no web browser could be started (xdg-open is missing or "
                                 "failed). Open %s in a browser yourself.")),
                             {QString(VendorWebAddress + path)}));
}

void TFormStored::OpenHelpPage()
{
    OpenVendorPage(QStringLiteral("/action/help/"));
}

void TFormStored::OpenSupportPage()
{
    OpenVendorPage(QStringLiteral("/action/support/"));
}

void TFormStored::OpenHomePage()
{
    OpenVendorPage(QStringLiteral("/action/home/"));
}

void TFormStored::OpenFeedbackPage()
{
    OpenVendorPage(QStringLiteral("/action/feedback/"));
}

void TFormStored::CloseMainForm()
{
    close();
}

void TFormStored::CloseUnattended()
{
    // Set before close(), which delivers the close event before it returns, so code handling that
    // event can already see the flag.
    FClosingUnattended = true;
    close();
}

QString VendorPageUrl(const QString& path)
{
    // Nothing is put between address and path, so path must begin with a slash, as in
    // "/action/help/".
    return Format(QStringLiteral("%s%s?product=%s&version=%s"),
                  {VendorWebAddress, path, GetInternalName(), GetFileVersionString()});
}

// Picks the work area that shares the most surface with the rectangle, or the nearest one when
// none overlaps it, then shrinks and moves the rectangle to lie inside. With no work areas the
// rectangle comes back unchanged.
QRect FitRectToWorkArea(const QRect& rect, const QList<QRect>& workAreas)
{
    if (workAreas.isEmpty())
        return rect;
    const QRect* nearest = &workAreas.first();
    // Starting at -1 lets the first area win even with no overlap, which brings bestOverlap to 0
    // and opens the distance comparison for the areas after it. On a tie the earlier area stays.
    int64_t bestOverlap = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const QRect& area : workAreas)
    {
        const int64_t overlap = OverlapArea(rect, area);
        const int64_t distance = RectDistance(rect, area);
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance))
        {
            nearest = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    const QRect& area = *nearest;
    // The size is limited first, so the upper bounds below are never less than the lower ones, as
    // std::clamp requires. In an area of 1920 by 1040 at the origin, an 800 by 600 rectangle at
    // (1800, 900) moves to (1120, 440).
    const int width = std::min(rect.width(), area.width());
    const int height = std::min(rect.height(), area.height());
    const int left = std::clamp(rect.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(rect.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

QList<QRect> ScreenWorkAreas()
{
    // An injected size replaces the real screens with a single area at the origin.
    if (const std::optional<QSize> injected = PrimaryScreenSizeOverride())
        return {QRect(QPoint(0, 0), *injected)};
    QList<QRect> areas;
    // Screens exist only under a QGuiApplication. Without one the list stays empty, and
    // FitRectToWorkArea leaves its rectangle alone.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
    return areas;
}

int32_t ReadDialogInteger(const QString& prefix, const QString& name, int32_t defaultValue)
{
    TSettingsManager* settings = InitializedSettings();
    return settings ? settings->Storage()->ReadInteger(DialogSection, DialogKey(prefix, name), defaultValue)
                    : defaultValue;
}

void WriteDialogInteger(const QString& prefix, const QString& name, int32_t value)
{
    if (TSettingsManager* settings = InitializedSettings())
    {
        settings->Storage()->WriteInteger(DialogSection, DialogKey(prefix, name), value);
        // Flushed on each write, so a caller storing several values flushes once for each;
        // SaveFormSize avoids this by writing to the storage directly.
        settings->Flush();
    }
}

QString ReadDialogString(const QString& prefix, const QString& name, const QString& defaultValue)
{
    TSettingsManager* settings = InitializedSettings();
    return settings ? settings->Storage()->ReadString(DialogSection, DialogKey(prefix, name), defaultValue)
                    : defaultValue;
}

void WriteDialogString(const QString& prefix, const QString& name, const QString& value)
{
    if (TSettingsManager* settings = InitializedSettings())
    {
        settings->Storage()->WriteString(DialogSection, DialogKey(prefix, name), value);
        settings->Flush();
    }
}

bool ReadDialogBool(const QString& prefix, const QString& name, bool defaultValue)
{
    TSettingsManager* settings = InitializedSettings();
    return settings ? settings->Storage()->ReadBool(DialogSection, DialogKey(prefix, name), defaultValue)
                    : defaultValue;
}

void WriteDialogBool(const QString& prefix, const QString& name, bool value)
{
    if (TSettingsManager* settings = InitializedSettings())
    {
        settings->Storage()->WriteBool(DialogSection, DialogKey(prefix, name), value);
        settings->Flush();
    }
}

// The defaults are design units like the stored values, and both are scaled to the current
// resolution. SaveFormSize converts back and uses the same "Width" and "Height" names, so a size
// saved under a prefix is found again here.
void RestoreControlSize(QWidget* control, const QString& prefix, int32_t defaultWidth, int32_t defaultHeight)
{
    const int32_t width = ReadDialogInteger(prefix, QStringLiteral("Width"), defaultWidth);
    const int32_t height = ReadDialogInteger(prefix, QStringLiteral("Height"), defaultHeight);
    const int32_t ppi = LogicalPixelsPerInch();
    control->resize(ScaleFromDesign(width, ppi), ScaleFromDesign(height, ppi));
}

void SaveFormSize(QWidget* form, const QString& prefix)
{
    TSettingsManager* settings = InitializedSettings();
    if (!settings)
        return;
    const int32_t ppi = LogicalPixelsPerInch();
    ISettingsStorage& storage = *settings->Storage();
    storage.WriteInteger(DialogSection, DialogKey(prefix, QStringLiteral("Width")), ScaleToDesign(form->width(), ppi));
    storage.WriteInteger(DialogSection, DialogKey(prefix, QStringLiteral("Height")),
                         ScaleToDesign(form->height(), ppi));
    settings->Flush();
}

#include "moc_Common.Forms.Stored.cpp"
