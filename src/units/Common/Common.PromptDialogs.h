// The real dialogs behind the prompt service.
#pragma once

#include "Common.Prompts.h"

class QWidget;

// Shows a request as a modal dialog over the active window.
TPromptResult ShowPromptDialog(const TPromptRequest& request);
// Installs ShowPromptDialog as the prompt service's handler.
void InstallPromptDialogs();
