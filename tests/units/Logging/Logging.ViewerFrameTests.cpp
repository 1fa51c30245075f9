/*
 * Drives the log viewer page without a running event loop: records go to the page's writer, queued
 * calls are delivered by hand, and the visible rows are compared by their messages. The order is
 * therefore hand over, drain, read; without draining, the tree may still show its former state.
 * Sorting, filters, copying, clearing and export work on the same four sample rows, picked so that
 * a wrong result looks different from the right one. The last two tests build frames of their own
 * to check the language subscription and the whole path from the logger through the throttled
 * writer to the tree.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "LangChanger.Manager.h"
#include "Logging.Viewer.Frame.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

namespace
{
// TDateTime counts in days, so the offset is divided by the seconds of a day: second 3 gives
// 09:00:03. The divisor has to be floating point, or integer division would give these records the
// same time.
TLogRecord ViewerRecord(int second, TLogLevel level, const QString& category, const QString& message)
{
    const TDateTime base = QDateTimeToDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    return TLogRecord(base + second / 86400.0, level, category, message);
}

class LoggingViewerFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFrame = std::make_unique<TLoggingViewerFrame>();
        FFrame->resize(1200, 400);
        FFrame->Initialize(TLoggingViewerFrame::DefaultMaxRecords);
    }

    void TearDown() override
    {
        // The frame goes first; calls still in the queue are then delivered here and not in the
        // middle of the next test.
        FFrame.reset();
        Drain();
    }

    // The writer's steps, then the page's update they asked for.
    static void Drain()
    {
        // Only queued method calls are delivered. Timer events are left out, so the pause of the
        // search filter can't run out from here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // Finds actions as well as widgets, since findChild works on any QObject below the frame. On a
    // miss the name is printed and null is returned.
    template <typename T> T* Find(const char* name) const
    {
        T* widget = FFrame->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Hands records to the page's tree as the throttled writer would.
    void Show(const QList<TLogRecord>& records)
    {
        // Holds plain pointers into the caller's list. That list lives until Show returns, so
        // draining in here keeps them valid while the queued steps run.
        TLogRecordArray batch;
        // Must be a reference: pointers to a loop copy would dangle after each round.
        for (const TLogRecord& record : records)
            batch.push_back(&record);
        FFrame->VSTWriter()->Write(batch);
        Drain();
    }

    // The later tests rely on these details: Network is contained in NetworkUtils, Disk and disk
    // differ in case, and the categories sorted by name are in a different order from the times.
    void ShowSample()
    {
        Show({ViewerRecord(1, TLogLevel::llDebug, QStringLiteral("Network"), QStringLiteral("probe sent")),
              ViewerRecord(2, TLogLevel::llInfo, QStringLiteral("NetworkUtils"), QStringLiteral("Host resolved")),
              ViewerRecord(3, TLogLevel::llWarning, QStringLiteral("Audit"), QStringLiteral("Disk almost full")),
              ViewerRecord(4, TLogLevel::llError, QStringLiteral("Scheduler"), QStringLiteral("disk write failed"))});
    }

    // The messages of the rows the tree shows, top to bottom.
    QStringList ShownMessages() const
    {
        // Rows hidden by a filter stay in the model, so each one is asked whether it is shown.
        TListTree* tree = FFrame->Tree();
        QStringList messages;
        for (int row = 0; row < tree->Model()->RootNodeCount(); ++row)
            if (tree->IsShown(tree->Model()->RootNode()->Child(row)))
                messages.append(tree->Model()->Text(tree->Model()->RootNode()->Child(row), TVSTLogWriter::ColMessage));
        return messages;
    }

    QString Status() const { return Find<QLabel>("lblStatus")->text(); }
    // Asks for isHidden because a child of a frame that was never shown is not visible, whatever
    // its own flag says.
    bool ClearShown() const { return !Find<QToolButton>("sbClearFilter")->isHidden(); }

    std::unique_ptr<TLoggingViewerFrame> FFrame;
};

TEST_F(LoggingViewerFrameTest, HasTheDesignedControls)
{
    for (const char* name :
         {"sbLevelDebug", "sbLevelInfo", "sbLevelWarning", "sbLevelError", "sbLevelFatal", "sbLevelAll"})
    {
        auto* button = Find<QToolButton>(name);
        // Stops the test before a missing button is used below.
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isCheckable()) << name;
        EXPECT_TRUE(button->isChecked()) << name;
    }
    EXPECT_TRUE(Find<QToolButton>("sbLevelDebug")->icon().isNull());
    EXPECT_FALSE(Find<QToolButton>("sbLevelError")->icon().isNull());
    EXPECT_EQ(Find<QLabel>("lblCategory")->text(), QStringLiteral("Category"));
    EXPECT_EQ(Find<QComboBox>("cmbCategory")->maxVisibleItems(), 12);
    EXPECT_EQ(Find<QToolButton>("sbClearFilter")->toolTip(), QStringLiteral("Clear all filters"));
    EXPECT_FALSE(ClearShown());
    EXPECT_TRUE(Status().isEmpty());

    TListTree* tree = Find<TListTree>("vstLog");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Header()->Count(), 4);
    EXPECT_EQ(tree->Header()->Caption(3), QStringLiteral("Message"));
    // Column and direction together put the newest record on top.
    EXPECT_EQ(tree->Header()->SortColumn(), TVSTLogWriter::ColTime);
    EXPECT_EQ(tree->Header()->SortDirection(), Qt::DescendingOrder);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Separators are written as a dash, so one comparison covers names, order and grouping.
    QStringList menu;
    for (QAction* action : FFrame->PopupMenu()->actions())
        menu.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(menu, (QStringList{"actCopySelected", "actCopyCell", "actCopyAll", "-", "actExport", "-", "actClear"}));
}

TEST_F(LoggingViewerFrameTest, NewestRowsComeFirstAndAHeaderClickSorts)
{
    ShowSample();
    EXPECT_EQ(ShownMessages(), (QStringList{"disk write failed", "Disk almost full", "Host resolved", "probe sent"}));
    // The click point is taken from the header's geometry, so the frame is shown before it is
    // worked out.
    FFrame->show();
    QHeaderView* header = FFrame->Tree()->header();
    // Ten pixels from the left edge keeps clear of the section border, where a press would start a
    // column resize instead of a sort.
    const QPoint category(header->sectionViewportPosition(TVSTLogWriter::ColCategory) + 10, header->height() / 2);
    // The first click on another column sorts it ascending, Audit to Scheduler, although the time
    // column was descending. The second click reverses it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, category);
    EXPECT_EQ(ShownMessages(), (QStringList{"Disk almost full", "probe sent", "Host resolved", "disk write failed"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, category);
    EXPECT_EQ(ShownMessages(), (QStringList{"disk write failed", "Host resolved", "probe sent", "Disk almost full"}));
}

TEST_F(LoggingViewerFrameTest, LevelButtonsHideAndShowRows)
{
    ShowSample();
    // The buttons start pressed, so this click releases Debug. One released level is enough to
    // release All and to bring up the count and the clear button.
    Find<QToolButton>("sbLevelDebug")->click();
    EXPECT_EQ(ShownMessages(), (QStringList{"disk write failed", "Disk almost full", "Host resolved"}));
    EXPECT_EQ(Status(), QStringLiteral("Showing 3 of 4"));
    EXPECT_TRUE(ClearShown());
    EXPECT_FALSE(Find<QToolButton>("sbLevelAll")->isChecked());

    // Rows that arrive meanwhile follow the same rules, and the count follows them.
    Show({ViewerRecord(5, TLogLevel::llDebug, QStringLiteral("Network"), QStringLiteral("late probe")),
          ViewerRecord(6, TLogLevel::llFatal, QStringLiteral("Core"), QStringLiteral("late crash"))});
    // Of the two new rows only the fatal one passes, so 3 of 4 becomes 4 of 6: the total includes
    // hidden rows.
    EXPECT_EQ(ShownMessages().first(), QStringLiteral("late crash"));
    EXPECT_FALSE(ShownMessages().contains(QStringLiteral("late probe")));
    EXPECT_EQ(Status(), QStringLiteral("Showing 4 of 6"));

    Find<QToolButton>("sbLevelAll")->click(); // down again: every level
    EXPECT_EQ(ShownMessages().size(), 6);
    EXPECT_FALSE(ClearShown());
    EXPECT_TRUE(Status().isEmpty());

    Find<QToolButton>("sbLevelAll")->click(); // up: no level at all
    EXPECT_TRUE(ShownMessages().isEmpty());
    EXPECT_EQ(Status(), QStringLiteral("Showing 0 of 6"));
    const char* levels[] = {"sbLevelDebug", "sbLevelInfo", "sbLevelWarning", "sbLevelError", "sbLevelFatal"};
    for (const char* name : levels)
        EXPECT_FALSE(Find<QToolButton>(name)->isChecked()) << name;

    // Pressing the five levels one by one brings "All" back down with the last.
    for (const char* name : levels)
    {
        // Checked before each press, the last time with four levels down, so All can't come down
        // too early.
        EXPECT_FALSE(Find<QToolButton>("sbLevelAll")->isChecked()) << name;
        Find<QToolButton>(name)->click();
    }
    EXPECT_TRUE(Find<QToolButton>("sbLevelAll")->isChecked());
    EXPECT_EQ(ShownMessages().size(), 6);
}

TEST_F(LoggingViewerFrameTest, SearchTextAppliesAfterThePauseAndTheClearButtonAtOnce)
{
    ShowSample();
    auto* edit = Find<QLineEdit>("edFilterText");
    // Looked up by name so that its timeout can be raised by hand; the test never waits out the
    // 300 ms.
    auto* timer = FFrame->findChild<QTimer*>(QStringLiteral("FilterTimer"));
    ASSERT_NE(timer, nullptr);
    QAction* clearButton = edit->findChild<QAction*>(QStringLiteral("edFilterTextRightButton"));
    ASSERT_NE(clearButton, nullptr);
    EXPECT_FALSE(clearButton->isVisible());

    edit->setText(QStringLiteral("DISK"));
    EXPECT_TRUE(clearButton->isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    EXPECT_EQ(ShownMessages().size(), 4); // not yet
    QMetaObject::invokeMethod(timer, "timeout");
    // Both spellings are found, so the search ignores case.
    EXPECT_EQ(ShownMessages(), (QStringList{"disk write failed", "Disk almost full"}));
    EXPECT_EQ(Status(), QStringLiteral("Showing 2 of 4"));

    // No timeout is raised after this: the four rows must be back at once, and the pending search
    // must be stopped.
    clearButton->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(clearButton->isVisible());
    EXPECT_EQ(ShownMessages().size(), 4);
    EXPECT_FALSE(ClearShown());
}

TEST_F(LoggingViewerFrameTest, SearchTextIsHighlightedInTheMessageColumn)
{
    Show({ViewerRecord(1, TLogLevel::llInfo, QStringLiteral("A"), QStringLiteral("xxxxxxxxxx disk xxxxxxxxxx"))});
    auto* edit = Find<QLineEdit>("edFilterText");
    // Paints the tree and counts the pixels in exactly the highlight colour. Edges of letters
    // blended with it don't count.
    auto countMarked = [&]
    {
        FFrame->show();
        const QImage image = FFrame->Tree()->viewport()->grab().toImage();
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 221, 0))
                    ++marked;
        return marked;
    };
    // Shows that the colour occurs nowhere else in the picture; without this the count after the
    // search would prove nothing.
    EXPECT_EQ(countMarked(), 0);
    edit->setText(QStringLiteral("DISK"));
    QMetaObject::invokeMethod(FFrame->findChild<QTimer*>(QStringLiteral("FilterTimer")), "timeout");
    // A low bound instead of an exact number, as the marked area depends on the font.
    EXPECT_GT(countMarked(), 50);
}

TEST_F(LoggingViewerFrameTest, CategoryShowsRowsWhoseCategoryContainsIt)
{
    ShowSample();
    auto* box = Find<QComboBox>("cmbCategory");
    // The entries are read after the popup has been opened once. They come in alphabetical order,
    // not in the order in which the records arrived.
    box->showPopup();
    box->hidePopup();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    EXPECT_EQ(items, (QStringList{"Audit", "Network", "NetworkUtils", "Scheduler"}));
    // Only limits are checked, since the width within them depends on the font and the entries.
    EXPECT_GE(box->width(), 120);
    EXPECT_LE(box->width(), 250);

    box->setCurrentIndex(1); // "Network"
    EXPECT_EQ(ShownMessages(), (QStringList{"Host resolved", "probe sent"}));
    EXPECT_EQ(Status(), QStringLiteral("Showing 2 of 4"));
    // Typed text acts without a pause, unlike the search field, and ignores case.
    box->setEditText(QStringLiteral("audit"));
    EXPECT_EQ(ShownMessages(), QStringList{"Disk almost full"});

    Find<QToolButton>("sbClearFilter")->click();
    EXPECT_TRUE(box->currentText().isEmpty());
    EXPECT_EQ(ShownMessages().size(), 4);
    EXPECT_FALSE(ClearShown());
}

TEST_F(LoggingViewerFrameTest, ActionsFollowTheRowsAndTheSelection)
{
    auto* copySelected = Find<QAction>("actCopySelected");
    auto* copyCell = Find<QAction>("actCopyCell");
    auto* copyAll = Find<QAction>("actCopyAll");
    auto* exportAction = Find<QAction>("actExport");
    auto* clear = Find<QAction>("actClear");
    // Without rows there is nothing to copy, export or clear.
    for (QAction* action : {copySelected, copyCell, copyAll, exportAction, clear})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    ShowSample();
    EXPECT_TRUE(copyAll->isEnabled());
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    // Rows alone enable the actions on the whole log; those on a selection wait for a row to be
    // picked.
    EXPECT_FALSE(copySelected->isEnabled());
    TListTree* tree = FFrame->Tree();
    // Child 1 is the second newest row, the warning. The column matters as well: copying the cell
    // takes its text from there.
    tree->setCurrentIndex(tree->ViewIndexOf(tree->Model()->RootNode()->Child(1), TVSTLogWriter::ColCategory));
    EXPECT_TRUE(copySelected->isEnabled());
    EXPECT_TRUE(copyCell->isEnabled());

    copyCell->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Audit"));
    // Copies the row in the log's text format and ends it with CRLF, whichever column is current.
    copySelected->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("[2026-01-05 09:00:03.000] [WARNING] [Audit] Disk almost full\r\n"));

    // Copying all follows the filter: with Debug hidden, a header and three rows make four lines.
    // A line break after the last row would give a fifth, empty one.
    Find<QToolButton>("sbLevelDebug")->click();
    copyAll->trigger();
    // The columns are joined by the regional separator, so the expected header is built with it,
    // too.
    const QString separator = ListSeparator();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringList({"Time", "Level", "Category", "Message"}).join(separator));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("Host resolved")));
}

TEST_F(LoggingViewerFrameTest, ClearLogAsksFirst)
{
    ShowSample();
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrNo);
    Find<QAction>("actClear")->trigger();
    // Needed even after No: a clear that was queued by mistake would only take effect here.
    Drain();
    EXPECT_EQ(FFrame->Tree()->Model()->RootNodeCount(), 4);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Clear all application log entries?"));
    EXPECT_EQ(prompts.Requests()[0].Buttons, uint32_t(pbYes | pbNo));
    // No is preset, so confirming without reading deletes nothing.
    EXPECT_EQ(prompts.Requests()[0].DefaultResult, int(mrNo));

    prompts.Answer(mrYes);
    Find<QAction>("actClear")->trigger();
    Drain();
    EXPECT_EQ(FFrame->Tree()->Model()->RootNodeCount(), 0);
    EXPECT_FALSE(Find<QAction>("actClear")->isEnabled());
}

TEST_F(LoggingViewerFrameTest, ExportWritesEveryRowEvenThoseThePageFilters)
{
    ShowSample();
    // Hides the debug row on the page, which the export must contain nevertheless.
    Find<QToolButton>("sbLevelDebug")->click();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.csv"));
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{path};
    prompts.Answer(chosen);
    Find<QAction>("actExport")->trigger();
    ASSERT_EQ(prompts.Requests().size(), 1);
    const TPromptRequest& request = prompts.Requests()[0];
    EXPECT_EQ(request.Type, TPromptType::ptSaveFile);
    EXPECT_EQ(request.Caption, QStringLiteral("Export log"));
    EXPECT_EQ(request.Filter, QStringLiteral("CSV files (*.csv)|*.csv|JSON files (*.json)|*.json|"
                                             "Text files (*.txt)|*.txt|All files (*.*)|*.*"));
    EXPECT_EQ(request.DefaultExt, QStringLiteral("csv"));
    EXPECT_TRUE(request.OverwritePrompt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.size(), 6); // header, four rows, the empty rest after the last line break
    // The rows are exported newest first after the header, so the hidden debug row is the last of
    // them.
    EXPECT_TRUE(lines[4].contains("probe sent"));

    // A file that cannot be written is reported, not thrown.
    TPromptResult unwritable;
    unwritable.ModalResult = mrOk;
    unwritable.Files = QStringList{folder.filePath(QStringLiteral("no/such/folder/log.csv"))};
    prompts.Answer(unwritable);
    // Answers the error message that follows the save prompt. With the first export this makes
    // three requests.
    prompts.Answer(mrOk);
    Find<QAction>("actExport")->trigger();
    ASSERT_EQ(prompts.Requests().size(), 3);
    EXPECT_EQ(prompts.Requests()[2].Kind, TMessageKind::mkError);
    EXPECT_TRUE(prompts.Requests()[2].Text.contains(QStringLiteral("Couldn't save \"")));
    EXPECT_TRUE(prompts.Requests()[2].Text.contains(QStringLiteral("log.csv\": The folder does not exist.")));
}

TEST_F(LoggingViewerFrameTest, RelabelsItselfAfterEveryChangeOfLanguage)
{
    // Asked before LanguageManager() is called, as that call may create the instance. Only an
    // instance that was not there before is released at the end.
    const bool managerWasAlive = TLanguageManager::IsInstanceAlive();
    TLanguageManager& manager = LanguageManager();
    {
        // A frame in its own scope, so that it is destroyed while the manager lives on and can
        // notify once more.
        TLoggingViewerFrame frame;
        // The language itself does not change, so a spoiled caption is what makes the relabelling
        // visible.
        frame.Tree()->Header()->SetCaption(TVSTLogWriter::ColMessage, QStringLiteral("stale"));
        manager.NotifySubscribers();
        EXPECT_EQ(frame.Tree()->Header()->Caption(TVSTLogWriter::ColMessage), QStringLiteral("Message"));
    }
    manager.NotifySubscribers(); // the page is gone and no longer subscribed
    if (!managerWasAlive)
        TLanguageManager::ReleaseInstance();
}

TEST_F(LoggingViewerFrameTest, RecordsTravelFromTheLoggerUntilFinalize)
{
    TestSupport::TLogCapture capture(TLogLevel::llDebug);
    TLoggingViewerFrame frame;
    frame.Initialize(50);
    // Held here so that the writer can still be questioned after Finalize has let go of it.
    std::shared_ptr<TThrottledLogWriter> throttled = frame.ThrottledWriter();
    ASSERT_TRUE(Logger()->Writers().contains(throttled));
    EXPECT_EQ(throttled->BatchSize(), 100);
    EXPECT_EQ(throttled->ThrottleTimeoutMs(), 500);

    LogInfo(QStringLiteral("Startup"), QStringLiteral("ready"));
    QElapsedTimer waited;
    waited.start();
    // The record may reach the writer with a delay, and flushing before it is queued would send
    // nothing. The limit of 30 seconds keeps a lost record from hanging the test; the row count
    // below fails instead.
    while (throttled->QueuedCount() == 0 && waited.elapsed() < 30000)
        QThread::msleep(5);
    // One record is far from a full batch of 100, so the flush passes it on without waiting for
    // the 500 ms.
    throttled->ForceFlush();
    Drain();
    ASSERT_EQ(frame.Tree()->Model()->RootNodeCount(), 1);
    EXPECT_EQ(frame.Tree()->Model()->Text(frame.Tree()->Model()->GetFirst(), TVSTLogWriter::ColCategory),
              QStringLiteral("Startup"));

    // Takes the writer out of the logger, shuts it down and drops the tree's writer, but leaves
    // the rows already shown.
    frame.Finalize();
    EXPECT_FALSE(Logger()->Writers().contains(throttled));
    EXPECT_TRUE(throttled->IsShutDown());
    EXPECT_EQ(frame.VSTWriter(), nullptr);
    LogInfo(QStringLiteral("Startup"), QStringLiteral("late"));
    // Finishing and draining give the late record every chance to arrive, so an unchanged count
    // means that it was not delivered.
    capture.Finish();
    Drain();
    EXPECT_EQ(frame.Tree()->Model()->RootNodeCount(), 1);
}
} // namespace
