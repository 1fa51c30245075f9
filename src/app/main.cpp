// Program entry: the process-wide services in their start-up order, each released in reverse at the end,
// the main window and the event loop, which SIGTERM, SIGINT and SIGHUP end as a normal close does.
#include "App.CommandLine.h"
#include "App.InstanceLock.h"
#include "App.LiveDialogs.h"
#include "App.NoDisplay.h"
#include "App.Services.h"
#include "App.Signals.h"
#include "App.StallRecorder.h"
#include "CommandList.InternalHandlers.SendMessage.h"
#include "CommandList.InternalHandlers.Shutdown.h"
#include "CommandList.Serializers.h"
#include "Common.Defaults.h"
#include "Common.Exception.h"
#include "Common.Features.h"
#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "Common.OptionsManager.h"
#include "Common.PlatformSetup.h"
#include "Common.ProgramOptions.h"
#include "Common.ProgramStyle.h"
#include "Common.ProgressWindowForm.h"
#include "Common.PromptDialogs.h"
#include "Common.Services.h"
#include "Common.WorkerPools.h"
#include "ComputerList.Serializers.Factory.h"
#include "ComputerList.Sources.Registration.h"
#include "Korvane.Version.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Logging.ApplicationExceptionHandler.h"
#include "Logging.Logger.h"
#include "Logging.RuntimeErrorHandler.h"
#include "Logging.UnhandledExceptionHandler.h"
#include "MainForm.h"
#include "NetworkUtils.LocalHost.h"
#include "Settings.Manager.h"
#include "WTS.Controller.h"
#include "WTS.Filter.Presets.Localization.h"
#include "WTS.Server.DataUpdate.h"

#include <QDir>

#include <memory>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace ProgramMain
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif
} // namespace ProgramMain

int main(int argc, char** argv)
{
    // Passwords pass through this process's memory (Connect, stored credentials): no core dump may
    // carry them to disk, and no other process of the user may read them through the debugger interface.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // A quit signal at any moment of the start is noted from here on and ends the start at its next step.
    TQuitSignalNote quitNote;
    int exitCode = 0;
    TServiceStack services;
    // The translator first and released last: until then any thread, the log writer's included, may translate.
    TLangChanger::Instance();
    services.Push(&TLangChanger::ReleaseInstance);
    // Usage, version and unknown switches are answered on the terminal before anything needs a display.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        // An unknown switch too: building the application object without a display would abort.
        if (const TCommandLineCheck check = CheckCommandLine(arguments); check.Request != TCommandLineRequest::clrRun)
            return AnswerCommandLine(check);
    }
    // The logger next, so that everything after it can log; freeing it drains its queue to the writers, at the
    // process's end too.
    InitializeLogging();
    services.Push(&FinalizeLogging, &FinalizeLogging);
    // File formats by extension, before any file dialog or file operation; discovery sources in the order
    // the discovery wizard lists them. Registries filled once.
    RegisterComputerListSerializers();
    RegisterComputerSources();
    RegisterCommandSerializers();
    // The built-in tools ("%shutdown%", "%send_message%") run through the internal command registry.
    RegisterShutdownCommandHandler();
    RegisterSendMessageCommandHandler();
    // Built-in filter preset names and descriptions are shown translated.
    InstallWTSPresetLocalization();
    // The pools of blocking work; released (running probes waited for) after everything that starts any.
    CreateWorkerPools();
    services.Push([] { ReleaseWorkerPools(); }, [] { StopWorkerPoolsAtProcessEnd(); });
    // Address changes only invalidate the cached local-host picture.
    StartNetworkChangeMonitor();
    services.Push(&StopNetworkChangeMonitor);
    if (QuitRequested())
    {
        LogInfo(QStringLiteral("Application"), QStringLiteral("Not started: a quit signal came first"));
        services.ReleaseAll();
        return 0;
    }
    {
        // Where no display can be opened, building the application ends the program with a sentence, not an abort.
        auto noDisplay = std::make_unique<TNoDisplayGuard>();
        TKorvaneApplication app(argc, argv);
        noDisplay.reset();
        QApplication::setApplicationName(QStringLiteral(KORVANE_PRODUCT_NAME));
        QApplication::setOrganizationName(QStringLiteral(KORVANE_COMPANY_NAME));
        // Every visual style is a palette over Fusion, on every desktop alike.
        InstallProgramStyle();
        // A switch it does not know (Qt has taken its own by now): answered on the terminal, no window.
        if (const TCommandLineCheck check = CheckCommandLine(QCoreApplication::arguments());
            check.Request == TCommandLineRequest::clrUnknown)
            return AnswerCommandLine(check);
        // Released before the application object goes.
        TServiceStack windowServices;
        // The failure hooks route into the logger, which exists by now.
        InitializeUnhandledExceptionHandler();
        InitializeRuntimeErrorHandler();
        windowServices.Push(&FinalizeRuntimeErrorHandler);
        InitializeApplicationExceptionHandler();
        windowServices.Push(&FinalizeApplicationExceptionHandler);
        InstallPromptDialogs();
        InstallProgressWindowForm();
        // The simulated farm stands in for the Remote Desktop Services hosts ("farm.json" in the data folder);
        // it is read behind the window.
        auto ownedPlatform = std::make_unique<TProgramPlatform>(GetCurrentAppDataDir());
        TProgramPlatform* const programPlatform = ownedPlatform.get();
        windowServices.Push(
            [platform = std::shared_ptr<TProgramPlatform>(std::move(ownedPlatform))]() mutable
            {
                platform->LeaveFarmAtExit();
                platform.reset();
            });
        // The main window's base class loads the settings, the language and every options manager; they go
        // after the window, once the counter set-ups still talking to servers had 2000 ms to end (stuck ones
        // are left behind and hold shares of what they use).
        windowServices.Push(&TSettingsManager::ReleaseInstance);
        windowServices.Push(&TLanguageManager::ReleaseInstance);
        windowServices.Push(&ReleaseOptionsManagers);
        // The features refer to the managers; their list goes first.
        windowServices.Push([] { SetWindowFeatures({}); });
        windowServices.Push([] { WaitForBackgroundSetups(); });
        TFormStored::SetOptionsLoader(&LoadOptions);
        // The dialogs the live lists open for their selected rows.
        TVantorForm::SetLiveDialogs(ProgramLiveDialogs());
        windowServices.Push([] { TVantorForm::SetLiveDialogs(nullptr); });

        // One program writes a data folder at a time: a second one asks whether to open it read-only or
        // to quit (a quit signal during the question quits too).
        QDir().mkpath(GetCurrentAppDataDir());
        TInstanceLock instanceLock(GetCurrentAppDataDir());
        bool openWindow = instanceLock.Acquired();
        if (!openWindow)
        {
            TQuitSignals quitWhileAsking([](int) { QCoreApplication::exit(0); });
            openWindow = AskOpenReadOnly(instanceLock);
            if (openWindow)
                SetOptionsReadOnly(
                    Format(TLangChanger::T(QStringLiteral("another Korvane (process %d) uses the data folder")),
                           {instanceLock.HolderProcessId()}));
            else
                LogInfo(QStringLiteral("Application"), QStringLiteral("Not started: the data folder is in use"));
        }

        // A quit signal closes the window as the user would, without its questions, and leaves every event
        // loop, a modal one too. Caught from here on: one that comes while the window is built is answered as
        // soon as the event loop runs; one noted before leaves the window unmade.
        std::unique_ptr<TVantorForm> window;
        bool quitBySignal = false;
        TQuitSignals quitSignals(
            [&window, &quitBySignal, programPlatform](int signal)
            {
                quitBySignal = true;
                LogInfo(QStringLiteral("Application"), QStringLiteral("Signal %d received, closing"), {signal});
                programPlatform->StopLoading();
                if (window)
                    window->CloseUnattended();
                QCoreApplication::exit(0);
            });
        // A failure while the window's base class loads the options is reported and ends the program.
        try
        {
            if (openWindow && !QuitRequested())
                window = std::make_unique<TVantorForm>();
        }
        catch (...)
        {
            app.HandleException(nullptr, std::current_exception());
            exitCode = 1;
        }
        if (window)
        {
            // The window shows while the farm loads; what the start-up tells and refreshes first waits for it
            // (a problem with the farm file is told with the others).
            window->OnTimerStartup = [programPlatform, startup = std::move(window->OnTimerStartup)](TFormStored* form)
            {
                if (startup)
                    programPlatform->WhenLoaded(form, [startup, form] { startup(form); });
            };
            LogInfo(QStringLiteral("Application"), QStringLiteral("%s %d.%d.%d.%d started"),
                    {QStringLiteral(KORVANE_PRODUCT_NAME), KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR,
                     KORVANE_VERSION_RELEASE, KORVANE_VERSION_BUILD});
            window->show();
            // Only when a benchmark asks for it (KORVANE_STALL_LOG).
            std::unique_ptr<TStallRecorder> stallRecorder = TStallRecorder::FromEnvironment();
            // A quit signal answered by a pass of the event loop inside the window's making found no window to
            // close and no loop to leave: the window closes now, and the loop is not entered.
            if (quitSignals.Received() != 0)
                window->CloseUnattended();
            else
                exitCode = app.exec();
            stallRecorder.reset();
            // A farm still being read is not waited for: the refreshes' workers that wait for it go on at once,
            // so the window's close below joins them without delay.
            programPlatform->StopLoading();
            // The window captured its placement when it closed; every manager is saved with one flush. Its
            // live lists are left to the process's end, as the farm is.
            TWTSController::LeaveListsAtExit();
            window.reset();
            // A failed save leaves the old file as it was; it is told once, to the log alone when nobody
            // is there to read a message (a quit signal).
            try
            {
                SaveOptions();
            }
            catch (const std::exception& error)
            {
                ReportFailedSave(ExceptionMessage(error), !quitBySignal);
            }
            catch (...)
            {
                ReportFailedSave(QStringLiteral("unknown error"), !quitBySignal);
            }
        }
        windowServices.ReleaseAll();
    }
    // Everything the program keeps is written by now (the options, the computer list, the databases closed);
    // the pools' running commands and the log's last lines follow, and the rest is memory and idle threads, which
    // the process's end takes at once. Under a sanitizer everything is released, for its checks at the end.
    if constexpr (!ProgramMain::Sanitized)
        services.EndProcess(exitCode);
    return exitCode;
}
