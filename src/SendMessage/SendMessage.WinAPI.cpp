/*
 * Delivers a message box text to Remote Desktop sessions through the platform's WTS interface. The
 * server calls open a handle held by a scoped guard, convert the title to UTF-16, pass the text
 * through MessageTextForSession and send. When opening, enumerating or a single-session send
 * fails, control goes straight to RaiseLastSendError, which depends on the thread's last error
 * still being the one that call left. The current-session call needs no handle and reports failure
 * only by its result.
 */
#include "SendMessage.WinAPI.h"

#include "Common.Format.h"
#include "Common.OSError.h"
#include "LangChanger.Core.h"
#include "Platform.Errors.h"
#include "Platform.Wts.h"
#include "SendMessage.Types.h"

#include <vector>

namespace SendMessageWinAPI
{
QString WithCode(const QString& message, uint32_t errorCode)
{
    if (errorCode == 0)
        return message;
    // Only the digits are upper-cased, so the prefix stays "0x": code 1722 gives " (Error code:
    // 0x6BA)".
    return message + QStringLiteral(" (Error code: 0x") + QString::number(errorCode, 16).toUpper() + QLatin1Char(')');
}

std::u16string Wide(const QString& text)
{
    return text.toStdU16String();
}

// Closes the server handle on every path.
class TServerHandle
{
public:
    TServerHandle(platform::IWtsApi& api, const QString& serverName)
        : FApi(api), FHandle(api.OpenServer(Wide(serverName)))
    {
    }
    ~TServerHandle()
    {
        // A handle of 0 means the open failed, so there is nothing to close; callers test Get()
        // for the same value.
        if (FHandle != 0)
            FApi.CloseServer(FHandle);
    }
    // A copy would close the same handle a second time.
    TServerHandle(const TServerHandle&) = delete;
    TServerHandle& operator=(const TServerHandle&) = delete;
    platform::WtsHandle Get() const { return FHandle; }

private:
    platform::IWtsApi& FApi;
    platform::WtsHandle FHandle;
};
} // namespace SendMessageWinAPI

ESendMessageException::ESendMessageException(const QString& message, uint32_t errorCode, const QString& serverName,
                                             uint32_t sessionID)
    : Exception(SendMessageWinAPI::WithCode(message, errorCode)), FErrorCode(errorCode), FServerName(serverName),
      FSessionID(sessionID)
{
}

void RaiseLastSendError(const QString& serverName, uint32_t sessionID)
{
    // Read first, because later system calls, including closing the handle during unwinding, can
    // replace the thread's last error.
    const uint32_t code = platform::GetLastError();
    if (code == 0)
        return;
    throw ESendMessageException(SystemErrorText(code), code, serverName, sessionID);
}

bool SendMessageToCurrentSession(const QString& title, const QString& message, uint32_t style, uint32_t timeout)
{
    uint32_t response = 0;
    return platform::WtsApi()->SendMessage(platform::WtsCurrentServerHandle, platform::WtsCurrentSession,
                                           SendMessageWinAPI::Wide(title), MessageTextForSession(message), style,
                                           timeout, response, false);
}

bool SendMessageToSession(const QString& serverName, const QString& title, const QString& message, uint32_t style,
                          uint32_t timeout, uint32_t& response, uint32_t sessionID, bool wait)
{
    // Declared before the guard: locals are destroyed in reverse order, so the interface still
    // exists when the guard closes its handle.
    const std::shared_ptr<platform::IWtsApi> api = platform::WtsApi();
    const SendMessageWinAPI::TServerHandle server(*api, serverName);
    if (server.Get() == 0)
    {
        RaiseLastSendError(serverName, sessionID);
        return false;
    }
    if (api->SendMessage(server.Get(), sessionID, SendMessageWinAPI::Wide(title), MessageTextForSession(message), style,
                         timeout, response, wait))
        return true;
    RaiseLastSendError(serverName, sessionID);
    return false;
}

bool SendMessageToAllSessions(const QString& serverName, const QString& title, const QString& message, uint32_t style,
                              uint32_t timeout, uint32_t& response, bool wait)
{
    int32_t sent = 0;
    return SendMessageToServerSessions(serverName, title, message, style, timeout, response, sent, wait);
}

bool SendMessageToServerSessions(const QString& serverName, const QString& title, const QString& message,
                                 uint32_t style, uint32_t timeout, uint32_t& response, int32_t& sentCount, bool wait)
{
    sentCount = 0;
    const std::shared_ptr<platform::IWtsApi> api = platform::WtsApi();
    const SendMessageWinAPI::TServerHandle server(*api, serverName);
    if (server.Get() == 0)
    {
        // The failure concerns the server as a whole, so the session ID is given as 0.
        RaiseLastSendError(serverName, 0);
        return false;
    }
    std::vector<platform::WtsSessionInfo1> sessions;
    if (!api->EnumerateSessionsEx(server.Get(), sessions))
    {
        RaiseLastSendError(serverName, 0);
        return false;
    }
    const std::u16string wideTitle = SendMessageWinAPI::Wide(title);
    const std::u16string wideMessage = MessageTextForSession(message);
    // The same response variable goes to each send, so its final value can't be tied to a
    // particular session.
    for (const platform::WtsSessionInfo1& session : sessions)
        if (api->SendMessage(server.Get(), session.SessionId, wideTitle, wideMessage, style, timeout, response, wait))
            ++sentCount;
    // An empty session list ends here too. Code 0 keeps the text free of an error suffix.
    if (sentCount == 0)
        throw ESendMessageException(TLangChanger::T(QStringLiteral("No active sessions")), 0, serverName, 0);
    return true;
}
