/*
 * Runs the file log writer against a real temporary folder and compares file names, sizes and
 * exact bytes. The fixture swaps in a manual clock, and the writer names its file after that
 * clock's day, so names such as log_20240501.csv are known beforehand. A batch is appended to the
 * day's file, which moves aside once it has reached the size limit, and that move also deletes
 * files beyond the permitted count. A folder or file that cannot be used surfaces as
 * ELogFileError. The last test needs no fixture and covers the format helpers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "Common.DateTime.h"
#include "Logging.Writer.File.h"
#include "Logging.Writer.Filtered.h"
#include "TestSupport.h"

namespace
{
// A log folder in a temporary directory and a clock standing on 1 May 2024.
class FileLogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FClock = std::make_shared<TManualClock>(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
        // SetClock hands back the clock it replaces. TearDown needs it, or the manual clock would
        // stay installed for the tests that follow.
        FPreviousClock = SetClock(FClock);
        FLogPath = FRoot.filePath(QStringLiteral("Logs"));
    }
    void TearDown() override { SetClock(FPreviousClock); }

    std::shared_ptr<TFileLogWriter> MakeWriter(TLogFileFormat format, int32_t maxSizeMB = 10, int32_t maxFiles = 10,
                                               const QString& prefix = QStringLiteral("log"))
    {
        return std::make_shared<TFileLogWriter>(FLogPath, maxSizeMB, maxFiles, prefix, format);
    }

    static TLogRecord Record(const QString& message, TLogLevel level = TLogLevel::llError,
                             const QString& category = QStringLiteral("Test"))
    {
        // The time is fixed and does not come from FClock; its 7 milliseconds show up as .007,
        // which proves the padding to three digits.
        return TLogRecord(EncodeDateTime(2024, 5, 1, 10, 0, 0, 7), level, category, message);
    }

    // The array holds just the record's address. A temporary passed in lives until the full call
    // expression ends, so it is still there while Write runs.
    static void WriteOne(TFileLogWriter& writer, const TLogRecord& record) { writer.Write(TLogRecordArray{&record}); }

    QString LogFile(const QString& name) const { return QDir(FLogPath).filePath(name); }

    // A file that cannot be opened gives the same empty array as an empty file. Opening without
    // QIODevice::Text keeps the \r\n line ends visible on Windows too.
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A file of the log folder whose last write lies the given number of days back.
    void MakeOldFile(const QString& name, int daysBack)
    {
        QDir().mkpath(FLogPath);
        QFile file(LogFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\r\n");
        file.close();
        // ReadWrite keeps the content, where WriteOnly would truncate it. The first handle is
        // closed so that its buffered text is written before the time is set and cannot renew it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Ages count back from the real system clock, not from FClock.
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addDays(-daysBack), QFileDevice::FileModificationTime));
    }

    QStringList Files() const { return QDir(FLogPath).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir FRoot;
    QString FLogPath;
    std::shared_ptr<TManualClock> FClock;
    std::shared_ptr<IClock> FPreviousClock;
};

TEST_F(FileLogWriterTest, CsvFileStartsWithMarkAndHeaderOnceThenAppendsLines)
{
    auto writer = MakeWriter(TLogFileFormat::lffCSV);
    EXPECT_TRUE(QFileInfo(FLogPath).isDir());
    EXPECT_TRUE(writer->GetCurrentFilePath().isEmpty());

    WriteOne(*writer, Record(QStringLiteral("first \"quoted\"")));
    const QString path = LogFile(QStringLiteral("log_20240501.csv"));
    EXPECT_EQ(writer->GetCurrentFilePath(), path);
    // The three bytes are the UTF-8 byte order mark. Each quote in the message is doubled, so
    // "quoted" becomes ""quoted"" inside the outer pair.
    const QByteArray first = "\xEF\xBB\xBF"
                             "Timestamp,Level,Category,Message\r\n"
                             "\"2024-05-01 10:00:00.007\",\"ERROR\",\"Test\",\"first \"\"quoted\"\"\"\r\n";
    EXPECT_EQ(Bytes(path), first);

    WriteOne(*writer, Record(QStringLiteral("second")));
    EXPECT_EQ(Bytes(path), first + "\"2024-05-01 10:00:00.007\",\"ERROR\",\"Test\",\"second\"\r\n");
    EXPECT_EQ(writer->GetCurrentFileSize(), Bytes(path).size());
    EXPECT_EQ(writer->CurrentFileSize(), Bytes(path).size());
    EXPECT_EQ(writer->TotalBytesWritten(), Bytes(path).size());
    EXPECT_EQ(writer->GetLogFileCount(), 1);
}

TEST_F(FileLogWriterTest, TextLinesCarryDataPairsAndCsvLinesDoNot)
{
    TLogRecord record = Record(QStringLiteral("Done"), TLogLevel::llInfo, QStringLiteral("Audit"));
    record.AddData(QStringLiteral("server"), QStringLiteral("TS01"));
    record.AddData(QStringLiteral("pid"), QStringLiteral("42"));

    auto text = MakeWriter(TLogFileFormat::lffText);
    WriteOne(*text, record);
    EXPECT_EQ(Bytes(LogFile(QStringLiteral("log_20240501.log"))),
              "\xEF\xBB\xBF[2024-05-01 10:00:00.007] [INFO] [Audit] Done {server=TS01, pid=42}\r\n");

    auto csv = MakeWriter(TLogFileFormat::lffCSV);
    WriteOne(*csv, record);
    EXPECT_TRUE(Bytes(LogFile(QStringLiteral("log_20240501.csv"))).endsWith("\"INFO\",\"Audit\",\"Done\"\r\n"));
}

TEST_F(FileLogWriterTest, JsonFileHoldsOneCompactObjectPerLineAndClosesToAnArray)
{
    TLogRecord record = Record(QStringLiteral("caf\u00e9 \x01 a/b \x7f \"q\"\tend"));
    record.AddData(QStringLiteral("k"), QStringLiteral("v"));
    {
        auto writer = MakeWriter(TLogFileFormat::lffJSON);
        const TLogRecord second = Record(QStringLiteral("two"));
        writer->Write(TLogRecordArray{&record, &second});
    }
    {
        // A later run appends to the same day's file.
        auto writer = MakeWriter(TLogFileFormat::lffJSON);
        // The new writer has to see that the file already has content: it writes no second mark or
        // bracket and starts its record with a comma.
        WriteOne(*writer, Record(QStringLiteral("three")));
    }
    const QByteArray bytes = Bytes(LogFile(QStringLiteral("log_20240501.json")));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF[\r\n"));
    // Skips the three mark bytes. Splitting at \n leaves the \r on each full line, which is why
    // the expected text below ends in it.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 5); // "[", three records, the empty rest after the last line end
    EXPECT_EQ(lines[1], "{\"timestamp\":\"2024-05-01 10:00:00.007\",\"level\":\"ERROR\",\"category\":\"Test\","
                        "\"message\":\"caf\\u00E9 \\u0001 a/b \x7f \\\"q\\\"\\tend\",\"data\":{\"k\":\"v\"}}\r");
    EXPECT_TRUE(lines[2].startsWith(",{\"timestamp\""));
    EXPECT_TRUE(lines[3].startsWith(",{\"timestamp\""));

    QJsonParseError error;
    // The file is left without its closing bracket, so a later run can append. Adding it here
    // gives a valid array, because each record after the first brings its own leading comma.
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(3) + "]", &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[0].toObject()[QStringLiteral("message")].toString(), record.Message());
    EXPECT_EQ(array[2].toObject()[QStringLiteral("message")].toString(), QStringLiteral("three"));
}

TEST_F(FileLogWriterTest, FirstBatchAfterMidnightStartsTheNextDaysFile)
{
    auto writer = MakeWriter(TLogFileFormat::lffCSV);
    WriteOne(*writer, Record(QStringLiteral("late")));
    // Only the clock moves on; Record still stamps 1 May. The second file therefore shows that the
    // name follows the clock and not the record's time.
    FClock->SetLocalNow(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1)));
    WriteOne(*writer, Record(QStringLiteral("early")));

    EXPECT_EQ(Files(), (QStringList{QStringLiteral("log_20240501.csv"), QStringLiteral("log_20240502.csv")}));
    EXPECT_TRUE(Bytes(LogFile(QStringLiteral("log_20240502.csv"))).contains("Timestamp,Level,Category,Message\r\n"));
    EXPECT_FALSE(Bytes(LogFile(QStringLiteral("log_20240501.csv"))).contains("early"));
}

TEST_F(FileLogWriterTest, FullFileMovesAsideUnderTheNextRunningNumber)
{
    auto writer = MakeWriter(TLogFileFormat::lffText, 1);
    EXPECT_EQ(writer->MaxFileSize(), 1048576);
    const QString current = LogFile(QStringLiteral("log_20240501.log"));

    WriteOne(*writer, Record(QStringLiteral("small")));
    EXPECT_TRUE(QFileInfo::exists(current));

    // The batch that brings the file to 1 MB or more moves it aside.
    const TLogRecord big = Record(QString(1048576, u'x'));
    // The message of big alone is 1048576 bytes in UTF-8, so the limit is reached whatever the
    // line adds around it.
    WriteOne(*writer, big);
    EXPECT_FALSE(QFileInfo::exists(current));
    EXPECT_GE(QFileInfo(LogFile(QStringLiteral("log_20240501_1.log"))).size(), 1048576);
    EXPECT_EQ(writer->CurrentFileSize(), 0);
    EXPECT_GT(writer->TotalBytesWritten(), 1048576);

    WriteOne(*writer, Record(QStringLiteral("after")));
    EXPECT_TRUE(Bytes(current).startsWith("\xEF\xBB\xBF[2024-05-01"));
    WriteOne(*writer, big);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("log_20240501_1.log"), QStringLiteral("log_20240501_2.log")}));
    EXPECT_EQ(writer->GetLogFileCount(), 2);
}

TEST_F(FileLogWriterTest, ZeroSizeLimitRotatesAfterEveryBatch)
{
    auto writer = MakeWriter(TLogFileFormat::lffCSV, 0);
    for (int i = 0; i < 3; ++i)
        WriteOne(*writer, Record(QStringLiteral("entry")));
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("log_20240501_1.csv"), QStringLiteral("log_20240501_2.csv"),
                                    QStringLiteral("log_20240501_3.csv")}));
    // Every rotated file is a complete file of its own, header first.
    EXPECT_TRUE(Bytes(LogFile(QStringLiteral("log_20240501_3.csv"))).startsWith("\xEF\xBB\xBFTimestamp,"));
}

TEST_F(FileLogWriterTest, RotationDeletesTheOldestFilesOfThePrefixBeyondTheCount)
{
    // Eleven older files of the prefix, the oldest 20 days back, and files of another prefix and format.
    for (int day = 1; day <= 11; ++day)
        MakeOldFile(QStringLiteral("log_202404%1.csv").arg(day, 2, 10, QChar(u'0')), 21 - day);
    // Both are far older than the rest. If the cleanup counted other prefixes or extensions, these
    // would be the first to go.
    MakeOldFile(QStringLiteral("other_20240101.csv"), 100);
    MakeOldFile(QStringLiteral("log_20240101.log"), 100);

    auto writer = MakeWriter(TLogFileFormat::lffCSV, 0, 10);
    // Files of earlier days stay as long as nothing rotates.
    auto noRotation = MakeWriter(TLogFileFormat::lffCSV, 10, 10);
    WriteOne(*noRotation, Record(QStringLiteral("no rotation")));
    EXPECT_EQ(Files().size(), 14);

    // The rotation leaves twelve files of the prefix: the two oldest go.
    WriteOne(*writer, Record(QStringLiteral("rotates")));
    const QStringList files = Files();
    EXPECT_FALSE(files.contains(QStringLiteral("log_20240401.csv")));
    EXPECT_FALSE(files.contains(QStringLiteral("log_20240402.csv")));
    EXPECT_TRUE(files.contains(QStringLiteral("log_20240403.csv")));
    EXPECT_TRUE(files.contains(QStringLiteral("log_20240501_1.csv")));
    EXPECT_TRUE(files.contains(QStringLiteral("other_20240101.csv")));
    EXPECT_TRUE(files.contains(QStringLiteral("log_20240101.log")));
    EXPECT_EQ(writer->GetLogFileCount(), 10);
}

TEST_F(FileLogWriterTest, WriterThatIsShutDownWritesNothing)
{
    auto writer = MakeWriter(TLogFileFormat::lffCSV);
    writer->Shutdown();
    WriteOne(*writer, Record(QStringLiteral("ignored")));
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(FileLogWriterTest, FolderThatCannotBeCreatedThrowsWithTheSystemsReason)
{
    QFile blocker(FRoot.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FLogPath = FRoot.filePath(QStringLiteral("plain-file/Logs"));
    // A try block instead of EXPECT_THROW, because the message is examined too. The constructor
    // creates the folder, so MakeWriter itself raises the error.
    try
    {
        MakeWriter(TLogFileFormat::lffCSV);
        FAIL() << "no exception";
    }
    catch (const ELogFileError& e)
    {
        EXPECT_TRUE(e.Message().contains(FLogPath)) << e.Message().toStdString();
    }
}

TEST_F(FileLogWriterTest, FileThatCannotBeWrittenThrowsAndTheFilterInFrontSwallowsIt)
{
    auto writer = MakeWriter(TLogFileFormat::lffCSV);
    ASSERT_TRUE(QDir().mkpath(LogFile(QStringLiteral("log_20240501.csv")))); // a folder where the file belongs
    const TLogRecord record = Record(QStringLiteral("lost"));
    EXPECT_THROW(WriteOne(*writer, record), ELogFileError);

    TestSupport::TCapturedDebugOutput debug;
    // The llDebug level lets the error record pass, so the writer really is called and throws; a
    // dropped record would prove nothing. No debug output appears either.
    TFilteredLogWriter filter(writer, TLogLevel::llDebug);
    EXPECT_NO_THROW(filter.WriteRecord(record));
    EXPECT_TRUE(debug.Lines().isEmpty());
}

TEST(LogFileFormat, StoredOrdinalsExtensionsAndHeaders)
{
    EXPECT_EQ(LogFileFormatFromInt(2), TLogFileFormat::lffJSON);
    // Numbers outside the enum fall back to CSV, whereas an unknown enum value gets the text
    // extension .log; the two fallbacks differ.
    EXPECT_EQ(LogFileFormatFromInt(7), TLogFileFormat::lffCSV);
    EXPECT_EQ(LogFileFormatFromInt(-1), TLogFileFormat::lffCSV);
    EXPECT_EQ(LogFileExtension(TLogFileFormat::lffText), QStringLiteral(".log"));
    EXPECT_EQ(LogFileExtension(static_cast<TLogFileFormat>(9)), QStringLiteral(".log"));
    EXPECT_EQ(TLogFormatter::GetFileHeader(TLogFileFormat::lffText), QString());
    EXPECT_EQ(TLogFormatter::GetFileFooter(TLogFileFormat::lffJSON), QStringLiteral("]"));
}
} // namespace
