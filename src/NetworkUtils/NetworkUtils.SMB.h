// Names a Windows machine from its address without credentials: an SMB2 NEGOTIATE, then a SESSION_SETUP
// carrying an anonymous NTLMSSP NEGOTIATE, and the target name of the server's CHALLENGE. Each answer is
// read to the length its transport header states, over as many TCP segments as it takes, within the
// time-out. No authentication is attempted. Nothing here throws; every failure is an empty text.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

constexpr uint16_t SMBPort = 445;
constexpr int SmbBufferSize = 4096;

// The requests in a zeroed 4096-byte buffer; their lengths (162 and 158). The NEGOTIATE offers the
// dialects 2.0.2, 2.1, 3.0, 3.0.2 and 3.1.1, the last with its pre-authentication integrity context.
int BuildSmb2Negotiate(QByteArray& buffer);
int BuildSmb2SessionSetup(QByteArray& buffer);
// The target name of a CHALLENGE whose signature is at offset, remaining bytes counted from it.
QString ReadNtlmTargetName(const uint8_t* data, int offset, int remaining);
// The first target name of any "NTLMSSP\0" signature in the bytes that is a valid host name.
QString FindNtlmTargetName(const uint8_t* data, int length);

QString ProbeSmbName(const QString& ip, int32_t timeoutMs, uint16_t port = SMBPort);
// The same through the network result cache, key "smb:" + address.
QString ProbeSmbNameCached(const QString& ip, int32_t timeoutMs, uint16_t port = SMBPort);
