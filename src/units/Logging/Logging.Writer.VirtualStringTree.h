// The writer behind the application-log page: it keeps copies of the latest records and shows them
// as rows of a list tree, one row per record, with level images, colours and fonts, sorting, a
// filter, clipboard copy and export. Records arrive on background threads; every change of the tree
// is a step queued to the main thread. The steps share the writer's state, so a step that runs after
// the writer is gone still finds its records and lock, and after Shutdown only frees what it carries.
#pragma once

#include "Logging.Logger.h"

#include "Tree.ListTree.h"

#include <QHash>
#include <QIcon>

#include <functional>

class TVSTLogRecord : public TLogRecord
{
public:
    explicit TVSTLogRecord(const TLogRecord& source, uint64_t serial = 0) : TLogRecord(source), FSerial(serial) {}

    // The row that shows the record; empty until the main thread has added it. Main thread only.
    TTreeNode* Node() const { return FNode; }
    void SetNode(TTreeNode* node) { FNode = node; }
    // Arrival order within its writer.
    uint64_t Serial() const { return FSerial; }

private:
    TTreeNode* FNode = nullptr;
    uint64_t FSerial;
};

// The writer's own filter. A filter instance is used by one thread at a time (the writer copies it
// for every step it queues), since it caches the compiled category pattern.
struct TVSTLogFilter
{
    TLogLevel MinLevel = TLogLevel::llDebug;
    QString CategoryPattern;
    QString TextSearch;

    static TVSTLogFilter Create(const QString& textSearch, TLogLevel minLevel);
    void Clear();
    bool IsEmpty() const;
    // The level is not below MinLevel; the category matches CategoryPattern as a regular expression
    // ignoring case (or contains it as text when it is no valid expression); the message contains
    // TextSearch ignoring case.
    bool Matches(const TLogRecord& record) const;

private:
    struct TCategoryMatcher;
    mutable std::shared_ptr<const TCategoryMatcher> FMatcher;
};

// True marks the record's row filtered (hidden). Called on the main thread.
using TLogRecordFilterEvent = std::function<bool(const TVSTLogRecord* record)>;

// The log tree's paint events and image list: the writer fills row backgrounds and chooses fonts
// and colours; the page may draw a cell's text itself (the search highlight). One per tree.
class TVSTLogTreeDelegate : public TTreeItemDelegate
{
public:
    using TBeforeCellPaint =
        std::function<void(QPainter* painter, const QStyleOptionViewItem& option, const TTreeNode* node, int column)>;
    using TPaintText = std::function<void(QStyleOptionViewItem& option, const TTreeNode* node, int column)>;
    // Returns true when it drew the text into textRect; false leaves the text to the delegate.
    using TDrawText = std::function<bool(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect,
                                         const TTreeNode* node, int column)>;

    explicit TVSTLogTreeDelegate(TListTree* tree);
    // The tree's delegate, installed on first use.
    static TVSTLogTreeDelegate* Of(TListTree* tree);

    TBeforeCellPaint OnBeforeCellPaint;
    TPaintText OnPaintText;
    TDrawText OnDrawText;
    // Images by name ("info", "warning", ...).
    QHash<QString, QIcon> Images;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The option as painted, after OnPaintText, so the tree's hit tests measure the same text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TListTree* FTree;
};

class TVSTLogWriter : public TLogWriter
{
public:
    static constexpr int ColTime = 0;
    static constexpr int ColLevel = 1;
    static constexpr int ColCategory = 2;
    static constexpr int ColMessage = 3;

    // Main thread. Attaches to the tree when one is given, then clears it.
    TVSTLogWriter(TListTree* tree, int maxRecords);
    ~TVSTLogWriter() override;

    // Any thread.
    void Write(const TLogRecordArray& records) override;
    // Cancels every queued step and detaches from the tree (at once on the tree's thread, else queued).
    void Shutdown() override;
    // At the program's end: the records stay until the process ends instead of being freed one by one when the
    // writer's last step goes (tens of thousands of them held the window's thread at the exit).
    void LeaveRecordsAtExit();

    // Main thread: attaching installs the tree's text, image, compare and free-node handlers and the
    // paint events; detaching removes them and unlinks the rows from their records.
    TListTree* Tree() const;
    void SetTree(TListTree* tree);

    int MaxRecords() const;
    void SetMaxRecords(int value);
    TLogRecordFilterEvent OnFilterRecord() const;
    void SetOnFilterRecord(TLogRecordFilterEvent callback);
    TVSTLogFilter CurrentFilter() const;
    void SetCurrentFilter(const TVSTLogFilter& filter);
    QString FilterText() const { return CurrentFilter().TextSearch; }
    TLogLevel FilterLevel() const { return CurrentFilter().MinLevel; }
    // Rows visible and hidden by the writer's filter, as last counted on the main thread.
    int TotalDisplayed() const;
    int TotalFiltered() const;

    // Any thread; the tree changes in a queued step.
    void Clear();
    void ApplyFilter(const QString& text, TLogLevel minLevel);
    void ApplyFilter(const TVSTLogFilter& filter);
    void ClearFilter();
    void RefreshVisibility();
    void ScrollToBottom();

    // Main thread.
    // The text form of every selected row, in tree order, each followed by CR LF.
    void CopySelectedToClipboard();
    // Rows visible by the writer's filter, by the path's extension: ".json" an array, ".csv" a
    // header and CSV lines, else text lines; UTF-8 with a byte-order mark. Throws Exception when the
    // file cannot be written (nothing is left half-written).
    void ExportVisible(const QString& filePath);
    int GetVisibleCount() const;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
