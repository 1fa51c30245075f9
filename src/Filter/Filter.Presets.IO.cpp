/*
 * Runs the dialogs around exporting, importing and restoring presets and leaves the work itself to
 * the TFilterPresetsManager passed in. Export and restore call the manager directly and turn its
 * exceptions into an error prompt, while import hands it a callback that reports the result at the
 * end. Both two-way questions go through AskTwoWays, and a cancelled dialog returns before the
 * manager is asked to do anything. The fixed prompt texts are written in English and pass through
 * T before they are shown.
 */
#include "Filter.Presets.IO.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Filter.Presets.Manager.h"
#include "LangChanger.Core.h"

namespace FilterPresetsIO
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

TFileDialog PresetsFileDialog(TFileDialogKind kind, const char* title)
{
    TFileDialog dialog;
    dialog.Kind = kind;
    dialog.Title = T(title);
    dialog.Filter = T("JSON files") + QStringLiteral(" (*.json)|*.json");
    dialog.DefaultExt = QStringLiteral("json");
    return dialog;
}

void Inform(const QString& text)
{
    ShowMessagePrompt(TMessageKind::mkInformation, QString(), text);
}

void ShowError(const QString& text)
{
    ShowMessagePrompt(TMessageKind::mkError, QString(), text);
}

// The two choices need values that differ from mrCancel, because callers tell the links apart by
// the prompt's result alone.
enum TChoice : int
{
    chFirst = 100,
    chSecond = 101,
    chCancel = mrCancel,
};

struct TLinkText
{
    const char* Caption;
    const char* Hint;
};

// An information task prompt with two choices and a cancel link; chFirst, chSecond or anything else for cancel.
int AskTwoWays(const char* caption, const char* title, const char* text, TLinkText first, TLinkText second,
               TLinkText cancel)
{
    TTaskPrompt prompt;
    prompt.SetCaption(T(caption));
    prompt.SetTitle(T(title));
    prompt.SetText(T(text));
    prompt.SetIcon(TTaskPromptIcon::tpiInformation);
    prompt.AddLink(T(first.Caption), T(first.Hint), chFirst);
    prompt.AddLink(T(second.Caption), T(second.Hint), chSecond);
    prompt.AddLink(T(cancel.Caption), T(cancel.Hint), chCancel);
    return prompt.Execute();
}
} // namespace FilterPresetsIO

void ExportPresetsWithDialog(TFilterPresetsManager& manager)
{
    using namespace FilterPresetsIO;
    // Checked before the file dialog, so the user is not asked to pick a file that would hold no
    // presets.
    if (manager.GetPresetCount() == 0)
    {
        Inform(T("No presets to export."));
        return;
    }
    TFileDialog dialog = PresetsFileDialog(TFileDialogKind::fdkSave, "Export filter presets");
    // Only a suggestion: the export below writes to whatever FileName holds once the dialog has
    // been accepted.
    dialog.FileName = QStringLiteral("filter_presets.json");
    dialog.OverwritePrompt = true;
    if (!ExecuteFileDialog(dialog))
        return;
    try
    {
        manager.ExportToFile(dialog.FileName);
        Inform(Format(T("Exported %d presets to file."), {manager.GetPresetCount()}));
    }
    catch (const std::exception& e)
    {
        ShowError(ExceptionMessage(e));
    }
}

// True means that the import was started, not that it succeeded, so a caller must not take the
// presets as already updated; the outcome is told by the callback. False means that the user
// cancelled the file dialog or the question about duplicates, and nothing was started.
bool ImportPresetsWithDialog(TFilterPresetsManager& manager)
{
    using namespace FilterPresetsIO;
    TFileDialog dialog = PresetsFileDialog(TFileDialogKind::fdkOpen, "Import filter presets");
    if (!ExecuteFileDialog(dialog))
        return false;

    const int choice = AskTwoWays(
        "Import presets", "How to handle duplicate preset names?", "Choose an action for presets that already exist.",
        {"Skip duplicates", "Keep existing presets unchanged"},
        {"Replace existing", "Overwrite existing presets with imported ones"}, {"Cancel", "Don't import anything"});
    // Has to come before the action is chosen: the conditional below turns everything except
    // chFirst into piaReplace, so a cancel that got that far would overwrite presets.
    if (choice != chFirst && choice != chSecond)
        return false;

    // The file is read on a worker behind a progress window; its summary or failure is told at its end.
    const TPresetImportAction action =
        choice == chFirst ? TPresetImportAction::piaSkip : TPresetImportAction::piaReplace;
    // The callback holds the manager by reference and asks it for the failure details, so the
    // manager must still exist when the import ends. The dialog and the other locals are not
    // captured, as this function may have returned by then.
    manager.StartImportFromFile(dialog.FileName, action,
                                [&manager](bool completed, const TPresetImportStatistics& statistics)
                                {
                                    if (!completed)
                                    {
                                        // A file that is not a list of presets is the user's to check;
                                        // any other failure (a full disk, a file gone meanwhile) is told as
                                        // it is, since the file's format was not the trouble.
                                        ShowError(manager.LastImportFailedOnFormat()
                                                      ? T("Import failed. Check the file format.")
                                                      : Format(T("Import failed: %s"), {manager.LastImportError()}));
                                        return;
                                    }
                                    QString summary;
                                    const std::pair<const char*, int32_t> lines[] = {
                                        {"Imported: %d", statistics.Imported},
                                        {"Replaced: %d", statistics.Replaced},
                                        {"Renamed: %d", statistics.Renamed},
                                        {"Skipped: %d", statistics.Skipped},
                                        {"Errors: %d", statistics.Errors}};
                                    // Counts of zero are left out: 4 imported and 1 skipped give
                                    // two lines, and trimmed removes the line break after the
                                    // second.
                                    for (const auto& [format, count] : lines)
                                        if (count > 0)
                                            summary += Format(T(format), {count}) + u'\n';
                                    Inform(summary.trimmed());
                                });
    return true;
}

// True only when ResetToDefaults has returned without an exception. keepUserPresets is purely an
// output: it is true after a cancel and otherwise holds the user's choice, even if the restore
// then fails, so the return value has to be looked at first.
bool RestoreDefaultPresetsWithPrompt(TFilterPresetsManager& manager, bool& keepUserPresets)
{
    using namespace FilterPresetsIO;
    keepUserPresets = true;
    const int choice = AskTwoWays("Restore filter presets", "Restore the default filter presets?",
                                  "The presets that ship with the program are put back.",
                                  {"Keep custom presets", "Restore the defaults and keep the custom presets"},
                                  {"Remove all", "Restore the defaults and remove every custom preset"},
                                  {"Cancel", "Leave the presets unchanged"});
    if (choice != chFirst && choice != chSecond)
        return false;
    keepUserPresets = choice == chFirst;
    try
    {
        manager.ResetToDefaults(keepUserPresets);
        Inform(T("Presets restored to defaults."));
        return true;
    }
    catch (const std::exception& e)
    {
        ShowError(ExceptionMessage(e));
        return false;
    }
}
