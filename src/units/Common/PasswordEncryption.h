// Stored passwords: a password becomes a Base64 text that only the same user (or, in the machine
// variant, the same computer) can turn back into the password. An empty password is an empty text.
#pragma once

#include "Common.Exception.h"

#include <QString>

// The protected text is not Base64 at all.
KORVANE_DECLARE_EXCEPTION(EPasswordDecryptionError, Exception)

// Current-user scope. Throws EOSError when the data protection fails.
QString EncryptPassword(const QString& password);
// Machine scope: any user of this computer can read it back.
QString EncryptPasswordForMachine(const QString& password);
// Either scope. Throws EPasswordDecryptionError for text that is not Base64 and EOSError when the data
// cannot be unprotected (another user or computer, damaged data).
QString DecryptPassword(const QString& protectedText);
// DecryptPassword that never throws: false and an empty password on any failure.
bool TryDecryptPassword(const QString& protectedText, QString& password);
