// NetBIOS node-status answers: the workstation name and the adapter address after the name table.
#include "NetworkUtils.MAC.h"
#include "NetworkUtils.NameQueries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    ParseNetBIOSStatusName(data, int(size));
    ParseNetBIOSStatusMAC(data, int(size), TMACFormat::mfColons, TMACCase::mcUpperCase);
    return 0;
}
