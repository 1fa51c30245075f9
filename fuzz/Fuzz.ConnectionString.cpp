// The key=value reader of database connection strings (typed by the user, handed to the database client).
#include "Platform.SqlClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    for (const auto& [key, value] : platform::ParseConnectionString(text))
        if (key.empty() || key.size() > text.size() || value.size() > text.size())
            __builtin_trap();
    return 0;
}
