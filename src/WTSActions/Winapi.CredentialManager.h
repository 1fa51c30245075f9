// The program's form of one stored credential, and the calls on the platform's credential store.
#pragma once

#include "Common.DateTime.h"

#include <QString>

#include <cstdint>

enum class TCredentialPersistence : uint8_t
{
    cpNone = 0,
    cpSession = 1,
    cpLocalMachine = 2,
    cpEnterprise = 3
};

struct TCredential
{
    QString FTargetName;
    QString FUserName;
    QString FPassword;
    QString FComment;
    uint8_t FCredentialType = 1; // 1 (generic) to 6
    TCredentialPersistence FPersistence = TCredentialPersistence::cpLocalMachine;
    TDateTime FLastWritten = 0;

    static TCredential Create(const QString& targetName, const QString& userName, const QString& password,
                              TCredentialPersistence persistence);
    void Clear();
    // Overwrites the password in place, then clears.
    void SecureClear();
    bool IsEmpty() const { return FTargetName.isEmpty(); }
};

// Overwrites every character of a text that held a secret, then empties it.
void WipeString(QString& text);

bool WriteCredential(const TCredential& credential);
bool WriteGenericCredential(const QString& target, const QString& userName, const QString& password,
                            TCredentialPersistence persistence);
bool ReadCredential(const QString& target, TCredential& credential, uint8_t type = 1);
bool DeleteCredential(const QString& target, uint8_t type = 1);
bool CredentialExists(const QString& target, uint8_t type = 1);
