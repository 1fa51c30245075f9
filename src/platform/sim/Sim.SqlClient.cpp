/*
 * Turns a connection string into a connection to one farm server and answers the one accepted
 * statement with rows built from that server's update clients. Open checks the server first and
 * the database name last, then gives the farm and the server's name to the connection, which goes
 * back through ServeCall for each accepted query. The lambda run there returns 0 or a failure
 * code, and ErrorText turns a nonzero code into the caller's message.
 */
#include "Sim.SqlClient.h"

#include <regex>
#include <set>

namespace platform::sim
{
namespace SimSqlClientDetail
{
constexpr uint32_t LoginFailed = 18456;
constexpr uint32_t QueryTimeout = 1460;
const char16_t* const Unavailable =
    u"[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";

std::u16string ErrorText(uint32_t code)
{
    if (code == LoginFailed)
        return u"Login failed for user.";
    if (code == QueryTimeout)
        return u"Query timeout expired";
    return Unavailable;
}

// The order of the pairs decides, not the order of the wanted keys: with "address" before "server"
// in the pairs, the address wins. Keys are compared exactly, and the result is empty when none
// matches.
std::u16string ValueOf(const std::vector<std::pair<std::u16string, std::u16string>>& pairs,
                       std::initializer_list<const char16_t*> keys)
{
    for (const auto& [key, value] : pairs)
        for (const char16_t* wanted : keys)
            if (key == wanted)
                return value;
    return std::u16string();
}

// The machine part of a server value: "tcp:" and "np:" prefixes, ",port" and "\instance" removed.
std::u16string MachineOf(std::u16string server)
{
    // The prefix is tested on the folded copy but cut from the original, so the machine name keeps
    // its case.
    const std::u16string folded = FoldAscii(server);
    if (folded.rfind(u"tcp:", 0) == 0 || folded.rfind(u"np:", 0) == 0)
        server.erase(0, server.find(u':') + 1);
    // "\\WSUS01\pipe\x" has its next backslash at index 8, so 6 characters from index 2 give
    // "WSUS01".
    if (server.rfind(u"\\\\", 0) == 0) // a named pipe: "\\machine\pipe\..."
        server = server.substr(2, server.find(u'\\', 2) - 2);
    server = server.substr(0, server.find(u','));
    server = server.substr(0, server.find(u'\\'));
    // Names of this machine become an empty text, which Open answers as an unavailable server
    // without asking the farm.
    const std::u16string machine = FoldAscii(server);
    if (machine == u"." || machine == u"(local)" || machine == u"localhost" || machine == u"(localdb)")
        return std::u16string();
    return server;
}

// The day count of the computer-target query; -1 without the age condition, -2 for any other text.
int64_t TargetQueryDays(const std::u16string& sql)
{
    // Runs of white space shrink to one blank, and a blank is written only before a following
    // character, so none is left at either end. The pattern below can then expect single blanks
    // however the statement was laid out.
    std::string text;
    bool blank = false;
    for (const char16_t c : sql)
    {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
        {
            blank = !text.empty();
            continue;
        }
        if (blank)
            text += ' ';
        blank = false;
        // A character outside ASCII becomes "?", which the pattern accepts nowhere.
        text += c < 128 ? char(c) : '?';
    }
    // At most 9 digits are accepted, which keeps std::stoll and the later product of days and 1440
    // within 64 bits.
    static const std::regex query(R"(^SELECT DISTINCT c\.FullDomainName, c\.IPAddress FROM tbComputerTarget c )"
                                  R"(WHERE c\.FullDomainName IS NOT NULL)"
                                  R"(( AND c\.LastSyncTime >= DATEADD\(day, -([0-9]{1,9}), GETDATE\(\)\))?$)",
                                  std::regex::icase);
    std::smatch match;
    if (!std::regex_match(text, match, query))
        return -2;
    return match[1].matched ? std::stoll(match[2].str()) : -1;
}

class SimSqlConnection : public ISqlConnection
{
public:
    SimSqlConnection(std::shared_ptr<SimFarm> farm, std::u16string server)
        : FFarm(std::move(farm)), FServer(std::move(server))
    {
    }

    bool Query(const std::u16string& sql, SqlResult& result, std::u16string& error) override
    {
        result = SqlResult();
        const int64_t days = TargetQueryDays(sql);
        if (days == -2)
        {
            error = u"Invalid object name or incorrect syntax in the statement.";
            return false;
        }
        // Read once before the rows are built, so the same elapsed time ages all clients of a
        // query.
        const uint64_t elapsedMinutes = FFarm->ElapsedMs() / 60000;
        std::vector<std::vector<SqlValue>> rows;
        const uint32_t code =
            FFarm->ServeCall(FServer, SimCall::SqlQuery, 1,
                             [&](SimServer& s, uint32_t injected) -> uint32_t
                             {
                                 if (injected)
                                     return injected;
                                 std::set<std::pair<std::u16string, std::u16string>> seen;
                                 for (const SimUpdateClient& c : s.Roles.UpdateClients)
                                 {
                                     if (!c.FullDomainName)
                                         continue;
                                     // With 30 days the limit is 43200 minutes: a client last
                                     // synchronised 43190 minutes before the start drops out after
                                     // 20 elapsed minutes, and one at exactly 43200 stays.
                                     if (days >= 0 && c.LastSyncMinutesAgo + elapsedMinutes > uint64_t(days) * 1440)
                                         continue;
                                     // This is the DISTINCT of the statement: a repeated pair of
                                     // name and address is skipped, while the same name with
                                     // another address gives a second row.
                                     if (!seen.emplace(*c.FullDomainName, c.IPAddress).second)
                                         continue;
                                     rows.push_back({SqlValue(*c.FullDomainName),
                                                     c.IPAddress.empty() ? SqlValue() : SqlValue(c.IPAddress)});
                                 }
                                 return 0;
                             });
        if (code)
        {
            error = ErrorText(code);
            return false;
        }
        result.Columns = {u"FullDomainName", u"IPAddress"};
        result.Rows = std::move(rows);
        return true;
    }

private:
    std::shared_ptr<SimFarm> FFarm;
    std::u16string FServer;
};
} // namespace SimSqlClientDetail

bool SimSqlClient::Open(const std::u16string& connectionString, uint32_t, std::shared_ptr<ISqlConnection>& connection,
                        std::u16string& error)
{
    using namespace SimSqlClientDetail;
    connection.reset();
    const auto pairs = ParseConnectionString(connectionString);
    const std::u16string server = MachineOf(ValueOf(pairs, {u"server", u"data source", u"address", u"addr"}));
    const std::u16string database = ValueOf(pairs, {u"database", u"initial catalog"});
    if (server.empty())
    {
        error = Unavailable;
        return false;
    }
    std::u16string canonical;
    const uint32_t code = FFarm->ServeCall(server, SimCall::SqlConnect, 1,
                                           [&](SimServer& s, uint32_t injected) -> uint32_t
                                           {
                                               if (injected)
                                                   return injected;
                                               if (!s.Roles.UpdateServices)
                                                   return 1;
                                               // The connection keeps the farm's own name for the
                                               // server rather than the spelling in the connection
                                               // string.
                                               canonical = s.Name;
                                               return 0;
                                           });
    if (code)
    {
        error = ErrorText(code);
        return false;
    }
    if (FoldAscii(database) != u"susdb")
    {
        error = u"Cannot open database \"" + database + u"\" requested by the login. The login failed.";
        return false;
    }
    connection = std::make_shared<SimSqlConnection>(FFarm, canonical);
    return true;
}
} // namespace platform::sim
