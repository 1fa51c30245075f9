/*
 * Decides whether a release may be fetched and whether a downloaded installer belongs to it.
 * CheckReleaseOffer needs only the release record and can run before a download;
 * VerifyInstallerFile repeats it and then tests the file's size, checksum and signature, stopping
 * at the first failure. The signature covers the file's bytes and a trailer built from the record,
 * so both must match what was signed. The verification key is shared by the whole process and
 * guarded by a mutex.
 */
#include "AutoUpdate.Signature.h"

#include "AutoUpdate.Types.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <mutex>

namespace AutoUpdateSignature
{
const QString LogCategory = QStringLiteral("AutoUpdate");
// One mebibyte (1,048,576 bytes) at a time, so memory use does not grow with the size of the
// installer.
constexpr qint64 ReadChunk = 1 << 20;

const unsigned char BuiltInKey[crypto_sign_PUBLICKEYBYTES] = {
    0xe6, 0x5e, 0x05, 0xfd, 0x73, 0xa8, 0x88, 0x64, 0x77, 0xad, 0xab, 0x24, 0x8a, 0x42, 0x9e, 0x2f,
    0xbf, 0x52, 0x19, 0x18, 0xb8, 0x94, 0x38, 0x9d, 0x0f, 0x14, 0x50, 0xc7, 0x78, 0x99, 0x6a, 0x74};

// Guards ReplacedKey. TrustedReleaseKey returns its own QByteArray, so a verification under way
// keeps its key even if another thread replaces it.
std::mutex KeyLock;
QByteArray ReplacedKey;

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}
} // namespace AutoUpdateSignature

using namespace AutoUpdateSignature;

QByteArray BuiltInReleasePublicKey()
{
    // The length is passed because the key is raw bytes without a terminator; from the pointer
    // alone QByteArray would look for a zero byte, possibly past the array's end.
    return QByteArray(reinterpret_cast<const char*>(BuiltInKey), sizeof(BuiltInKey));
}

QByteArray TrustedReleaseKey()
{
    std::lock_guard guard(KeyLock);
    return ReplacedKey.isEmpty() ? BuiltInReleasePublicKey() : ReplacedKey;
}

QByteArray SetTrustedReleaseKey(const QByteArray& publicKey)
{
    std::lock_guard guard(KeyLock);
    // Returns the old replacement, which is empty if the built-in key was in use. Passing the
    // returned value back later therefore restores the earlier state in both cases.
    return std::exchange(ReplacedKey, publicKey);
}

QByteArray SignatureTrailer(const TInstallerCheck& check)
{
    // For the file name "setup.exe", version "26.02" and no expiry this gives
    // "\nsetup.exe\n26.02\n", 17 bytes. The last line feed stays even with an empty expiry, and
    // leaving it out would break the signature.
    return '\n' + check.FileName.toUtf8() + '\n' + check.Version.toUtf8() + '\n' + check.Expires.toUtf8();
}

bool VerifyFileSignature(const QString& filePath, const TInstallerCheck& check)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        return false;
    const QByteArray key = TrustedReleaseKey();
    // Strict decoding turns a malformed text into an empty array, which the length test below then
    // refuses.
    const QByteArray signature =
        QByteArray::fromBase64(check.Signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // libsodium reads a fixed number of bytes from both pointers, so a short key or signature
    // would make it read past the buffer.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The init, update and final calls form the pre-hashed variant, Ed25519ph. A signature made
    // with libsodium's one-shot signing function does not verify here.
    crypto_sign_state state;
    crypto_sign_init(&state);
    while (!file.atEnd())
    {
        const QByteArray chunk = file.read(ReadChunk);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return false;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()), size_t(chunk.size()));
    }
    const QByteArray trailer = SignatureTrailer(check);
    // The trailer must follow the last file byte, as the signature depends on the order of the
    // data though not on how it is split into chunks.
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(trailer.constData()), size_t(trailer.size()));
    return crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

QString FileSha256(const QString& filePath)
{
    QFile file(filePath);
    // The empty result cannot equal a checksum the release supplies, so VerifyInstallerFile also
    // refuses a file that cannot be read.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool CheckReleaseOffer(const TInstallerCheck& check, QString& error)
{
    // An older release signed in its day, served again, would take the program back.
    if (CompareVersions(check.CurrentVersion, check.Version) >= 0)
    {
        // An equal version is refused too: "26.2" against an installed "26.02" compares as 0. An
        // empty release version counts as zeros and fails against any ordinary installed version.
        error = T("Integrity check failed: the release is not newer than the installed version");
        LogError(LogCategory, T("Release %s is not newer than the installed version %s"),
                 {check.Version, check.CurrentVersion});
        return false;
    }
    if (!check.Expires.isEmpty())
    {
        // Text with an offset keeps it and text without one is read as local time; both sides are
        // then compared in UTC. The exact moment of expiry already counts as expired.
        QDateTime expires = QDateTime::fromString(check.Expires, Qt::ISODateWithMs);
        if (!expires.isValid())
            expires = QDateTime::fromString(check.Expires, Qt::ISODate);
        // An expiry that cannot be read counts as passed.
        if (!expires.isValid() || expires.toUTC() <= LocalNow().toUTC())
        {
            error = T("Integrity check failed: the release offer has expired");
            LogError(LogCategory, T("Release %s expired at %s"), {check.Version, check.Expires});
            return false;
        }
    }
    return true;
}

bool VerifyInstallerFile(const QString& filePath, const TInstallerCheck& check, QString& error)
{
    if (!CheckReleaseOffer(check, error))
        return false;
    // A missing file has size 0, so it fails here if a size is expected and otherwise at the first
    // later step that opens it.
    const int64_t size = QFileInfo(filePath).size();
    if (check.ExpectedSize >= 1 && size != check.ExpectedSize)
    {
        error = T("Integrity check failed: the downloaded file size is unexpected");
        LogError(LogCategory, T("Integrity check failed: expected %d bytes, got %d"), {check.ExpectedSize, size});
        return false;
    }
    if (!check.ExpectedSha256.isEmpty())
    {
        // Compared without regard to case because FileSha256 writes lower-case hex while the
        // release may carry upper-case digits.
        const QString actual = FileSha256(filePath);
        if (actual.compare(check.ExpectedSha256, Qt::CaseInsensitive) != 0)
        {
            error = T("Integrity check failed: the downloaded file checksum does not match");
            LogError(LogCategory, T("Integrity check failed: expected SHA-256 %s, got %s"),
                     {check.ExpectedSha256, actual});
            return false;
        }
        LogInfo(LogCategory, T("Integrity verified (SHA-256)"));
    }
    else
        LogWarning(LogCategory, T("Server did not provide a SHA-256 checksum; skipping checksum verification"));
    // Unlike size and checksum, this step is not skipped when the record lacks its value: an empty
    // signature fails. It reads the file again from the start.
    if (!VerifyFileSignature(filePath, check))
    {
        error = T("Integrity check failed: the downloaded file does not have a valid digital signature");
        LogError(LogCategory,
                 T("Signature verification failed: the downloaded file is not signed by a trusted publisher"));
        return false;
    }
    LogInfo(LogCategory, T("Signature verified"));
    return true;
}
