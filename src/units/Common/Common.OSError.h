// An operating-system error: a Windows-style error code with the system's message text.
#pragma once

#include "Common.Exception.h"

#include <cstdint>

class EOSError : public Exception
{
public:
    // "System Error.  Code: <code>." and the system's text on the next line.
    explicit EOSError(uint32_t errorCode);

    uint32_t ErrorCode() const { return FErrorCode; }

private:
    uint32_t FErrorCode;
};
