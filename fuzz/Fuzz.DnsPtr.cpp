// DNS messages as LLMNR and multicast DNS answer a reverse query: the PTR answer walk and the name reader
// with its compression pointers, started at every offset.
#include "NetworkUtils.NameQueries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    const int length = int(size);
    ParsePtrAnswer(data, length);
    ParseLLMNRAnswer(data, length);
    for (int start = 0; start < length && start < 512; ++start)
    {
        int offset = start;
        ReadDnsName(data, length, offset);
    }
    return 0;
}
