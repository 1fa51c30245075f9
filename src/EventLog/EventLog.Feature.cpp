#include "EventLog.Feature.h"

#include "EventLog.FailedLogons.Dialogs.h"
#include "EventLog.UserActivities.Dialogs.h"
#include "LangChanger.h"

std::unique_ptr<TWindowFeature> EventLogFeature()
{
    using namespace FeaturePlaces;
    const auto server = [](void (*show)(const TFeatureCall&))
    {
        return [show](const TFeatureCall& call)
        {
            if (!call.Servers.isEmpty())
                show(call);
        };
    };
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
         server([](const TFeatureCall& call) { ShowServerActivitiesDialog(call.Servers.first()); })},
        {"actWTSFailedLogons",
         LANG_TEXT("Servers"),
         LANG_TEXT("Failed logons"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedServers,
         {ServerAdministration},
         -1,
         server([](const TFeatureCall& call) { ShowFailedLogonsDialog(call.Servers.first(), QString()); })},
        {"actWTSUserLog",
         LANG_TEXT("Users"),
         LANG_TEXT("User activity"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         server([](const TFeatureCall& call) { ShowUserActivitiesDialog(call.Servers.first(), call.User); })},
        {"actWTSUserFailedLogons",
         LANG_TEXT("Users"),
         LANG_TEXT("Failed logons"),
         nullptr,
         nullptr,
         nullptr,
         TFeatureScope::fsSelectedSession,
         {SessionHistory},
         -1,
         server([](const TFeatureCall& call) { ShowFailedLogonsDialog(call.Servers.first(), call.User); })},
    };
    auto feature = PlainFeature("Event log");
    feature->SetActions(std::move(actions));
    return feature;
}
