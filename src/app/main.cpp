// Program entry: start the process-wide services, show the main window, run the event loop,
// then release the services in the reverse order.
#include "Common.Defaults.h"
#include "Common.OptionsManager.h"
#include "Common.PlatformSetup.h"
#include "Common.ProgramOptions.h"
#include "Common.PromptDialogs.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Sources.Registration.h"
#include "Korvane.Version.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.ApplicationExceptionHandler.h"
#include "Logging.Logger.h"
#include "Logging.RuntimeErrorHandler.h"
#include "Logging.UnhandledExceptionHandler.h"
#include "NetworkUtils.LocalHost.h"
#include "Settings.Manager.h"
#include "WTS.Filter.Presets.Localization.h"
#include "WTS.Server.DataUpdate.h"
#include "MainForm.h"

#include <memory>

int main(int argc, char** argv)
{
    // The logger comes first, so that everything after it can log.
    InitializeLogging();
    // File formats by extension, before any file dialog or file operation.
    RegisterComputerListSerializers();
    // Discovery sources, in the order the discovery wizard lists them.
    RegisterComputerSources();
    // Built-in filter preset names and descriptions are shown translated.
    InstallWTSPresetLocalization();
    // Address changes only invalidate the cached local-host picture; the monitor runs until the end.
    StartNetworkChangeMonitor();
    int exitCode = 0;
    {
        TKorvaneApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral(KORVANE_PRODUCT_NAME));
        QApplication::setOrganizationName(QStringLiteral(KORVANE_COMPANY_NAME));
        // Every visual style is a palette over Fusion, on every desktop alike.
        QApplication::setStyle(QStringLiteral("Fusion"));
        // The failure hooks route into the logger, which exists by now.
        InitializeUnhandledExceptionHandler();
        InitializeRuntimeErrorHandler();
        InitializeApplicationExceptionHandler();
        InstallPromptDialogs();
        // The simulated farm stands in for the Remote Desktop Services hosts ("farm.json" in the data folder).
        InstallProgramPlatform(GetCurrentAppDataDir());

        {
            // The main window's base class loads the folders, "options.ini" and every options manager
            // before the window is built; a failure there is reported and ends the program.
            std::unique_ptr<TVantorForm> window;
            try
            {
                window = std::make_unique<TVantorForm>();
            }
            catch (...)
            {
                app.HandleException(nullptr, std::current_exception());
                exitCode = 1;
            }
            if (window)
            {
                LogInfo(QStringLiteral("Application"), QStringLiteral("%s %d.%d.%d.%d started"),
                        {QStringLiteral(KORVANE_PRODUCT_NAME), KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR,
                         KORVANE_VERSION_RELEASE, KORVANE_VERSION_BUILD});
                window->show();
                exitCode = app.exec();
                // The window captured its placement when it closed; every manager is saved with one flush.
                window.reset();
                try
                {
                    SaveOptions();
                }
                catch (...)
                {
                    app.HandleException(nullptr, std::current_exception());
                }
            }
        }
        // Counter set-ups still talking to servers get 2000 ms to end; stuck ones are left behind.
        WaitForBackgroundSetups();
        // Options managers may still log while they are freed: they go before the logger.
        ReleaseOptionsManagers();
        TLanguageManager::ReleaseInstance();
        TSettingsManager::ReleaseInstance();
        FinalizeApplicationExceptionHandler();
    }
    StopNetworkChangeMonitor();
    // Freeing the logger drains its queue to the writers still installed.
    FinalizeLogging();
    // Last: until here any thread, the log writer's included, may translate.
    TLangChanger::ReleaseInstance();
    return exitCode;
}
