// The shown texts of the live lists' built-in presets: the stored English names and descriptions are turned into
// their translation keys and translated, so the user's own presets keep their texts.
#pragma once

#include <QString>

// The shown text of a stored preset text: the translation of its key when the text is one of the built-in
// texts (compared exactly), otherwise the text unchanged.
QString LocalizeWTSPresetText(const QString& text);
// Installs LocalizeWTSPresetText as the presets' text hook; called once at start-up, before any window.
void InstallWTSPresetLocalization();
