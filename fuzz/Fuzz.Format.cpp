// Format with any format text and arguments (formats come from language files). It formats or raises
// EFormatError; and when FormatArgumentClasses accepts a format, arguments of those kinds always format.
#include "Common.Format.h"
#include "FuzzFormatArguments.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Up to eight arguments from the front of the input: a kind byte and eight value bytes each.
TFormatArgs ReadArguments(const uint8_t*& data, size_t& size)
{
    TFormatArgs args;
    if (size == 0)
        return args;
    const int count = data[0] % 9;
    ++data;
    --size;
    for (int i = 0; i < count && size >= 9; ++i, data += 9, size -= 9)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, data + 1, sizeof(bits));
        switch (data[0] % 6)
        {
        case 0:
            args << int64_t(bits);
            break;
        case 1:
            args << int32_t(bits);
            break;
        case 2:
            args << bits;
            break;
        case 3:
        {
            double value = 0;
            std::memcpy(&value, &bits, sizeof(value));
            args << value;
            break;
        }
        case 4:
            args << QString::fromLatin1(reinterpret_cast<const char*>(data + 1), 8);
            break;
        default:
            args << reinterpret_cast<const void*>(uintptr_t(bits));
        }
    }
    return args;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TFormatArgs args = ReadArguments(data, size);
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try
    {
        Format(TFormatSettings::Invariant(), format, args);
    }
    catch (const EFormatError&)
    {
    }
    if (const auto classes = FormatArgumentClasses(format))
    {
        try
        {
            Format(TFormatSettings::Invariant(), format, FuzzFormatArguments::Fitting(*classes));
        }
        catch (const EFormatError&)
        {
            abort();
        }
    }
    FormatOrTemplate(format, args);
    return 0;
}
