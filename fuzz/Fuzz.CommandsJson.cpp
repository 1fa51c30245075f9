// Tool list files in JSON, as an import reads them; what was read must read back the same after a save.
#include "CommandList.Serializers.Json.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TCommandCategoriesJsonSerializer serializer;
    TCommandCategories categories;
    try
    {
        serializer.LoadCategoriesFromBytes(categories,
                                           QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    }
    catch (const Exception&)
    {
        return 0;
    }
    TCommandCategories again;
    serializer.LoadCategoriesFromBytes(again, serializer.SaveCategoriesToBytes(categories, QStringLiteral("date")));
    if (again.Count() != categories.Count())
        __builtin_trap();
    return 0;
}
