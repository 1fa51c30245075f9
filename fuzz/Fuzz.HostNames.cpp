// The host-name check, over the bytes read as UTF-8 and as UTF-16 (lone surrogates included).
#include "Common.HostNames.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    IsValidHostName(utf8);
    IsValidHostNameOrAddress(utf8);
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size / 2 * 2);
    IsValidHostName(utf16);
    IsValidHostNameOrAddress(utf16);
    return 0;
}
