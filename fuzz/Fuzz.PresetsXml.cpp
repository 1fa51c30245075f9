// Message preset files in XML, as an import reads them.
#include "SendMessage.Presets.Serializers.Xml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPresetCategories categories;
    try
    {
        TPresetCategoriesXmlSerializer().FromBytes(categories,
                                                   QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }
    catch (const Exception&)
    {
    }
    return 0;
}
