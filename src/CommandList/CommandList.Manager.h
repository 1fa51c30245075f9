// The one owner of the user tools at run time: loads them from the database, builds the Tools menus through
// the menu builder, runs a tool for the host window's current row or selected rows (asking, or following
// the tool's remembered choice, when several rows are selected), keeps a history of runs and reports every
// run that got past validation to the host (which writes the audit record).
#pragma once

#include "CategorizedItems.Manager.h"
#include "CommandList.Executor.h"
#include "CommandList.MenuBuilder.h"
#include "CommandList.Model.h"
#include "CommandList.Serializers.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <mutex>

struct TCommandExecutionRecord
{
    QString CommandName;
    int CommandID = 0;
    TCommandContext Context;
    QDateTime ExecutedAt;
    bool Success = false;
    QString ErrorMessage;
    int64_t DurationMs = 0;

    static TCommandExecutionRecord CreateSuccess(const QString& commandName, int commandID,
                                                 const TCommandContext& context, int64_t durationMs);
    static TCommandExecutionRecord CreateFailure(const QString& commandName, int commandID,
                                                 const TCommandContext& context, const QString& errorMessage,
                                                 int64_t durationMs);
};

using TCommandExecutionCallback = std::function<void(bool success, const QString& errorMessage)>;

class TCommandsManager
    : public TBaseCategorizedManager<TCommand, TCommandCategory, TCommandCategories, TCommandsMenuBuilder>
{
public:
    using TCheckCommandEnabled = std::function<bool(TCommandsManager* sender, TCommand* command)>;
    using TGetCommandContext = std::function<TCommandContext(TCommandsManager* sender)>;
    using TGetCommandContexts = std::function<QList<TCommandContext>(TCommandsManager* sender)>;
    using TCommandRunEvent = std::function<void(TCommandsManager* sender, const TCommand& command,
                                                const TCommandContext& context, bool succeeded, int64_t durationMs)>;

    // Opens (creates, seeds or upgrades) the tool tables and loads every tool, a large store on a worker
    // (StartLoadFromDatabase); storage errors pass on.
    TCommandsManager(const QString& databasePath, const QString& defaultDataPath);
    ~TCommandsManager() override;

    TCheckCommandEnabled OnCheckCommandEnabled;
    TGetCommandContext OnGetCommandContext;
    TGetCommandContexts OnGetCommandContexts;
    TCommandRunEvent OnCommandRun;

    // Runs the tool for the host's current selection, as a click on its menu entry does.
    void RunCommand(TCommand* command);
    TCommand* FindCommandByName(const QString& name) const;
    TCommand* FindCommandByID(int id) const;
    QList<TCommand*> GetCommandsByCategory(const QString& categoryName) const;
    QList<TCommand*> GetAllCommands() const;
    void ExecuteCommandByName(const QString& name, const TCommandContext& context);
    void ExecuteCommandByID(int id, const TCommandContext& context);
    // Runs on the action pool; the callback runs on the main thread. The caller keeps the tool alive.
    void ExecuteCommandAsync(TCommand* command, const TCommandContext& context,
                             const TCommandExecutionCallback& callback);

    void LogExecution(const TCommandExecutionRecord& record);
    // The newest records first; limit 0 or less: all.
    QList<TCommandExecutionRecord> GetExecutionHistory(int limit = 0) const;
    void ClearExecutionHistory();
    int GetExecutionHistoryCount() const;
    int MaxHistorySize() const { return FMaxHistorySize; }
    void SetMaxHistorySize(int value) { FMaxHistorySize = std::max(0, value); }

    QString FormatImportSummary(const TCategorizedImportStats& stats) const override;

protected:
    QString GetFileFilter(TSerializerMode mode) const override;
    bool SupportsExtension(const QString& extension, TSerializerMode mode) const override;
    TSerializerPtr CreateSerializer(const QString& fileName) const override;
    QString GetImportDialogTitle() const override;
    QString GetExportDialogTitle() const override;
    QString GetDefaultExportFileName() const override;
    bool ShowManageDialog(TCommandCategories& categories, QObject* imageList) override;
    std::unique_ptr<TStorage> OpenReader() const override;

private:
    void LanguageChanged();
    void HandleCommandClick(TCommand* command);
    TCommandContext RequestContext();
    // (go, all rows)
    std::pair<bool, bool> ChooseRunScope(TCommand& command, int count);
    void ExecuteForAll(TCommand& command, const QList<TCommandContext>& contexts);
    void ExecuteWithHistory(TCommand* command, const TCommandContext& context);
    void AddHistoryRecord(const TCommandExecutionRecord& record);

    std::unique_ptr<TCommandExecutor> FExecutor;
    QList<TCommandExecutionRecord> FExecutionHistory;
    mutable std::mutex FHistoryLock;
    int FMaxHistorySize = 1000;
    std::unique_ptr<QObject> FCallbackContext = std::make_unique<QObject>();
};
