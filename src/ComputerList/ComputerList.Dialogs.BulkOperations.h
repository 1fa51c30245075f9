// "Bulk operations": one of nine list-wide operations, its parameters, a preview of the items it
// would affect (after a short pause while typing; descriptions that need name or address look-ups
// fill the preview as they arrive), and the execution after a confirmation.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

#include "Common.CancellationToken.h"
#include "ComputerList.BulkOperations.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TNamedImageList;

class TdlgBulkOperations : public QDialog
{
    Q_OBJECT

public:
    // The operations in the order of the operation list.
    enum TOperation
    {
        opRemoveInactive,
        opRemoveDuplicates,
        opRemoveEmptyGroups,
        opRemoveByPattern,
        opFlatten,
        opNormalize,
        opRename,
        opGroupBy,
        opFormatDescriptions,
        OperationCount
    };
    // The pause after the last keystroke before a preview runs.
    static constexpr int PreviewDelayMs = 300;

    explicit TdlgBulkOperations(QWidget* owner = nullptr);
    ~TdlgBulkOperations() override;

    // Binds the dialog to a list and shows the preview of the first operation.
    void Init(TComputerList* computerList, const TNamedImageList* imageList);
    TBulkOperationsEngine* Engine() const { return FEngine.get(); }
    // The computers to check again after OK: none after a removal; new names after a rename.
    QStringList GetAffectedNames() const { return FAffectedNames; }
    // How many previews ran (each call of UpdatePreview that got past the input check counts).
    int PreviewCount() const { return FPreviewCount; }

private:
    void BuildPages();
    QWidget* AddPage(const char* objectName);
    void cbOperationChange();
    void SetupPreviewColumns();
    void UpdateRenameControls();
    void UpdateGroupByControls();
    void UpdateDescriptionControls();
    void RestartPreviewTimer();
    void UpdatePreview();
    void UpdatePreviewSync();
    void UpdatePreviewAsync();
    void CancelPreview();
    void WidenPreviewColumns(const QTreeWidgetItem* node);
    void AddLiveItem(const TBulkAffectedItem& item);
    void FinishAsyncPreview();
    void ShowAffectedItems();
    void ShowPreviewStatus(int32_t count, bool resolving);
    void SetStatus(const QString& text, const QColor& color);
    void AddPreviewNode(const TBulkAffectedItem& item);
    void actExecuteUpdate();
    void actExecuteExecute();
    bool ConfirmExecute() const;
    QStringList CollectAffectedNames() const;

    int GetSelectedOperation() const;
    bool HasRequiredInput() const;
    bool NeedsResolution() const;
    bool AsyncPreviewRunning() const;

    std::unique_ptr<TBulkOperationsEngine> FEngine;
    TBulkAffectedItems FAffectedItems;
    TBulkAffectedItems FAffectedItemsList; // grows during an asynchronous preview
    const TNamedImageList* FImageList = nullptr;
    QStackedWidget* FPages;
    QTimer* FUpdateTimer;
    TSerialOperationManager FOperationManager;
    // The latest asynchronous preview (on the probe pool) and every one not yet finished, which the dialog waits
    // for before the engine goes.
    QFuture<void> FTask;
    std::vector<QFuture<void>> FRuns;
    // Counts the previews whose work has let go of the engine (with release order): read with acquire after the
    // runs were waited for, it makes their end an edge the thread sanitizer sees, as the futures' state is not.
    std::shared_ptr<std::atomic<int>> FRunsEnded = std::make_shared<std::atomic<int>>(0);
    // Tells the end of a preview task, which may come after its results were shown.
    QFutureWatcher<void>* FTaskWatcher;
    bool FAsyncMode = false;
    int FPreviewCount = 0;
    QStringList FAffectedNames;

    QComboBox* cbOperation;
    QTreeWidget* vstPreview;
    QLabel* lblStatus;
    QProgressBar* aiProgress;
    QAction* actExecute;
    QPushButton* btnOK;
    QLineEdit* edtPattern;
    QComboBox* cbStyle;
    QComboBox* cbRenameMode;
    QLabel* lblRenameValue;
    QLineEdit* edtRenameValue;
    QLabel* lblRenameReplaceTo;
    QLineEdit* edtRenameReplaceTo;
    QComboBox* cbGroupByCriteria;
    QLabel* lblGroupByParam;
    QSpinBox* nbGroupByDepth;
    QComboBox* cbSubnetMask;
    QLabel* lblSubnetFormat;
    QComboBox* cbSubnetFormat;
    QLabel* lblDescGroupBy;
    QComboBox* cbDescriptionMode;
    QLineEdit* edtDescFilter;
    QLabel* lblDescTemplate;
    QLineEdit* edtDescTemplate;
    QLabel* lblDescReplaceTo;
    QLineEdit* edtDescReplaceTo;
    QLabel* lblDescHelp;
    QCheckBox* chkOnlyEmpty;
};

// Shows the dialog over the active window. True with the affected names after OK; the two callbacks
// go to the engine (before an item is removed, after an item changed).
bool ShowBulkOperationsDialog(TComputerList* computerList, const TNamedImageList* imageList,
                              TBulkBeforeRemoveEvent beforeRemove, TBulkItemChangedEvent itemChanged,
                              QStringList& affectedNames);
