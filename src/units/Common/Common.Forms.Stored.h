// The base class of the main window: it loads every option before the window is built, restores
// and captures the window's placement, reveals the window once it is laid out, and starts the work
// that waits until the window is shown. Beside it, the small functions with which dialogs keep
// their sizes and simple choices in the settings.
#pragma once

#include "Common.Window.Options.h"

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class ISettingsStorage;
class QTimer;

class TFormStored : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the options loader before anything of the window exists; its errors reach the caller.
    explicit TFormStored(QWidget* parent = nullptr);
    // Captures the placement when a descendant has not done so at closing.
    ~TFormStored() override;

    // The program's start-up load of the folders, "options.ini" and every options manager, which the
    // composition root installs before it builds the window; without one the window loads nothing.
    static void SetOptionsLoader(std::function<void()> loader);

    // The program-wide placement record, section "Window".
    static void LoadFromStorage(ISettingsStorage& storage, int32_t defaultState);
    static void SaveToStorage(ISettingsStorage& storage);
    static TWindowOptions WindowOptions();
    static void SetWindowOptions(const TWindowOptions& options);

    // Copies the live placement (normal position, size at 96 dpi, maximised or not) into the record;
    // nothing before the window was created.
    void CaptureWindowState();
    // Product name, version and build kind, as the window's title.
    virtual void SetApplicationTitle();
    bool FirstPaintDone() const { return FFirstPaintDone; }

    void OpenHelpPage();
    void OpenSupportPage();
    void OpenHomePage();
    void OpenFeedbackPage();
    void CloseMainForm();
    // Closes the window for a request from outside that nobody is there to answer (the session logs out,
    // the terminal sends a signal): a descendant asks no question while it closes.
    void CloseUnattended();
    bool ClosingUnattended() const { return FClosingUnattended; }

    // Raised once at the end of the first start-up tick, with the form as sender.
    std::function<void(TFormStored* sender)> OnTimerStartup;

protected:
    // The first show places the window from the record, so a descendant's constructor cannot undo it
    // and a maximised window is never shown at its normal size first.
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceWindow();
    void HandleStartupTimer();
    void RevealForm();
    void OpenVendorPage(const QString& path);

    QTimer* FTimerStartup = nullptr;
    bool FFirstPaintDone = false;
    bool FPlaced = false;
    bool FCaptured = false;
    bool FClosingUnattended = false;

    static TWindowOptions FWindowOptions;
    static std::function<void()> FOptionsLoader;
};

// The vendor's page of that path with the product and version as query ("/action/help/").
QString VendorPageUrl(const QString& path);
// Cuts the rectangle to the work area of the nearest area (largest overlap, else shortest distance)
// and moves it inside; without any area the rectangle is returned unchanged.
QRect FitRectToWorkArea(const QRect& rect, const QList<QRect>& workAreas);
// The work areas of the attached screens, or the injected primary screen alone (SetPrimaryScreenSize).
QList<QRect> ScreenWorkAreas();

// Dialog settings in section "Defaults" under prefix + name. Reads give their defaults and writes do
// nothing while the settings manager is not initialised; every write flushes the settings file.
int32_t ReadDialogInteger(const QString& prefix, const QString& name, int32_t defaultValue);
void WriteDialogInteger(const QString& prefix, const QString& name, int32_t value);
QString ReadDialogString(const QString& prefix, const QString& name, const QString& defaultValue);
void WriteDialogString(const QString& prefix, const QString& name, const QString& value);
bool ReadDialogBool(const QString& prefix, const QString& name, bool defaultValue);
void WriteDialogBool(const QString& prefix, const QString& name, bool value);
// Sets the control's size from prefix + "Width"/"Height" (96-dpi values) scaled to the current dpi.
void RestoreControlSize(QWidget* control, const QString& prefix, int32_t defaultWidth, int32_t defaultHeight);
// Stores the form's size at 96 dpi under prefix + "Width"/"Height" and flushes.
void SaveFormSize(QWidget* form, const QString& prefix);
