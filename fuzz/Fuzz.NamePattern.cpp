// A name pattern of the add-multiple dialog ("srv[01-10]", "{a,b}[A-C]", "[5--10]"): it expands or gives
// an error, within the name limit.
#include "ComputerList.NamePatterns.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPatternExpansionResult result = ExpandNamePatternText(pattern);
    if (result.Names.size() > MaxPatternNames || result.Success != !result.Names.isEmpty() ||
        result.Success == !result.ErrorMessage.isEmpty())
        abort();
    return 0;
}
