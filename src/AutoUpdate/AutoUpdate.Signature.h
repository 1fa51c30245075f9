// The trust check of a downloaded installer. The vendor signs each installer with Ed25519 (libsodium's
// multi-part form, Ed25519ph) over the file's bytes followed by a trailer that binds the release: a line
// feed, the installer's file name, a line feed, the release version, a line feed and the offer's expiry
// text exactly as the release answer carries it (empty when the offer does not end). The signature
// travels base64-encoded in the release answer. No valid signature by the trusted key, no install: a
// missing, malformed or foreign signature, a renamed file or a changed byte all fail the same check.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the installer must match: figures and signature from the release record, the name it is kept under,
// and the running version it must be newer than.
struct TInstallerCheck
{
    int64_t ExpectedSize = 0; // <= 0: unknown, not checked
    QString ExpectedSha256;   // hex; empty: not checked (the signature still is)
    QString Signature;        // base64
    QString FileName;
    QString Version;
    QString Expires; // ISO 8601 as sent; empty: the offer does not end
    QString CurrentVersion;
};

// The public half of the vendor's release key, built into the program.
QByteArray BuiltInReleasePublicKey();
// The key the checks trust (the built-in one unless replaced); SetTrustedReleaseKey returns the previous
// one, and an empty key puts the built-in one back (tests sign with a key of their own).
QByteArray TrustedReleaseKey();
QByteArray SetTrustedReleaseKey(const QByteArray& publicKey);

// The signed bytes after the file's content.
QByteArray SignatureTrailer(const TInstallerCheck& check);
// True when the signature over the file and the trailer verifies with the trusted key.
bool VerifyFileSignature(const QString& filePath, const TInstallerCheck& check);
// Lower-case hex SHA-256 of the file; empty when it cannot be read.
QString FileSha256(const QString& filePath);

// The release itself before anything is fetched: newer than the running version and not expired (by the
// program's clock). False with the translated reason.
bool CheckReleaseOffer(const TInstallerCheck& check, QString& error);
// Every check of a file against the release: offer, size, SHA-256, signature. False with the translated
// reason of the first that fails (the messages of the download's own checks).
bool VerifyInstallerFile(const QString& filePath, const TInstallerCheck& check, QString& error);
