// A computer-list file in the JSON format: whatever loads must save into a file that loads to the same list.
#include "FuzzListRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzListRoundTrip::RoundTrip(QStringLiteral(".json"), data, size);
}
