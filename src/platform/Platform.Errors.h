// Windows-style error codes of the platform layer, and their message texts.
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
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_TIMEOUT = 1460;
constexpr uint32_t RPC_S_SERVER_UNAVAILABLE = 1722;

// The system's message text of an error code ("Access is denied." for 5); a generic text for others.
std::string SystemErrorMessage(uint32_t code);
} // namespace platform
