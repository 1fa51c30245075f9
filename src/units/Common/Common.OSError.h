// An operating-system error: a Windows-style error code with the system's message text.
#pragma once

#include "Common.Exception.h"

#include <cstdint>

// The system's message text of an error code in the user's language.
QString SystemErrorText(uint32_t errorCode);
// The directory client's text of a result code (an HRESULT of the directory facet) in the user's language.
QString DirectoryResultText(uint32_t result);

class EOSError : public Exception
{
public:
    // "System Error.  Code: <code>." and the system's text on the next line.
    explicit EOSError(uint32_t errorCode);

    uint32_t ErrorCode() const { return FErrorCode; }

private:
    uint32_t FErrorCode;
};
