/*
 * Keeps one error code per thread and turns codes into fixed English texts. The Fail and Succeed
 * helpers of the header store a code through SetLastError, and the caller reads it back with
 * GetLastError on the same thread, before a later call replaces it. SystemErrorMessage does not
 * touch that state: it words the code it is given, so a code that came as a return value works as
 * well.
 */
#include "Platform.Errors.h"

namespace platform
{
namespace PlatformErrors
{
// Each thread has its own copy, starting at ERROR_SUCCESS, so a failure on one thread cannot
// overwrite the code another is about to read.
thread_local uint32_t LastError = ERROR_SUCCESS;
} // namespace PlatformErrors

std::string SystemErrorMessage(uint32_t code)
{
    switch (code)
    {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_DATA:
        return "The data is invalid.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_BAD_NETPATH:
        return "The network path was not found.";
    case ERROR_NETWORK_ACCESS_DENIED:
        return "Network access is denied.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_MORE_DATA:
        return "More data is available.";
    case ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case ERROR_NOT_FOUND:
        return "Element not found.";
    case ERROR_NO_SUCH_PRIVILEGE:
        return "A specified privilege does not exist.";
    case ERROR_NONE_MAPPED:
        return "No mapping between account names and security IDs was done.";
    case ERROR_INVALID_SID:
        return "The security ID structure is invalid.";
    case ERROR_CONNECTION_REFUSED:
        return "The remote computer refused the network connection.";
    case ERROR_HOST_UNREACHABLE:
        return "The remote system is not available.";
    case ERROR_TIMEOUT:
        return "This operation returned because the timeout period expired.";
    case RPC_S_SERVER_UNAVAILABLE:
        return "The RPC server is unavailable.";
    case ERROR_CTX_WINSTATION_NOT_FOUND:
        return "The specified session cannot be found.";
    case WSAHOST_NOT_FOUND:
        return "No such host is known.";
    // The constants of these three codes are declared in Platform.EventLog.h, which is not
    // included here, so the numbers must be kept equal to them by hand.
    case 15000: // ERROR_EVT_INVALID_CHANNEL_PATH
        return "The specified channel path is invalid.";
    case 15001: // ERROR_EVT_INVALID_QUERY
        return "The specified query is invalid.";
    case 15007: // ERROR_EVT_CHANNEL_NOT_FOUND
        return "The specified channel could not be found.";
    default:
        // A code without a case still yields a text, with its number in decimal: 1355 gives
        // "Unknown error 1355."
        return "Unknown error " + std::to_string(code) + ".";
    }
}

uint32_t GetLastError()
{
    return PlatformErrors::LastError;
}

void SetLastError(uint32_t code)
{
    PlatformErrors::LastError = code;
}
} // namespace platform
