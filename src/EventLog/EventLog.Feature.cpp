/*
 * Describes the event-log dialogs to the window as four actions, two for selected servers and two
 * for the selected session. Each action takes over one function from the given commands, and the
 * finished list is moved into a plain feature that is returned to the caller.
 */
#include "EventLog.Feature.h"

#include "LangChanger.h"

std::unique_ptr<TWindowFeature> EventLogFeature(TEventLogCommands commands)
{
    using namespace FeaturePlaces;
    // Captions repeat between servers and users, so the action name and the scope tell the entries
    // apart. Each command is moved out once and is not to be used afterwards.
    std::vector<TFeatureAction> actions = {
        {"actWTSServerLog",
         LANG_TEXT("Servers"),
         LANG_TEXT("User activity"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedServers,
         {ServerAdministration},
         -1,
         std::move(commands.ServerActivities)},
        {"actWTSFailedLogons",
         LANG_TEXT("Servers"),
         LANG_TEXT("Failed logons"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedServers,
         {ServerAdministration},
         -1,
         std::move(commands.ServerFailedLogons)},
        {"actWTSUserLog",
         LANG_TEXT("Users"),
         LANG_TEXT("User activity"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         std::move(commands.UserActivities)},
        {"actWTSUserFailedLogons",
         LANG_TEXT("Users"),
         LANG_TEXT("Failed logons"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         std::move(commands.UserFailedLogons)},
    };
    auto feature = PlainFeature("Event log");
    // The list is moved, so actions holds nothing useful after this.
    feature->SetActions(std::move(actions));
    return feature;
}
