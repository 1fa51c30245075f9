// The system's ARP table text, as the MAC resolver reads it.
#include "NetworkUtils.MAC.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TArpRow& row : ParseArpTable(text))
        FormatMAC(row.Physical, TMACFormat::mfCisco, TMACCase::mcLowerCase);
    return 0;
}
