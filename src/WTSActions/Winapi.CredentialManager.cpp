/*
 * Converts between TCredential and the record of the platform's credential store, and keeps
 * passwords in memory no longer than needed. Writing copies the fields into a record, reading
 * fills a credential from one, and both wipe the record's secret before they return. The helpers
 * that build or read a credential only for their own use end with SecureClear.
 */
#include "Winapi.CredentialManager.h"

#include "Common.UnicodeText.h"
#include "Platform.Credentials.h"

void WipeString(QString& text)
{
    // A shared text is only released here (its other holders wipe their own); the writes go through a
    // volatile pointer so that they are not left out as dead stores.
    if (text.isDetached())
    {
        volatile char16_t* p = reinterpret_cast<volatile char16_t*>(const_cast<QChar*>(text.constData()));
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = 0;
    }
    text.clear();
}

// The QString members share their buffers with the arguments. While the caller still holds the
// password, SecureClear only releases it here, and the caller wipes its own text.
TCredential TCredential::Create(const QString& targetName, const QString& userName, const QString& password,
                                TCredentialPersistence persistence)
{
    TCredential credential;
    credential.FTargetName = targetName;
    credential.FUserName = userName;
    credential.FPassword = password;
    credential.FPersistence = persistence;
    return credential;
}

void TCredential::Clear()
{
    FTargetName.clear();
    FUserName.clear();
    FPassword.clear();
    FComment.clear();
    FCredentialType = 1;
    FPersistence = TCredentialPersistence::cpLocalMachine;
    FLastWritten = 0;
}

void TCredential::SecureClear()
{
    // Must come before Clear, which would release the password's buffer without overwriting it.
    WipeString(FPassword);
    Clear();
}

bool WriteCredential(const TCredential& credential)
{
    platform::CredentialRecord record;
    record.Type = credential.FCredentialType;
    record.TargetName = credential.FTargetName.toStdU16String();
    record.UserName = credential.FUserName.toStdU16String();
    record.Comment = credential.FComment.toStdU16String();
    record.Secret = credential.FPassword.toStdU16String();
    record.Persist = uint32_t(credential.FPersistence);
    const bool ok = platform::CredentialStore()->Write(record);
    // The conversion made a separate copy of the password, so it is wiped whether or not the write
    // succeeded.
    platform::WipeText(record.Secret);
    return ok;
}

bool WriteGenericCredential(const QString& target, const QString& userName, const QString& password,
                            TCredentialPersistence persistence)
{
    TCredential credential = TCredential::Create(target, userName, password, persistence);
    const bool ok = WriteCredential(credential);
    credential.SecureClear();
    return ok;
}

bool ReadCredential(const QString& target, TCredential& credential, uint8_t type)
{
    platform::CredentialRecord record;
    if (!platform::CredentialStore()->Read(target.toStdU16String(), type, record))
        return false;
    // Reached only after a successful read; when the read fails, the caller's credential keeps its
    // old content.
    credential.Clear();
    credential.FTargetName = Utf16Text(record.TargetName);
    credential.FUserName = Utf16Text(record.UserName);
    credential.FComment = Utf16Text(record.Comment);
    credential.FPassword = Utf16Text(record.Secret);
    // Values outside the known ranges are replaced, not cast: a type of 7 becomes 1, and a
    // persistence of 4 becomes cpLocalMachine.
    credential.FCredentialType = record.Type >= 1 && record.Type <= 6 ? uint8_t(record.Type) : 1;
    credential.FPersistence =
        record.Persist <= 3 ? TCredentialPersistence(record.Persist) : TCredentialPersistence::cpLocalMachine;
    credential.FLastWritten = record.LastWritten != 0 ? FileTimeToDateTime(record.LastWritten) : 0;
    platform::WipeText(record.Secret);
    return true;
}

bool DeleteCredential(const QString& target, uint8_t type)
{
    return platform::CredentialStore()->Delete(target.toStdU16String(), type);
}

bool CredentialExists(const QString& target, uint8_t type)
{
    // The existence test is a full read, password included, so the local copy is wiped before
    // returning.
    TCredential credential;
    const bool found = ReadCredential(target, credential, type);
    credential.SecureClear();
    return found;
}
