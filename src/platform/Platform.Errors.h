// Windows-style error codes of the platform layer, their message texts, and the calling thread's
// last error. Every facet call sets the last error: 0 on success, the failure's code otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace platform
{
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_NETWORK_ACCESS_DENIED = 65;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_NOT_FOUND = 1168;
constexpr uint32_t ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr uint32_t ERROR_NONE_MAPPED = 1332;
constexpr uint32_t ERROR_INVALID_SID = 1337;
constexpr uint32_t ERROR_CONNECTION_REFUSED = 1225;
constexpr uint32_t ERROR_HOST_UNREACHABLE = 1232;
constexpr uint32_t ERROR_TIMEOUT = 1460;
constexpr uint32_t RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr uint32_t ERROR_CTX_WINSTATION_NOT_FOUND = 7022;
constexpr uint32_t WSAHOST_NOT_FOUND = 11001;

// The system's message text of an error code ("Access is denied." for 5); a generic text for others.
std::string SystemErrorMessage(uint32_t code);

// The calling thread's last error, as the failing call left it.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Sets the last error and answers false: the one-line failure of a facet call.
inline bool Fail(uint32_t code)
{
    SetLastError(code);
    return false;
}

// Sets the last error to 0 and answers true.
inline bool Succeed()
{
    SetLastError(ERROR_SUCCESS);
    return true;
}
} // namespace platform
