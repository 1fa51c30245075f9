/*
 * Parses directory paths, decodes raw attribute values into typed ones, converts between UTF-8 and
 * UTF-16, and holds the process-wide slot through which a directory provider is reached. Reading a
 * value starts from a row: the attribute is found by name, its type is looked up in a fixed table,
 * and each raw string is decoded according to that type. The parsers take untyped text and report
 * bad input by returning false, while the text converters put U+FFFD in place of what they cannot
 * convert. Apart from the provider slot, the functions keep no changing state and need no order of
 * calls.
 */
#include "Platform.Directory.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"
#include "Platform.Text.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace platform
{
namespace PlatformDirectory
{
// The provider that the slot's factory makes: every request fails with ERROR_NOT_SUPPORTED. Each
// method resets its output first, so a caller that reuses a variable cannot mistake an earlier
// result for a new one.
class UnavailableDirectory : public IDirectory
{
public:
    HResult OpenSearch(const std::u16string&, std::shared_ptr<IDirectorySearch>& search) override
    {
        search.reset();
        return HResultFromWin32(ERROR_NOT_SUPPORTED);
    }
    HResult GetObject(const std::u16string&, const std::vector<std::u16string>&, DirectoryRow& object) override
    {
        object = DirectoryRow();
        return HResultFromWin32(ERROR_NOT_SUPPORTED);
    }
    HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths, GlobalCatalogStep& failedStep) override
    {
        paths.clear();
        failedStep = GlobalCatalogStep::Bind; // there is no provider to bind "GC:" with
        return HResultFromWin32(ERROR_NOT_SUPPORTED);
    }
};

ProviderSlot<IDirectory>& Slot()
{
    // Never destroyed: a look-up still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<IDirectory>([] { return std::make_shared<UnavailableDirectory>(); }, ProviderKind::Remote);
    return *slot;
}

// One row of the name-to-type table. Lookup scans the rows in order and ignores ASCII case, so the
// spelling here need not match the server's.
struct TypedName
{
    const char16_t* Name;
    AdsType Type;
};

// The syntaxes of the attributes the program reads that are not case-ignore strings.
const TypedName KnownTypes[] = {
    {u"distinguishedName", AdsType::DnString},
    {u"manager", AdsType::DnString},
    {u"memberOf", AdsType::DnString},
    {u"member", AdsType::DnString},
    {u"directReports", AdsType::DnString},
    {u"managedBy", AdsType::DnString},
    {u"defaultNamingContext", AdsType::DnString},
    {u"userAccountControl", AdsType::Integer},
    {u"primaryGroupID", AdsType::Integer},
    {u"msDS-SupportedEncryptionTypes", AdsType::Integer},
    {u"msDS-User-Account-Control-Computed", AdsType::Integer},
    {u"accountExpires", AdsType::LargeInteger},
    {u"pwdLastSet", AdsType::LargeInteger},
    {u"lockoutTime", AdsType::LargeInteger},
    {u"lastLogonTimestamp", AdsType::LargeInteger},
    {u"lastLogon", AdsType::LargeInteger},
    {u"msDS-UserPasswordExpiryTimeComputed", AdsType::LargeInteger},
    {u"msLAPS-PasswordExpirationTime", AdsType::LargeInteger},
    {u"ms-Mcs-AdmPwdExpirationTime", AdsType::LargeInteger},
    {u"objectSid", AdsType::OctetString},
    {u"objectGUID", AdsType::OctetString},
    {u"whenCreated", AdsType::UtcTime},
    {u"whenChanged", AdsType::UtcTime},
};

// Decimal text to a 64-bit number, accepted only when the whole string is consumed: "12x", " 12",
// "+12" and values beyond 64 bits all return false. Use value only after true, because "12x" still
// stores 12 in it.
bool ParseInteger(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// Reads exactly two ASCII digits at a position, and leaves value alone on failure.
bool TwoDigits(const std::string& text, size_t at, int32_t& value)
{
    // The position is checked before the subtraction, since size_t would wrap round to a huge
    // number if at lay past the end.
    if (at > text.size() || text.size() - at < 2 || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9')
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

bool IsHostLabelChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional port 1..65535.
bool IsValidServer(const std::u16string& server)
{
    // 261 is the longest host allowed below, 255, plus a colon and five port digits.
    if (server.empty() || server.size() > 261)
        return false;
    std::u16string host = server;
    std::u16string port;
    if (host.front() == u'[')
    {
        const size_t close = host.find(u']');
        if (close == std::u16string::npos)
            return false;
        for (size_t i = 1; i < close; ++i)
        {
            const char16_t c = host[i];
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
                  c == u'.'))
                return false;
        }
        if (close + 1 < host.size())
        {
            if (host[close + 1] != u':')
                return false;
            port = host.substr(close + 2);
        }
        // At least two characters must stand between the brackets: in "[::]" the closing bracket
        // is at index 3, the shortest form that passes.
        if (close < 3)
            return false;
    }
    else
    {
        // The split is at the first colon, so an IPv6 address without brackets fails: "::1" leaves
        // an empty host, and "fe80::1" leaves ":1" as the port.
        const size_t colon = host.find(u':');
        if (colon != std::u16string::npos)
        {
            port = host.substr(colon + 1);
            host.resize(colon);
        }
        if (host.empty() || host.size() > 255 || host.front() == u'.' || host.back() == u'.' ||
            host.find(u"..") != std::u16string::npos)
            return false;
        for (char16_t c : host)
            if (!IsHostLabelChar(c) && c != u'.')
                return false;
        if (colon != std::u16string::npos && port.empty())
            return false;
    }
    if (!port.empty())
    {
        // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before
        // the range check.
        if (port.size() > 5)
            return false;
        int32_t number = 0;
        for (char16_t c : port)
        {
            if (c < u'0' || c > u'9')
                return false;
            number = number * 10 + (c - u'0');
        }
        if (number < 1 || number > 65535)
            return false;
    }
    return true;
}

// The position of the first "/" not escaped by a backslash at or after from, or npos.
size_t FindUnescapedSlash(const std::u16string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i)
    {
        // A backslash takes the next character with it, whatever it is. A backslash at the very
        // end just ends the loop.
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'/')
            return i;
    }
    return std::u16string::npos;
}

// Drops the backslash before a slash and keeps all other escapes, which belong to the DN itself:
// "CN=a\/b\,c" becomes "CN=a/b\,c".
std::u16string UnescapeSlashes(const std::u16string& dn)
{
    std::u16string result;
    result.reserve(dn.size());
    for (size_t i = 0; i < dn.size(); ++i)
    {
        if (dn[i] == u'\\' && i + 1 < dn.size() && dn[i + 1] == u'/')
            continue;
        result += dn[i];
    }
    return result;
}

bool StartsWithAscii(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == LowerAscii(prefix);
}
} // namespace PlatformDirectory

// Returns the first attribute whose name matches without regard to ASCII case, or null. The
// pointer refers into this row's Attributes, so it must not be used after the row is changed or
// destroyed.
const DirectoryAttribute* DirectoryRow::Find(const std::u16string& name) const
{
    const std::u16string wanted = LowerAscii(name);
    for (const DirectoryAttribute& attribute : Attributes)
        if (LowerAscii(attribute.Name) == wanted)
            return &attribute;
    return nullptr;
}

// The default for providers that keep no error details: the outputs are cleared and false says
// there is nothing to report.
bool IDirectory::LastProviderError(uint32_t& code, std::u16string& text, std::u16string& provider)
{
    code = 0;
    text.clear();
    provider.clear();
    return false;
}

// A name that is not in the table counts as a case-ignore string, so a new attribute with another
// syntax needs a table row, or its values will be decoded as text.
AdsType DirectoryAttributeType(const std::u16string& name)
{
    const std::u16string wanted = LowerAscii(name);
    for (const auto& known : PlatformDirectory::KnownTypes)
        if (LowerAscii(known.Name) == wanted)
            return known.Type;
    return AdsType::CaseIgnoreString;
}

// Accepts YYYYMMDDHHMMSS, an optional fraction after "." or ",", and a closing "Z"; local times
// and numeric offsets are refused. The result is built in a separate variable, so time stays all
// defaults unless everything passes.
bool ParseGeneralizedTime(const std::string& text, DirectoryTime& time)
{
    using PlatformDirectory::TwoDigits;
    time = DirectoryTime();
    int32_t century = 0, year = 0;
    DirectoryTime parsed;
    if (!TwoDigits(text, 0, century) || !TwoDigits(text, 2, year) || !TwoDigits(text, 4, parsed.Month) ||
        !TwoDigits(text, 6, parsed.Day) || !TwoDigits(text, 8, parsed.Hour) || !TwoDigits(text, 10, parsed.Minute) ||
        !TwoDigits(text, 12, parsed.Second))
        return false;
    parsed.Year = century * 100 + year;
    // The seven pairs read above cover indexes 0 to 13, so the text has at least 14 characters
    // from here on.
    size_t at = 14;
    if (at < text.size() && (text[at] == '.' || text[at] == ','))
    {
        ++at;
        int32_t digits = 0;
        int32_t fraction = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        {
            // Only the first three digits count, and later ones are skipped without rounding:
            // ".1239" gives 123 milliseconds.
            if (digits < 3)
                fraction = fraction * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0)
            return false;
        // Pads short fractions to thousandths: ".5" is read as 5 with one digit, then multiplied
        // by ten twice to give 500.
        for (int32_t i = digits; i < 3; ++i)
            fraction *= 10;
        parsed.Milliseconds = fraction;
    }
    if (text.size() - at != 1 || text[at] != 'Z')
        return false;
    // A second of 60 is let through because a leap second is written that way.
    if (parsed.Month < 1 || parsed.Month > 12 || parsed.Day < 1 || parsed.Day > 31 || parsed.Hour > 23 ||
        parsed.Minute > 59 || parsed.Second > 60)
        return false;
    time = parsed;
    return true;
}

// Decodes the values of one attribute into a column. Values that fail to parse as numbers are left
// out, so the column can hold fewer values than the row, and positions need not correspond.
// Returns false when the attribute is absent, has no values, or none could be decoded.
bool ReadDirectoryColumn(const DirectoryRow& row, const std::u16string& name, DirectoryColumn& column)
{
    column = DirectoryColumn();
    const DirectoryAttribute* attribute = row.Find(name);
    if (!attribute || attribute->Values.empty())
        return false;
    // The name keeps the row's spelling, while the type is looked up by the name the caller asked
    // for.
    column.Name = attribute->Name;
    column.Type = DirectoryAttributeType(name);
    for (const std::string& raw : attribute->Values)
    {
        DirectoryValue value;
        switch (column.Type)
        {
        case AdsType::Integer:
        {
            // 32-bit syntax: signed on the wire ("-2147483643"), kept as its unsigned bit pattern.
            if (!PlatformDirectory::ParseInteger(raw, value.Number) || value.Number < INT32_MIN ||
                value.Number > UINT32_MAX)
                continue;
            // The cast wraps negatives modulo 2^32: -2147483643 becomes 2147483653, which is
            // 0x80000005, so flag tests on the high bit work. Values already given as unsigned are
            // unchanged.
            value.Number = int64_t(uint32_t(value.Number));
            break;
        }
        case AdsType::LargeInteger:
            // Here continue goes on with the next raw value of the outer loop and skips the
            // push_back below.
            if (!PlatformDirectory::ParseInteger(raw, value.Number))
                continue;
            break;
        case AdsType::Boolean:
            value.Flag = raw == "TRUE";
            break;
        case AdsType::OctetString:
            value.Bytes.assign(raw.begin(), raw.end());
            break;
        case AdsType::UtcTime:
            ParseGeneralizedTime(raw, value.Time); // a malformed time stays all 0
            break;
        default:
            value.Text = DirectoryTextFromUtf8(raw);
            break;
        }
        column.Values.push_back(std::move(value));
    }
    return !column.Values.empty();
}

bool ParseDirectoryPath(const std::u16string& path, DirectoryPath& parts)
{
    using namespace PlatformDirectory;
    parts = DirectoryPath();
    std::u16string rest;
    if (StartsWithAscii(path, u"LDAP://"))
        rest = path.substr(7);
    else if (StartsWithAscii(path, u"GC://"))
    {
        parts.GlobalCatalog = true;
        rest = path.substr(5);
    }
    else
        return false;
    if (rest.empty())
        return false;
    // The search runs on the still escaped text, because after unescaping, a slash inside the DN
    // would look like the end of the server.
    const size_t slash = FindUnescapedSlash(rest, 0);
    std::u16string dn;
    if (slash != std::u16string::npos)
    {
        parts.Server = rest.substr(0, slash);
        dn = rest.substr(slash + 1);
        if (!IsValidServer(parts.Server))
            return false;
    }
    else if (rest.find(u'=') != std::u16string::npos || LowerAscii(rest) == u"rootdse")
        dn = rest; // serverless
    else
    {
        parts.Server = rest;
        if (!IsValidServer(parts.Server))
            return false;
    }
    if (LowerAscii(dn) == u"rootdse")
    {
        parts.RootDse = true;
        return true;
    }
    parts.Dn = UnescapeSlashes(dn);
    // Only a catalog may be searched from its root.
    return !parts.Dn.empty() || parts.GlobalCatalog;
}

std::shared_ptr<IDirectory> DirectoryApi()
{
    return PlatformDirectory::Slot().Get();
}

std::shared_ptr<IDirectory> SetDirectoryApi(std::shared_ptr<IDirectory> api)
{
    return PlatformDirectory::Slot().Set(std::move(api));
}

// Fixed wording for the directory codes listed here; every other code goes to the general
// HResultMessage.
std::string DirectoryResultMessage(HResult hr)
{
    switch (hr)
    {
    case S_ADS_NOMORE_ROWS:
        return "The search has no more rows.";
    case E_ADS_BAD_PATHNAME:
        return "An invalid directory pathname was passed.";
    case E_ADS_UNKNOWN_OBJECT:
        return "Unknown directory object.";
    case E_ADS_PROPERTY_NOT_FOUND:
        return "The directory property cannot be found in the cache.";
    case E_DS_NO_SUCH_OBJECT:
        return "There is no such object on the server.";
    case E_DS_INVALID_DN_SYNTAX:
        return "An invalid dn syntax has been specified.";
    case E_DS_SERVER_DOWN:
        return "The server is not operational.";
    case E_DS_TIMELIMIT_EXCEEDED:
        return "The time limit for this request was exceeded.";
    case E_DS_FILTER_UNKNOWN:
        return "The search filter cannot be recognized.";
    case E_DS_UNWILLING_TO_PERFORM:
        return "The server is unwilling to process the request.";
    case E_LOGON_FAILURE:
        return "The user name or password is incorrect.";
    default:
        return HResultMessage(hr);
    }
}

// Decodes UTF-8 strictly and never fails: each byte that does not start a valid sequence becomes
// one U+FFFD.
std::u16string DirectoryTextFromUtf8(const std::string& text)
{
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const auto c = uint8_t(text[i]);
        uint32_t code = 0;
        size_t length = 0;
        if (c < 0x80)
        {
            code = c;
            length = 1;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            code = c & 0x1F;
            length = 2;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            code = c & 0x0F;
            length = 3;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            code = c & 0x07;
            length = 4;
        }
        // Length stays 0 for a stray continuation byte or an impossible lead byte. The remaining
        // size is checked here so that the loop does not read past the end of a cut-off sequence.
        bool valid = length > 0 && n - i >= length;
        for (size_t k = 1; valid && k < length; ++k)
        {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point each sequence length may carry, indexed by length. It rejects
        // overlong forms: C0 AF would decode to 0x2F, below 0x80, so it gives two U+FFFD instead
        // of a slash.
        static const uint32_t MinimumOf[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < MinimumOf[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid)
        {
            result += u'\xFFFD';
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still decoded.
            ++i;
            continue;
        }
        if (code >= 0x10000)
        {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D
            // and lower ten bits 0x200 give DE00.
            code -= 0x10000;
            result += char16_t(0xD800 + (code >> 10));
            result += char16_t(0xDC00 + (code & 0x3FF));
        }
        else
            result += char16_t(code);
        i += length;
    }
    return result;
}

std::string DirectoryTextToUtf8(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t code = text[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // end of the text falls to the branch below and becomes U+FFFD, like any other unpaired
        // one.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // below as F0 9F 98 80. The extra increment keeps the low half from being read again
            // as an unpaired surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            result += char(code);
        else if (code < 0x800)
        {
            result += char(0xC0 | (code >> 6));
            result += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            result += char(0xE0 | (code >> 12));
            result += char(0x80 | ((code >> 6) & 0x3F));
            result += char(0x80 | (code & 0x3F));
        }
        else
        {
            result += char(0xF0 | (code >> 18));
            result += char(0x80 | ((code >> 12) & 0x3F));
            result += char(0x80 | ((code >> 6) & 0x3F));
            result += char(0x80 | (code & 0x3F));
        }
    }
    return result;
}
} // namespace platform
