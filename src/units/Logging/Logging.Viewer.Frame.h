// The application-log page: a tool bar of level, category and text filters above a tree that shows
// the program's own log live. While initialised, the page installs a throttled writer (batches of
// 100, 500 ms) in front of a live view writer on its tree.
#pragma once

#include "Logging.Writer.Throttled.h"
#include "Logging.Writer.VirtualStringTree.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TListTree;

class TLoggingViewerFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxRecords = 10000;
    static constexpr int32_t ThrottleBatchSize = 100;
    static constexpr int32_t ThrottleTimeoutMs = 500;
    static constexpr int FilterDelayMs = 300;

    explicit TLoggingViewerFrame(QWidget* parent = nullptr);
    ~TLoggingViewerFrame() override;

    // Once: creates both writers on the tree and adds them to the global logger.
    void Initialize(int maxRecords);
    // Removes the writers from the logger, which shuts them down.
    void Finalize();
    // At the program's end, before Finalize: the records listed are left to the process's end.
    void LeaveRecordsAtExit();
    bool Initialized() const { return FInitialized; }

    // Translates the page, sizes the tool-bar buttons to their captions and relabels the columns.
    void LocalizeUI();
    void ScrollToBottom();
    // Every level on, no category, no text.
    void ClearFilters();

    TListTree* Tree() const { return FTree; }
    // The tree's popup menu; the main window may put its own in place.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QAction* CopySelectedAction() const { return FActCopySelected; }
    QAction* CopyCellAction() const { return FActCopyCell; }
    QAction* CopyAllAction() const { return FActCopyAll; }
    QAction* ExportAction() const { return FActExport; }
    QAction* ClearAction() const { return FActClear; }

    std::shared_ptr<TVSTLogWriter> VSTWriter() const { return FVSTWriter; }
    std::shared_ptr<TThrottledLogWriter> ThrottledWriter() const { return FThrottledWriter; }

    // The writer's filter callback: a missing record is not filtered out.
    bool IsRecordFilteredOut(const TVSTLogRecord* record) const;
    bool IsFilterActive() const;
    // Sets every action's enabled state by the tree.
    void UpdateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildTree();
    void BuildActions();

    void sbLevelClick(QToolButton* button);
    void sbLevelAllClick();
    void cmbCategoryChange();
    void cmbCategoryDropDown();
    void edFilterTextChange();
    void FilterTimerTimer();
    void edFilterTextRightButtonClick();
    void sbClearFilterClick() { ClearFilters(); }
    void actCopySelectedExecute();
    void actCopyCellExecute();
    void actCopyAllExecute();
    void actClearExecute();
    void actExportExecute();

    void ApplyFilters();
    void UpdateStatus();
    void SetLevelButtons();
    void RefreshCategoryList();
    bool DrawSearchHighlight(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect,
                             const TTreeNode* node, int column) const;

    std::shared_ptr<TVSTLogWriter> FVSTWriter;
    std::shared_ptr<TThrottledLogWriter> FThrottledWriter;
    uint8_t FFilterLevels; // bit n: level ordinal n is shown
    QString FFilterCategory;
    QString FFilterText;
    QTimer* FFilterTimer;
    QStringList FCategories;
    int FMaxRecords = DefaultMaxRecords;
    bool FInitialized = false;
    int FDesignClientWidth = 0; // until the tree's first size
    bool FRowsChangePending = false;

    QWidget* FToolBar = nullptr;
    QLineEdit* FFilterEdit = nullptr;
    QAction* FFilterEditClear = nullptr;
    QToolButton* FLevelButtons[LogLevelCount] = {};
    QToolButton* FLevelAll = nullptr;
    QLabel* FCategoryLabel = nullptr;
    QComboBox* FCategoryBox = nullptr;
    QToolButton* FClearFilter = nullptr;
    QLabel* FStatus = nullptr;
    TListTree* FTree = nullptr;
    QMenu* FPopupMenu = nullptr;
    QAction* FActCopySelected = nullptr;
    QAction* FActCopyCell = nullptr;
    QAction* FActCopyAll = nullptr;
    QAction* FActExport = nullptr;
    QAction* FActClear = nullptr;
};
