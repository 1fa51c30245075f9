/*
 * Checks a log writer that shows records as rows of a list tree, with a row limit, filters,
 * sorting, level colours, export and clipboard copy. Write may be called from any thread; it
 * queues the tree changes to the main thread, and a test sees them only after Drain has run those
 * queued steps. The usual order is therefore MakeWriter, Write, Drain, then a look at the tree
 * through Column and Row or at the writer's counts. The last tests break that order on purpose,
 * ending the writer or the tree while steps are still queued.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

#include "Common.EditHint.h"
#include "Logging.Writer.VirtualStringTree.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"

namespace
{
TLogRecord VstRecord(int second, TLogLevel level, const QString& category, const QString& message)
{
    // TDateTime counts in days, so a second is 1/86400. VstRecord(2, ...) is stamped 2026-01-05
    // 09:00:02.000, a fixed time that the export tests can compare as text.
    const TDateTime base = QDateTimeToDateTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    return TLogRecord(base + second / 86400.0, level, category, message);
}

class VSTLogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One column each for time, level, category and message.
        FTree.Header()->SetCount(4);
        FTree.resize(800, 300);
    }

    // Draining here finishes whatever construction may have queued, so that a test starts from a
    // settled tree.
    std::shared_ptr<TVSTLogWriter> MakeWriter(int maxRecords)
    {
        auto writer = std::make_shared<TVSTLogWriter>(&FTree, maxRecords);
        Drain();
        return writer;
    }

    // Runs the steps queued to the main thread.
    static void Drain() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    static void Write(TLogWriter& writer, const QList<TLogRecord>& records)
    {
        // The batch points into the caller's list, often a temporary that is gone before the next
        // Drain, so the writer must copy what it wants to show later.
        TLogRecordArray batch;
        for (const TLogRecord& record : records)
            batch.push_back(&record);
        writer.Write(batch);
    }

    // Messages in 1..count, one level and category each.
    static QList<TLogRecord> Numbered(int first, int count)
    {
        // The numbers run from first to first + count - 1: Numbered(3, 3) gives 3, 4 and 5. Each
        // number is also the record's second, so a higher number is a newer record.
        QList<TLogRecord> records;
        for (int i = first; i < first + count; ++i)
            records.append(VstRecord(i, TLogLevel::llInfo, QStringLiteral("Test"), QString::number(i)));
        return records;
    }

    // Lists the texts in tree order and includes rows that a filter has hidden.
    QStringList Column(int column) const
    {
        QStringList texts;
        const TTreeModel* model = FTree.Model();
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node))
            texts.append(model->Text(node, column));
        return texts;
    }

    // The index counts hidden rows too, so it stays the same when a filter changes.
    TTreeNode* Row(int index) const { return FTree.Model()->RootNode()->Child(index); }

    // As a fixture member the tree outlives the writers, which are locals of the test bodies.
    TListTree FTree;
};

TEST_F(VSTLogWriterTest, KeepsTheNewestRecordsUpToTheLimit)
{
    auto writer = MakeWriter(3);
    Write(*writer, Numbered(1, 2));
    Drain();
    // Two rows plus three new ones exceed the limit of 3 by two, so 1 and 2 go.
    Write(*writer, Numbered(3, 3));
    Drain();
    EXPECT_EQ(Column(TVSTLogWriter::ColMessage), (QStringList{"3", "4", "5"}));

    // A batch larger than the limit shows only its newest records.
    Write(*writer, Numbered(10, 5));
    Drain();
    EXPECT_EQ(Column(TVSTLogWriter::ColMessage), (QStringList{"12", "13", "14"}));
    // Ten records were written in all; the count covers only the rows now in the tree.
    EXPECT_EQ(writer->TotalDisplayed(), 3);
    EXPECT_EQ(writer->TotalFiltered(), 0);
}

TEST_F(VSTLogWriterTest, EachBatchIsOneInsertionAndOneRemovalAtTheEndsOfTheSortOrder)
{
    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder})
    {
        // Rows stay in the tree when their writer goes, so the second round has to start by
        // removing those of the first.
        FTree.Model()->Clear();
        FTree.Header()->SetSortColumn(TVSTLogWriter::ColTime);
        FTree.Header()->SetSortDirection(order);
        auto writer = MakeWriter(250);
        writer->ApplyFilter(QStringLiteral("5"), TLogLevel::llDebug); // hides the rows without a 5
        Drain();
        Write(*writer, Numbered(0, 100)); // the first batch is put in order
        Drain();
        // The spies start after the first batch, since putting that one in order may itself signal
        // a layout change.
        QSignalSpy inserted(FTree.Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(FTree.Model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy layouts(FTree.Model(), &QAbstractItemModel::layoutChanged);
        for (int first = 100; first < 500; first += 100)
        {
            Write(*writer, Numbered(first, 100));
            Drain();
        }
        // Four batches give four insertions but three removals: 100 to 199 still fits with 200
        // rows, the next batch exceeds 250 by 50, and the last two by 100 each.
        EXPECT_EQ(inserted.count(), 4) << order;
        EXPECT_EQ(removed.count(), 3) << "the oldest go as one run" << order;
        EXPECT_EQ(layouts.count(), 0) << "no re-sort" << order;
        // The newest 250, in the sort order.
        const QStringList messages = Column(TVSTLogWriter::ColMessage);
        ASSERT_EQ(messages.size(), 250);
        // Descending order puts the newest row first, so the edges of the range are looked up by
        // content instead of by position.
        EXPECT_TRUE(messages.contains(QStringLiteral("250")) && messages.contains(QStringLiteral("499")) &&
                    !messages.contains(QStringLiteral("249")));
        std::vector<double> times;
        for (const TTreeNode* node = FTree.Model()->GetFirst(); node; node = FTree.Model()->GetNext(node))
            times.push_back(node->DataAs<TVSTLogRecord>()->Timestamp());
        // Sorted when read backwards means descending.
        EXPECT_TRUE(order == Qt::AscendingOrder ? std::is_sorted(times.begin(), times.end())
                                                : std::is_sorted(times.rbegin(), times.rend()))
            << order;
        // The filter hides rows but does not remove them, so both kinds count towards the limit.
        // Of 250 to 499, 52 numbers contain a 5 (14, 19 and 19 per hundred), which leaves 198
        // filtered.
        int withFive = 0;
        for (const QString& message : messages)
            withFive += message.contains(u'5') ? 1 : 0;
        EXPECT_EQ(writer->TotalDisplayed(), withFive) << order;
        EXPECT_EQ(writer->TotalFiltered(), 250 - withFive) << order;
        // Ends this writer and runs its leftover steps before the next round clears and reuses the
        // tree.
        writer.reset();
        Drain();
    }
}

TEST_F(VSTLogWriterTest, TheRecordBeyondTenThousandReplacesTheOldestInOnePass)
{
    auto writer = MakeWriter(10000);
    // A hundred batches are queued and then applied by a single Drain.
    for (int first = 0; first < 10000; first += 100)
        Write(*writer, Numbered(first, 100));
    Drain();
    ASSERT_EQ(FTree.Model()->RootNodeCount(), 10000);
    // One record more than the limit: 0 is dropped, so the rows now run from 1 to 10000.
    Write(*writer, Numbered(10000, 1));
    Drain();
    EXPECT_EQ(FTree.Model()->RootNodeCount(), 10000);
    EXPECT_EQ(FTree.Model()->Text(Row(0), TVSTLogWriter::ColMessage), QStringLiteral("1"));
    EXPECT_EQ(FTree.Model()->Text(Row(9999), TVSTLogWriter::ColMessage), QStringLiteral("10000"));
}

TEST_F(VSTLogWriterTest, CellsShowTheRecordAndSortByTheHeader)
{
    auto writer = MakeWriter(100);
    TVSTLogTreeDelegate* delegate = TVSTLogTreeDelegate::Of(&FTree);
    // The image is found by the level name in lower case. Only the error row has one, and it
    // appears only in the level column.
    delegate->Images.insert(QStringLiteral("error"), QIcon(QPixmap(16, 16)));
    Write(*writer, {VstRecord(2, TLogLevel::llError, QStringLiteral("beta"), QStringLiteral("disk")),
                    VstRecord(1, TLogLevel::llDebug, QStringLiteral("Alpha"), QStringLiteral("boot")),
                    VstRecord(3, TLogLevel::llWarning, QStringLiteral("gamma"), QStringLiteral("Cpu"))});
    Drain();
    TTreeModel* model = FTree.Model();
    // No sort column is set yet, so the rows stand in the order they were written and not by time:
    // second 2 comes first.
    EXPECT_EQ(model->Text(Row(0), TVSTLogWriter::ColTime), QStringLiteral("2026-01-05 09:00:02.000"));
    EXPECT_EQ(Column(TVSTLogWriter::ColLevel), (QStringList{"ERROR", "DEBUG", "WARNING"}));
    EXPECT_EQ(Column(TVSTLogWriter::ColCategory), (QStringList{"beta", "Alpha", "gamma"}));
    EXPECT_FALSE(
        model->data(model->IndexOf(Row(0), TVSTLogWriter::ColLevel), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(
        model->data(model->IndexOf(Row(0), TVSTLogWriter::ColCategory), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(
        model->data(model->IndexOf(Row(1), TVSTLogWriter::ColLevel), Qt::DecorationRole).value<QIcon>().isNull());

    // Levels sort by severity: by name, ERROR would come before WARNING and disk before Cpu.
    // Messages sort without regard to case: otherwise Cpu would come before boot and change the
    // descending order.
    const struct
    {
        int Column;
        Qt::SortOrder Order;
        QStringList Messages;
    } cases[] = {
        {TVSTLogWriter::ColTime, Qt::DescendingOrder, {"Cpu", "disk", "boot"}},
        {TVSTLogWriter::ColLevel, Qt::AscendingOrder, {"boot", "Cpu", "disk"}},
        {TVSTLogWriter::ColCategory, Qt::AscendingOrder, {"boot", "disk", "Cpu"}},
        {TVSTLogWriter::ColMessage, Qt::DescendingOrder, {"disk", "Cpu", "boot"}},
    };
    for (const auto& entry : cases)
    {
        FTree.Header()->SetSortColumn(entry.Column);
        FTree.Header()->SetSortDirection(entry.Order);
        // The sort is applied with the next batch.
        Write(*writer, {});
        // Each round adds one more x row to trigger the sort. These are taken out again below, so
        // only the order of the three original rows is compared.
        Write(*writer, {VstRecord(0, TLogLevel::llInfo, QStringLiteral("zeta"), QStringLiteral("x"))});
        Drain();
        QStringList messages = Column(TVSTLogWriter::ColMessage);
        messages.removeAll(QStringLiteral("x"));
        EXPECT_EQ(messages, entry.Messages) << entry.Column;
    }
}

TEST_F(VSTLogWriterTest, RowsArePaintedByLevel)
{
    auto writer = MakeWriter(100);
    Write(*writer, {VstRecord(1, TLogLevel::llDebug, QStringLiteral("A"), QStringLiteral("debug")),
                    VstRecord(2, TLogLevel::llInfo, QStringLiteral("A"), QStringLiteral("info")),
                    VstRecord(3, TLogLevel::llError, QStringLiteral("A"), QStringLiteral("error")),
                    VstRecord(4, TLogLevel::llFatal, QStringLiteral("A"), QStringLiteral("fatal"))});
    Drain();
    // Debug rows are expected in the palette's disabled text colour and info rows in the normal
    // one, so the checks hold for any colour scheme.
    const QPalette palette = FTree.palette();
    const QStyleOptionViewItem debug = FTree.CellOption(Row(0), TVSTLogWriter::ColMessage);
    EXPECT_FALSE(debug.font.bold());
    EXPECT_EQ(debug.palette.color(QPalette::Text), palette.color(QPalette::Disabled, QPalette::Text));
    const QStyleOptionViewItem info = FTree.CellOption(Row(1), TVSTLogWriter::ColMessage);
    EXPECT_FALSE(info.font.bold());
    EXPECT_EQ(info.palette.color(QPalette::Text), palette.color(QPalette::Active, QPalette::Text));
    EXPECT_TRUE(FTree.CellOption(Row(2), TVSTLogWriter::ColMessage).font.bold());

    FTree.show();
    const QImage image = FTree.viewport()->grab().toImage();
    const QColor window = palette.color(QPalette::Base);
    auto backgroundOf = [&](int row)
    {
        const QRect cell = FTree.CellRect(Row(row), TVSTLogWriter::ColCategory);
        // Samples near the right edge of the category cell, where the short text "A" does not
        // reach, so the pixel shows the background only.
        return image.pixelColor(cell.right() - 3, cell.center().y());
    };
    EXPECT_EQ(backgroundOf(1), window);
    // The expected colours are blended from the tree's own base colour, so they follow the palette
    // in use. Error and fatal differ in both tint and strength.
    EXPECT_EQ(backgroundOf(2), BlendColors(window, QColor(240, 128, 128), 0.25));
    EXPECT_EQ(backgroundOf(3), BlendColors(window, QColor(139, 0, 0), 0.35));
}

TEST_F(VSTLogWriterTest, FilterMatchesLevelCategoryPatternAndText)
{
    // The bracket in the category tells expressions from plain text. The 40 letters followed by an
    // exclamation mark make the last pattern below try a vast number of splits.
    const TLogRecord record = VstRecord(0, TLogLevel::llWarning, QStringLiteral("Net[Work]") + QString(40, u'a') + u'!',
                                        QStringLiteral("Link Down"));
    const struct
    {
        TLogLevel MinLevel;
        const char* Pattern;
        const char* Text;
        bool Matches;
    } cases[] = {
        {TLogLevel::llDebug, "", "", true},
        {TLogLevel::llWarning, "", "", true},
        {TLogLevel::llError, "", "", false},
        {TLogLevel::llDebug, "^net\\[w", "", true}, // a regular expression, ignoring case
        {TLogLevel::llDebug, "^work", "", false},
        {TLogLevel::llDebug, "net[work", "", true}, // not an expression: contained text, ignoring case
        {TLogLevel::llDebug, "[disk", "", false},
        {TLogLevel::llDebug, "", "link down", true},
        {TLogLevel::llDebug, "", "link up", false},
        {TLogLevel::llDebug, "(\\w+\\s?)*$", "", false}, // backtracks beyond the limit on this category
    };
    for (const auto& entry : cases)
    {
        TVSTLogFilter filter = TVSTLogFilter::Create(QString::fromLatin1(entry.Text), entry.MinLevel);
        // Create takes only text and level; the category pattern is set separately.
        filter.CategoryPattern = QString::fromLatin1(entry.Pattern);
        EXPECT_EQ(filter.Matches(record), entry.Matches) << entry.Pattern << " / " << entry.Text;
    }
    TVSTLogFilter filter = TVSTLogFilter::Create(QStringLiteral("x"), TLogLevel::llInfo);
    EXPECT_FALSE(filter.IsEmpty());
    filter.Clear();
    EXPECT_TRUE(filter.IsEmpty());
}

TEST_F(VSTLogWriterTest, FilterHidesRowsAndCountsThemAlsoForLaterRecords)
{
    auto writer = MakeWriter(100);
    Write(*writer, {VstRecord(1, TLogLevel::llDebug, QStringLiteral("A"), QStringLiteral("boot done")),
                    VstRecord(2, TLogLevel::llWarning, QStringLiteral("A"), QStringLiteral("Disk slow")),
                    VstRecord(3, TLogLevel::llError, QStringLiteral("A"), QStringLiteral("disk failed"))});
    Drain();
    // The filter values can be read back at once, while rows and counts change only after the next
    // Drain.
    writer->ApplyFilter(QStringLiteral("DISK"), TLogLevel::llError);
    EXPECT_EQ(writer->FilterText(), QStringLiteral("DISK"));
    EXPECT_EQ(writer->FilterLevel(), TLogLevel::llError);
    Drain();
    // The first row fails on level and text, the second on level alone; only "disk failed" passes
    // both conditions.
    EXPECT_EQ(writer->TotalDisplayed(), 1);
    EXPECT_EQ(writer->TotalFiltered(), 2);
    EXPECT_EQ(writer->GetVisibleCount(), 1);
    EXPECT_FALSE(FTree.IsShown(Row(0)));
    EXPECT_TRUE(FTree.IsShown(Row(2)));

    // The filter stays in force for new rows: "disk gone" passes, "power" fails on its text. Shown
    // and filtered counts still add up to the five rows.
    Write(*writer, {VstRecord(4, TLogLevel::llFatal, QStringLiteral("A"), QStringLiteral("disk gone")),
                    VstRecord(5, TLogLevel::llFatal, QStringLiteral("A"), QStringLiteral("power"))});
    Drain();
    EXPECT_EQ(writer->TotalDisplayed(), 2);
    EXPECT_EQ(writer->TotalFiltered(), 3);
    EXPECT_TRUE(FTree.IsShown(Row(3)));
    EXPECT_FALSE(FTree.IsShown(Row(4)));

    writer->ClearFilter();
    Drain();
    EXPECT_EQ(writer->TotalDisplayed(), 5);
    EXPECT_EQ(writer->TotalFiltered(), 0);
}

TEST_F(VSTLogWriterTest, CallbackMarksRowsFilteredButTheyStillExport)
{
    auto writer = MakeWriter(100);
    // Returning true hides the row. The callback is set before the batch, so it is asked about
    // both records.
    writer->SetOnFilterRecord([](const TVSTLogRecord* record) { return record->Message() == u"hidden"; });
    Write(*writer, {VstRecord(1, TLogLevel::llInfo, QStringLiteral("A"), QStringLiteral("shown")),
                    VstRecord(2, TLogLevel::llInfo, QStringLiteral("A"), QStringLiteral("hidden"))});
    Drain();
    EXPECT_TRUE(FTree.IsShown(Row(0)));
    EXPECT_FALSE(FTree.IsShown(Row(1)));
    EXPECT_TRUE(Row(1)->IsFiltered());
    // A row hidden by the callback still counts as visible here and is exported below, unlike one
    // hidden by the level and text filter, which the next test leaves out of its export.
    EXPECT_EQ(writer->GetVisibleCount(), 2);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    writer->ExportVisible(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text form starts with a UTF-8 byte order mark and ends every line, the last included,
    // with CR LF.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "[2026-01-05 09:00:01.000] [INFO] [A] shown\r\n"
                                         "[2026-01-05 09:00:02.000] [INFO] [A] hidden\r\n"));
}

TEST_F(VSTLogWriterTest, ExportWritesCsvAndJsonOfTheVisibleRows)
{
    auto writer = MakeWriter(100);
    TLogRecord withData = VstRecord(1, TLogLevel::llWarning, QStringLiteral("Au\"dit"), QStringLiteral("say \"hi\""));
    withData.AddData(QStringLiteral("user"), QStringLiteral("bob"));
    Write(*writer, {withData, VstRecord(2, TLogLevel::llDebug, QStringLiteral("B"), QStringLiteral("quiet"))});
    Drain();
    // Hides the debug row, so each export below contains a single record.
    writer->ApplyFilter(QString(), TLogLevel::llInfo);
    Drain();
    QTemporaryDir folder;
    // Exports under the given name and reads the file back; the extension picks the format. If the
    // file cannot be opened the result is "missing", which no expected content equals.
    auto read = [&](const QString& name)
    {
        const QString path = folder.filePath(name);
        writer->ExportVisible(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    };
    // The upper-case extension still selects CSV. Fields are quoted and inner quotes doubled, the
    // header stays unquoted, and the record's extra data is left out.
    EXPECT_EQ(read(QStringLiteral("log.CSV")), QByteArray("\xEF\xBB\xBF"
                                                          "Timestamp,Level,Category,Message\r\n"
                                                          "\"2026-01-05 09:00:01.000\",\"WARNING\",\"Au\"\"dit\","
                                                          "\"say \"\"hi\"\"\"\r\n"));
    // JSON escapes quotes with a backslash, uses plain line feeds and carries the extra data as a
    // nested object.
    EXPECT_EQ(read(QStringLiteral("log.json")), QByteArray("\xEF\xBB\xBF"
                                                           "[\n"
                                                           "  {\n"
                                                           "    \"timestamp\": \"2026-01-05 09:00:01.000\",\n"
                                                           "    \"level\": \"WARNING\",\n"
                                                           "    \"category\": \"Au\\\"dit\",\n"
                                                           "    \"message\": \"say \\\"hi\\\"\",\n"
                                                           "    \"data\": {\n"
                                                           "      \"user\": \"bob\"\n"
                                                           "    }\n"
                                                           "  }\n"
                                                           "]"));

    writer->Clear();
    Drain();
    // Without rows the output is still well formed: an empty array for JSON and the header line
    // alone for CSV.
    EXPECT_EQ(read(QStringLiteral("empty.json")), QByteArray("\xEF\xBB\xBF[]"));
    EXPECT_EQ(read(QStringLiteral("empty.csv")), QByteArray("\xEF\xBB\xBFTimestamp,Level,Category,Message\r\n"));

    // Missing folders are not created; the export throws instead.
    EXPECT_THROW(writer->ExportVisible(folder.filePath(QStringLiteral("missing/folder/log.csv"))), Exception);
}

TEST_F(VSTLogWriterTest, CopiesTheSelectedRowsAsText)
{
    auto writer = MakeWriter(100);
    Write(*writer, Numbered(1, 3));
    Drain();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // With nothing selected the clipboard keeps its former text.
    writer->CopySelectedToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Selected from the bottom up, yet the copied lines follow the order of the tree.
    FTree.SetSelected(Row(2), true);
    FTree.SetSelected(Row(0), true);
    writer->CopySelectedToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[2026-01-05 09:00:01.000] [INFO] [Test] 1\r\n"
                                                                   "[2026-01-05 09:00:03.000] [INFO] [Test] 3\r\n"));
}

TEST_F(VSTLogWriterTest, NewRowsKeepTheSelection)
{
    auto writer = MakeWriter(100);
    Write(*writer, Numbered(1, 3));
    Drain();
    FTree.SetSelected(Row(1), true);
    Write(*writer, Numbered(4, 2));
    Drain();
    // The selection stays with its row: still one node, still message 2, after two rows were
    // added.
    ASSERT_EQ(FTree.SelectedNodes().size(), 1);
    EXPECT_EQ(FTree.Model()->Text(FTree.SelectedNodes().first(), TVSTLogWriter::ColMessage), QStringLiteral("2"));
}

TEST_F(VSTLogWriterTest, ClearEmptiesTheTreeAndLaterRecordsStillArrive)
{
    auto writer = MakeWriter(100);
    Write(*writer, Numbered(1, 3));
    Drain();
    writer->Clear();
    // The count is reset at once, before any queued step has run.
    EXPECT_EQ(writer->TotalDisplayed(), 0);
    Write(*writer, Numbered(4, 1));
    Drain();
    EXPECT_EQ(Column(TVSTLogWriter::ColMessage), QStringList{"4"});
    EXPECT_EQ(writer->TotalDisplayed(), 1);
}

TEST_F(VSTLogWriterTest, ScrollToBottomFocusesAndSelectsTheLastRow)
{
    auto writer = MakeWriter(100);
    Write(*writer, Numbered(1, 50));
    Drain();
    // The effect is checked only after Drain. Row(49) is the last of the 50 rows.
    writer->ScrollToBottom();
    Drain();
    EXPECT_EQ(FTree.FocusedNode(), Row(49));
    EXPECT_TRUE(FTree.IsSelected(Row(49)));
}

// Shutdown lets go of the tree at once: the text callback is removed and the rows lose their
// records. The queued deletion, insertion and clearing then find no tree to change, so the two old
// rows remain as empty shells, and neither a later batch nor the end of the writer alters that.
TEST_F(VSTLogWriterTest, AfterShutdownQueuedStepsAndNewBatchesLeaveTheTreeAlone)
{
    auto writer = MakeWriter(2);
    Write(*writer, Numbered(1, 2));
    Drain();
    Write(*writer, Numbered(3, 2)); // queued: delete the two rows, add two
    writer->Clear();
    writer->Shutdown();
    EXPECT_EQ(writer->Tree(), nullptr);
    EXPECT_FALSE(FTree.Model()->OnGetText);
    Drain();
    EXPECT_EQ(FTree.Model()->RootNodeCount(), 2);
    EXPECT_EQ(Row(0)->Data, nullptr);

    Write(*writer, Numbered(5, 1));
    writer.reset();
    Drain();
    EXPECT_EQ(FTree.Model()->RootNodeCount(), 2);
}

TEST_F(VSTLogWriterTest, BatchesFromTwoThreadsWhileTheMainThreadApplies)
{
    auto writer = MakeWriter(300);
    // Each thread lowers this after its last Write, so at zero every batch has been handed over.
    std::atomic<int> running{2};
    std::vector<std::thread> threads;
    threads.reserve(2);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread sends 100 batches of 10. The ranges 0 to 999 and 10000 to 10999 do
                // not overlap, so a repeated message could only come from a record shown twice.
                for (int first = 0; first < 1000; first += 10)
                    Write(*writer, Numbered(t * 10000 + first, 10));
                --running;
            });
    // Applies steps while the threads still write, so that queueing and applying really overlap.
    while (running > 0)
        Drain();
    for (std::thread& thread : threads)
        thread.join();
    // Picks up steps that were queued after the loop's last Drain.
    Drain();
    EXPECT_EQ(FTree.Model()->RootNodeCount(), 300);
    EXPECT_EQ(writer->TotalDisplayed(), 300);
    QSet<QString> messages;
    for (const QString& message : Column(TVSTLogWriter::ColMessage))
        messages.insert(message);
    // 2000 records were sent and 300 may stay. A set of the same size shows that no row is
    // doubled.
    EXPECT_EQ(messages.size(), 300);
}

TEST_F(VSTLogWriterTest, StepsQueuedBeforeTheWriterIsGoneStillRunSafely)
{
    auto writer = MakeWriter(2);
    // The steps for this batch are still queued when the writer goes. They must run without it and
    // add no rows.
    Write(*writer, Numbered(1, 4));
    writer.reset();
    Drain();
    EXPECT_EQ(FTree.Model()->RootNodeCount(), 0);

    // A tree that goes while the writer lives takes its rows' records with it.
    auto tree = std::make_unique<TListTree>();
    tree->Header()->SetCount(4);
    auto second = std::make_shared<TVSTLogWriter>(tree.get(), 10);
    Write(*second, Numbered(1, 3));
    Drain();
    tree.reset();
    // The writer notices the end of its tree and reports none, so the batch written next has
    // nowhere to go and the visible count stays at zero.
    EXPECT_EQ(second->Tree(), nullptr);
    Write(*second, Numbered(4, 1));
    Drain();
    EXPECT_EQ(second->GetVisibleCount(), 0);
}
} // namespace
