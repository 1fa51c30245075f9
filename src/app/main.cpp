// Program entry: start the process-wide services, show the main window, run the event loop,
// then release the services in the reverse order.
#include <QMainWindow>

#include "Common.Defaults.h"
#include "Common.OptionsManager.h"
#include "Common.PlatformSetup.h"
#include "Common.PromptDialogs.h"
#include "ComputerList.Serializers.Factory.h"
#include "Korvane.Version.h"
#include "LangChanger.Core.h"
#include "Logging.ApplicationExceptionHandler.h"
#include "Logging.Logger.h"
#include "Logging.Manager.h"
#include "Logging.RuntimeErrorHandler.h"
#include "Logging.UnhandledExceptionHandler.h"
#include "NetworkUtils.LocalHost.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"

int main(int argc, char** argv)
{
    // The logger comes first, so that everything after it can log.
    InitializeLogging();
    // File formats by extension, before any file dialog or file operation.
    RegisterComputerListSerializers();
    // Address changes only invalidate the cached local-host picture; the monitor runs until the end.
    StartNetworkChangeMonitor();
    int exitCode = 0;
    {
        TKorvaneApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral(KORVANE_PRODUCT_NAME));
        QApplication::setOrganizationName(QStringLiteral(KORVANE_COMPANY_NAME));
        // The folders, "options.ini" and the logging options (which install the file log chain);
        // the other options managers keep their defaults for now.
        ProgramDir = ExecutableDir();
        DefaultDir = ProgramDir + QStringLiteral("Default/");
        AppDataDir = GetCurrentAppDataDir();
        DatabasePath = AppDataDir + QStringLiteral("database.sqlite");
        auto settings = std::make_shared<TIniSettingsStorage>(EnsureDataFile(QStringLiteral("options.ini"), true));
        SettingsManager().Initialize(settings);
        LoggingManager().LoadFromStorage(*settings);
        LoggingManager().Initialize();
        LogInfo(QStringLiteral("Application"), QStringLiteral("%s %d.%d.%d.%d started"),
                {QStringLiteral(KORVANE_PRODUCT_NAME), KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR,
                 KORVANE_VERSION_RELEASE, KORVANE_VERSION_BUILD});

        // The failure hooks come last: they route into the logger, which exists by now.
        InitializeUnhandledExceptionHandler();
        InitializeRuntimeErrorHandler();
        InitializeApplicationExceptionHandler();
        InstallPromptDialogs();
        // The simulated farm stands in for the Remote Desktop Services hosts ("farm.json" in the data folder).
        InstallProgramPlatform(GetCurrentAppDataDir());

        {
            QMainWindow window;
            window.setWindowTitle(QStringLiteral(KORVANE_PRODUCT_NAME));
            window.resize(1024, 700);
            window.show();
            exitCode = app.exec();
        }
        // Options managers may still log while they are freed: they go before the logger.
        ReleaseOptionsManagers();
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
