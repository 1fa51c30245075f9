/*
 * Builds the logging feature: a manager wrapped with its preferences page, plus five commands that
 * act on a window's log. Each command is made by LogCommand from an action to run and a rule on
 * the log's tree. Both the enabled test and the run find the log afresh through LogOf from the
 * window they are given, so no command holds a pointer to a frame.
 */
#include "Logging.Feature.h"

#include "LangChanger.h"
#include "Logging.Manager.h"
#include "Logging.Options.Frame.h"
#include "Logging.Viewer.Frame.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <QAction>

namespace LoggingFeatureUnit
{
using TTreeRule = bool (*)(const TListTree& tree);

// Returns null for a null window, a window that is no ILogViewerHost, a host without a log page,
// or a page without a tree. A non-null result therefore has a tree, which the rules and commands
// dereference without a test of their own.
TLoggingViewerFrame* LogOf(QWidget* window)
{
    const auto* host = dynamic_cast<const ILogViewerHost*>(window);
    TLoggingViewerFrame* frame = host ? host->LogViewer() : nullptr;
    return frame && frame->Tree() ? frame : nullptr;
}

// A command on the window's log, enabled while the log's tree meets the rule.
TFeatureAction LogCommand(const char* id, const char* caption, const char* hint, const char* place,
                          std::function<void(TLoggingViewerFrame&)> run, TTreeRule rule)
{
    // The values go by position; caption and hint have the same type, so swapping them would still
    // compile.
    TFeatureAction action{id,
                          LANG_TEXT("log"),
                          caption,
                          hint,
                          nullptr,
                          nullptr,
                          TFeatureScope::fsWindow,
                          {place},
                          -1,
                          [run = std::move(run)](const TFeatureCall& call)
                          {
                              // Only the log's presence is tested here, not the rule: a call made
                              // while the command is disabled still reaches run.
                              if (TLoggingViewerFrame* log = LogOf(call.Window))
                                  run(*log);
                          }};
    action.Enabled = [rule](QWidget* window)
    {
        const TLoggingViewerFrame* log = LogOf(window);
        return log && rule(*log->Tree());
    };
    return action;
}

bool HasRows(const TListTree& tree)
{
    // Counts top-level rows only, as rowCount gets no parent index.
    return tree.model() && tree.model()->rowCount() > 0;
}

bool HasSelectedRows(const TListTree& tree)
{
    return tree.selectionModel() && tree.selectionModel()->hasSelection();
}

// The current index is separate from the selection, so this can hold with nothing selected.
// Copying a cell needs it for the column, which is -1 for an invalid index.
bool HasFocusedRow(const TListTree& tree)
{
    return tree.currentIndex().isValid();
}
} // namespace LoggingFeatureUnit

using namespace LoggingFeatureUnit;

std::unique_ptr<TWindowFeature> LoggingFeature()
{
    using namespace FeaturePlaces;
    std::vector<TFeatureAction> actions = {
        LogCommand(
            "actExportLog", LANG_TEXT("Export log to CSV..."), LANG_TEXT("Export log to CSV"), LogExport,
            [](TLoggingViewerFrame& log) { ExportTreeToCsv(log.Tree(), QStringLiteral("log")); }, HasRows),
        LogCommand(
            "actLOGCopyRowToClipboard", LANG_TEXT("Copy row"), nullptr, LogCopy,
            [](TLoggingViewerFrame& log) { CopySelectedRowsToClipboard(log.Tree()); }, HasSelectedRows),
        LogCommand(
            "actLOGCopyCellToClipboard", LANG_TEXT("Copy cell"), nullptr, LogCopy,
            [](TLoggingViewerFrame& log)
            { CopyFocusedCellToClipboard(log.Tree(), log.Tree()->currentIndex().column()); },
            HasFocusedRow),
        LogCommand(
            "actLOGCopyAllToClipboard", LANG_TEXT("Copy all rows"), nullptr, LogCopy,
            [](TLoggingViewerFrame& log) { CopyAllRowsToClipboard(log.Tree()); }, HasRows),
        // The page's own clear asks first.
        LogCommand(
            "actClearAppLog", LANG_TEXT("Clear log"), nullptr, LogClear,
            [](TLoggingViewerFrame& log) { log.ClearAction()->trigger(); }, HasRows),
    };
    auto feature =
        WithPreferences(ManagerFeature<TLoggingManager, LoggingManager, &TLoggingManager::Initialize>("Logging"),
                        FramePreferences<TLoggingOptionsFrame, TLoggingManager, LoggingManager>(ppLogging));
    feature->SetActions(std::move(actions));
    return feature;
}
