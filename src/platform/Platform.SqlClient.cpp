/*
 * Splits connection strings into key and value pairs and gives access to the process-wide database
 * client. Callers reach the client through a slot whose default refuses every open, so a program
 * with no client installed gets an error text instead of a null pointer. The parser stands apart
 * from the slot and keeps no state; it borrows its blank and letter-case rules from the text
 * helpers.
 */
#include "Platform.SqlClient.h"

#include "Platform.Provider.h"
#include "Platform.Text.h"

namespace platform
{
namespace PlatformSqlClient
{
class UnavailableSqlClient : public ISqlClient
{
public:
    bool Open(const std::u16string&, uint32_t, std::shared_ptr<ISqlConnection>& connection,
              std::u16string& error) override
    {
        // Drops whatever the caller's pointer held, so a failed open can't leave an older
        // connection in use.
        connection.reset();
        error = u"Provider cannot be found. It may not be properly installed.";
        return false;
    }
};

ProviderSlot<ISqlClient>& Slot()
{
    static ProviderSlot<ISqlClient> slot([] { return std::make_shared<UnavailableSqlClient>(); }, ProviderKind::Remote);
    return slot;
}

} // namespace PlatformSqlClient

std::vector<std::pair<std::u16string, std::u16string>> ParseConnectionString(const std::u16string& text)
{
    using namespace PlatformSqlClient;
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t equals = text.find(u'=', pos);
        const size_t semicolon = text.find(u';', pos);
        // The next "=" belongs to a later part when a ";" comes first: in "abc;Server=x" the part
        // "abc" is passed over and parsing resumes at "Server".
        if (equals == std::u16string::npos || (semicolon != std::u16string::npos && semicolon < equals))
        {
            if (semicolon == std::u16string::npos)
                break;
            pos = semicolon + 1; // a part without "=" is skipped
            continue;
        }
        const std::u16string key = LowerAscii(TrimBlanks(text.substr(pos, equals - pos)));
        size_t at = equals + 1;
        while (at < text.size() && IsBlankChar(text[at]))
            ++at;
        std::u16string value;
        // The quote must be the first non-blank character of the value; a quote further in is kept
        // as ordinary text.
        if (at < text.size() && (text[at] == u'\'' || text[at] == u'"'))
        {
            const char16_t quote = text[at++];
            while (at < text.size())
            {
                if (text[at] == quote)
                {
                    // A doubled quote adds one and reading goes on, so 'a;b''c' gives a;b'c. A
                    // value without a closing quote runs to the end of the text.
                    if (at + 1 < text.size() && text[at + 1] == quote)
                    {
                        value += quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at++];
            }
            // Anything between the closing quote and the next ";" is dropped.
            const size_t next = text.find(u';', at);
            pos = next == std::u16string::npos ? text.size() : next + 1;
        }
        else
        {
            const size_t next = text.find(u';', at);
            value = TrimBlanks(text.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at));
            pos = next == std::u16string::npos ? text.size() : next + 1;
        }
        // A part such as "=x" has no key and is left out; repeated keys all stay, in text order.
        if (!key.empty())
            pairs.emplace_back(key, value);
    }
    return pairs;
}

std::shared_ptr<ISqlClient> SqlClientApi()
{
    return PlatformSqlClient::Slot().Get();
}

std::shared_ptr<ISqlClient> SetSqlClientApi(std::shared_ptr<ISqlClient> api)
{
    return PlatformSqlClient::Slot().Set(std::move(api));
}
} // namespace platform
