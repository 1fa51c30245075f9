// Message preset files in JSON, as an import reads them.
#include "SendMessage.Presets.Serializers.Json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPresetCategories categories;
    try
    {
        TPresetCategoriesJsonSerializer().FromBytes(categories,
                                                    QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }
    catch (const Exception&)
    {
    }
    return 0;
}
