// The Remote Desktop Services message call for three targets: the operator's own session (the editor's
// preview), one session of a server, and every session of a server. Failures of the server-side calls are
// ESendMessageException. No state: callable from any thread; each call opens and closes its own handle.
#pragma once

#include "Common.Exception.h"

#include <QString>

#include <cstdint>

class ESendMessageException : public Exception
{
public:
    // The text is the message, followed by " (Error code: 0x<hex>)" when the code is not 0.
    ESendMessageException(const QString& message, uint32_t errorCode, const QString& serverName, uint32_t sessionID);

    uint32_t ErrorCode() const { return FErrorCode; }
    const QString& ServerName() const { return FServerName; }
    uint32_t SessionID() const { return FSessionID; }

private:
    uint32_t FErrorCode;
    QString FServerName;
    uint32_t FSessionID;
};

// Raises ESendMessageException with the system's text of the calling thread's last error; nothing when it is 0.
void RaiseLastSendError(const QString& serverName, uint32_t sessionID);

// The local machine's current session; never waits, never raises; true when the call succeeded.
bool SendMessageToCurrentSession(const QString& title, const QString& message, uint32_t style, uint32_t timeout);
// One session of a server; true on success, false only when the system reported no error code.
bool SendMessageToSession(const QString& serverName, const QString& title, const QString& message, uint32_t style,
                          uint32_t timeout, uint32_t& response, uint32_t sessionID, bool wait);
// Every session of a server; true when at least one got the message.
bool SendMessageToAllSessions(const QString& serverName, const QString& title, const QString& message, uint32_t style,
                              uint32_t timeout, uint32_t& response, bool wait);
// Every listed session in list order; sessions that refuse (services, listeners) are skipped silently. Raises
// "No active sessions" when none accepted.
bool SendMessageToServerSessions(const QString& serverName, const QString& title, const QString& message,
                                 uint32_t style, uint32_t timeout, uint32_t& response, int32_t& sentCount, bool wait);
