/*
 * Turns result codes into readable text, reads numbers and properties out of query results, and
 * holds the process-wide WMI provider. Until one is installed, a fallback refuses each connection,
 * leaving its code as the last error too. The conversion and look-up helpers need no provider and
 * work on values the caller already has.
 */
#include "Platform.Wmi.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <cstdio>

namespace platform
{
namespace PlatformWmi
{
// Stores the code as the last error and returns it, so both ways of reading a failure agree.
HResult WmiAnswer(HResult hr)
{
    SetLastError(hr);
    return hr;
}

// What answers while no implementation is installed.
class UnavailableWmi : public IWmi
{
public:
    HResult ConnectServer(const WmiConnectParams&, std::shared_ptr<IWmiServices>& services) override
    {
        services.reset();
        return WmiAnswer(HResultFromWin32(ERROR_NOT_SUPPORTED));
    }
};

ProviderSlot<IWmi>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<IWmi>([] { return std::make_shared<UnavailableWmi>(); }, ProviderKind::Remote);
    return *slot;
}

char16_t FoldedChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Folds A-Z alone, so names that differ in the case of other letters don't match.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldedChar(a[i]) != FoldedChar(b[i]))
            return false;
    return true;
}
} // namespace PlatformWmi

std::string HResultMessage(HResult hr)
{
    // Wrapped Windows errors are taken before the switch: 0x80070005 becomes code 5 and gets the
    // system's text.
    if ((hr & 0xFFFF0000u) == 0x80070000u)
        return SystemErrorMessage(hr & 0xFFFFu);
    switch (hr)
    {
    case S_OK:
        return SystemErrorMessage(ERROR_SUCCESS);
    case S_FALSE:
        return "The operation completed, with nothing to answer.";
    case E_NOTIMPL:
        return "Not implemented.";
    case E_FAIL:
        return "Unspecified error.";
    case WBEM_E_FAILED:
        return "Generic failure.";
    case WBEM_E_NOT_FOUND:
        return "Not found.";
    case WBEM_E_ACCESS_DENIED:
        return "Access denied.";
    case WBEM_E_INVALID_NAMESPACE:
        return "Invalid namespace.";
    case WBEM_E_INVALID_CLASS:
        return "Invalid class.";
    case WBEM_E_INVALID_QUERY:
        return "Invalid query.";
    default:
    {
        char text[40];
        std::snprintf(text, sizeof text, "Unknown error 0x%08X.", unsigned(hr));
        return text;
    }
    }
}

// Tries each accepted type in turn; null, bool, double and array values fall through to the empty
// result.
std::optional<uint64_t> WmiValueToUInt64(const WmiValue& value)
{
    if (const auto* u = std::get_if<uint64_t>(&value))
        return *u;
    if (const auto* i = std::get_if<int64_t>(&value))
        return *i >= 0 ? std::optional<uint64_t>(uint64_t(*i)) : std::nullopt;
    if (const auto* text = std::get_if<std::u16string>(&value))
    {
        // The largest 64-bit number has 20 digits. Leading zeros count towards the length, so a
        // longer padded text is refused.
        if (text->empty() || text->size() > 20)
            return std::nullopt;
        uint64_t result = 0;
        for (const char16_t c : *text)
        {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            const uint64_t digit = uint64_t(c - u'0');
            // Checked before multiplying, since unsigned overflow would wrap silently. With
            // 1844674407370955161 read so far, a next digit 5 gives exactly the maximum, while 6
            // is refused.
            if (result > (UINT64_MAX - digit) / 10)
                return std::nullopt;
            result = result * 10 + digit;
        }
        return result;
    }
    return std::nullopt;
}

// The first match wins. The pointer leads into Properties, so it is good only while this object
// lives and that list is unchanged.
const WmiValue* WmiObject::Property(const std::u16string& name) const
{
    for (const auto& [propertyName, value] : Properties)
        if (PlatformWmi::SameName(propertyName, name))
            return &value;
    return nullptr;
}

std::shared_ptr<IWmi> WmiApi()
{
    return PlatformWmi::Slot().Get();
}

std::shared_ptr<IWmi> SetWmiApi(std::shared_ptr<IWmi> api)
{
    return PlatformWmi::Slot().Set(std::move(api));
}
} // namespace platform
