// Program entry: start the process-wide services, show the main window, run the event loop,
// then release the services in the reverse order.
#include <QApplication>
#include <QMainWindow>

#include "Common.OptionsManager.h"
#include "Common.PromptDialogs.h"
#include "Logging.Logger.h"
#include "Settings.Manager.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    InstallPromptDialogs();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.resize(1024, 700);
    window.show();
    const int result = app.exec();

    // Options managers may still log while they are freed, so the logger goes last.
    ReleaseOptionsManagers();
    TSettingsManager::ReleaseInstance();
    FinalizeLogging();
    return result;
}
