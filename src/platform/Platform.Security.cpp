/*
 * Converts security identifiers between their binary and "S-1-..." forms, and keeps the slot for
 * account, session and privilege calls with its fallback. The conversions work without the slot,
 * so they do not wait for a held provider. Both rest on the same layout and limits, and the
 * fallback uses the same validity check to tell a malformed identifier from an unknown account.
 */
#include "Platform.Security.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <cctype>

#include <unistd.h>

namespace platform
{
namespace PlatformSecurity
{
// Layout: revision, sub-authority count, six authority bytes with the high byte first, then four
// bytes per sub-authority with the low byte first. The longest identifier is 8 + 4 * 15 = 68
// bytes.
constexpr size_t SidHeaderSize = 8;
constexpr size_t MaxSubAuthorities = 15;

// What answers while no implementation is installed: no accounts, no sessions, privileges succeed
// (there is nothing to adjust).
class UnavailableSecurityApi : public ISecurityApi
{
public:
    bool LookupAccountSid(const std::vector<uint8_t>& sid, size_t, size_t, std::u16string&, std::u16string&,
                          SidNameUse&) override
    {
        return Fail(IsValidSid(sid) ? ERROR_NONE_MAPPED : ERROR_INVALID_SID);
    }
    uint32_t GetCurrentProcessId() override { return uint32_t(::getpid()); }
    bool ProcessIdToSessionId(uint32_t, uint32_t&) override { return Fail(ERROR_NOT_SUPPORTED); }
    bool EnablePrivilege(const std::u16string&, bool) override { return Succeed(); }
};

ProviderSlot<ISecurityApi>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<ISecurityApi>([] { return std::make_shared<UnavailableSecurityApi>(); }, ProviderKind::Remote);
    return *slot;
}

// Reads decimal digits from pos and leaves pos behind them; at least one is required. Checking the
// limit after each digit also keeps the sum from overflowing, since the limits used here are at
// most 48 bits.
bool ParseNumber(const std::u16string& text, size_t& pos, uint64_t limit, uint64_t& value)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9')
    {
        value = value * 10 + uint64_t(text[pos] - u'0');
        if (value > limit)
            return false;
        ++pos;
    }
    return pos > start;
}
} // namespace PlatformSecurity

std::shared_ptr<ISecurityApi> SecurityApi()
{
    return PlatformSecurity::Slot().Get();
}

std::shared_ptr<ISecurityApi> SetSecurityApi(std::shared_ptr<ISecurityApi> api)
{
    return PlatformSecurity::Slot().Set(std::move(api));
}

bool IsValidSid(const std::vector<uint8_t>& sid)
{
    // The length test must come first, as it guards the reads of bytes 0 and 1. The size must
    // match exactly: two sub-authorities need 16 bytes.
    return sid.size() >= PlatformSecurity::SidHeaderSize && sid[0] == 1 &&
           sid[1] <= PlatformSecurity::MaxSubAuthorities &&
           sid.size() == PlatformSecurity::SidHeaderSize + 4 * size_t(sid[1]);
}

bool ConvertSidToStringSid(const std::vector<uint8_t>& sid, std::u16string& text)
{
    if (!IsValidSid(sid))
        return Fail(ERROR_INVALID_SID);
    uint64_t authority = 0;
    // S-1-5-32-544 is stored as 01 02, 00 00 00 00 00 05, 20 00 00 00, 20 02 00 00.
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    // Written straight into the result: the process lists convert one SID per process.
    text.assign(u"S-1-");
    auto appendDecimal = [&text](uint64_t value)
    {
        char16_t digits[20];
        int n = 0;
        // Digits come out last first and are reversed below; the loop runs at least once so that 0
        // yields "0".
        do
        {
            digits[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0)
            text.push_back(digits[--n]);
    };
    if (authority >= (uint64_t(1) << 32))
    {
        static const char16_t hex[] = u"0123456789ABCDEF";
        text.append(u"0x");
        // Twelve digits, leading zeros included, cover all 48 bits.
        for (int shift = 44; shift >= 0; shift -= 4)
            text.push_back(hex[(authority >> shift) & 0xF]);
    }
    else
        appendDecimal(authority);
    for (size_t i = 0; i < sid[1]; ++i)
    {
        const size_t at = PlatformSecurity::SidHeaderSize + 4 * i;
        const uint32_t sub =
            uint32_t(sid[at]) | uint32_t(sid[at + 1]) << 8 | uint32_t(sid[at + 2]) << 16 | uint32_t(sid[at + 3]) << 24;
        text.push_back(u'-');
        appendDecimal(sub);
    }
    return Succeed();
}

bool ConvertStringSidToSid(const std::u16string& text, std::vector<uint8_t>& sid)
{
    // The minimum length also keeps the start positions of the compares here and below within the
    // text.
    if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text.compare(1, 3, u"-1-") != 0)
        return Fail(ERROR_INVALID_SID);
    size_t pos = 4;
    uint64_t authority = 0;
    if (text.compare(pos, 2, u"0x") == 0 || text.compare(pos, 2, u"0X") == 0)
    {
        // Authorities of 2^32 and above are written in hexadecimal.
        pos += 2;
        const size_t start = pos;
        // Characters outside ASCII are tested as 0, because isxdigit accepts only the range of
        // unsigned char.
        for (; pos < text.size() && std::isxdigit(int(text[pos] < 128 ? text[pos] : 0)); ++pos)
            authority = authority * 16 +
                        uint64_t(std::isdigit(int(text[pos])) ? text[pos] - u'0' : (text[pos] | 0x20) - u'a' + 10);
        // More than 12 digits would not fit the six authority bytes.
        if (pos == start || pos - start > 12)
            return Fail(ERROR_INVALID_SID);
    }
    else if (!PlatformSecurity::ParseNumber(text, pos, 0xFFFFFFFFFFFFull, authority))
        return Fail(ERROR_INVALID_SID);
    std::vector<uint32_t> subs;
    while (pos < text.size())
    {
        uint64_t sub = 0;
        // Refuses a sixteenth sub-authority; a trailing dash fails just below for want of digits.
        if (text[pos] != u'-' || subs.size() == PlatformSecurity::MaxSubAuthorities)
            return Fail(ERROR_INVALID_SID);
        ++pos;
        if (!PlatformSecurity::ParseNumber(text, pos, 0xFFFFFFFFull, sub))
            return Fail(ERROR_INVALID_SID);
        subs.push_back(uint32_t(sub));
    }
    // Written only once the whole text has parsed, so a failure leaves the caller's vector
    // unchanged.
    sid.assign(PlatformSecurity::SidHeaderSize + 4 * subs.size(), 0);
    sid[0] = 1;
    sid[1] = uint8_t(subs.size());
    for (int i = 0; i < 6; ++i)
        sid[2 + i] = uint8_t(authority >> (8 * (5 - i)));
    for (size_t i = 0; i < subs.size(); ++i)
        for (int b = 0; b < 4; ++b)
            sid[PlatformSecurity::SidHeaderSize + 4 * i + b] = uint8_t(subs[i] >> (8 * b));
    return Succeed();
}
} // namespace platform
