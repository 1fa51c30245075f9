// The message defaults as a feature: loaded and saved with the others (the message dialogs change them at once).
#pragma once

#include "Common.Features.h"

std::unique_ptr<TWindowFeature> MessagesFeature();
