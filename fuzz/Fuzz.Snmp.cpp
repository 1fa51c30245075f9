// SNMP answers: the GetResponse walk, the sysName text, the BER length forms and object identifiers.
#include "NetworkUtils.SNMP.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;
    const int length = int(size);
    TSnmpBinding binding;
    if (ParseSnmpResponse(data, length, binding))
    {
        QList<uint32_t> ids;
        ReadSnmpSubIdentifiers(binding.Name, ids);
    }
    ParseSnmpSysName(data, length);
    for (int offset = 0; offset < length;)
        ReadBerLength(data, offset, length);
    return 0;
}
