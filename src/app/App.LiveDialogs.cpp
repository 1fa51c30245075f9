/*
 * Ties the live view's dispatcher to the feature dialogs in both directions. One function hands
 * out an object that forwards each dialog request to the free function of the same name. The other
 * wraps a dispatcher operation as a command, which finds its dispatcher through the window it is
 * called with.
 */
#include "App.LiveDialogs.h"

#include "EventLog.FailedLogons.Dialogs.h"
#include "EventLog.UserActivities.Dialogs.h"
#include "MainForm.h"
#include "SessionHistory.Dialogs.h"
#include "Tools.EnableDisableRDP.Dialog.h"
#include "Tools.RDSLicensing.Dialog.h"
#include "Tools.RDSProperties.Dialog.h"
#include "Tools.UserProfiles.Dialog.h"
#include "WTS.ActionDispatcher.h"

namespace AppLiveDialogs
{
class TFeatureDialogs : public IWTSDialogs
{
public:
    // The leading :: is needed here and below: the plain name would find the method itself, which
    // would then call itself without end.
    void ShowEnableDisableRDPDialog(const QString& serverName) override { ::ShowEnableDisableRDPDialog(serverName); }
    void ShowUserProfilesDialog(const QString& serverNames) override { ::ShowUserProfilesDialog(serverNames); }
    void ShowRDSPropertiesDialog(const QString& serverName, const QString& userName, const QString& password) override
    {
        ::ShowRDSPropertiesDialog(serverName, userName, password);
    }
    void ShowRDSLicensingDialog(const QString& serverName, const QString& userName, const QString& password) override
    {
        ::ShowRDSLicensingDialog(serverName, userName, password);
    }
    void ShowServerActivitiesDialog(const QString& serverName) override { ::ShowServerActivitiesDialog(serverName); }
    void ShowUserActivitiesDialog(const QString& serverName, const QString& userName) override
    {
        ::ShowUserActivitiesDialog(serverName, userName);
    }
    void ShowFailedLogonsDialog(const QString& serverName, const QString& userName) override
    {
        ::ShowFailedLogonsDialog(serverName, userName);
    }
    void ShowSessionHistoryDialog(const QString& serverName, const QString& userName) override
    {
        ::ShowSessionHistoryDialog(serverName, userName);
    }
};
} // namespace AppLiveDialogs

std::shared_ptr<IWTSDialogs> ProgramLiveDialogs()
{
    return std::make_shared<AppLiveDialogs::TFeatureDialogs>();
}

TFeatureRun RunOnLiveDispatcher(void (TWTSActionDispatcher::*operation)())
{
    // Captures only the member pointer. The dispatcher is looked up on each run, so one command
    // serves whichever window it is called from.
    return [operation](const TFeatureCall& call)
    {
        // The cast gives null for a null window or one of another class, and the command then does
        // nothing.
        const auto* window = qobject_cast<const TVantorForm*>(call.Window);
        TWTSController* live = window ? window->LiveController() : nullptr;
        if (live && live->ActionDispatcher())
            (live->ActionDispatcher()->*operation)();
    };
}
