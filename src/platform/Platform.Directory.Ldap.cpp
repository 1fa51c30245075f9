/*
 * Answers directory lookups, given as directory paths and answered with HRESULTs, from an LDAP
 * server through the OpenLDAP client library. LdapDirectory turns a path into a server URI,
 * LdapSession connects and binds to it, and LdapSearch fetches pages of entries over that session
 * and hands them out row by row. OpenSearch and GetObject open a session per call, which the
 * search then owns. Fail and Refuse keep a code and text that LastProviderError reads back on the
 * same thread. Between calls the directory remembers only its configuration and the global catalog
 * last enumerated.
 */
#include "Platform.Directory.Ldap.h"

#include "Platform.Text.h"

// Must stand above ldap.h: with 0 the header leaves out its deprecated functions, so a call to one
// does not compile.
#define LDAP_DEPRECATED 0
#include <lber.h>
#include <ldap.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform
{
namespace PlatformDirectoryLdap
{
constexpr char16_t ProviderName[] = u"LDAP Provider";

// Code 0 means that no error is kept.
struct ProviderError
{
    uint32_t Code = 0;
    std::u16string Text;
};

// One error per thread: a caller must ask LastProviderError on the thread whose call failed, and
// other threads do not overwrite it.
ProviderError& LastError()
{
    thread_local ProviderError error;
    return error;
}

// Folds the library's many codes into the few HRESULTs callers tell apart; the exact code stays in
// ProviderError. A server that cannot be reached or used is one group, wrong credentials stand
// apart from lacking rights, and a code not listed becomes E_FAIL.
HResult FromLdap(int code)
{
    switch (code)
    {
    case LDAP_SUCCESS:
        return S_OK;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
    case LDAP_UNAVAILABLE:
    case LDAP_BUSY:
        return E_DS_SERVER_DOWN;
    case LDAP_INVALID_CREDENTIALS:
        return E_LOGON_FAILURE;
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_CONFIDENTIALITY_REQUIRED:
        return E_ACCESSDENIED;
    case LDAP_NO_SUCH_OBJECT:
        return E_DS_NO_SUCH_OBJECT;
    case LDAP_INVALID_DN_SYNTAX:
        return E_DS_INVALID_DN_SYNTAX;
    case LDAP_TIMELIMIT_EXCEEDED:
        return E_DS_TIMELIMIT_EXCEEDED;
    case LDAP_FILTER_ERROR:
        return E_DS_FILTER_UNKNOWN;
    case LDAP_UNWILLING_TO_PERFORM:
        return E_DS_UNWILLING_TO_PERFORM;
    default:
        return E_FAIL;
    }
}

// Keeps the library's error of the failed call for LastProviderError and answers its HRESULT.
HResult Fail(LDAP* ld, int code)
{
    ProviderError& error = LastError();
    // The library's own client-side codes are negative, so LDAP_SERVER_DOWN (-1) is kept as
    // 4294967295.
    error.Code = uint32_t(code);
    std::string text = ldap_err2string(code);
    char* diagnostic = nullptr;
    // Adds the detail held by this handle to the general text; a failure without a handle passes
    // null and keeps the general text alone. The library allocates the string, so it is freed even
    // when empty.
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic)
    {
        if (*diagnostic)
            text += std::string(": ") + diagnostic;
        ldap_memfree(diagnostic);
    }
    error.Text = DirectoryTextFromUtf8(text);
    return FromLdap(code);
}

// For refusals decided here rather than by the library. LDAP_OTHER is not zero, so
// LastProviderError reports the text, while the caller chooses the HRESULT.
HResult Refuse(HResult hr, const char* why)
{
    ProviderError& error = LastError();
    error.Code = uint32_t(LDAP_OTHER);
    error.Text = DirectoryTextFromUtf8(why);
    return hr;
}

std::vector<std::string> SplitUris(const std::string& list);

// The host of an "ldap://host:port" URI (brackets of an IPv6 literal removed); of a list's first URI.
std::string HostOfUri(const std::string& uri)
{
    // Callers may pass the whole list a session uses; its first URI stands for it. An empty list
    // or a first URI that cannot be parsed gives an empty host.
    const std::vector<std::string> uris = SplitUris(uri);
    LDAPURLDesc* desc = nullptr;
    if (uris.empty() || ldap_url_parse(uris.front().c_str(), &desc) != LDAP_URL_SUCCESS || !desc)
        return std::string();
    std::string host = desc->lud_host ? desc->lud_host : "";
    ldap_free_urldesc(desc);
    return host;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    if (host.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (char c : host)
    {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

bool SameHostName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y)
                                              {
                                                  const auto lower = [](char c)
                                                  { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                                                  return lower(x) == lower(y);
                                              });
}

// Whether the hosts file lists the name, and only with addresses of this machine. A run that keeps to this machine
// resolves names from the hosts file alone, so such a name is reached on this machine.
bool HostsFileKeepsNameLocal(const std::string& name)
{
    // A name on several lines must be loopback on each of them: one other address ends the search
    // with false, since the resolver could pick it. A file that cannot be opened yields no lines
    // and so false.
    std::ifstream hosts("/etc/hosts");
    bool listed = false;
    for (std::string line; std::getline(hosts, line);)
    {
        // Cuts off a comment; without a '#', find gives npos and substr keeps the whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string address;
        if (!(fields >> address))
            continue;
        for (std::string alias; fields >> alias;)
            if (SameHostName(alias, name))
            {
                if (!IsLoopbackHost(address))
                    return false;
                listed = true;
            }
    }
    return listed;
}

// The servers the client library reaches for a path that names none: LDAPURI, else the URI line of ldap.conf
// (or .ldaprc), else its own default on this machine. Blanks separate them.
std::string LibraryDefaultUris()
{
    char* uris = nullptr;
    std::string list;
    // A null handle asks for the library's global setting. The answer is a copy that has to be
    // released with ldap_memfree.
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &uris) == LDAP_OPT_SUCCESS && uris)
    {
        list = uris;
        ldap_memfree(uris);
    }
    return list;
}

// The URIs of a list as the client library takes it: blanks or commas between them.
std::vector<std::string> SplitUris(const std::string& list)
{
    std::vector<std::string> uris;
    std::string current;
    for (const char c : list + ' ')
    {
        if (c == ' ' || c == ',' || c == '\t')
        {
            if (!current.empty())
                uris.push_back(std::move(current));
            current.clear();
        }
        else
            current += c;
    }
    return uris;
}

// Whether a server stays on this machine: a local socket (ldapi://), a loopback address, "localhost", the library's
// default host (none given), or a name the hosts file gives loopback addresses only.
bool IsServerOnThisMachine(const std::string& uri)
{
    LDAPURLDesc* desc = nullptr;
    // A URI that cannot be parsed counts as being elsewhere, so a loopback-only run drops it.
    if (ldap_url_parse(uri.c_str(), &desc) != LDAP_URL_SUCCESS || !desc)
        return false;
    const std::string scheme = desc->lud_scheme ? desc->lud_scheme : "";
    const std::string host = desc->lud_host ? desc->lud_host : "";
    ldap_free_urldesc(desc);
    return SameHostName(scheme, "ldapi") || host.empty() || IsLoopbackHost(host) || HostsFileKeepsNameLocal(host);
}

// Only the exact value "loopback" switches the restriction on; another value, or none, leaves it
// off.
bool LoopbackOnly()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program changes its environment
    const char* mode = std::getenv("KORVANE_NETWORK");
    return mode && std::strcmp(mode, "loopback") == 0;
}

// A hint only: it checks that a ticket cache is named or present, not that a ticket in it is
// valid. A wrong yes costs one failed GSSAPI bind, after which Connect goes on to the simple or
// anonymous bind.
bool HasKerberosTicket()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program changes its environment
    if (const char* cache = std::getenv("KRB5CCNAME"); cache && *cache)
        return true;
    struct stat info;
    const std::string path = "/tmp/krb5cc_" + std::to_string(getuid());
    return ::stat(path.c_str(), &info) == 0;
}

int QuietSaslInteraction(LDAP*, unsigned, void*, void*)
{
    return LDAP_SUCCESS; // GSSAPI takes everything from the ticket cache
}

// Owns the connection: however Connect ends, the destructor closes it and frees the handle. It
// must not be copied, or the same handle would be unbound twice.
struct LdapHandle
{
    LDAP* Ld = nullptr;
    ~LdapHandle()
    {
        if (Ld)
            ldap_unbind_ext_s(Ld, nullptr, nullptr);
    }
};

// One connected and bound session.
class LdapSession
{
public:
    LdapSession(const LdapDirectoryConfig& config, std::string uri) : FConfig(config), FUri(std::move(uri)) {}

    // Picks the servers, opens the handle, sets its limits, then starts TLS where configured and
    // binds. TLS has to come before the bind, which sends the credentials. Call it once per
    // session, as a second call would overwrite the handle.
    HResult Connect(uint32_t timeoutSeconds)
    {
        // A path without a server goes to the library's own servers; in a run that keeps to this machine only
        // those on it are asked, and the refusal names the others.
        std::vector<std::string> uris = SplitUris(FUri.empty() ? LibraryDefaultUris() : FUri);
        if (LoopbackOnly())
        {
            std::string refused;
            const auto away = std::stable_partition(uris.begin(), uris.end(), &IsServerOnThisMachine);
            for (auto uri = away; uri != uris.end(); ++uri)
                refused += (refused.empty() ? "" : ", ") + *uri;
            uris.erase(away, uris.end());
            if (uris.empty() && !refused.empty())
                return Refuse(E_DS_SERVER_NOT_ALLOWED, refused.c_str());
        }
        std::string list;
        for (const std::string& uri : uris)
            list += (list.empty() ? "" : " ") + uri;
        // From here on Uri() names the list really in use, not the one first given.
        if (!list.empty())
            FUri = list;
        // Stricter than IsServerOnThisMachine: a URI without a host, or a name that only the hosts
        // file makes local, does not count here. One such server makes it false for the whole
        // list, as the library may end up at that one.
        const bool allLoopback =
            !uris.empty() && std::all_of(uris.begin(), uris.end(),
                                         [](const std::string& uri) { return IsLoopbackHost(HostOfUri(uri)); });
        // Only prepares the handle; the library connects at the first operation, so the options
        // below already hold for that connection. A null URI leaves the choice to the library's
        // defaults.
        int rc = ldap_initialize(&FHandle.Ld, FUri.empty() ? nullptr : FUri.c_str());
        if (rc != LDAP_SUCCESS || !FHandle.Ld)
            return rc == LDAP_SUCCESS ? Refuse(E_ADS_BAD_PATHNAME, "No server") : Fail(nullptr, rc);
        // StartTLS and SASL binds need protocol version 3.
        const int version = LDAP_VERSION3;
        ldap_set_option(FHandle.Ld, LDAP_OPT_PROTOCOL_VERSION, &version);
        // With referrals followed, the library would go by itself to servers that did not pass the
        // checks above.
        ldap_set_option(FHandle.Ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        timeval timeout{time_t(timeoutSeconds), 0};
        // This limits connecting, the next option the wait for answers in synchronous calls.
        // Without them a silent server could hold the caller for long.
        ldap_set_option(FHandle.Ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        ldap_set_option(FHandle.Ld, LDAP_OPT_TIMEOUT, &timeout);
        const bool encrypted = FUri.rfind("ldaps://", 0) == 0;
        bool tls = encrypted;
        // A failed StartTLS ends Connect, because going on would leave the channel unencrypted
        // although the configuration asks for TLS.
        if (FConfig.StartTls && !encrypted)
        {
            rc = ldap_start_tls_s(FHandle.Ld, nullptr, nullptr);
            if (rc != LDAP_SUCCESS)
                return Fail(FHandle.Ld, rc);
            tls = true;
        }
        if (FConfig.UseKerberos && HasKerberosTicket())
        {
            rc = ldap_sasl_interactive_bind_s(FHandle.Ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                              &QuietSaslInteraction, nullptr);
            if (rc == LDAP_SUCCESS)
                return S_OK;
            // No usable ticket for this server: the simple or anonymous bind below.
        }
        if (!FConfig.BindDn.empty())
        {
            // A password never travels in clear beyond this machine.
            if (!tls && !allLoopback)
                return Refuse(E_ACCESSDENIED, "A simple bind needs TLS (ldaps:// or StartTLS)");
            // The cast is needed because berval has no const form; the library only reads the
            // password.
            berval credentials{ber_len_t(FConfig.Password.size()), const_cast<char*>(FConfig.Password.data())};
            rc = ldap_sasl_bind_s(FHandle.Ld, FConfig.BindDn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                                  nullptr);
            if (rc != LDAP_SUCCESS)
                return Fail(FHandle.Ld, rc);
        }
        // Without a BindDn the session stays anonymous. If neither StartTLS nor Kerberos was
        // tried, nothing has been sent yet, and an unreachable server first shows in the search.
        return S_OK;
    }

    LDAP* Ld() const { return FHandle.Ld; }
    const std::string& Uri() const { return FUri; }

private:
    // A copy: a search may outlive the directory object that opened it.
    LdapDirectoryConfig FConfig;
    std::string FUri;
    LdapHandle FHandle;
};

// Takes the text between the first '=' and the next unescaped comma: "CN=Sales,OU=Units" gives
// "Sales". A later '=' belongs to the value, so "CN=a=b" gives "a=b", and a DN without '=' gives
// an empty text.
std::u16string FirstRdnValue(const std::u16string& dn)
{
    std::u16string value;
    bool inValue = false;
    for (size_t i = 0; i < dn.size(); ++i)
    {
        const char16_t c = dn[i];
        if (c == u'\\' && i + 1 < dn.size())
        {
            if (inValue)
                value += dn[i + 1];
            ++i;
        }
        else if (c == u',')
            break;
        else if (c == u'=' && !inValue)
            inValue = true;
        else if (inValue)
            value += c;
    }
    return value;
}

// The directory the program stands for keeps "distinguishedName" equal to the entry's DN and "name" equal to
// its first RDN value; an LDAP server that only has them as supertypes answers them here.
void AddNamingAttributes(DirectoryRow& row, const std::vector<std::string>& requested)
{
    // Only names the caller asked for are considered, so an empty request adds nothing, and an
    // attribute already in the row is left as the server sent it.
    for (const std::string& wanted : requested)
    {
        const std::u16string name = LowerAscii(DirectoryTextFromUtf8(wanted));
        if (name != u"distinguishedname" && name != u"name")
            continue;
        if (row.Find(name))
            continue;
        const std::u16string value = name == u"name" ? FirstRdnValue(row.Dn) : row.Dn;
        row.Attributes.push_back({name == u"name" ? u"name" : u"distinguishedName", {DirectoryTextToUtf8(value)}});
    }
}

// Copies an entry into a row that no longer depends on the library's message, so the message can
// be freed while the row waits in the queue.
DirectoryRow RowOf(LDAP* ld, LDAPMessage* entry)
{
    DirectoryRow row;
    if (char* dn = ldap_get_dn(ld, entry))
    {
        row.Dn = DirectoryTextFromUtf8(dn);
        ldap_memfree(dn);
    }
    BerElement* ber = nullptr;
    for (char* name = ldap_first_attribute(ld, entry, &ber); name; name = ldap_next_attribute(ld, entry, ber))
    {
        DirectoryAttribute attribute;
        attribute.Name = DirectoryTextFromUtf8(name);
        if (berval** values = ldap_get_values_len(ld, entry, name))
        {
            // Built from pointer and length because values may be binary and hold zero bytes,
            // where a plain C string would end.
            for (berval** value = values; *value; ++value)
                attribute.Values.emplace_back((*value)->bv_val ? std::string((*value)->bv_val, (*value)->bv_len)
                                                               : std::string());
            ldap_value_free_len(values);
        }
        ldap_memfree(name);
        row.Attributes.push_back(std::move(attribute));
    }
    if (ber)
        ber_free(ber, 0);
    return row;
}

// A search with its own session. ExecuteSearch fills FRows, GetNextRow empties that queue and
// fetches the next page when it runs dry, and FCookie carries the server's position between pages.
// FDone says that no further page is to be asked for, though rows may still be queued. Nothing
// here is locked, so one object serves one caller at a time.
class LdapSearch : public IDirectorySearch
{
public:
    LdapSearch(std::unique_ptr<LdapSession> session, std::string base, std::u16string server)
        : FSession(std::move(session)), FBase(std::move(base)), FServer(std::move(server))
    {
    }
    ~LdapSearch() override { CloseSearch(); }

    std::u16string ServerName() override { return FServer; }
    void SetPreferences(const DirectorySearchPreferences& preferences) override { FPreferences = preferences; }

    // Drops what an earlier search left and reuses the session. The first page is fetched at once,
    // so that a bad filter or a lost server fails here and not at the first GetNextRow.
    HResult ExecuteSearch(const std::u16string& filter, const std::vector<std::u16string>& attributes) override
    {
        CloseSearch();
        FFilter = DirectoryTextToUtf8(filter);
        FAttributes.clear();
        for (const std::u16string& attribute : attributes)
            FAttributes.push_back(DirectoryTextToUtf8(attribute));
        FStarted = true;
        // The capabilities are asked for only when the filter holds the in-chain rule, which saves
        // other searches a round trip.
        if (FFilter.find(InChainToken) != std::string::npos && !ServerKnowsInChain())
            return SearchChain();
        return FetchPage();
    }

    HResult GetNextRow(DirectoryRow& row) override
    {
        row = DirectoryRow();
        if (!FStarted)
            return E_FAIL;
        // A loop, since a server may answer a page without entries and still give a cookie for
        // more.
        while (FRows.empty())
        {
            if (FDone)
                return S_ADS_NOMORE_ROWS;
            const HResult hr = FetchPage();
            if (hr != S_OK)
            {
                // After a failed page the search counts as finished: later calls answer
                // S_ADS_NOMORE_ROWS instead of asking again.
                FDone = true;
                return hr;
            }
        }
        row = std::move(FRows.front());
        FRows.pop_front();
        return S_OK;
    }

    // Drops rows and paging state but keeps the session, so ExecuteSearch can follow; until then
    // GetNextRow answers E_FAIL.
    void CloseSearch() override
    {
        FRows.clear();
        if (FCookie)
        {
            ber_bvfree(FCookie);
            FCookie = nullptr;
        }
        FDone = false;
        FStarted = false;
    }

private:
    static constexpr char InChainToken[] = ":1.2.840.113556.1.4.1941:=";

    // Whether the server evaluates the in-chain matching rule itself (it says so in its capabilities).
    bool ServerKnowsInChain()
    {
        // Reads one attribute of the root entry (empty base, base scope). A failure leaves knows
        // false, and the search then takes the round-by-round way, which needs no support from the
        // server.
        LDAP* ld = FSession->Ld();
        char attribute[] = "supportedCapabilities";
        char* names[] = {attribute, nullptr};
        timeval timeout{5, 0};
        LDAPMessage* result = nullptr;
        const int rc = ldap_search_ext_s(ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", names, 0, nullptr, nullptr,
                                         &timeout, 1, &result);
        bool knows = false;
        if (rc == LDAP_SUCCESS)
            if (LDAPMessage* entry = ldap_first_entry(ld, result))
                if (berval** values = ldap_get_values_len(ld, entry, attribute))
                {
                    for (berval** value = values; *value; ++value)
                        if (std::string((*value)->bv_val, (*value)->bv_len) == "1.2.840.113556.1.4.800")
                            knows = true;
                    ldap_value_free_len(values);
                }
        // The library may hand back a message even when the search failed, so freeing it does not
        // depend on rc.
        if (result)
            ldap_msgfree(result);
        return knows;
    }

    // "(attribute:1.2.840.113556.1.4.1941:=DN)" for a server without the rule: the entries naming DN in the
    // attribute, then those naming any of them, and so on (each entry once, at most 64 rounds).
    HResult SearchChain()
    {
        const size_t token = FFilter.find(InChainToken);
        size_t open = FFilter.rfind('(', token);
        const size_t close = FFilter.find(')', token);
        if (open == std::string::npos || close == std::string::npos)
            return E_DS_FILTER_UNKNOWN;
        // For "(&(objectClass=group)(member" + token + "X))", before is "(&(objectClass=group)",
        // attribute "member", firstValue "X" and after ")". The first round asks for
        // "(&(objectClass=group)(member=X))"; if that finds A, the second puts A's DN in place of
        // X.
        const std::string attribute = FFilter.substr(open + 1, token - open - 1);
        const std::string before = FFilter.substr(0, open);
        const std::string after = FFilter.substr(close + 1);
        const std::string firstValue =
            FFilter.substr(token + std::strlen(InChainToken), close - token - std::strlen(InChainToken));
        // This value comes out of a filter and is escaped already; the DNs added later are raw and
        // go through EscapeFilterValue.
        std::vector<std::string> pending{firstValue};
        std::vector<std::u16string> seen;
        std::deque<DirectoryRow> collected;
        // FetchPage reads FFilter, so the rounds overwrite it, and each way out below puts the
        // caller's filter back.
        const std::string original = FFilter;
        for (int round = 0; round < 64 && !pending.empty(); ++round)
        {
            std::vector<std::string> next;
            for (const std::string& value : pending)
            {
                FFilter.assign(before).append("(").append(attribute).append("=").append(value).append(")").append(
                    after);
                // A cookie belongs to the query that produced it and must not go out with the next
                // filter.
                if (FCookie)
                {
                    ber_bvfree(FCookie);
                    FCookie = nullptr;
                }
                FRows.clear();
                FDone = false;
                // FetchPage appends, so after the last page FRows holds all entries for this
                // value.
                do
                {
                    const HResult hr = FetchPage();
                    if (hr != S_OK)
                    {
                        FFilter = original;
                        return hr;
                    }
                } while (!FDone);
                for (DirectoryRow& row : FRows)
                {
                    // Skipping entries already met also ends the walk when groups contain each
                    // other: with A in B and B in A, each is collected once and pending then runs
                    // empty.
                    const std::u16string key = LowerAscii(row.Dn);
                    if (std::find(seen.begin(), seen.end(), key) != seen.end())
                        continue;
                    seen.push_back(key);
                    next.push_back(EscapeFilterValue(DirectoryTextToUtf8(row.Dn)));
                    collected.push_back(std::move(row));
                }
            }
            pending = std::move(next);
        }
        FFilter = original;
        FRows = std::move(collected);
        // With FDone false, GetNextRow would fetch again once the rows are used up, with the
        // original filter that this server was not found to evaluate.
        FDone = true;
        return S_OK;
    }

    // Writes characters that have a meaning in filters as a backslash and two hex digits: "Sales
    // (EU)" becomes "Sales \28EU\29". Other bytes, UTF-8 included, pass unchanged.
    static std::string EscapeFilterValue(const std::string& value)
    {
        static const char Hex[] = "0123456789abcdef";
        std::string escaped;
        for (char c : value)
        {
            if (c == '\0' || c == '(' || c == ')' || c == '*' || c == '\\')
            {
                escaped += '\\';
                escaped += Hex[(uint8_t(c) >> 4) & 0xF];
                escaped += Hex[uint8_t(c) & 0xF];
            }
            else
                escaped += c;
        }
        return escaped;
    }

    // Asks for one page, appends its entries to FRows and sets FCookie and FDone for the next
    // call.
    HResult FetchPage()
    {
        LDAP* ld = FSession->Ld();
        LDAPControl* pageControl = nullptr;
        // The control is not critical, so a server without paging may ignore it and send
        // everything at once; no cookie comes back and FDone stays true. A null FCookie asks for
        // the first page, and a page size of 0 means 100 entries.
        int rc = ldap_create_page_control(ld, ber_int_t(FPreferences.PageSize ? FPreferences.PageSize : 100), FCookie,
                                          0, &pageControl);
        if (rc != LDAP_SUCCESS)
            return Fail(ld, rc);
        LDAPControl* serverControls[] = {pageControl, nullptr};
        // The library wants a null-terminated array of char pointers. They point into FAttributes,
        // which must stay unchanged during the call. With no names, null is passed instead and
        // asks for all user attributes.
        std::vector<char*> names;
        for (std::string& attribute : FAttributes)
            names.push_back(attribute.data());
        names.push_back(nullptr);
        timeval timeout{time_t(FPreferences.TimeoutSeconds ? FPreferences.TimeoutSeconds : 5), 0};
        const int scope = FPreferences.Scope == 0   ? LDAP_SCOPE_BASE
                          : FPreferences.Scope == 1 ? LDAP_SCOPE_ONELEVEL
                                                    : LDAP_SCOPE_SUBTREE;
        LDAPMessage* result = nullptr;
        rc = ldap_search_ext_s(ld, FBase.c_str(), scope, FFilter.c_str(), FAttributes.empty() ? nullptr : names.data(),
                               0, serverControls, nullptr, &timeout, 0, &result);
        ldap_control_free(pageControl);
        // Frees the message on each of the returns below.
        struct MessageGuard
        {
            LDAPMessage* M;
            ~MessageGuard()
            {
                if (M)
                    ldap_msgfree(M);
            }
        } guard{result};
        // A time limit reached at the server can still bring the entries found so far, and these
        // are used; another error ends the page here.
        if (rc != LDAP_SUCCESS && !(rc == LDAP_TIMELIMIT_EXCEEDED && result))
            return Fail(ld, rc);
        for (LDAPMessage* entry = ldap_first_entry(ld, result); entry; entry = ldap_next_entry(ld, entry))
        {
            FRows.push_back(RowOf(ld, entry));
            AddNamingAttributes(FRows.back(), FAttributes);
        }
        int code = LDAP_SUCCESS;
        LDAPControl** returned = nullptr;
        // The last argument 0 leaves the message to the guard; otherwise it would be freed twice.
        rc = ldap_parse_result(ld, result, &code, nullptr, nullptr, nullptr, &returned, 0);
        if (FCookie)
        {
            ber_bvfree(FCookie);
            FCookie = nullptr;
        }
        // Done unless the answer carries a cookie that is not empty; an empty one marks the last
        // page.
        FDone = true;
        if (rc == LDAP_SUCCESS && returned)
        {
            if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr))
            {
                ber_int_t estimate = 0;
                berval cookie{0, nullptr};
                if (ldap_parse_pageresponse_control(ld, page, &estimate, &cookie) == LDAP_SUCCESS)
                {
                    if (cookie.bv_len > 0)
                    {
                        // A copy, because the value the library allocated is freed just below.
                        FCookie = ber_bvdup(&cookie);
                        FDone = false;
                    }
                    ber_memfree(cookie.bv_val);
                }
            }
            ldap_controls_free(returned);
        }
        // A result code such as the time limit is an error only when no row is at hand. Otherwise
        // the rows are handed out and the search ends after them, even if a cookie came along.
        if (code != LDAP_SUCCESS && FRows.empty())
            return Fail(ld, code);
        if (code != LDAP_SUCCESS)
            FDone = true;
        return S_OK;
    }

    std::unique_ptr<LdapSession> FSession;
    std::string FBase;
    std::u16string FServer;
    DirectorySearchPreferences FPreferences;
    std::string FFilter;
    std::vector<std::string> FAttributes;
    std::deque<DirectoryRow> FRows;
    berval* FCookie = nullptr;
    bool FDone = false;
    bool FStarted = false;
};

// Opens a connection per search or object read, so calls do not share one. The remembered catalog
// is the only member state that changes after construction, and FLock guards it.
class LdapDirectory : public IDirectory
{
public:
    explicit LdapDirectory(LdapDirectoryConfig config) : FConfig(std::move(config)) {}

    HResult OpenSearch(const std::u16string& path, std::shared_ptr<IDirectorySearch>& search) override
    {
        search.reset();
        DirectoryPath parts;
        // A root path is refused because it names no object to search below; search is already
        // null at this point.
        if (!ParseDirectoryPath(path, parts) || parts.RootDse)
            return Refuse(E_ADS_BAD_PATHNAME, "Not a path of an object");
        std::unique_ptr<LdapSession> session;
        const HResult hr = Connect(parts, session);
        if (hr != S_OK)
            return hr;
        // Must be read before the session is moved into the search. It is the first host of the
        // list in use, which need not be the one that answered.
        const std::string host = HostOfUri(session->Uri());
        search = std::make_shared<LdapSearch>(std::move(session), DirectoryTextToUtf8(parts.Dn),
                                              DirectoryTextFromUtf8(host));
        return S_OK;
    }

    HResult GetObject(const std::u16string& path, const std::vector<std::u16string>& attributes,
                      DirectoryRow& object) override
    {
        object = DirectoryRow();
        DirectoryPath parts;
        if (!ParseDirectoryPath(path, parts))
            return Refuse(E_ADS_BAD_PATHNAME, "Not a directory path");
        std::unique_ptr<LdapSession> session;
        HResult hr = Connect(parts, session);
        if (hr != S_OK)
            return hr;
        const std::string host = HostOfUri(session->Uri());
        // The root path becomes an empty base. The search is local, so its connection closes when
        // this call returns.
        LdapSearch search(std::move(session), parts.RootDse ? std::string() : DirectoryTextToUtf8(parts.Dn),
                          DirectoryTextFromUtf8(host));
        DirectorySearchPreferences preferences;
        preferences.Scope = 0;
        search.SetPreferences(preferences);
        hr = search.ExecuteSearch(u"(objectClass=*)", attributes);
        if (hr != S_OK)
            return hr;
        hr = search.GetNextRow(object);
        // The search ran but showed no entry; for a single object that is an error, not the end of
        // a list.
        if (hr == S_ADS_NOMORE_ROWS)
            return E_ADS_UNKNOWN_OBJECT;
        return hr;
    }

    // Works out the catalog's address from the configuration without contacting it, so success
    // does not mean that the catalog answers.
    HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths, GlobalCatalogStep& failedStep) override
    {
        paths.clear();
        // With no catalog known, "GC:" has nothing under it; one that is not an LDAP URL cannot be bound.
        failedStep = GlobalCatalogStep::Fetch;
        std::string uri = FConfig.GlobalCatalogUri;
        if (uri.empty() && !FConfig.DefaultUri.empty())
        {
            const std::string host = HostOfUri(FConfig.DefaultUri);
            if (!host.empty())
                uri = "ldap://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":3268";
        }
        if (uri.empty())
            return Refuse(E_ADS_UNKNOWN_OBJECT, "No global catalog is known");
        LDAPURLDesc* desc = nullptr;
        if (ldap_url_parse(uri.c_str(), &desc) != LDAP_URL_SUCCESS || !desc)
        {
            failedStep = GlobalCatalogStep::Bind;
            return Refuse(E_ADS_BAD_PATHNAME, "The global catalog's address is not an LDAP URL");
        }
        std::string server = desc->lud_host ? desc->lud_host : "";
        if (server.find(':') != std::string::npos)
            server = "[" + server + "]";
        server += ":" + std::to_string(desc->lud_port);
        ldap_free_urldesc(desc);
        {
            std::lock_guard lock(FLock);
            FCatalogServer = LowerAscii(DirectoryTextFromUtf8(server));
            FCatalogUri = uri;
        }
        paths.push_back(u"GC://" + DirectoryTextFromUtf8(server));
        return S_OK;
    }

    // Reads the calling thread's error without clearing it, so asking twice gives the same answer.
    bool LastProviderError(uint32_t& code, std::u16string& text, std::u16string& provider) override
    {
        const ProviderError& error = LastError();
        code = error.Code;
        text = error.Text;
        provider = error.Code ? ProviderName : u"";
        return error.Code != 0;
    }

private:
    // Chooses the URI for a path: without a server the catalog or the default, then a configured
    // server, then the enumerated catalog, and last a URI made from the name itself. On failure
    // session is left null.
    HResult Connect(const DirectoryPath& parts, std::unique_ptr<LdapSession>& session)
    {
        // Forgets the thread's earlier error, so that LastProviderError does not report it for
        // this call.
        LastError() = ProviderError();
        std::string uri;
        const std::u16string server = LowerAscii(parts.Server);
        if (server.empty())
            uri = parts.GlobalCatalog ? CatalogUri() : FConfig.DefaultUri;
        else if (const auto known = FConfig.ServerUris.find(server); known != FConfig.ServerUris.end())
            uri = known->second;
        else if (parts.GlobalCatalog && server == CatalogServer())
            uri = CatalogUri();
        else
        {
            uri = "ldap://" + DirectoryTextToUtf8(parts.Server);
            if (parts.GlobalCatalog && parts.Server.find(u':') == std::u16string::npos)
                uri += ":3268";
        }
        // An ordinary path may go on with an empty URI, and the session then asks the library's
        // servers. Those need not be catalogs, so a catalog path stops here.
        if (parts.GlobalCatalog && uri.empty())
            return Refuse(E_ADS_UNKNOWN_OBJECT, "No global catalog is known");
        session = std::make_unique<LdapSession>(FConfig, uri);
        const HResult hr = session->Connect(5);
        if (hr != S_OK)
            session.reset();
        return hr;
    }

    // The enumerated catalog goes before the configured one. Returned by value, so the lock is not
    // held while connecting.
    std::string CatalogUri()
    {
        std::lock_guard lock(FLock);
        return FCatalogUri.empty() ? FConfig.GlobalCatalogUri : FCatalogUri;
    }
    std::u16string CatalogServer()
    {
        std::lock_guard lock(FLock);
        return FCatalogServer;
    }

    LdapDirectoryConfig FConfig;
    std::mutex FLock;
    std::string FCatalogUri;
    std::u16string FCatalogServer;
};
} // namespace PlatformDirectoryLdap

// Connects nowhere yet; a wrong address shows only once a call opens a session.
std::shared_ptr<IDirectory> NewLdapDirectory(LdapDirectoryConfig config)
{
    return std::make_shared<PlatformDirectoryLdap::LdapDirectory>(std::move(config));
}
} // namespace platform
