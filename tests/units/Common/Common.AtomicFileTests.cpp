// Files written whole or not at all: on a full disk the old file stays and the failure is reported.
#include "../Settings/SettingsTestSupport.h"
#include "Common.AtomicFile.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>

#include <QTemporaryDir>
#include <cerrno>

#include <gtest/gtest.h>

using SettingsTests::ReadBytes;
using SettingsTests::WriteBytes;

// Each case writes an old file, fills the disk down to the spare bytes, tries the new write and
// then repeats it with room. The three sizes make the write fail at different points, yet the
// caller must see the same error code, message and untouched old file each time.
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
        // GTEST_SKIP returns from the whole test, so the remaining cases are skipped too.
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Problem().toStdString();
        const QString path = disk.FilePath(QStringLiteral("options.ini"));
        const QByteArray old = "[General]\r\nLanguage=German\r\n";
        // Written before Fill, while there is still room for it.
        WriteBytes(path, old);
        disk.Fill(c.Spare);
        try
        {
            WriteFileAtomically(path, QByteArray(c.Written, 'n'));
            // ADD_FAILURE does not leave the test, so the checks on the old file and the folder
            // below still run.
            ADD_FAILURE() << "the failed write was reported as success";
        }
        catch (const EFileWriteError& e)
        {
            EXPECT_EQ(e.ErrorCode(), ENOSPC);
            EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save \"%1\": The disk is full. The previous file was kept.")
                                       .arg(QDir::toNativeSeparators(path)));
        }
        EXPECT_EQ(ReadBytes(path), old);
        // The listing is compared as a whole, so a leftover under another name fails here too.
        EXPECT_EQ(disk.Names(), QStringList{QStringLiteral("options.ini")}) << "no temporary file is left";

        // With room again the same write goes through whole.
        disk.Free();
        // Outside the try block on purpose: an exception here fails the test.
        WriteFileAtomically(path, QByteArray(c.Written, 'n'));
        EXPECT_EQ(ReadBytes(path), QByteArray(c.Written, 'n'));
    }
}

// A folder that cannot take a new file: the message names the file, says why in words and whether an old
// file was kept.
TEST(AtomicFile, AReadOnlyFolderIsToldInWordsWithTheFile)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("list.json"));
    // The old file has to exist before the folder turns read-only, since afterwards nothing new
    // can be created in it.
    WriteBytes(kept, "old");
    const QString fresh = dir.filePath(QStringLiteral("new.json"));
    TestSupport::TReadOnlyFolder readOnly(dir.path());
    if (!readOnly.Active())
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    // Both writes fail for the same reason and differ only in the ending: list.json existed
    // before, so its message says it was kept, while new.json never did, so its message says
    // nothing was written.
    const struct
    {
        QString Path;
        const char* Ending;
    } cases[] = {{kept, "The previous file was kept."}, {fresh, "No file was written."}};
    for (const auto& c : cases)
    {
        try
        {
            WriteFileAtomically(c.Path, "new");
            ADD_FAILURE() << "the write went through";
        }
        catch (const EFileWriteError& e)
        {
            EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save \"%1\": You have no permission to write there. %2")
                                       .arg(QDir::toNativeSeparators(c.Path), QString::fromLatin1(c.Ending)));
        }
    }
    EXPECT_EQ(ReadBytes(kept), QByteArray("old"));
}

// Causes in plain words; an unknown one keeps the system's own text, and none at all says so.
TEST(AtomicFile, ReasonsInPlainWords)
{
    // With code 0 the system text does not count: "Unknown error" and an empty text both give the
    // same answer. EACCES and EPERM share one wording. EXDEV stands for the codes without a
    // wording of their own, so its system text must come back unchanged.
    const struct
    {
        int Code;
        const char* SystemText;
        const char* Expected;
    } cases[] = {{ENOSPC, "No space left on device", "The disk is full"},
                 {EDQUOT, "Disk quota exceeded", "Your disk quota is used up"},
                 {EROFS, "Read-only file system", "The disk is read-only"},
                 {EACCES, "Permission denied", "You have no permission to write there"},
                 {EPERM, "Operation not permitted", "You have no permission to write there"},
                 {ENOENT, "No such file or directory", "The folder does not exist"},
                 {0, "Unknown error", "The system gave no reason"},
                 {0, "", "The system gave no reason"},
                 {EXDEV, "Invalid cross-device link", "Invalid cross-device link"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileWriteReasonText(c.Code, QString::fromLatin1(c.SystemText)), QString::fromLatin1(c.Expected))
            << c.SystemText;
}

// The first block leaves without Commit, so the destructor has to drop what was written. The
// second block commits, after which the object is spent and both Write and Commit throw.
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
        // A new object on the same path starts empty: the result is "new text", with nothing from
        // the abandoned write before it.
        TAtomicFile file(path);
        file.Write("new ");
        file.Write(QByteArray("text"));
        file.Commit();
        EXPECT_THROW(file.Write("more"), EFileWriteError);
        EXPECT_THROW(file.Commit(), EFileWriteError);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("new text"));
    // A missing parent folder is reported by the constructor already, before any Write.
    EXPECT_THROW(TAtomicFile(dir.filePath(QStringLiteral("missing/x"))), EFileWriteError);
}
