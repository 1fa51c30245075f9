/*
 * Serves the event-log facet from in-memory event stores of simulated servers. A query's text is
 * parsed into a flat node tree, the tree is tested against the events of one channel, and the
 * positions that match become a result set. Next turns those positions into handles, which
 * RenderValues and RenderXml later resolve against the same store, so a handle carries a place and
 * not a copy of the event. Opening a session, querying and fetching from a named server go through
 * the farm, which can inject an error code into each of these calls; rendering reads the store
 * directly. A session is optional: without one a query goes to the configured local server, or to
 * an empty log if that name is empty.
 */
#include "Sim.EventLog.h"

#include "Platform.Errors.h"
#include "Sim.Farm.h"

#include <algorithm>
#include <cstdio>

namespace platform::sim
{
namespace SimEventLogDetail
{
// Just A to Z change; accented and other non-ASCII letters stay as they are and compare exactly.
char16_t FoldChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The sizes must be compared first, because std::equal walks b for as many characters as a has.
bool SameAscii(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldChar(x) == FoldChar(y); });
}

// Digits are ASCII, so widening each char gives the right UTF-16 text.
std::u16string Decimal(uint64_t value)
{
    std::u16string text;
    for (const char c : std::to_string(value))
        text += char16_t(c);
    return text;
}

// ---------------------------------------------------------------- query parser

constexpr int MaxQueryDepth = 32;

// Recursive-descent parser with one method per precedence level: ParseOr calls ParseAnd, which
// calls ParseFactor, which returns to ParseOr for a parenthesis. There is no backtracking: once a
// required piece is missing, false travels up and ends the whole parse. Children are added before
// their parent, so a node's child indices are lower than its own and the tree cannot contain a
// cycle. Text and query are held by reference and must outlive the parser.
class QueryParser
{
public:
    QueryParser(const std::u16string& text, SimEventQuery& query) : FText(text), FQuery(query) {}

    // Accepts "*" alone, which matches every event, or "*[System[...]]" with one condition inside.
    // Old nodes are cleared first. On false the query may hold some of the new nodes while Root
    // still has its earlier value, so a caller must not match with it.
    bool Parse()
    {
        FQuery.Nodes.clear();
        if (!Take(u"*"))
            return false;
        if (AtEnd())
        {
            FQuery.Root = Add({SimEventQuery::TKind::All, 0, {}, {}});
            return true;
        }
        if (!Take(u"[") || !TakeWord(u"System") || !Take(u"["))
            return false;
        size_t root = 0;
        if (!ParseOr(0, root) || !Take(u"]") || !Take(u"]") || !AtEnd())
            return false;
        FQuery.Root = root;
        return true;
    }

private:
    using TKind = SimEventQuery::TKind;

    // Nodes refer to each other by index because push_back may move the vector's storage, which
    // would break pointers.
    size_t Add(SimEventQuery::Node node)
    {
        FQuery.Nodes.push_back(std::move(node));
        return FQuery.Nodes.size() - 1;
    }

    void SkipSpace()
    {
        while (FPos < FText.size() &&
               (FText[FPos] == u' ' || FText[FPos] == u'\t' || FText[FPos] == u'\r' || FText[FPos] == u'\n'))
            ++FPos;
    }

    bool AtEnd()
    {
        SkipSpace();
        return FPos == FText.size();
    }

    // Space is skipped even if the symbol is then not found, which does no harm because space
    // outside quotes has no meaning here. FPos stays within the text's length, so compare does not
    // throw, and a tail shorter than the symbol counts as a mismatch.
    bool Take(std::u16string_view symbol)
    {
        SkipSpace();
        if (FText.compare(FPos, symbol.size(), symbol) != 0)
            return false;
        FPos += symbol.size();
        return true;
    }

    static bool IsWordChar(char16_t c)
    {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'@';
    }

    // Leaves FPos on the first character of the word, so a caller consumes it by adding the word's
    // size. The result is empty if no word character follows. It points into FText and stays valid
    // when FPos moves.
    std::u16string_view PeekWord()
    {
        SkipSpace();
        size_t end = FPos;
        while (end < FText.size() && IsWordChar(FText[end]))
            ++end;
        return std::u16string_view(FText).substr(FPos, end - FPos);
    }

    // Compares the whole word with case respected, so "or" does not match the start of "order",
    // and "OR" is refused.
    bool TakeWord(std::u16string_view word)
    {
        if (PeekWord() != word)
            return false;
        FPos += word.size();
        return true;
    }

    // Needs at least one digit and refuses a value beyond 64 bits.
    bool TakeNumber(uint64_t& value)
    {
        SkipSpace();
        const size_t start = FPos;
        value = 0;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9')
        {
            const uint64_t digit = uint64_t(FText[FPos] - u'0');
            // Tests before multiplying, since the product could wrap. With value
            // 1844674407370955161 a digit 5 passes and gives exactly UINT64_MAX; for a digit 6 the
            // bound drops to 1844674407370955160 and the number is refused.
            if (value > (UINT64_MAX - digit) / 10)
                return false;
            value = value * 10 + digit;
            ++FPos;
        }
        return FPos > start;
    }

    // The text ends at the next quote of the kind that opened it, and there are no escapes. A name
    // containing one kind of quote must therefore be enclosed in the other.
    bool TakeQuoted(std::u16string& text)
    {
        SkipSpace();
        if (FPos >= FText.size() || (FText[FPos] != u'\'' && FText[FPos] != u'"'))
            return false;
        const char16_t quote = FText[FPos];
        const size_t end = FText.find(quote, FPos + 1);
        if (end == std::u16string::npos)
            return false;
        text = FText.substr(FPos + 1, end - FPos - 1);
        FPos = end + 1;
        return true;
    }

    // A lone operand is handed up as it is, without an Or node around it, and "a or b or c"
    // becomes one Or node with three children. Depth counts open parentheses, not operators, and
    // bounds the recursion: 32 nested parentheses parse, a 33rd fails.
    bool ParseOr(int depth, size_t& node)
    {
        if (depth > MaxQueryDepth)
            return false;
        size_t first = 0;
        if (!ParseAnd(depth, first))
            return false;
        if (PeekWord() != u"or")
        {
            node = first;
            return true;
        }
        // The braces make a list holding the one index; round parentheses would make that many
        // zero entries instead.
        std::vector<size_t> children{first};
        while (TakeWord(u"or"))
        {
            size_t next = 0;
            if (!ParseAnd(depth, next))
                return false;
            children.push_back(next);
        }
        node = Add({TKind::Or, 0, {}, std::move(children)});
        return true;
    }

    // Binds tighter than "or": "EventID=1 or EventID=2 and Level=3" becomes Or(1, And(2, Level
    // 3)). Like ParseOr, it adds no node for a single operand.
    bool ParseAnd(int depth, size_t& node)
    {
        size_t first = 0;
        if (!ParseFactor(depth, first))
            return false;
        if (PeekWord() != u"and")
        {
            node = first;
            return true;
        }
        std::vector<size_t> children{first};
        while (TakeWord(u"and"))
        {
            size_t next = 0;
            if (!ParseFactor(depth, next))
                return false;
            children.push_back(next);
        }
        node = Add({TKind::And, 0, {}, std::move(children)});
        return true;
    }

    // Parses one parenthesised group or one comparison. A word other than the four known fields
    // fails the whole query, so an unsupported condition is reported and not silently ignored.
    bool ParseFactor(int depth, size_t& node)
    {
        if (Take(u"("))
            return ParseOr(depth + 1, node) && Take(u")");
        uint64_t number = 0;
        const std::u16string_view word = PeekWord();
        if (word == u"EventID" || word == u"Level")
        {
            const bool isEventId = word == u"EventID";
            FPos += word.size();
            if (!Take(u"=") || !TakeNumber(number))
                return false;
            node = Add({isEventId ? TKind::EventId : TKind::Level, number, {}, {}});
            return true;
        }
        if (TakeWord(u"Provider"))
        {
            std::u16string name;
            if (!Take(u"[") || !TakeWord(u"@Name") || !Take(u"=") || !TakeQuoted(name) || !Take(u"]"))
                return false;
            node = Add({TKind::Provider, 0, std::move(name), {}});
            return true;
        }
        if (TakeWord(u"TimeCreated"))
        {
            // The form is "TimeCreated[timediff(@SystemTime) <= 3600000]", with the number in
            // milliseconds; this example means an age of one hour or less.
            if (!Take(u"[") || !TakeWord(u"timediff") || !Take(u"(") || !TakeWord(u"@SystemTime") || !Take(u")"))
                return false;
            TKind kind;
            // The operators are read as plain characters, not as XML entities such as "&lt;=". A
            // bare "<", ">" or "=" is refused.
            if (Take(u"<="))
                kind = TKind::AgeAtMost;
            else if (Take(u">="))
                kind = TKind::AgeAtLeast;
            else
                return false;
            if (!TakeNumber(number) || !Take(u"]"))
                return false;
            node = Add({kind, number, {}, {}});
            return true;
        }
        return false;
    }

    const std::u16string& FText;
    SimEventQuery& FQuery;
    size_t FPos = 0;
};

// Evaluates the tree from one node down, stopping at the first child that settles an Or or And.
// The depth limit fits what the parser can build: parenthesis levels 0 to 32 add at most an Or and
// an And each, so 66 nested nodes put the deepest comparison at depth 66, which still passes. A
// query without nodes matches nothing, since any index is then out of range.
bool MatchesNode(const SimEventQuery& query, size_t index, const SimEvent& event, int64_t nowMs, int depth)
{
    if (index >= query.Nodes.size() || depth > 2 * MaxQueryDepth + 2)
        return false;
    const SimEventQuery::Node& node = query.Nodes[index];
    // A FILETIME counts 100-nanosecond steps, so 10000 of them make a millisecond. An event
    // stamped later than now has a negative age: it meets an "at most" condition and fails an "at
    // least" one.
    const int64_t ageMs = nowMs - int64_t(event.TimeCreated / 10000);
    switch (node.Kind)
    {
    case SimEventQuery::TKind::All:
        return true;
    case SimEventQuery::TKind::Or:
        return std::any_of(node.Children.begin(), node.Children.end(),
                           [&](size_t c) { return MatchesNode(query, c, event, nowMs, depth + 1); });
    case SimEventQuery::TKind::And:
        return std::all_of(node.Children.begin(), node.Children.end(),
                           [&](size_t c) { return MatchesNode(query, c, event, nowMs, depth + 1); });
    case SimEventQuery::TKind::EventId:
        return event.EventId == node.Number;
    case SimEventQuery::TKind::Level:
        return event.Level == node.Number;
    case SimEventQuery::TKind::Provider:
        return SameAscii(event.Provider, node.Text);
    case SimEventQuery::TKind::AgeAtMost:
        // A limit above INT64_MAX would turn negative in the cast. No age can exceed such a limit,
        // so "at most" is true here and "at least" is false below.
        return node.Number > uint64_t(INT64_MAX) || ageMs <= int64_t(node.Number);
    case SimEventQuery::TKind::AgeAtLeast:
        return node.Number <= uint64_t(INT64_MAX) && ageMs >= int64_t(node.Number);
    }
    return false;
}

// ---------------------------------------------------------------- handles

struct SimEvtSession : IEvtSession
{
    // The name is all a session keeps; a query made with it looks the server up again.
    std::u16string Server;
};

// Names an event by store, channel and position. The shared pointer keeps the store alive after
// the result set is gone. The position keeps its meaning because Append and AppendMany add at the
// end; code that removed or reordered events would make existing handles point at other events.
struct SimEvtEvent : IEvtEvent
{
    std::shared_ptr<SimEventStore> Store;
    SimEventChannel Channel = SimEventChannel::System;
    size_t Index = 0;
};

enum class PathKind
{
    EventId,
    Level,
    TimeCreated,
    RecordId,
    Computer,
    ProviderName,
    UserData,
    EventData,
    Unknown
};

// Name is filled for UserData and EventData paths; the fixed system fields need just the kind.
struct CompiledPath
{
    PathKind Kind = PathKind::Unknown;
    std::u16string Name;
};

struct SimEvtRenderContext : IEvtRenderContext
{
    std::vector<CompiledPath> Paths;
};

// Turns a value path into a kind once, so that rendering many events needs no path parsing. The
// match is exact, including case. A path it does not know yields Unknown, which renders as Null
// instead of failing the context.
CompiledPath CompilePath(const std::u16string& path)
{
    static const std::pair<const char16_t*, PathKind> System[] = {
        {u"Event/System/EventID", PathKind::EventId},
        {u"Event/System/Level", PathKind::Level},
        {u"Event/System/TimeCreated/@SystemTime", PathKind::TimeCreated},
        {u"Event/System/EventRecordID", PathKind::RecordId},
        {u"Event/System/Computer", PathKind::Computer},
        {u"Event/System/Provider/@Name", PathKind::ProviderName}};
    for (const auto& [text, kind] : System)
        if (path == text)
            return {kind, {}};
    const std::u16string_view userData = u"Event/UserData/EventXML/";
    // The name must be non-empty and the last step: "Event/UserData/EventXML/User" gives "User",
    // while a further slash makes the path Unknown.
    if (path.size() > userData.size() && path.compare(0, userData.size(), userData) == 0 &&
        path.find(u'/', userData.size()) == std::u16string::npos)
        return {PathKind::UserData, path.substr(userData.size())};
    const std::u16string_view eventData = u"Event/EventData/Data[@Name=";
    // The prefix has 27 characters, and the 3 more are two quotes and the bracket, so a longer
    // path has at least one character of name. For "Event/EventData/Data[@Name='Status']" the size
    // is 36, and 36 - 27 - 3 leaves the 6 characters of Status.
    if (path.size() > eventData.size() + 3 && path.compare(0, eventData.size(), eventData) == 0 && path.back() == u']')
    {
        const char16_t quote = path[eventData.size()];
        if ((quote == u'\'' || quote == u'"') && path[path.size() - 2] == quote)
            return {PathKind::EventData, path.substr(eventData.size() + 1, path.size() - eventData.size() - 3)};
    }
    return {};
}

// The computer name is passed in because it belongs to the store, not to the event.
EvtVariant RenderPath(const CompiledPath& path, const SimEvent& event, const std::u16string& computer)
{
    switch (path.Kind)
    {
    case PathKind::EventId:
        return EvtVariant::Number(EvtVariantType::UInt16, event.EventId);
    case PathKind::Level:
        return EvtVariant::Number(EvtVariantType::Byte, event.Level);
    case PathKind::TimeCreated:
        return EvtVariant::Number(EvtVariantType::FileTime, event.TimeCreated);
    case PathKind::RecordId:
        return EvtVariant::Number(EvtVariantType::UInt64, event.RecordId);
    case PathKind::Computer:
        return EvtVariant::String(computer);
    case PathKind::ProviderName:
        return EvtVariant::String(event.Provider);
    case PathKind::UserData:
    case PathKind::EventData:
        // An event's fields are either user data or event data. A path of the other family gives
        // Null even if a field of that name exists.
        if (event.UserData != (path.Kind == PathKind::UserData))
            return EvtVariant::Null();
        // The first field of that name wins, and names compare exactly.
        for (const auto& [name, value] : event.Fields)
            if (name == path.Name)
                return value;
        return EvtVariant::Null();
    case PathKind::Unknown:
        break;
    }
    return EvtVariant::Null();
}

// Escapes both kinds of quote too, so the result fits in an attribute value as well as in element
// text.
std::u16string XmlEscaped(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
    {
        switch (c)
        {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Text for the XML form. Hex types print in lower case without padding, so 0xC000006D becomes
// "0xc000006d"; types not named here print their bits as an unsigned decimal.
std::u16string ValueText(const EvtVariant& value)
{
    switch (value.Type)
    {
    case EvtVariantType::Null:
        return {};
    case EvtVariantType::String:
    case EvtVariantType::AnsiString:
        return value.Text;
    case EvtVariantType::HexInt32:
    case EvtVariantType::HexInt64:
    {
        // The longest result is "0x", 16 digits and the terminator, 19 characters in all.
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value.Bits));
        std::u16string result;
        for (const char* p = text; *p; ++p)
            result += char16_t(*p);
        return result;
    }
    default:
        return Decimal(value.Bits);
    }
}

// "2026-01-05T09:00:00.1234567Z" of a FILETIME.
std::u16string SystemTimeText(uint64_t fileTime)
{
    // FILETIME starts at 1601-01-01, which is 11644473600 seconds before 1970-01-01.
    const int64_t seconds = int64_t(fileTime / 10000000) - 11644473600LL;
    const uint32_t fraction = uint32_t(fileTime % 10000000);
    // Rounds down for times before 1970, where plain division would round towards zero. One second
    // before 1970 gives day -1 and second 86399, that is 23:59:59 of the day before.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // Days now count from 0000-03-01, in eras of 400 years or 146097 days. Starting the year in
    // March puts the leap day last, so it does not shift the other months. For 1970-01-01 the
    // count is 719468: era 4, day of era 135080, year of era 369, day of year 306.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five months starting there span 153 days. Day of year 306
    // gives month index 10 and day 1, which the next lines turn into January.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the previous March, hence the extra one:
    // 369 + 1600 + 1 is 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%07uZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60), fraction);
    std::u16string result;
    for (const char* p = text; *p; ++p)
        result += char16_t(*p);
    return result;
}

const char16_t* ChannelPath(SimEventChannel channel)
{
    switch (channel)
    {
    case SimEventChannel::LocalSessionManager:
        return EvtChannelLocalSessionManager;
    case SimEventChannel::Security:
        return EvtChannelSecurity;
    case SimEventChannel::System:
        break;
    }
    return EvtChannelSystem;
}

// Walks a list of positions fixed when the query ran, so events appended later do not show up in
// it. The cursor moves forward without a lock, so calls of Next on one set must not overlap.
class SimEvtResultSet : public IEvtResultSet
{
public:
    SimEvtResultSet(std::shared_ptr<SimFarm> farm, std::u16string server, std::shared_ptr<SimEventStore> store,
                    SimEventChannel channel, std::vector<uint32_t> positions)
        : FFarm(std::move(farm)), FServer(std::move(server)), FStore(std::move(store)), FChannel(channel),
          FPositions(std::move(positions))
    {
    }

    // Hands out the next handles, at most count of them. Five matches read two at a time come as
    // 2, 2 and 1, and the fourth call fails with ERROR_NO_MORE_ITEMS. A server error returns
    // before the cursor moves, so a repeated call continues at the same place.
    bool Next(uint32_t count, std::vector<EvtEventHandle>& events, uint32_t timeoutMs) override
    {
        events.clear();
        if (!FServer.empty())
        {
            const uint32_t code = FFarm->ServeCallWithin(FServer, SimCall::EvtNext, RPC_S_SERVER_UNAVAILABLE, timeoutMs,
                                                         [](SimServer&, uint32_t injected) { return injected; });
            if (code != 0)
                return Fail(code);
        }
        if (FCursor >= FPositions.size())
            return Fail(ERROR_NO_MORE_ITEMS);
        const size_t end = std::min(FPositions.size(), FCursor + count);
        events.reserve(end - FCursor);
        for (; FCursor < end; ++FCursor)
        {
            auto event = std::make_shared<SimEvtEvent>();
            event->Store = FStore;
            event->Channel = FChannel;
            event->Index = FPositions[FCursor];
            events.push_back(std::move(event));
        }
        return Succeed();
    }

private:
    std::shared_ptr<SimFarm> FFarm;
    // Empty for the local machine's empty log, in which case Next makes no farm call.
    std::u16string FServer;
    std::shared_ptr<SimEventStore> FStore;
    SimEventChannel FChannel;
    std::vector<uint32_t> FPositions;
    size_t FCursor = 0;
};
} // namespace SimEventLogDetail

using namespace SimEventLogDetail;

// ---------------------------------------------------------------- events and store

SimEvent SimEvent::SessionEvent(uint16_t eventId, uint64_t time, const std::u16string& domainUser, uint32_t sessionId,
                                const std::u16string& address)
{
    SimEvent event;
    event.EventId = eventId;
    event.TimeCreated = time;
    event.Provider = SimLocalSessionManagerProvider;
    // Puts the fields under UserData/EventXML, so they are reached by
    // "Event/UserData/EventXML/..." paths and not by Data names.
    event.UserData = true;
    event.Fields.emplace_back(u"User", EvtVariant::String(domainUser));
    // Stored as text, so a reader gets a string variant and has to parse the number itself.
    event.Fields.emplace_back(u"SessionID", EvtVariant::String(Decimal(sessionId)));
    // Without an address the field is left out, and its path renders as Null; FailedLogon writes
    // "-" instead.
    if (!address.empty())
        event.Fields.emplace_back(u"Address", EvtVariant::String(address));
    return event;
}

SimEvent SimEvent::FailedLogon(uint64_t time, const std::u16string& domain, const std::u16string& user,
                               const std::u16string& address, uint32_t status, uint32_t subStatus)
{
    SimEvent event;
    event.EventId = 4625;
    // Security audit events carry level 0, so a query for another level does not find them.
    event.Level = 0;
    event.TimeCreated = time;
    event.Provider = SimSecurityAuditingProvider;
    event.Fields.emplace_back(u"TargetUserName", EvtVariant::String(user));
    event.Fields.emplace_back(u"TargetDomainName", EvtVariant::String(domain));
    // The hex type keeps the number in Bits for RenderValues and makes the XML show it in the
    // "0x..." form.
    event.Fields.emplace_back(u"Status", EvtVariant::Number(EvtVariantType::HexInt32, status));
    event.Fields.emplace_back(u"SubStatus", EvtVariant::Number(EvtVariantType::HexInt32, subStatus));
    event.Fields.emplace_back(u"IpAddress", EvtVariant::String(address.empty() ? u"-" : address));
    return event;
}

// Replaces any RecordId the caller set. The number is taken under the same lock as the insertion,
// so within a channel the ids rise in storage order.
void SimEventStore::Append(SimEventChannel channel, SimEvent event)
{
    std::lock_guard guard(FLock);
    Channel& c = FChannels[size_t(channel)];
    event.RecordId = c.NextRecordId++;
    c.Events.push_back(std::move(event));
}

// Takes the lock once for the whole batch, so its record ids are consecutive and no other append
// falls between them.
void SimEventStore::AppendMany(SimEventChannel channel, std::vector<SimEvent> events)
{
    std::lock_guard guard(FLock);
    Channel& c = FChannels[size_t(channel)];
    c.Events.reserve(c.Events.size() + events.size());
    for (SimEvent& event : events)
    {
        event.RecordId = c.NextRecordId++;
        c.Events.push_back(std::move(event));
    }
}

size_t SimEventStore::Count(SimEventChannel channel) const
{
    std::lock_guard guard(FLock);
    return FChannels[size_t(channel)].Events.size();
}

// Returns a copy made under the lock, so the caller can walk it while others append.
std::vector<SimEvent> SimEventStore::Events(SimEventChannel channel) const
{
    std::lock_guard guard(FLock);
    return FChannels[size_t(channel)].Events;
}

// Compares with the names ChannelPath gives, ignoring ASCII case. An unknown path leaves channel
// untouched.
bool SimChannelOfPath(const std::u16string& path, SimEventChannel& channel)
{
    for (const SimEventChannel c :
         {SimEventChannel::LocalSessionManager, SimEventChannel::Security, SimEventChannel::System})
        if (SameAscii(path, ChannelPath(c)))
        {
            channel = c;
            return true;
        }
    return false;
}

bool ParseSimEventQuery(const std::u16string& text, SimEventQuery& query)
{
    return QueryParser(text, query).Parse();
}

// Converts now to milliseconds by the same division as the event times, so both sides of an age
// are in one unit.
bool SimEventQuery::Matches(const SimEvent& event, uint64_t nowFileTime) const
{
    return MatchesNode(*this, Root, event, int64_t(nowFileTime / 10000), 0);
}

// ---------------------------------------------------------------- the facet

bool SimEventLog::OpenSession(const std::u16string& server, std::shared_ptr<IEvtSession>& session)
{
    session.reset();
    // The callback passes the injected code through; opening does no work of its own on the
    // server.
    const uint32_t code = FFarm->ServeCall(server, SimCall::EvtOpenSession, RPC_S_SERVER_UNAVAILABLE,
                                           [](SimServer&, uint32_t injected) { return injected; });
    if (code != 0)
        return Fail(code);
    auto opened = std::make_shared<SimEvtSession>();
    opened->Server = server;
    session = std::move(opened);
    return Succeed();
}

// Checks flags, channel and query text before contacting the server, so a malformed query gets its
// own error even while the server is down.
bool SimEventLog::Query(const std::shared_ptr<IEvtSession>& session, const std::u16string& channelPath,
                        const std::u16string& query, uint32_t flags, std::shared_ptr<IEvtResultSet>& results)
{
    results.reset();
    if ((flags & EvtQueryChannelPath) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    SimEventChannel channel;
    if (!SimChannelOfPath(channelPath, channel))
        return Fail(ERROR_EVT_CHANNEL_NOT_FOUND);
    SimEventQuery parsed;
    if (!ParseSimEventQuery(query, parsed))
        return Fail(ERROR_EVT_INVALID_QUERY);

    std::u16string server = FLocalServer;
    if (session)
    {
        // A session made by another implementation of the interface is refused here, since it has
        // no server name to read.
        const auto* own = dynamic_cast<const SimEvtSession*>(session.get());
        if (!own)
            return Fail(ERROR_INVALID_HANDLE);
        server = own->Server;
    }
    // The machine the program runs on has an empty log unless a farm server stands in for it.
    std::shared_ptr<SimEventStore> store = server.empty() ? nullptr : FFarm->EventStore(server);
    // The set has no positions, so the first Next reports the end. The channel and query were
    // already checked, and bad ones fail here as on a named server.
    if (server.empty())
    {
        results = std::make_shared<SimEvtResultSet>(
            FFarm, std::u16string(), std::make_shared<SimEventStore>(u"localhost"), channel, std::vector<uint32_t>());
        return Succeed();
    }
    std::vector<uint32_t> positions;
    const uint32_t code = FFarm->ServeCall(server, SimCall::EvtQuery, RPC_S_SERVER_UNAVAILABLE,
                                           [&](SimServer&, uint32_t injected)
                                           {
                                               // An injected fault comes first, so no events are
                                               // read on a call that is meant to fail.
                                               if (injected != 0)
                                                   return injected;
                                               // A server without an event store looks to the
                                               // caller like one that is down.
                                               if (!store)
                                                   return RPC_S_SERVER_UNAVAILABLE;
                                               // Read once, so all events of the query are aged
                                               // against the same moment.
                                               const uint64_t now = FFarm->NowFileTime();
                                               store->WithEvents(channel,
                                                                 [&](const std::vector<SimEvent>& events)
                                                                 {
                                                                     for (size_t i = 0; i < events.size(); ++i)
                                                                         if (parsed.Matches(events[i], now))
                                                                             positions.push_back(uint32_t(i));
                                                                     return 0;
                                                                 });
                                               return ERROR_SUCCESS;
                                           });
    if (code != 0)
        return Fail(code);
    // Positions were collected in storage order, so reversing them puts the most recently appended
    // event first.
    if (flags & EvtQueryReverseDirection)
        std::reverse(positions.begin(), positions.end());
    results = std::make_shared<SimEvtResultSet>(FFarm, server, std::move(store), channel, std::move(positions));
    return Succeed();
}

// Keeps the order of the paths, so value i of a rendering answers path i.
bool SimEventLog::CreateRenderContext(const std::vector<std::u16string>& valuePaths,
                                      std::shared_ptr<IEvtRenderContext>& context)
{
    context.reset();
    if (valuePaths.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    auto compiled = std::make_shared<SimEvtRenderContext>();
    compiled->Paths.reserve(valuePaths.size());
    for (const auto& path : valuePaths)
        compiled->Paths.push_back(CompilePath(path));
    context = std::move(compiled);
    return Succeed();
}

// On success there is one value per path, with Null for whatever the event lacks. It makes no farm
// call, so handles already fetched still render after their server has become unreachable.
bool SimEventLog::RenderValues(const std::shared_ptr<IEvtRenderContext>& context, const EvtEventHandle& event,
                               std::vector<EvtVariant>& values)
{
    values.clear();
    // The cast gives null both for an empty handle and for one of another implementation, so one
    // check covers the two.
    const auto* paths = dynamic_cast<const SimEvtRenderContext*>(context.get());
    const auto* own = dynamic_cast<const SimEvtEvent*>(event.get());
    if (!paths || !own)
        return Fail(ERROR_INVALID_HANDLE);
    return own->Store->WithEvents(own->Channel,
                                  [&](const std::vector<SimEvent>& events)
                                  {
                                      if (own->Index >= events.size())
                                          return Fail(ERROR_INVALID_HANDLE);
                                      values.reserve(paths->Paths.size());
                                      for (const CompiledPath& path : paths->Paths)
                                          values.push_back(
                                              RenderPath(path, events[own->Index], own->Store->Computer()));
                                      return Succeed();
                                  });
}

// Builds the whole document as one string, with the system fields first and then the event's own
// fields under UserData or EventData.
bool SimEventLog::RenderXml(const EvtEventHandle& event, std::u16string& xml)
{
    xml.clear();
    const auto* own = dynamic_cast<const SimEvtEvent*>(event.get());
    if (!own)
        return Fail(ERROR_INVALID_HANDLE);
    return own->Store->WithEvents(
        own->Channel,
        [&](const std::vector<SimEvent>& events)
        {
            if (own->Index >= events.size())
                return Fail(ERROR_INVALID_HANDLE);
            const SimEvent& e = events[own->Index];
            xml = u"<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" +
                  XmlEscaped(e.Provider) + u"'/><EventID>" + Decimal(e.EventId) + u"</EventID><Level>" +
                  Decimal(e.Level) + u"</Level><TimeCreated SystemTime='" + SystemTimeText(e.TimeCreated) +
                  u"'/><EventRecordID>" + Decimal(e.RecordId) + u"</EventRecordID><Channel>" +
                  XmlEscaped(ChannelPath(own->Channel)) + u"</Channel><Computer>" + XmlEscaped(own->Store->Computer()) +
                  u"</Computer></System>";
            xml += e.UserData ? u"<UserData><EventXML xmlns='Event_NS'>" : u"<EventData>";
            for (const auto& [name, value] : e.Fields)
            {
                // For user data the field name becomes the element name and goes in unescaped, so
                // it must be a valid XML name. For event data it is an attribute value and is
                // escaped.
                if (e.UserData)
                    xml.append(u"<").append(name).append(u">");
                else
                    xml.append(u"<Data Name='").append(XmlEscaped(name)).append(u"'>");
                xml.append(XmlEscaped(ValueText(value)));
                if (e.UserData)
                    xml.append(u"</").append(name).append(u">");
                else
                    xml.append(u"</Data>");
            }
            xml += e.UserData ? u"</EventXML></UserData></Event>" : u"</EventData></Event>";
            return Succeed();
        });
}
} // namespace platform::sim
