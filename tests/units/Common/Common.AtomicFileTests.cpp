// Files written whole or not at all: on a full disk the old file stays and the failure is reported.
#include "../Settings/SettingsTestSupport.h"
#include "Common.AtomicFile.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using SettingsTests::ReadBytes;
using SettingsTests::WriteBytes;

TEST(AtomicFile, AFullDiskKeepsTheOldFileAndReportsTheFailure)
{
    const struct
    {
        const char* Case;
        qint64 Spare;      // bytes left free
        qsizetype Written; // bytes of the new file
    } cases[] = {{"full disk, a write the buffer holds (fails in the flush)", 0, 100},
                 {"one page left, a longer write (cut after 4,096 bytes)", 4096, 20000},
                 {"full disk, a write past the buffer", 0, 40000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Case);
        TestSupport::TSmallDisk disk;
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Problem().toStdString();
        const QString path = disk.FilePath(QStringLiteral("options.ini"));
        const QByteArray old = "[General]\r\nLanguage=German\r\n";
        WriteBytes(path, old);
        disk.Fill(c.Spare);
        try
        {
            WriteFileAtomically(path, QByteArray(c.Written, 'n'));
            ADD_FAILURE() << "the failed write was reported as success";
        }
        catch (const EFileWriteError& e)
        {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(disk.Names(), QStringList{QStringLiteral("options.ini")}) << "no temporary file is left";

        // With room again the same write goes through whole.
        disk.Free();
        WriteFileAtomically(path, QByteArray(c.Written, 'n'));
        EXPECT_EQ(ReadBytes(path), QByteArray(c.Written, 'n'));
    }
}

TEST(AtomicFile, StreamedWritesCommitOnceAndAnUncommittedFileLeavesNoTrace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    WriteBytes(path, "old");
    {
        TAtomicFile file(path);
        file.Write("new ");
        EXPECT_EQ(ReadBytes(path), QByteArray("old")) << "nothing replaces the file before Commit";
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.html")});
    {
        TAtomicFile file(path);
        file.Write("new ");
        file.Write(QByteArray("text"));
        file.Commit();
        EXPECT_THROW(file.Write("more"), EFileWriteError);
        EXPECT_THROW(file.Commit(), EFileWriteError);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("new text"));
    EXPECT_THROW(TAtomicFile(dir.filePath(QStringLiteral("missing/x"))), EFileWriteError);
}
