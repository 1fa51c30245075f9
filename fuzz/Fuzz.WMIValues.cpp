// What a server's WMI provider hands the server tools: property values read through the typed getters (the
// first byte picks the value's kind, the rest is its content) and CIM date-time texts.
#include "Tools.WMI.Helpers.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte only picks the kind, so an empty input is refused: size - 1 would wrap around
    // below.
    if (size == 0 || size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TCIMDateTime parsed;
    TryParseCIMDateTime(text, parsed);
    CIMDateTimeToDateTime(text);

    platform::WmiValue value;
    uint64_t number = 0;
    // At most eight content bytes are copied and the missing ones stay zero: on a little-endian
    // machine the content 01 02 gives 513.
    std::memcpy(&number, data + 1, std::min<size_t>(size - 1, sizeof number));
    // The remainder keeps every first byte usable: 7 picks the signed integer, 11 the boolean.
    switch (data[0] % 6)
    {
    case 0:
        value = text.toStdU16String();
        break;
    case 1:
        value = int64_t(number);
        break;
    case 2:
        value = number;
        break;
    case 3:
    {
        double d = 0;
        // The same bits are read as a double, so infinities and NaN can come up too.
        std::memcpy(&d, &number, sizeof d);
        value = d;
        break;
    }
    case 4:
        value = platform::WmiStringArray{text.toStdU16String(), u""};
        break;
    default:
        value = (number & 1) != 0;
    }
    auto object = std::make_shared<platform::WmiObject>();
    object->Properties.emplace_back(u"P", value);
    const auto helper = TWMIPropertyHelper::Create(object);
    // Each getter gets its own guard, so a refused conversion does not skip the getters after it.
    // Another exception type is not caught here and ends the run.
    const auto guarded = [](auto read)
    {
        try
        {
            read();
        }
        catch (const EWMIVariantCastError&)
        {
        }
    };
    guarded([&] { helper.GetString(QStringLiteral("P")); });
    guarded([&] { helper.GetInteger(QStringLiteral("P")); });
    guarded([&] { helper.GetCardinal(QStringLiteral("P")); });
    guarded([&] { helper.GetInt64(QStringLiteral("P")); });
    guarded([&] { helper.GetBoolean(QStringLiteral("P")); });
    helper.GetDateTime(QStringLiteral("P"));
    return 0;
}
