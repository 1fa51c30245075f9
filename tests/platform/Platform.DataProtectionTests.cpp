#include <gtest/gtest.h>

#include "Platform.DataProtection.h"
#include "Platform.Errors.h"

#include <QTemporaryDir>

#include <sys/stat.h>

namespace
{
using platform::TDataProtectionScope;

mode_t KeyFileMode(const QString& folder)
{
    struct stat info
    {
    };
    const QByteArray path = (folder + u'/' + QString::fromLatin1(platform::DataProtectionKeyFileName)).toUtf8();
    return stat(path.constData(), &info) == 0 ? (info.st_mode & 0777) : mode_t(-1);
}

TEST(DataProtection, KeepsOnePrivateKeyFilePerScope)
{
    QTemporaryDir user, machine;
    auto provider =
        platform::CreateKeyFileDataProtection(user.path().toStdString() + "/sub", machine.path().toStdString());
    const std::vector<uint8_t> data{'s', 'e', 'c', 'r', 'e', 't'};
    std::vector<uint8_t> first, second, machineBlob, clear;
    uint32_t error = 99;
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsCurrentUser, first, error));
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsCurrentUser, second, error));
    ASSERT_TRUE(provider->Protect(data, TDataProtectionScope::dpsLocalMachine, machineBlob, error));
    EXPECT_EQ(error, platform::ERROR_SUCCESS);
    EXPECT_NE(first, second); // a new nonce every call
    EXPECT_EQ(KeyFileMode(user.path() + QStringLiteral("/sub")), mode_t(0600));
    EXPECT_EQ(KeyFileMode(machine.path()), mode_t(0600));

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
    std::vector<uint8_t> blob, clear{1};
    uint32_t error = 0;
    ASSERT_TRUE(provider->Protect({1, 2, 3}, TDataProtectionScope::dpsCurrentUser, blob, error));

    // The other side has no key yet: no key file is made for a blob it cannot read.
    EXPECT_FALSE(foreign->Unprotect(blob, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_EQ(KeyFileMode(other.path()), mode_t(-1));
    std::vector<uint8_t> ownBlob;
    ASSERT_TRUE(foreign->Protect({9}, TDataProtectionScope::dpsCurrentUser, ownBlob, error));
    EXPECT_FALSE(foreign->Unprotect(blob, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_TRUE(clear.empty());
    EXPECT_EQ(platform::SystemErrorMessage(error), "The data is invalid.");

    std::vector<uint8_t> damaged = blob;
    damaged.back() ^= 0x01;
    EXPECT_FALSE(provider->Unprotect(damaged, clear, error));
    EXPECT_EQ(error, platform::ERROR_INVALID_DATA);
    EXPECT_FALSE(provider->Unprotect(std::vector<uint8_t>(blob.begin(), blob.begin() + 10), clear, error));
    EXPECT_FALSE(provider->Unprotect({}, clear, error));
}
} // namespace
