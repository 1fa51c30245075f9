/*
 * Builds the window feature of the computer list: a table of commands, each joined to a method of
 * the list controller, plus the options manager and its Preferences page. ListCommand turns a
 * table row into an action whose closures look the list up through ListOf at the moment they run
 * or are asked whether they are enabled, so no action keeps a pointer to a controller. Calls and
 * RetitlesAfter adapt controller methods to the shape that ListCommand takes, and ConfirmDeleteAll
 * puts a question before the one command that empties the list.
 */
#include "ComputerList.Feature.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Options.Frame.h"
#include "ComputerList.Settings.h"
#include "LangChanger.h"

namespace ComputerListFeatureUnit
{
using TListRule = bool (TComputerListController::*)() const;
using TListRun = std::function<void(TComputerListController&, const TFeatureCall&)>;

// Gives null for a null window, for a window that does not implement IComputerListHost (the
// dynamic_cast fails) and for a host without a list at the moment, so callers must test the
// result.
TComputerListController* ListOf(QWidget* window)
{
    const auto* host = dynamic_cast<const IComputerListHost*>(window);
    return host ? host->ComputerListController() : nullptr;
}

// A command on the window's list, enabled by the list's rule when it has one (else always).
TFeatureAction ListCommand(const char* id, const char* category, const char* caption, const char* hint,
                           const char* shortcut, std::vector<const char*> places, TListRun run,
                           TListRule rule = nullptr)
{
    // The values are matched to the members of TFeatureAction by position; inserting or reordering
    // a member there means changing this list too.
    TFeatureAction action{id,
                          category,
                          caption,
                          hint,
                          nullptr,
                          shortcut,
                          TFeatureScope::fsWindow,
                          std::move(places),
                          -1,
                          [run = std::move(run)](const TFeatureCall& call)
                          {
                              // The lookup is repeated on every call, because the window may make
                              // or free its list after the action was built. Without a list the
                              // command does nothing.
                              if (TComputerListController* list = ListOf(call.Window))
                                  run(*list, call);
                          }};
    // Enabled is left unset when there is no rule, as for the commands that add items or choose a
    // file.
    if (rule)
        action.Enabled = [rule](QWidget* window)
        {
            // The rule is a const method, so a const pointer is enough. A missing list gives false
            // before the member pointer is used.
            const TComputerListController* list = ListOf(window);
            return list && (list->*rule)();
        };
    return action;
}

// Runs a method of the list.
template <typename TResult> TListRun Calls(TResult (TComputerListController::*method)())
{
    // The method's result is dropped: a dialog's false for "cancelled" goes no further. Exceptions
    // are not caught here and pass to whoever runs the action. The member pointer is captured by
    // value, so the closure may outlive this call.
    return [method](TComputerListController& list, const TFeatureCall&) { (list.*method)(); };
}

// Runs a dialog of the list that may change the list's file, then sets the window's title again.
TListRun RetitlesAfter(bool (TComputerListController::*dialog)())
{
    // The dialog's answer is ignored, so the title is also set again after a cancelled dialog.
    // When the dialog throws, the title refresh is skipped.
    return [dialog](TComputerListController& list, const TFeatureCall& call)
    {
        (list.*dialog)();
        // The callback is optional in a call, and calling an empty one would throw.
        if (call.RefreshTitle)
            call.RefreshTitle();
    };
}

// Only Yes empties the list; No is the default.
void ConfirmDeleteAll(TComputerListController& list, const TFeatureCall&)
{
    TTaskPrompt prompt;
    prompt.SetTitle(TLangChanger::T(QStringLiteral("Delete all computers?")));
    prompt.SetText(TLangChanger::T(QStringLiteral(
        "This will remove everything from the computer list. Nothing changes on the computers themselves.")));
    prompt.SetIcon(TTaskPromptIcon::tpiWarning);
    // The icon, the two buttons and the default belong together: pressing Enter at once picks No
    // and keeps the list. Closing the prompt also keeps it, since the code below acts on mrYes
    // alone.
    prompt.SetCommonButtons(pbYes | pbNo);
    prompt.SetDefaultButton(pbNo);
    if (prompt.Execute() == mrYes)
        list.Clear();
}
} // namespace ComputerListFeatureUnit

using namespace ComputerListFeatureUnit;

std::unique_ptr<TWindowFeature> ComputerListFeature()
{
    using namespace FeaturePlaces;
    using TList = TComputerListController;
    const char* const file = LANG_TEXT("&File");
    // The palette files the commands that change the list under "Edit", the rest under "Computers".
    const char* const edit = LANG_TEXT("Edit");
    const char* const computers = LANG_TEXT("Computers");
    // The last argument of a row is its rule. Commands on existing items ask HasItems,
    // HasSelectedItems or HasCheckedItems. Save asks Modified, so a list in which just check marks
    // changed leaves Save disabled; PromptSaveChanges writes such marks when the list is about to
    // be replaced.
    std::vector<TFeatureAction> actions = {
        ListCommand("actComputerListNew", file, LANG_TEXT("New"), LANG_TEXT("New computer list"), "Ctrl+N",
                    {FileComputerList}, RetitlesAfter(&TList::ShowNewDialog)),
        ListCommand("actComputerListOpen", file, LANG_TEXT("Open..."), LANG_TEXT("Open computer list"), "Ctrl+O",
                    {FileComputerList}, RetitlesAfter(&TList::ShowOpenDialog)),
        ListCommand("actComputerListSave", file, LANG_TEXT("Save"), LANG_TEXT("Save computer list"), "Ctrl+S",
                    {FileComputerList}, Calls(&TList::Save), &TList::Modified),
        ListCommand("actComputerListSaveAs", file, LANG_TEXT("Save as..."), LANG_TEXT("Save computer list as..."),
                    nullptr, {FileComputerList}, Calls(&TList::ShowSaveDialog)),
        ListCommand("actComputerListImport", file, LANG_TEXT("Import computer list..."),
                    LANG_TEXT("Import computer list"), nullptr, {FileExchange}, Calls(&TList::ShowImportDialog)),
        ListCommand("actComputerListExport", file, LANG_TEXT("Export computer list..."),
                    LANG_TEXT("Export computer list"), nullptr, {FileExchange}, Calls(&TList::ShowExportDialog)),

        // Ins and Del are the list's own keys: elsewhere they belong to the focused control (an edit box, a live
        // list), which must not add or delete computers.
        ListCommand("actComputerAdd", edit, LANG_TEXT("Add computer..."), LANG_TEXT("Add computer"), "Ins",
                    {ComputerAdd, ComputerListKeys}, Calls(&TList::AddComputer)),
        ListCommand("actAddMultipleComputers", edit, LANG_TEXT("Add multiple computers..."), nullptr, nullptr,
                    {ComputerAdd}, Calls(&TList::BulkAddComputers)),
        ListCommand("ActAddComputersFrom", edit, LANG_TEXT("Add computers from..."), nullptr, nullptr, {ComputerAdd},
                    Calls(&TList::ShowWizardDialog)),
        ListCommand("actGroupCreateNew", edit, LANG_TEXT("Create new group..."), LANG_TEXT("Create new group"), nullptr,
                    {ComputerAdd}, Calls(&TList::AddGroup)),
        ListCommand("actEdit", edit, LANG_TEXT("Properties"), nullptr, nullptr, {ComputerEdit},
                    Calls(&TList::EditSelected), &TList::HasSelectedItems),
        ListCommand("actBulkOperations", edit, LANG_TEXT("Bulk operations..."), nullptr, nullptr, {ComputerEdit},
                    Calls(&TList::BulkOperations), &TList::HasItems),
        ListCommand("actDelete", edit, LANG_TEXT("Delete"), nullptr, "Del", {ComputerDelete, ComputerListKeys},
                    Calls(&TList::DeleteSelected), &TList::HasSelectedItems),
        ListCommand("actDeleteAll", edit, LANG_TEXT("Delete all"), LANG_TEXT("Delete all computers"), nullptr,
                    {ComputerDelete}, ConfirmDeleteAll, &TList::HasItems),
        ListCommand("actCheckAll", computers, LANG_TEXT("Check all"), nullptr, nullptr, {ComputerCheck},
                    Calls(&TList::CheckAll), &TList::HasItems),
        ListCommand("actUncheckAll", computers, LANG_TEXT("Uncheck all"), nullptr, nullptr, {ComputerCheck},
                    Calls(&TList::UncheckAll), &TList::HasCheckedItems),
        ListCommand("actInverse", computers, LANG_TEXT("Invert"), nullptr, nullptr, {ComputerCheck},
                    Calls(&TList::InvertChecked), &TList::HasItems),
        ListCommand("actExpandAll", computers, LANG_TEXT("Expand all groups"), nullptr, nullptr, {ComputerGroups},
                    Calls(&TList::ExpandAll), &TList::HasItems),
        ListCommand("actCollapseAll", computers, LANG_TEXT("Collapse all groups"), nullptr, nullptr, {ComputerGroups},
                    Calls(&TList::CollapseAll), &TList::HasItems),
        ListCommand("actComputerUpdate", computers, LANG_TEXT("Update computers"), LANG_TEXT("Update computer list"),
                    "Ctrl+F5", {ComputerUpdate}, Calls(&TList::Update), &TList::HasItems),
    };
    // The manager's feature is wrapped first and the Preferences page is added around it; both
    // templates name the same manager type and accessor, so the page edits the options that the
    // feature holds.
    auto feature = WithPreferences(
        ManagerFeature<TComputerListManager, ComputerListManager>("Computer list"),
        FramePreferences<TComputerListOptionsFrame, TComputerListManager, ComputerListManager>(ppComputerList));
    // The table is moved, not copied, and must not be used after this line.
    feature->SetActions(std::move(actions));
    return feature;
}
