// The farm file reader (servers, sessions, processes, roles and the browse list).
#include "sim/Sim.FarmBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto farm = platform::sim::ParseFarm(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!farm && error.empty())
        __builtin_trap();
    return 0;
}
