// The live lists' dialog commands, tied together where every family is seen: the event-log, session-history and
// server-tool features' commands run the live view's dispatcher, and the dispatcher opens those features'
// dialogs. The live view includes none of these families, and they include no live view.
#pragma once

#include "Common.Features.h"

#include <memory>

class IWTSDialogs;
class TWTSActionDispatcher;

// The features' dialogs, as the dispatcher opens them.
std::shared_ptr<IWTSDialogs> ProgramLiveDialogs();

// A command that runs an operation of the dispatcher of the window it runs in; nothing while that window has no
// live view.
TFeatureRun RunOnLiveDispatcher(void (TWTSActionDispatcher::*operation)());
