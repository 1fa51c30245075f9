/*
 * Turns numeric error codes into sentences in the user's language. The platform layer supplies a
 * message for a code, that message is looked up word for word in a table of known texts, and a
 * match goes through TLangChanger as its translation key. A directory result that wraps a system
 * code is passed on to the system lookup, and EOSError builds its message from that same lookup. A
 * message that no table or rule covers is shown as the platform gave it.
 */
#include "Common.OSError.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Platform.Directory.h"
#include "Platform.Errors.h"

namespace CommonOSError
{
// The platform's message texts, each a key of the language files.
constexpr const char* SystemTexts[] = {
    LANG_TEXT("The operation completed successfully."),
    LANG_TEXT("The system cannot find the file specified."),
    LANG_TEXT("Access is denied."),
    LANG_TEXT("The handle is invalid."),
    LANG_TEXT("Not enough memory resources are available to process this command."),
    LANG_TEXT("The data is invalid."),
    LANG_TEXT("The request is not supported."),
    LANG_TEXT("The network path was not found."),
    LANG_TEXT("Network access is denied."),
    LANG_TEXT("The parameter is incorrect."),
    LANG_TEXT("The data area passed to a system call is too small."),
    LANG_TEXT("More data is available."),
    LANG_TEXT("No more data is available."),
    LANG_TEXT("Element not found."),
    LANG_TEXT("A specified privilege does not exist."),
    LANG_TEXT("No mapping between account names and security IDs was done."),
    LANG_TEXT("The security ID structure is invalid."),
    LANG_TEXT("The remote computer refused the network connection."),
    LANG_TEXT("The remote system is not available."),
    LANG_TEXT("This operation returned because the timeout period expired."),
    LANG_TEXT("The RPC server is unavailable."),
    LANG_TEXT("The specified session cannot be found."),
    LANG_TEXT("No such host is known."),
    LANG_TEXT("The specified channel path is invalid."),
    LANG_TEXT("The specified query is invalid."),
    LANG_TEXT("The specified channel could not be found."),
};

// The directory client's own message texts.
constexpr const char* DirectoryTexts[] = {
    LANG_TEXT("The search has no more rows."),
    LANG_TEXT("An invalid directory pathname was passed."),
    LANG_TEXT("Unknown directory object."),
    LANG_TEXT("The directory property cannot be found in the cache."),
    LANG_TEXT("There is no such object on the server."),
    LANG_TEXT("An invalid dn syntax has been specified."),
    LANG_TEXT("The server is not operational."),
    LANG_TEXT("The time limit for this request was exceeded."),
    LANG_TEXT("The search filter cannot be recognized."),
    LANG_TEXT("The server is unwilling to process the request."),
    LANG_TEXT("The user name or password is incorrect."),
};
} // namespace CommonOSError

QString SystemErrorText(uint32_t errorCode)
{
    const std::string message = platform::SystemErrorMessage(errorCode);
    // The comparison is exact, so a platform text that differs from its table entry by even a full
    // stop is not translated here.
    for (const char* text : CommonOSError::SystemTexts)
        if (message == text)
            return TLangChanger::T(QString::fromLatin1(text));
    // rfind with position 0 tests only the start of the message. The number is formatted in from
    // errorCode, so one key serves every unknown code.
    if (message.rfind("Unknown error ", 0) == 0)
        return Format(TLangChanger::T(QStringLiteral("Unknown error %d.")), {errorCode});
    return QString::fromStdString(message);
}

QString DirectoryResultText(uint32_t result)
{
    const std::string message = platform::DirectoryResultMessage(result);
    for (const char* text : CommonOSError::DirectoryTexts)
        if (message == text)
            return TLangChanger::T(QString::fromLatin1(text));
    // Checked after the directory's own texts, so those win. A result whose upper half is 0x8007
    // carries a system code in its lower 16 bits: 0x80070005 & 0xFFFF0000 is 0x80070000, and &
    // 0xFFFF leaves 5 for SystemErrorText.
    if ((result & 0xFFFF0000u) == 0x80070000u)
        return SystemErrorText(result & 0xFFFFu);
    return QString::fromStdString(message);
}

// The text is fixed in the language current at construction. The base is built before FErrorCode,
// so its message uses the parameter.
EOSError::EOSError(uint32_t errorCode)
    : Exception(Format(TLangChanger::T(QStringLiteral("System Error.  Code: %d.{ENTER}%s")),
                       {errorCode, SystemErrorText(errorCode)})),
      FErrorCode(errorCode)
{
}
