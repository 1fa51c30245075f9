/*
 * Tests password encryption to Base64 text and back, using a key kept in a file in the user's data
 * protection folder. It covers round trips, the line breaks in the text, a changed key and
 * malformed input. Text that is not valid Base64 fails with EPasswordDecryptionError, while
 * well-formed text that cannot be decrypted fails with EOSError; TryDecryptPassword turns such
 * failures into false. One test swaps the real key file and must put it back, as the other tests
 * use the same key.
 */
#include <gtest/gtest.h>

#include "Common.OSError.h"
#include "PasswordEncryption.h"
#include "Platform.DataProtection.h"
#include "Platform.Errors.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
// Joins folder and file name without adding a separator, so the folder has to end in one.
QString UserKeyFile()
{
    return QString::fromStdString(platform::UserDataProtectionFolder()) +
           QString::fromLatin1(platform::DataProtectionKeyFileName);
}

TEST(PasswordEncryption, RoundTripsAndDiffersEveryCall)
{
    const QString password = QStringLiteral("P\u00e4ssw\u00f6rd \u20ac\U0001F511!");
    const QString a = EncryptPassword(password);
    const QString b = EncryptPassword(password);
    EXPECT_NE(a, b);
    // Nothing of the password in the clear, in the text or in its bytes in any encoding; a check of a few
    // letters would now and then find them in the random cipher text.
    EXPECT_FALSE(a.contains(password));
    const QByteArray bytes = QByteArray::fromBase64(a.toLatin1());
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_FALSE(bytes.contains(
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * qsizetype(sizeof(char16_t)))));
    EXPECT_EQ(DecryptPassword(a), password);
    EXPECT_EQ(DecryptPassword(b), password);
    // DecryptPassword takes text from either kind of encryption without being told which one it
    // was.
    EXPECT_EQ(DecryptPassword(EncryptPasswordForMachine(password)), password);

    EXPECT_EQ(EncryptPassword(QString()), QString());
    EXPECT_EQ(DecryptPassword(QString()), QString());
}

TEST(PasswordEncryption, BreaksLinesAfterEvery76Characters)
{
    // A 15-byte password fills exactly 76 characters of complete groups: the break follows them.
    const QString exact = EncryptPassword(QStringLiteral("fifteen-letters"));
    // 76 characters are 19 groups, or 57 bytes, so encryption adds 42 bytes to these 15. The two
    // extra characters are the line break.
    EXPECT_EQ(exact.size(), 78);
    EXPECT_TRUE(exact.endsWith(QStringLiteral("\r\n")));
    // One byte less ends in a padded group, which no break follows.
    const QString padded = EncryptPassword(QStringLiteral("fourteen-chars"));
    // 56 bytes need 19 groups as well, but the last is padded with a single '='.
    EXPECT_EQ(padded.size(), 76);
    EXPECT_TRUE(padded.endsWith(u'='));

    const QString password(200, u'x');
    const QString text = EncryptPassword(password);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The 200 password bytes alone need 268 Base64 characters, which already makes four lines.
    ASSERT_GT(lines.size(), 3);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/=\r\n]+$")).match(text).hasMatch());

    QString joined = text;
    joined.remove(QStringLiteral("\r\n"));
    EXPECT_EQ(DecryptPassword(joined), password);
    // Decryption ignores spaces, tabs and bare line feeds, so text re-wrapped or indented
    // elsewhere still works.
    EXPECT_EQ(DecryptPassword(u' ' + lines.join(QStringLiteral("\n \t")) + u'\n'), password);
}

TEST(PasswordEncryption, FailsCleanlyUnderAnotherKey)
{
    const QString text = EncryptPassword(QStringLiteral("s3cret"));
    const QString keyFile = UserKeyFile();
    ASSERT_TRUE(QFile::exists(keyFile));
    ASSERT_TRUE(QFile::rename(keyFile, keyFile + QStringLiteral(".mine")));
    // Encrypting with the key file moved away creates a new key, which stands in for another
    // user's.
    EncryptPassword(QStringLiteral("another user's key comes into being"));

    try
    {
        DecryptPassword(text);
        ADD_FAILURE() << "decrypted under another key";
    }
    catch (const EOSError& e)
    {
        EXPECT_EQ(e.ErrorCode(), platform::ERROR_INVALID_DATA);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("The data is invalid."))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("s3cret")));
    }
    // The output is cleared on failure, so a caller ignoring the result does not go on with an old
    // password.
    QString password = QStringLiteral("stale");
    EXPECT_FALSE(TryDecryptPassword(text, password));
    EXPECT_TRUE(password.isEmpty());

    // QFile::rename does not overwrite an existing file, so the new key must go before the old one
    // can return.
    ASSERT_TRUE(QFile::remove(keyFile));
    ASSERT_TRUE(QFile::rename(keyFile + QStringLiteral(".mine"), keyFile));
    EXPECT_TRUE(TryDecryptPassword(text, password));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
}

TEST(PasswordEncryption, RejectsTextThatIsNotBase64OrDamaged)
{
    // One complete group is followed by a lone character, which cannot form a group. The next case
    // has data after the padding.
    EXPECT_THROW(DecryptPassword(QStringLiteral("QUJD\r\nR")), EPasswordDecryptionError);
    try
    {
        DecryptPassword(QStringLiteral("QQ==QUJD"));
        ADD_FAILURE();
    }
    catch (const EPasswordDecryptionError& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid encrypted data format: ")));
    }

    QString text = EncryptPassword(QStringLiteral("s3cret"));
    // Swaps one character for a different valid one, so the text still decodes as Base64 and the
    // damage shows up in decryption.
    text[10] = text[10] == u'A' ? u'B' : u'A';
    EXPECT_THROW(DecryptPassword(text), EOSError);
    // A lone line break decodes to no data and is an error, whereas an empty text gives an empty
    // password.
    EXPECT_THROW(DecryptPassword(QStringLiteral("\r\n")), EOSError);
    QString password;
    EXPECT_FALSE(TryDecryptPassword(QStringLiteral("QUJD"), password));
}
} // namespace
