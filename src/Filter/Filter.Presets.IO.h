// The three user commands around a list's presets: export to a file, import from a file and restore the
// built-in presets. Every question and message goes through the prompt service.
#pragma once

class TFilterPresetsManager;

void ExportPresetsWithDialog(TFilterPresetsManager& manager);
// True when an import was started: the file is read on a worker behind a progress window with Cancel; at its end
// the list announces its change (OnPresetsChanged, which the filter bar follows) and the summary or the failure
// is shown.
bool ImportPresetsWithDialog(TFilterPresetsManager& manager);
// True when the presets were restored; keepUserPresets tells whether the user's own presets were kept (when they
// were not, the filter bar also clears its active preset ids).
bool RestoreDefaultPresetsWithPrompt(TFilterPresetsManager& manager, bool& keepUserPresets);
