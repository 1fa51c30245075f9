// Tool list files in the text listing: an import refuses every one of them, whatever it holds, and leaves the
// collection as it was.
#include "CommandList.Serializers.PlainText.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryFile file(QStringLiteral("fuzz-XXXXXX.txt"));
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    TCommandCategories categories;
    categories.AddCategory(QStringLiteral("kept"));
    try
    {
        TCommandCategoriesPlainTextSerializer().LoadFromFile(categories, file.fileName());
    }
    catch (const Exception&)
    {
        if (categories.Count() != 1)
            __builtin_trap();
        return 0;
    }
    __builtin_trap();
}
