/*
 * Tests the data protection that keeps its key in a file: what a protected blob needs to be opened
 * again, and which blobs and key files are refused. Each provider gets two folders, one for the
 * current user's key and one for the machine's, and the tests look at the key file on disk as well
 * as at the results. Two failures are kept apart: invalid data means the blob cannot be opened,
 * access denied means the key file itself is not acceptable.
 */
#include <gtest/gtest.h>

#include "Platform.DataProtection.h"
#include "Platform.Errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using platform::TDataProtectionScope;

// Gives the nine permission bits of the key file, or mode_t(-1) when stat fails, which the tests
// take as "no key file". It follows links, so it cannot tell a link from a plain file.
mode_t KeyFileMode(const QString& folder)
{
    // The word struct is needed because a function is also called stat; the empty braces zero the
    // structure.
    struct stat info
    {
    };
    const QByteArray path = (folder + u'/' + QString::fromLatin1(platform::DataProtectionKeyFileName)).toUtf8();
    return stat(path.constData(), &info) == 0 ? (info.st_mode & 0777) : mode_t(-1);
}

TEST(DataProtection, KeepsOnePrivateKeyFilePerScope)
{
    QTemporaryDir user, machine;
    // The "sub" folder does not exist yet, so the provider has to create it before it can place
    // the user's key there.
    auto provider =
        platform::CreateKeyFileDataProtection(user.path().toStdString() + "/sub", machine.path().toStdString());
    const std::vector<uint8_t> data{'s', 'e', 'c', 'r', 'e', 't'};
    std::vector<uint8_t> first, second, machineBlob, clear;
    // Starts at a value that is not success, so the check below proves that the call sets it.
    uint32_t error = 99;
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsCurrentUser, first, error));
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsCurrentUser, second, error));
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsLocalMachine, machineBlob, error));
    EXPECT_EQ(error, platform::ERROR_SUCCESS);
    EXPECT_NE(first, second); // a new nonce every call
    EXPECT_EQ(KeyFileMode(user.path() + QStringLiteral("/sub")), mode_t(0600));
    EXPECT_EQ(KeyFileMode(machine.path()), mode_t(0600));

    // Unprotect is not told the scope, yet the same call opens blobs of both scopes, although
    // their keys lie in different folders.
    for (const auto* blob : {&first, &second, &machineBlob})
    {
        ASSERT_TRUE(provider->Unprotect(*blob, clear, error));
        EXPECT_EQ(clear, data);
    }
}

TEST(DataProtection, RefusesForeignAndDamagedBlobsWithInvalidData)
{
    QTemporaryDir mine, other;
    auto provider = platform::CreateKeyFileDataProtection(mine.path().toStdString(), mine.path().toStdString());
    auto foreign = platform::CreateKeyFileDataProtection(other.path().toStdString(), other.path().toStdString());
    // The output starts with one byte in it, so finding it empty later proves that a refused blob
    // clears it.
    std::vector<uint8_t> blob, clear{1};
    uint32_t error = 0;
    ASSERT_TRUE(provider->Protect({1, 2, 3}, TDataProtectionScope::dpsCurrentUser, blob, error));

    // The other side has no key yet: no key file is made for a blob it cannot read.
    EXPECT_FALSE(foreign->Unprotect(blob, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_EQ(KeyFileMode(other.path()), mode_t(-1));
    std::vector<uint8_t> ownBlob;
    // Protecting something gives the other side a key of its own. The blob is then refused because
    // the key does not match, no longer because there is none.
    ASSERT_TRUE(foreign->Protect({9}, TDataProtectionScope::dpsCurrentUser, ownBlob, error));
    EXPECT_FALSE(foreign->Unprotect(blob, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_TRUE(clear.empty());
    EXPECT_EQ(platform::SystemErrorMessage(error), "The data is invalid.");

    std::vector<uint8_t> damaged = blob;
    // One flipped bit in the last byte is enough: the blob must be refused, not opened to altered
    // data.
    damaged.back() ^= 0x01;
    EXPECT_FALSE(provider->Unprotect(damaged, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_FALSE(provider->Unprotect(std::vector<uint8_t>(blob.begin(), blob.begin() + 10), clear, error));
    EXPECT_FALSE(provider->Unprotect({}, clear, error));
}
// A key that someone else could have planted (a link, another user's file, a file others may write or
// read) is refused and never replaced; data protected with it would be readable to them.
TEST(DataProtection, RefusesKeyFilesAnotherUserCouldHavePlanted)
{
    // The written files all hold the same bytes, so the cases differ only in the kind of file, its
    // mode or its owner.
    const std::vector<uint8_t> key(32, 0x42);
    const auto writeKey = [&](const QString& path, mode_t mode)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(key.data()), qint64(key.size()));
        file.close();
        // Set explicitly after writing, because the mode a new file gets depends on the umask of
        // the process.
        ASSERT_EQ(chmod(path.toUtf8().constData(), mode), 0);
    };
    const struct
    {
        const char* Name;
        // Must leave something at keyPath. A failed ASSERT inside it leaves only the lambda, so
        // the lstat after the call is what stops the test when nothing is there.
        std::function<void(const QString& folder, const QString& keyPath)> Plant;
    } cases[] = {
        {"symbolic link to a private key",
         [&](const QString& folder, const QString& keyPath)
         {
             // The target has the mode a good key file has, so the link is the only reason left to
             // refuse it.
             writeKey(folder + QStringLiteral("/elsewhere.key"), 0600);
             ASSERT_EQ(symlink("elsewhere.key", keyPath.toUtf8().constData()), 0);
         }},
        {"dangling symbolic link", [&](const QString&, const QString& keyPath)
         { ASSERT_EQ(symlink("/nonexistent/planted.key", keyPath.toUtf8().constData()), 0); }},
        {"readable by others", [&](const QString&, const QString& keyPath) { writeKey(keyPath, 0644); }},
        {"writable by the group", [&](const QString&, const QString& keyPath) { writeKey(keyPath, 0620); }},
        {"owned by another user",
         [&](const QString&, const QString& keyPath)
         {
             writeKey(keyPath, 0600);
             if (geteuid() == 0)
             {
                 ASSERT_EQ(chown(keyPath.toUtf8().constData(), 4242, 4242), 0);
             }
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (std::string(c.Name) == "owned by another user" && geteuid() != 0)
            continue; // only root can give a file away
        QTemporaryDir folder;
        const QString keyPath = folder.path() + u'/' + QString::fromLatin1(platform::DataProtectionKeyFileName);
        c.Plant(folder.path(), keyPath);
        struct stat before
        {
        };
        // lstat looks at the link itself; stat would follow it and fail on the dangling one.
        ASSERT_EQ(lstat(keyPath.toUtf8().constData(), &before), 0);

        auto provider = platform::CreateKeyFileDataProtection(folder.path().toStdString(), folder.path().toStdString());
        std::vector<uint8_t> blob, clear;
        uint32_t error = 0;
        EXPECT_FALSE(provider->Protect({1, 2, 3}, TDataProtectionScope::dpsCurrentUser, blob, error));
        EXPECT_EQ(error, platform::ERROR_ACCESS_DENIED);
        EXPECT_TRUE(blob.empty());

        // 43 bytes that begin with 1, 1, so that the call gets as far as the key file: the
        // expected error is access denied, not the invalid data a malformed blob gives.
        std::vector<uint8_t> planted(2 + 24 + 16 + 1, 0);
        planted[0] = 1;
        planted[1] = 1;
        EXPECT_FALSE(provider->Unprotect(planted, clear, error));
        EXPECT_EQ(error, platform::ERROR_ACCESS_DENIED);

        struct stat after
        {
        };
        ASSERT_EQ(lstat(keyPath.toUtf8().constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the planted file stays as it was";
        // st_mode holds the file type too, so with the same inode this shows that a link is still
        // that link and that no permissions were tightened.
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}
} // namespace
