// An event-log query in the simulated farm's XPath subset: it parses or is refused, and a parsed one
// evaluates against an event without fault, however deep its parentheses.
#include "sim/Sim.EventLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::u16string text(data, data + size);
    platform::sim::SimEventQuery query;
    if (platform::sim::ParseSimEventQuery(text, query))
    {
        const auto event =
            platform::sim::SimEvent::FailedLogon(133000000000000000ull, u"CORP", u"bob", u"203.0.113.1", 1, 2);
        (void)query.Matches(event, 133000000000000000ull + 36000000000ull);
    }
    return 0;
}
