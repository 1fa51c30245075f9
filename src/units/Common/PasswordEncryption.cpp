/*
 * Turns a password into storable text and back. Encrypting takes the password's UTF-8 bytes
 * through the platform's data protection and writes the resulting blob as Base64; decrypting runs
 * the same steps in reverse. The scope is chosen only when encrypting, since Unprotect gets
 * nothing but the blob. Malformed Base64 ends as EPasswordDecryptionError and a refusal by the
 * data protection as EOSError; TryDecryptPassword folds both into false.
 */
#include "PasswordEncryption.h"

#include "Common.Format.h"
#include "Common.OSError.h"
#include "LangChanger.Core.h"
#include "Platform.DataProtection.h"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace PasswordEncryption
{
constexpr uint32_t CRYPTPROTECT_UI_FORBIDDEN = 0x1;
// This bit alone decides the scope in EncryptPasswordWithFlags: set means the local machine, clear
// means the current user.
constexpr uint32_t CRYPTPROTECT_LOCAL_MACHINE = 0x4;

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Has to stay a multiple of 4: EncodeBase64 counts in whole groups and tests for equality, so
// another width would never be hit.
constexpr int Base64CharsPerLine = 76;

// Stays inside this unit: DecryptPassword turns it into EPasswordDecryptionError and keeps its
// message.
KORVANE_DECLARE_EXCEPTION(EBase64Error, Exception)

template <typename TBytes> void WipeBytes(TBytes& bytes)
{
    if (bytes.size() == 0)
        return;
    // sodium_memzero is not optimised away, as a plain memset on a buffer about to be dropped may
    // be. It has to run before clear(), which sets the size to 0.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Standard alphabet with "=" padding; a CRLF follows every 76 characters of complete groups, also at
// the very end. The padded last group comes after the break and is not followed by one.
QString EncodeBase64(const std::vector<uint8_t>& bytes)
{
    QString text;
    // Room for 4 characters per 3 bytes, 78 for every 76 because of the CRLF, and a padded last
    // group. 57 bytes give 76 characters plus CRLF, 78 in all; the estimate is 86.
    const size_t capacity = bytes.size() / 3 * 4 * 78 / 76 + 8;
    text.reserve(qsizetype(capacity));
    int lineLength = 0;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
    {
        // Three bytes become one 24-bit number, first byte highest, which is then read as four
        // 6-bit indexes from the top. The bytes 4D 61 6E give 19, 22, 5, 46, so "TWFu".
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += QLatin1Char(Base64Alphabet[(group >> shift) & 0x3F]);
        lineLength += 4;
        if (lineLength == Base64CharsPerLine)
        {
            text += QStringLiteral("\r\n");
            lineLength = 0;
        }
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0)
    {
        // One byte left fills two characters and takes "=="; two bytes fill three and take one
        // "=". The missing low bits are zero: 4D alone gives 19 and 16, so "TQ==".
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        text += QLatin1Char(Base64Alphabet[(group >> 18) & 0x3F]);
        text += QLatin1Char(Base64Alphabet[(group >> 12) & 0x3F]);
        text += rest == 2 ? QLatin1Char(Base64Alphabet[(group >> 6) & 0x3F]) : QLatin1Char('=');
        text += QLatin1Char('=');
    }
    return text;
}

// The inverse of Base64Alphabet; -1 for any other character, "=" included. It takes the full
// UTF-16 unit, so a character beyond Latin-1 is not cut down to one that looks valid.
int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Skips every character outside the alphabet (line breaks included); "=" ends the data.
std::vector<uint8_t> DecodeBase64(const QString& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(text.size()) * 3 / 4);
    uint32_t group = 0;
    int sextets = 0;
    bool padded = false;
    for (const QChar ch : text)
    {
        if (ch == u'=')
        {
            padded = true;
            continue;
        }
        const int value = Base64Value(ch.unicode());
        if (value < 0)
            continue;
        // Checked after the skip above, so line breaks behind the padding are accepted and only a
        // further alphabet character is an error.
        if (padded)
            throw EBase64Error(QStringLiteral("Base64 data continues after its padding"));
        group = (group << 6) | uint32_t(value);
        if (++sextets == 4)
        {
            bytes.push_back(uint8_t(group >> 16));
            bytes.push_back(uint8_t(group >> 8));
            bytes.push_back(uint8_t(group));
            group = 0;
            sextets = 0;
        }
    }
    // A single leftover character carries 6 bits, too few for a byte. Two carry 12 bits, of which
    // the low 4 are filler; three carry 18, with 2 of filler. "TQ" is 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 77, the byte 4D.
    if (sextets == 1)
        throw EBase64Error(QStringLiteral("Base64 data ends inside a group"));
    if (sextets == 2)
        bytes.push_back(uint8_t(group >> 4));
    else if (sextets == 3)
    {
        bytes.push_back(uint8_t(group >> 10));
        bytes.push_back(uint8_t(group >> 2));
    }
    return bytes;
}

QString EncryptPasswordWithFlags(const QString& password, uint32_t flags)
{
    // An empty password never reaches the data protection; DecryptPassword maps empty text back in
    // the same way.
    if (password.isEmpty())
        return {};
    QByteArray utf8 = password.toUtf8();
    std::vector<uint8_t> data(utf8.cbegin(), utf8.cend());
    WipeBytes(utf8);
    const auto scope = (flags & CRYPTPROTECT_LOCAL_MACHINE) ? platform::TDataProtectionScope::dpsLocalMachine
                                                            : platform::TDataProtectionScope::dpsCurrentUser;
    std::vector<uint8_t> blob;
    uint32_t error = 0;
    const bool ok = platform::DataProtection()->Protect(data, scope, blob, error);
    // Wiped before the result is looked at, so the clear bytes are zeroed on the failure path too.
    WipeBytes(data);
    if (!ok)
        throw EOSError(error);
    return EncodeBase64(blob);
}
} // namespace PasswordEncryption

QString EncryptPassword(const QString& password)
{
    return PasswordEncryption::EncryptPasswordWithFlags(password, PasswordEncryption::CRYPTPROTECT_UI_FORBIDDEN);
}

QString EncryptPasswordForMachine(const QString& password)
{
    return PasswordEncryption::EncryptPasswordWithFlags(password, PasswordEncryption::CRYPTPROTECT_UI_FORBIDDEN |
                                                                      PasswordEncryption::CRYPTPROTECT_LOCAL_MACHINE);
}

QString DecryptPassword(const QString& protectedText)
{
    if (protectedText.isEmpty())
        return {};
    std::vector<uint8_t> blob;
    try
    {
        blob = PasswordEncryption::DecodeBase64(protectedText);
    }
    catch (const PasswordEncryption::EBase64Error& e)
    {
        throw EPasswordDecryptionError(
            Format(TLangChanger::T(QStringLiteral("Invalid encrypted data format: %s")), {e.Message()}));
    }
    std::vector<uint8_t> clear;
    uint32_t error = 0;
    if (!platform::DataProtection()->Unprotect(blob, clear, error))
        throw EOSError(error);
    // fromUtf8 makes its own copy, so the byte buffer can be wiped right after it.
    QString password = QString::fromUtf8(reinterpret_cast<const char*>(clear.data()), qsizetype(clear.size()));
    PasswordEncryption::WipeBytes(clear);
    return password;
}

// Empty text counts as success with an empty password, so true does not mean that a password was
// stored. On failure the output is cleared, so a value the caller had in it does not pass for the
// result.
bool TryDecryptPassword(const QString& protectedText, QString& password)
{
    try
    {
        password = DecryptPassword(protectedText);
        return true;
    }
    catch (...)
    {
        password.clear();
        return false;
    }
}
