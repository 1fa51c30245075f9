// SMB2 answers: the NTLMSSP CHALLENGE target name found anywhere in the received message.
#include "NetworkUtils.SMB.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536 + 4)
        return 0;
    FindNtlmTargetName(data, int(size));
    return 0;
}
