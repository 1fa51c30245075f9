// The values a server's event log renders for one event: each of ten values takes a type byte, eight
// bytes of number and a text of up to 255 UTF-16 units; both readers turn them into a record, which must
// describe itself and pass the user filter without fault. The rest of the input is also a user filter.
#include "Common.DateTime.h"
#include "EventLog.Reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
class TFuzzUserActivities : public TUserActivitiesReader
{
public:
    using TUserActivitiesReader::CreateRecord;
    using TUserActivitiesReader::TUserActivitiesReader;
};

class TFuzzFailedLogons : public TFailedLogonsReader
{
public:
    using TFailedLogonsReader::CreateRecord;
    using TFailedLogonsReader::TFailedLogonsReader;
};

bool Take(const uint8_t*& data, size_t& size, void* out, size_t count)
{
    if (size < count)
        return false;
    std::memcpy(out, data, count);
    data += count;
    size -= count;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A record whose moment cannot be encoded takes the clock's time; a clock that stands still keeps what an
    // exploration reaches the same from run to run.
    static const bool clockFixed = [] { return SetClock(std::make_shared<TManualClock>()), true; }();
    (void)clockFixed;
    if (size > 16384)
        return 0;
    std::vector<platform::EvtVariant> values(10);
    for (auto& value : values)
    {
        uint8_t type = 0;
        uint8_t length = 0;
        if (!Take(data, size, &type, 1) || !Take(data, size, &value.Bits, 8) || !Take(data, size, &length, 1))
            break;
        value.Type = platform::EvtVariantType(type % 22);
        for (uint8_t i = 0; i < length; ++i)
        {
            char16_t c = 0;
            if (!Take(data, size, &c, 2))
                break;
            value.Text.push_back(c);
        }
    }
    QString filter;
    for (size_t i = 0; i + 1 < size; i += 2)
        filter.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));

    TFuzzUserActivities activities(QString(), filter, 60, 0);
    if (const auto record = activities.CreateRecord(values))
        (void)record->ToString();
    TFuzzFailedLogons failed(QString(), filter, 60, 0);
    if (const auto record = failed.CreateRecord(values))
    {
        (void)record->ToString();
        (void)static_cast<const TEventDataFailedLogon&>(*record).GetErrorDescription();
        (void)record->GetTimeCreatedAsDateTime();
    }
    (void)MatchesFoldedMask(filter, filter);
    return 0;
}
