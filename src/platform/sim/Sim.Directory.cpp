/*
 * Simulates an LDAP directory in memory, for code that talks to a domain controller through
 * IDirectory. The api object resolves a path and hands out search objects; these pass their filter
 * text to SimDirectory, which parses it into a tree, tests each entry for scope and match, and
 * returns copies of the hits. Names and values are compared in lower case, so both the parser and
 * the value lookup convert their text. The entries and the two failure switches are shared by all
 * users of the directory and guarded by one lock.
 */
#include "Sim.Directory.h"

#include "Platform.Security.h"
#include "Platform.Text.h"

#include <algorithm>
#include <set>

namespace platform::sim
{
// Kinds of filter node. And, Or and Not combine child filters; the others test one attribute of an
// entry. The approximate form "~=" has no kind of its own and is parsed as Equal.
enum class SimFilterKind
{
    And,
    Or,
    Not,
    Equal,
    Present,
    Substring,
    GreaterOrEqual,
    LessOrEqual,
    InChain
};

// One node of a parsed filter. Kind decides which fields count: Children for And, Or and Not,
// Pieces for Substring, Value for the comparisons, and Attribute alone for Present. Nodes are
// shared as const and do not change after parsing.
struct SimFilter
{
    SimFilterKind Kind = SimFilterKind::Present;
    std::vector<std::shared_ptr<const SimFilter>> Children;
    std::u16string Attribute;           // lower-cased
    std::u16string Value;               // unescaped, lower-cased
    std::vector<std::u16string> Pieces; // substrings: initial, any..., final ("" where absent)
};

namespace SimDirectoryFilter
{
// Bounds the recursion of the parser and with it that of the matcher, which walks the same tree.
// The outermost filter has depth 0, so 33 nested levels pass and the 34th is refused.
constexpr int MaxDepth = 32;
constexpr char16_t InChainRule[] = u"1.2.840.113556.1.4.1941";

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// RFC 4515 value: "\XX" escapes; a bare "(", ")" or "\" is malformed. Bytes are taken as UTF-8.
bool Unescape(const std::u16string& text, std::u16string& value)
{
    // Collects the bytes of neighbouring escapes, because one character can take several: "\c3\a4"
    // has to be decoded as a whole to give a single letter. The next plain character, or the end
    // of the text, flushes them.
    std::string bytes;
    std::u16string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c == u'(' || c == u')')
            return false;
        if (c == u'\\')
        {
            // An escape needs the backslash and two more characters; this check keeps the two
            // reads below inside the text.
            if (text.size() - i < 3)
                return false;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += char(high * 16 + low);
            i += 2;
            continue;
        }
        if (!bytes.empty())
        {
            plain += DirectoryTextFromUtf8(bytes);
            bytes.clear();
        }
        plain += c;
    }
    if (!bytes.empty())
        plain += DirectoryTextFromUtf8(bytes);
    // Entry values are lower-cased in ValuesOf, so the filter's side has to be as well. The result
    // is set on success only.
    value = LowerAscii(plain);
    return true;
}

// Recursive descent over the filter text with a single position, FAt, that moves forward. Any
// error gives null and ends the whole parse, so there is no need to restore the position. It
// refers to the text without copying it, so the text must outlive the parser.
class Parser
{
public:
    explicit Parser(const std::u16string& text) : FText(text) {}

    std::shared_ptr<const SimFilter> ParseAll()
    {
        auto filter = Parse(0);
        // Text left over after the outer filter makes it malformed: "(a=b)x" gives null. So does a
        // blank in front, since Parse expects "(" at once.
        return filter && FAt == FText.size() ? filter : nullptr;
    }

private:
    // Reads one parenthesised filter, starting on its "(" and leaving FAt just after its ")". That
    // is what lets the loop below read children one after another.
    std::shared_ptr<const SimFilter> Parse(int depth)
    {
        if (depth > MaxDepth || FAt >= FText.size() || FText[FAt] != u'(')
            return nullptr;
        ++FAt;
        if (FAt >= FText.size())
            return nullptr;
        auto filter = std::make_shared<SimFilter>();
        const char16_t c = FText[FAt];
        if (c == u'&' || c == u'|' || c == u'!')
        {
            ++FAt;
            filter->Kind = c == u'&' ? SimFilterKind::And : c == u'|' ? SimFilterKind::Or : SimFilterKind::Not;
            while (FAt < FText.size() && FText[FAt] == u'(')
            {
                auto child = Parse(depth + 1);
                if (!child)
                    return nullptr;
                filter->Children.push_back(std::move(child));
            }
            // "(&)" and "(!(a=b)(c=d))" are refused here. The matcher depends on it: it takes the
            // first child of a Not without looking whether there is one.
            if (filter->Children.empty() || (filter->Kind == SimFilterKind::Not && filter->Children.size() != 1))
                return nullptr;
        }
        else if (!ParseItem(*filter))
            return nullptr;
        if (FAt >= FText.size() || FText[FAt] != u')')
            return nullptr;
        ++FAt;
        return filter;
    }

    bool ParseItem(SimFilter& filter)
    {
        // The item runs to the next unescaped ")".
        size_t end = FAt;
        // A ")" inside a value has to be written as "\29", so the first plain one ends the item.
        // FAt is left on it for Parse to consume.
        while (end < FText.size() && FText[end] != u')')
        {
            if (FText[end] == u'(')
                return false;
            ++end;
        }
        if (end >= FText.size())
            return false;
        const std::u16string item = FText.substr(FAt, end - FAt);
        FAt = end;
        // The first "=" separates name and value, and later ones belong to the value:
        // "memberOf=CN=a,DC=b" splits into "memberOf" and "CN=a,DC=b". Refusing an empty name also
        // makes the call to back() below valid.
        const size_t equal = item.find(u'=');
        if (equal == std::u16string::npos || equal == 0)
            return false;
        std::u16string attribute = item.substr(0, equal);
        const std::u16string rawValue = item.substr(equal + 1);
        filter.Kind = SimFilterKind::Equal;
        // Splitting at "=" leaves the first half of a two-character operator on the name.
        // "logonCount>=5" gives the name "logonCount>", whose last character selects the kind and
        // is then removed.
        const char16_t last = attribute.back();
        if (last == u'>' || last == u'<' || last == u'~')
        {
            filter.Kind = last == u'>'   ? SimFilterKind::GreaterOrEqual
                          : last == u'<' ? SimFilterKind::LessOrEqual
                                         : SimFilterKind::Equal;
            attribute.pop_back();
        }
        else if (last == u':')
        {
            // Extensible match: only "attribute:1.2.840.113556.1.4.1941:" is known.
            attribute.pop_back();
            // With the closing colon gone, "memberOf:1.2.840.113556.1.4.1941" splits at its first
            // colon into the attribute and the rule. Other rules, and forms with extra parts
            // between colons, are treated as malformed.
            const size_t colon = attribute.find(u':');
            if (colon == std::u16string::npos || attribute.substr(colon + 1) != InChainRule)
                return false;
            attribute.resize(colon);
            filter.Kind = SimFilterKind::InChain;
        }
        // Needed again after the operator is cut off: "(>=5)" had ">" as its name and now has
        // none.
        if (attribute.empty())
            return false;
        for (char16_t c : attribute)
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                  c == u'.' || c == u';'))
                return false;
        filter.Attribute = LowerAscii(attribute);
        if (filter.Kind == SimFilterKind::Equal && rawValue == u"*")
        {
            filter.Kind = SimFilterKind::Present;
            return true;
        }
        // The split looks for plain stars before unescaping, so "\2a" stays an ordinary star
        // within a piece. For ">=", "<=" and the chain rule a star has no special meaning.
        if (filter.Kind == SimFilterKind::Equal && rawValue.find(u'*') != std::u16string::npos)
        {
            filter.Kind = SimFilterKind::Substring;
            // n stars give n + 1 pieces, empty ones included: "a*b*" becomes "a", "b" and "".
            // SubstringMatch relies on the first and last being the two ends.
            size_t start = 0;
            while (true)
            {
                const size_t star = rawValue.find(u'*', start);
                std::u16string piece;
                if (!Unescape(
                        rawValue.substr(start, star == std::u16string::npos ? std::u16string::npos : star - start),
                        piece))
                    return false;
                filter.Pieces.push_back(piece);
                if (star == std::u16string::npos)
                    break;
                start = star + 1;
            }
            return true;
        }
        return Unescape(rawValue, filter.Value);
    }

    const std::u16string& FText;
    size_t FAt = 0;
};
} // namespace SimDirectoryFilter

// Returns null for a malformed filter or one of more than 65536 characters. The tree holds copies
// of the names and values, so it does not depend on the text afterwards.
std::shared_ptr<const SimFilter> ParseDirectoryFilter(const std::u16string& filter)
{
    if (filter.size() > 65536)
        return nullptr;
    return SimDirectoryFilter::Parser(filter).ParseAll();
}

namespace SimDirectoryMatch
{
// Returns the values in lower case, or an empty list if the entry lacks the attribute. lowerName
// must already be lower-case. The distinguished name comes from the entry itself, so it can be
// searched without being stored as an attribute.
std::vector<std::u16string> ValuesOf(const SimDirectoryEntry& entry, const std::u16string& lowerName)
{
    std::vector<std::u16string> values;
    if (lowerName == u"distinguishedname")
    {
        values.push_back(LowerAscii(entry.Dn));
        return values;
    }
    for (const DirectoryAttribute& attribute : entry.Attributes)
        if (LowerAscii(attribute.Name) == lowerName)
            for (const std::string& value : attribute.Values)
                values.push_back(LowerAscii(DirectoryTextFromUtf8(value)));
    return values;
}

// Anchors the first piece at the start and the last at the end, and looks for the others in
// between from left to right. Taking the earliest hit leaves the most room for the rest. Pieces
// may not overlap: "aba" does not match "ab*ba", because only one character is left after "ab".
bool SubstringMatch(const std::u16string& value, const std::vector<std::u16string>& pieces)
{
    size_t at = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const std::u16string& piece = pieces[i];
        if (i == 0)
        {
            if (value.compare(0, piece.size(), piece) != 0)
                return false;
            at = piece.size();
        }
        else if (i + 1 == pieces.size())
        {
            // The length test comes first because the compare below it subtracts the piece size,
            // which would wrap for a piece longer than the value.
            if (piece.size() > value.size() - at ||
                value.compare(value.size() - piece.size(), piece.size(), piece) != 0)
                return false;
        }
        else if (!piece.empty())
        {
            const size_t found = value.find(piece, at);
            if (found == std::u16string::npos)
                return false;
            at = found + piece.size();
        }
    }
    return true;
}

// Compares as numbers where both sides start with one, so "10" is above "9", which as text it
// would not be. std::stoll throws when there is no number or it does not fit 64 bits, and the
// comparison then falls back to text order.
bool NumberCompare(const std::u16string& value, const std::u16string& bound, bool greater)
{
    try
    {
        const long long a = std::stoll(std::string(value.begin(), value.end()));
        const long long b = std::stoll(std::string(bound.begin(), bound.end()));
        return greater ? a >= b : a <= b;
    }
    catch (...)
    {
        return greater ? value >= bound : value <= bound;
    }
}

// Tests entries against a filter tree. It refers to the directory's list, which the chain rule
// needs in order to follow names from entry to entry, so it must be used while the directory's
// lock is held.
class Matcher
{
public:
    explicit Matcher(const std::vector<SimDirectoryEntry>& entries) : FEntries(entries) {}

    bool Matches(const SimFilter& filter, const SimDirectoryEntry& entry) const
    {
        switch (filter.Kind)
        {
        case SimFilterKind::And:
            return std::all_of(filter.Children.begin(), filter.Children.end(),
                               [&](const auto& child) { return Matches(*child, entry); });
        case SimFilterKind::Or:
            return std::any_of(filter.Children.begin(), filter.Children.end(),
                               [&](const auto& child) { return Matches(*child, entry); });
        case SimFilterKind::Not:
            // Plain negation: an entry without the attribute fails the inner test and therefore
            // matches the Not.
            return !Matches(*filter.Children.front(), entry);
        case SimFilterKind::Present:
            return !ValuesOf(entry, filter.Attribute).empty();
        case SimFilterKind::InChain:
            return InChain(entry, filter.Attribute, filter.Value);
        default:
            break;
        }
        // One fitting value is enough for an attribute with several. Without values the loop does
        // not run and the answer is false.
        for (const std::u16string& value : ValuesOf(entry, filter.Attribute))
        {
            switch (filter.Kind)
            {
            case SimFilterKind::Equal:
                if (value == filter.Value)
                    return true;
                break;
            case SimFilterKind::Substring:
                if (SubstringMatch(value, filter.Pieces))
                    return true;
                break;
            case SimFilterKind::GreaterOrEqual:
            case SimFilterKind::LessOrEqual:
                if (NumberCompare(value, filter.Value, filter.Kind == SimFilterKind::GreaterOrEqual))
                    return true;
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    // The entry reaches target through the attribute, directly or through the entries it names.
    bool InChain(const SimDirectoryEntry& entry, const std::u16string& attribute, const std::u16string& target) const
    {
        // Starts with the entry itself, so that groups naming each other in a circle end the walk.
        // If A names B and B names A, A is not expanded a second time.
        std::set<std::u16string> visited{LowerAscii(entry.Dn)};
        std::vector<std::u16string> pending = ValuesOf(entry, attribute);
        while (!pending.empty())
        {
            const std::u16string dn = pending.back();
            pending.pop_back();
            // Tested before the visited check, so an entry that leads back to itself is found as
            // its own target. The target needs no entry in the directory; being named is enough.
            if (dn == target)
                return true;
            if (!visited.insert(dn).second)
                continue;
            for (const SimDirectoryEntry& other : FEntries)
                if (LowerAscii(other.Dn) == dn)
                {
                    for (std::u16string& next : ValuesOf(other, attribute))
                        pending.push_back(std::move(next));
                    // Put keeps one entry per name, so there is no second one to look for.
                    break;
                }
        }
        return false;
    }

    const std::vector<SimDirectoryEntry>& FEntries;
};

// The entry's DN is base itself (scope 0), a child of it (1) or anywhere under it (2).
bool InScope(const std::u16string& lowerDn, const std::u16string& lowerBase, int32_t scope)
{
    // An empty base stands above all entries: it has no object of its own for scope 0, and the
    // other scopes take in the whole directory.
    if (lowerBase.empty())
        return scope != 0;
    if (lowerDn == lowerBase)
        return scope != 1;
    // Room is needed for the base, a comma and at least one character before it. This also keeps
    // the index in the next test within the name.
    if (scope == 0 || lowerDn.size() <= lowerBase.size() + 1)
        return false;
    // The comma makes sure the base starts at a component: "cn=x,adc=b" ends with "dc=b" but does
    // not lie under it.
    if (lowerDn.compare(lowerDn.size() - lowerBase.size(), lowerBase.size(), lowerBase) != 0 ||
        lowerDn[lowerDn.size() - lowerBase.size() - 1] != u',')
        return false;
    if (scope == 2)
        return true;
    // A direct child has exactly one component in front of the base, so a plain comma in that part
    // means a deeper entry. An escaped comma belongs to the name: "cn=a\,b" is one component,
    // which is why the character after a backslash is skipped.
    const std::u16string rdn = lowerDn.substr(0, lowerDn.size() - lowerBase.size() - 1);
    for (size_t i = 0; i < rdn.size(); ++i)
    {
        if (rdn[i] == u'\\')
            ++i;
        else if (rdn[i] == u',')
            return false;
    }
    return true;
}
} // namespace SimDirectoryMatch

// Replaces all values of the attribute and keeps the spelling its name was first stored with.
// Names are compared without case, so "Mail" and "mail" share one slot.
void SimDirectoryEntry::Set(const std::u16string& name, std::vector<std::string> values)
{
    for (DirectoryAttribute& attribute : Attributes)
        if (LowerAscii(attribute.Name) == LowerAscii(name))
        {
            attribute.Values = std::move(values);
            return;
        }
    Attributes.push_back({name, std::move(values)});
}

// Appends to the values and does not look for duplicates. An attribute not there yet is created
// with this one value.
void SimDirectoryEntry::Add(const std::u16string& name, const std::string& value)
{
    for (DirectoryAttribute& attribute : Attributes)
        if (LowerAscii(attribute.Name) == LowerAscii(name))
        {
            attribute.Values.push_back(value);
            return;
        }
    Attributes.push_back({name, {value}});
}

SimDirectory::SimDirectory(std::u16string dnsDomain, std::u16string netbiosDomain, std::u16string dcHost)
    : FDnsDomain(std::move(dnsDomain)), FNetbiosDomain(std::move(netbiosDomain)), FDcHost(std::move(dcHost))
{
    // Builds the naming context from the DNS name, one part per label: "corp.example" becomes
    // "DC=corp,DC=example". The loop ends at the last label, where no further dot is found.
    size_t start = 0;
    while (start <= FDnsDomain.size())
    {
        const size_t dot = FDnsDomain.find(u'.', start);
        if (!FNamingContext.empty())
            FNamingContext += u',';
        FNamingContext +=
            u"DC=" + FDnsDomain.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start);
        if (dot == std::u16string::npos)
            break;
        start = dot + 1;
    }
}

// Keeps names unique regardless of case, which the chain walk relies on. A replaced entry stays at
// its place in the list, so the order of search results does not change.
void SimDirectory::Put(SimDirectoryEntry entry)
{
    std::lock_guard lock(FLock);
    const std::u16string key = LowerAscii(entry.Dn);
    for (SimDirectoryEntry& existing : FEntries)
        if (LowerAscii(existing.Dn) == key)
        {
            existing = std::move(entry);
            return;
        }
    FEntries.push_back(std::move(entry));
}

// Removes just the one entry. Entries below it, and values elsewhere that name it, stay as they
// are. Returns false if there is no such name.
bool SimDirectory::Remove(const std::u16string& dn)
{
    std::lock_guard lock(FLock);
    const std::u16string key = LowerAscii(dn);
    const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                 [&](const SimDirectoryEntry& entry) { return LowerAscii(entry.Dn) == key; });
    if (it == FEntries.end())
        return false;
    FEntries.erase(it);
    return true;
}

size_t SimDirectory::Count() const
{
    std::lock_guard lock(FLock);
    return FEntries.size();
}

// Checked by the api and search objects before they ask the directory. SimDirectory::Search does
// not look at it, so a direct call still answers.
void SimDirectory::SetReachable(bool reachable)
{
    std::lock_guard lock(FLock);
    FReachable = reachable;
}

// A nonzero code is returned by every search whose filter parses; zero switches back to normal
// answers.
void SimDirectory::SetSearchError(HResult error)
{
    std::lock_guard lock(FLock);
    FSearchError = error;
}

bool SimDirectory::Reachable() const
{
    std::lock_guard lock(FLock);
    return FReachable;
}

HResult SimDirectory::SearchError() const
{
    std::lock_guard lock(FLock);
    return FSearchError;
}

// Tells whether a server name means this domain: its DNS name, NetBIOS name or controller, in any
// case and with an optional port, so "dc1:389" counts as "dc1". An empty name stands for the
// default server and fits too. It reads just the names set by the constructor and takes no lock.
bool SimDirectory::Serves(const std::u16string& server) const
{
    std::u16string host = LowerAscii(server);
    if (const size_t colon = host.find(u':'); colon != std::u16string::npos)
        host.resize(colon);
    return host.empty() || host == LowerAscii(FDnsDomain) || host == LowerAscii(FNetbiosDomain) ||
           host == LowerAscii(FDcHost);
}

HResult SimDirectory::Search(const std::u16string& baseDn, int32_t scope, const std::u16string& filter,
                             const std::vector<std::u16string>& attributes, std::vector<DirectoryRow>& rows) const
{
    using namespace SimDirectoryMatch;
    // Cleared first, so that a caller does not find rows of an earlier search after an error.
    rows.clear();
    const auto parsed = ParseDirectoryFilter(filter);
    if (!parsed)
        return E_DS_FILTER_UNKNOWN;
    // Held for the whole walk, because the matcher works on the live list. The error below is read
    // from the field, since SearchError() would take the same lock again.
    std::lock_guard lock(FLock);
    if (FSearchError)
        return FSearchError;
    const std::u16string base = LowerAscii(baseDn);
    const std::u16string context = LowerAscii(FNamingContext);
    // The naming context is accepted even if no entry stands for it, so a search from the root of
    // an empty directory succeeds with no rows. Any other base needs an entry.
    const bool knownBase = base.empty() || base == context ||
                           std::any_of(FEntries.begin(), FEntries.end(),
                                       [&](const SimDirectoryEntry& e) { return LowerAscii(e.Dn) == base; });
    if (!knownBase)
        return E_DS_NO_SUCH_OBJECT;
    const Matcher matcher(FEntries);
    for (const SimDirectoryEntry& entry : FEntries)
    {
        if (!InScope(LowerAscii(entry.Dn), base, scope) || !matcher.Matches(*parsed, entry))
            continue;
        DirectoryRow row;
        row.Dn = entry.Dn;
        // Attributes come back in the order asked for. Those the entry lacks, or holds without
        // values, are left out instead of being returned empty, and an empty request yields rows
        // with just the name.
        for (const std::u16string& wanted : attributes)
        {
            const std::u16string lower = LowerAscii(wanted);
            if (lower == u"distinguishedname")
            {
                row.Attributes.push_back({u"distinguishedName", {DirectoryTextToUtf8(entry.Dn)}});
                continue;
            }
            for (const DirectoryAttribute& attribute : entry.Attributes)
                if (LowerAscii(attribute.Name) == lower && !attribute.Values.empty())
                    row.Attributes.push_back(attribute);
        }
        rows.push_back(std::move(row));
    }
    return S_OK;
}

namespace SimDirectoryApi
{
// One search handle. ExecuteSearch collects all rows at once and GetNextRow hands them out, so
// changes to the directory in between do not affect a running enumeration.
class Search : public IDirectorySearch
{
public:
    Search(std::shared_ptr<SimDirectory> directory, std::u16string base, std::u16string server)
        : FDirectory(std::move(directory)), FBase(std::move(base)), FServer(std::move(server))
    {
    }
    std::u16string ServerName() override { return FServer; }
    void SetPreferences(const DirectorySearchPreferences& preferences) override { FPreferences = preferences; }
    HResult ExecuteSearch(const std::u16string& filter, const std::vector<std::u16string>& attributes) override
    {
        FRows.clear();
        FNext = 0;
        // Asked again here, because the directory may have become unreachable after OpenSearch
        // succeeded.
        if (!FDirectory->Reachable())
            return E_DS_SERVER_DOWN;
        return FDirectory->Search(FBase, FPreferences.Scope, filter, attributes, FRows);
    }
    HResult GetNextRow(DirectoryRow& row) override
    {
        row = DirectoryRow();
        if (FNext >= FRows.size())
            return S_ADS_NOMORE_ROWS;
        row = FRows[FNext++];
        return S_OK;
    }
    // Drops the rows but keeps base and preferences, so the same object can run another search.
    // Until then GetNextRow reports the end.
    void CloseSearch() override
    {
        FRows.clear();
        FNext = 0;
    }

private:
    std::shared_ptr<SimDirectory> FDirectory;
    std::u16string FBase;
    std::u16string FServer;
    DirectorySearchPreferences FPreferences;
    std::vector<DirectoryRow> FRows;
    size_t FNext = 0;
};

class Api : public IDirectory
{
public:
    explicit Api(std::shared_ptr<SimDirectory> directory) : FDirectory(std::move(directory)) {}

    HResult OpenSearch(const std::u16string& path, std::shared_ptr<IDirectorySearch>& search) override
    {
        search.reset();
        DirectoryPath parts;
        // The root DSE can be read through GetObject but is no base for a search. A bad path is
        // reported before the server is looked at.
        if (!ParseDirectoryPath(path, parts) || parts.RootDse)
            return E_ADS_BAD_PATHNAME;
        if (!FDirectory->Serves(parts.Server) || !FDirectory->Reachable())
            return E_DS_SERVER_DOWN;
        // The search reports the controller's name as its server, whichever accepted name the path
        // used.
        search = std::make_shared<Search>(FDirectory, parts.Dn, FDirectory->DcHost());
        return S_OK;
    }

    HResult GetObject(const std::u16string& path, const std::vector<std::u16string>& attributes,
                      DirectoryRow& object) override
    {
        object = DirectoryRow();
        DirectoryPath parts;
        if (!ParseDirectoryPath(path, parts))
            return E_ADS_BAD_PATHNAME;
        if (!FDirectory->Serves(parts.Server) || !FDirectory->Reachable())
            return E_DS_SERVER_DOWN;
        // The root DSE is not an entry of the directory, so it is answered here with the same two
        // attributes, whatever was asked for.
        if (parts.RootDse)
        {
            object.Attributes.push_back({u"defaultNamingContext", {DirectoryTextToUtf8(FDirectory->NamingContext())}});
            object.Attributes.push_back({u"dnsHostName", {DirectoryTextToUtf8(FDirectory->DcHost())}});
            return S_OK;
        }
        std::vector<DirectoryRow> rows;
        // Reads one object as a search limited to the base itself. The filter needs an objectClass
        // value, so an entry without one is not found. A naming context that has no entry passes
        // the base check, gives no row and ends as an unknown object.
        const HResult hr = FDirectory->Search(parts.Dn, 0, u"(objectClass=*)", attributes, rows);
        if (hr != S_OK)
            return hr;
        if (rows.empty())
            return E_ADS_UNKNOWN_OBJECT;
        object = std::move(rows.front());
        return S_OK;
    }

    HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths, GlobalCatalogStep& failedStep) override
    {
        paths.clear();
        // "GC:" binds and enumerates without a server; fetching its children asks the controller.
        failedStep = GlobalCatalogStep::Fetch;
        if (!FDirectory->Reachable())
            return E_DS_SERVER_DOWN;
        paths.push_back(u"GC://" + FDirectory->DcHost());
        return S_OK;
    }

private:
    std::shared_ptr<SimDirectory> FDirectory;
};
} // namespace SimDirectoryApi

// The api shares the directory with the caller, so later changes to entries, reachability or the
// search error take effect on it.
std::shared_ptr<IDirectory> NewSimDirectoryApi(std::shared_ptr<SimDirectory> directory)
{
    return std::make_shared<SimDirectoryApi::Api>(std::move(directory));
}

std::string SidBytes(const std::u16string& sidText)
{
    std::vector<uint8_t> bytes;
    if (!ConvertStringSidToSid(sidText, bytes))
        return std::string();
    // The binary SID can contain zero bytes, so the string is built from the range and its length
    // has to be used when reading it. Text that is no SID gives an empty string.
    return std::string(bytes.begin(), bytes.end());
}

// Derives 16 bytes from the seed by repeated shifts and multiplications; the same seed gives the
// same bytes. The + 1 is for seed 0, whose state would otherwise stay 0 and yield nothing but zero
// bytes.
std::string GuidBytes(uint64_t seed)
{
    std::string bytes(16, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& byte : bytes)
    {
        state ^= state >> 33;
        state *= 0xFF51AFD7ED558CCDull;
        state ^= state >> 29;
        byte = char(state & 0xFF);
    }
    return bytes;
}

// Large integers are kept as decimal text, the form in which NumberCompare reads them back for
// ">=" and "<=".
std::string LargeText(int64_t value)
{
    return std::to_string(value);
}
} // namespace platform::sim
