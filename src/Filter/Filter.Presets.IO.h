// The three user commands around a list's presets: export to a file, import from a file and restore the
// built-in presets. Every question and message goes through the prompt service.
#pragma once

class TFilterPresetsManager;

void ExportPresetsWithDialog(TFilterPresetsManager& manager);
// True when presets were imported (the filter bar then rebuilds its preset buttons).
bool ImportPresetsWithDialog(TFilterPresetsManager& manager);
// True when the presets were restored; keepUserPresets tells whether the user's own presets were kept (when they
// were not, the filter bar also clears its active preset ids).
bool RestoreDefaultPresetsWithPrompt(TFilterPresetsManager& manager, bool& keepUserPresets);
