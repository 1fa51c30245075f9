/*
 * Builds simulated farms in three ways: random hosts from a seed and a count, a fixed demo
 * company, or whatever a JSON document describes. In each case a SimServer is filled as a local
 * value and then handed to the farm with AddServer. The demo's roles, profiles and directory are
 * derived by walking the farm's servers and sessions, so they must run after the hosts are added.
 * The JSON readers lay the values of the file over defaults and throw FarmFileError for input they
 * reject, which BuildFarm turns into an error text and a null farm. Random values come from seeded
 * generators, so the order of the draws is part of the result.
 */
#include "Sim.FarmBuilder.h"

#include "Platform.Clock.h"
#include "Sim.Content.h"
#include "Sim.Directory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace platform::sim
{
namespace SimFarmBuilder
{
// 64 bits wide, so that products with it, such as a server's memory in bytes, are computed in 64
// bits as well.
constexpr uint64_t BytesPerMiB = 1024 * 1024;

// One row of the demo company: Count hosts named Prefix plus a two-digit number from 01, all in
// the farm named Farm.
struct DemoGroup
{
    const char16_t* Prefix;
    const char16_t* Farm;
    uint32_t Count;
};

// A row's position, counted from 1, becomes the third part of its hosts' addresses: MUC-RDSH is
// row 2, so MUC-RDSH02 is 127.10.2.2. The role setup below repeats some of these names and
// addresses as literals, so a change of prefix, count or order has to be carried over there.
const DemoGroup DemoGroups[] = {{u"LON-RDSH", u"London", 4},
                                {u"MUC-RDSH", u"Munich", 3},
                                {u"NYC-RDSH", u"New York", 3},
                                {u"DEV-RDSH", u"Development", 2}};
// 20348 stands twice, so it takes two of the five places a draw can hit.
const uint32_t OsBuilds[] = {14393, 17763, 20348, 20348, 26100};
const uint32_t MemoryGB[] = {32, 64, 128, 256};
const uint32_t Processors[] = {4, 8, 16, 32};

// The demo company's browse list (its hosts and a few other machines) and the roles some hosts hold.
void AddDemoRolesAndBrowseList(SimFarm& farm)
{
    SimBrowseList browse;
    browse.LocalDomain = u"HALDEN";
    browse.Entries.push_back({u"HAL-DC01", u"HALDEN", 0x2 | 0x8, u"Domain controller"});
    browse.Entries.push_back({u"HAL-SQL01", u"HALDEN", 0x2 | 0x4, u"SQL Server"});
    // Needs the hosts to be in the farm already; with none, only the fixed machines would be
    // listed. The type bits are the ones BrowseTypesOf has names for: 0x1 workstation, 0x2 server
    // and 0x02000000 terminal.
    for (const std::u16string& name : farm.ServerNames())
        if (const auto server = farm.Server(name))
            browse.Entries.push_back({server->Name, u"HALDEN", 0x1 | 0x2 | 0x02000000, server->FarmName});
    browse.Entries.push_back({u"LAB-WS01", u"LAB", 0x1, u"Test bench"});
    farm.SetBrowseList(std::move(browse));

    farm.EditServer(u"LON-RDSH01",
                    [](SimServer& s)
                    {
                        s.Roles.ConnectionBroker = true;
                        for (const char16_t* host : {u"LON-RDSH01", u"LON-RDSH02", u"LON-RDSH03", u"LON-RDSH04"})
                            s.Roles.BrokerSessionHosts.push_back({host, 3});
                    });
    farm.EditServer(u"DEV-RDSH01",
                    [](SimServer& s)
                    {
                        s.Roles.HyperV = true;
                        s.Roles.VirtualMachines = {{u"DEV-VM01", 2}, {u"DEV-VM02", 2}, {u"DEV-VM03", 3}};
                    });
    farm.EditServer(u"MUC-RDSH01",
                    [](SimServer& s)
                    {
                        s.Roles.SiteCode = u"HAL";
                        s.Roles.SiteClients = {{u"MUC-WS001", true}, {u"MUC-WS002", true}, {u"MUC-WS003", false}};
                        s.Roles.UpdateServices = true;
                        // The last number is the age of the last sync in minutes: 60 * 24 * 45 is
                        // 64800, a client silent for 45 days.
                        s.Roles.UpdateClients = {{u"muc-rdsh02.halden.corp", u"127.10.2.2", 30},
                                                 {u"muc-rdsh03.halden.corp", u"127.10.2.3", 90},
                                                 {u"muc-ws001.halden.corp", u"10.20.1.17", 60 * 24 * 45}};
                    });

    // Licensing: LON-RDSH01 is the licence server every host uses; DEV-RDSH01 has none configured and
    // runs on its grace period. Session limits are in milliseconds, as the provider reports them.
    for (const std::u16string& name : farm.ServerNames())
        farm.EditServer(name,
                        [](SimServer& s)
                        {
                            // Set on every host without exception, DEV-RDSH01 included, so the
                            // edit that clears its list again has to stay after this loop.
                            s.TerminalServices.LicenseServers = {u"LON-RDSH01.halden.corp"};
                            s.TerminalServices.DisconnectedSessionLimit = 3 * 3600000;
                            s.TerminalServices.IdleSessionLimit = 2 * 3600000;
                            s.TerminalServices.CertificateName = s.Name + u".halden.corp";
                        });
    farm.EditServer(
        u"LON-RDSH01",
        [](SimServer& s)
        {
            s.TerminalServices.LicenseServer = true;
            // In each row the fifth number is the sum of the two after it, as in 250 = 212 + 38.
            // Keep that when changing a pack.
            s.TerminalServices.KeyPacks = {
                {1, u"Windows Server 2022", u"5", 2, 250, 212, 38, u"20271231000000.000000+000", u"RDS Per User CAL"},
                {2, u"Windows Server 2019", u"4", 5, 50, 48, 2, u"20260630000000.000000+000", u"RDS Per Device CAL"},
                {3, u"Windows Server 2022", u"5", 1, 25, 5, 20, u"", u"RDS Per User CAL"}};
        });
    farm.EditServer(u"DEV-RDSH01",
                    [](SimServer& s)
                    {
                        // Undoes what the loop above gave this host. Run before the loop, this
                        // edit would lose its effect on the licence server list.
                        s.TerminalServices.LicenseServers.clear();
                        s.TerminalServices.GraceDaysLeft = 87;
                        s.TerminalServices.PolicySourceLevelOfControl = 1;
                        s.TerminalServices.LevelOfControl = 3;
                    });
}

// The user profiles of the demo hosts: one loaded profile for each user signed in, and a few former users'
// profiles left behind, some of them roaming, temporary or corrupted, idle for weeks to more than a year.
void AddDemoUserProfiles(SimFarm& farm)
{
    // Writes a time in the CIM datetime form: 14 digits for date and time, then a fixed fraction
    // and offset, 25 characters together.
    const auto cimDaysAgo = [](int days)
    {
        const QString text =
            QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyyMMddhhmmss")) + u".000000+000";
        return text.toStdU16String();
    };
    // Status is a bit mask, so temp.admin carries two states at once, 1 and 8. IdleDays is turned
    // into a last-use time through cimDaysAgo.
    const struct
    {
        const char16_t* User;
        int64_t Status;
        int IdleDays;
    } former[] = {{u"j.keller", 0, 45}, {u"m.sauer", 2, 120}, {u"temp.admin", 1 | 8, 400}, {u"kiosk", 4, 9}};
    uint32_t serverIndex = 0;
    for (const std::u16string& name : farm.ServerNames())
    {
        const auto server = farm.Server(name);
        if (!server)
            continue;
        std::vector<SimUserProfile> profiles;
        std::vector<std::u16string> seen;
        for (const auto& [id, session] : server->Sessions)
        {
            // Sessions nobody is signed in to have no profile, and a user with several sessions on
            // the host gets just one. The comparison is by user name alone, so the same name from
            // two domains also counts once.
            if (session.UserName.empty() || std::find(seen.begin(), seen.end(), session.UserName) != seen.end())
                continue;
            seen.push_back(session.UserName);
            // RegisterUser returns the account's SID, which identifies the profile. A session
            // without a domain is counted as HALDEN.
            profiles.push_back(
                {farm.RegisterUser(session.DomainName.empty() ? u"HALDEN" : session.DomainName, session.UserName),
                 u"C:\\Users\\" + session.UserName, false, true, 0, 0, cimDaysAgo(0), 1});
        }
        // Leaves out every third pair of host and user, so neighbouring hosts differ: host 0 gets
        // m.sauer and temp.admin, host 1 gets j.keller, m.sauer and kiosk, host 2 gets j.keller,
        // temp.admin and kiosk, and then the pattern repeats.
        for (size_t i = 0; i < std::size(former); ++i)
            if ((serverIndex + i) % 3 != 0)
                profiles.push_back({farm.RegisterUser(u"HALDEN", former[i].User),
                                    std::u16string(u"C:\\Users\\") + former[i].User, false, false,
                                    int64_t(former[i].Status & 8 ? 1 : 0), former[i].Status,
                                    cimDaysAgo(former[i].IdleDays), 0});
        // The lambda holds references to locals of this pass and empties the profiles vector, so
        // it has to run exactly once and before EditServer returns.
        farm.EditServer(name, [&](SimServer& s) { s.UserProfiles = std::move(profiles); });
        ++serverIndex;
    }
}

// The width is a minimum and longer numbers are not cut, which keeps names distinct: with width 3,
// 7 gives 007 and 1234 stays 1234.
std::u16string Padded(uint32_t value, int width)
{
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width)
        digits.insert(0, size_t(width) - digits.size(), '0');
    return ToU16(digits);
}

// Returns a server that is not in the farm yet; the caller adds it. Each random draw is a
// statement of its own, which fixes their order. Adding, removing or swapping a draw changes this
// host and all hosts generated after it from the same generator.
SimServer GeneratedServer(SimFarm& farm, SimRandom& random, const std::u16string& name, const std::u16string& domain,
                          const std::u16string& dnsSuffix, const std::u16string& farmName,
                          const std::u16string& address)
{
    SimServer s;
    s.Name = name;
    s.Aliases = {FoldAscii(name) + dnsSuffix};
    s.Address = address;
    s.DomainName = domain;
    s.FarmName = farmName;
    s.OsBuild = OsBuilds[random.Below(std::size(OsBuilds))];
    // Gigabytes to bytes. The widening comes before the shift because even the smallest size, 32
    // << 30 or 34359738368, does not fit in 32 bits.
    s.PhysicalMemory = uint64_t(MemoryGB[random.Below(std::size(MemoryGB))]) << 30;
    s.ProcessorCount = Processors[random.Below(std::size(Processors))];
    s.Load = random.Range(5, 60);
    s.MaxUsers = 40;
    // The last step, so that PopulateServer receives a server whose memory, processors and load
    // are already set.
    farm.PopulateServer(s, uint32_t(random.Between(5, 40)));
    return s;
}

// --------------------------------------------------------------- farm files

class FarmFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a farm file may ask for: a few times the largest farm the program is built for (500 servers with
// 50,000 sessions and 100,000 processes), so a mistyped count ends in a clear error instead of a farm
// that takes the machine's memory and minutes to build.
constexpr size_t MaxServers = 2000;
// Applies to a generated "users" count as well as to the length of a "sessions" list.
constexpr uint32_t MaxUsersPerServer = 5000;
// Far tighter than the two limits above multiplied, which would allow ten million users, so
// BuildFarm keeps a running total for it.
constexpr uint64_t MaxFarmUsers = 200000;
// Checked for each list as it is read, together with the processes the server already has.
constexpr size_t MaxProcessesPerServer = 50000;

// The limit itself is still allowed: 2000 servers pass, while 2001 give "servers 2001 is more than
// 2000".
void CheckCount(const char* what, uint64_t count, uint64_t limit)
{
    if (count > limit)
        throw FarmFileError(std::string(what) + " " + std::to_string(count) + " is more than " + std::to_string(limit));
}

// Lenient, unlike Number: a value of another type gives the fallback and no error. An empty string
// is still a string, so it does replace the fallback.
std::u16string Text(const QJsonValue& value, const std::u16string& fallback = {})
{
    return value.isString() ? value.toString().toStdU16String() : fallback;
}

// An absent key and an explicit null both give the fallback, while a quoted number such as "5" is
// an error. There is no range check here; a value that will be cast to an integer has to go
// through Ranged.
double Number(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isDouble())
        throw FarmFileError(std::string("\"") + key + "\" is not a number");
    return v.toDouble();
}

// A number within [low, high]; anything else (also one too large for its integer type) is an error of the file.
double Ranged(const QJsonObject& o, const char* key, double fallback, double low, double high)
{
    // The fallback passes through the same check, so it must lie within the range too. The
    // condition is written as a negation so that a NaN, for which both comparisons are false, is
    // refused as well.
    const double v = Number(o, key, fallback);
    if (!(v >= low && v <= high))
        throw FarmFileError(std::string("\"") + key + "\" is out of range");
    return v;
}

// The upper bound is the largest 32-bit value, which a double holds exactly, so the cast is always
// in range. Fractions are cut off: 2.9 becomes 2.
uint32_t Unsigned(const QJsonObject& o, const char* key, uint32_t fallback)
{
    return uint32_t(Ranged(o, key, fallback, 0, 4294967295.0));
}

// Only true and false count. A number or a string gives the fallback without an error.
bool Flag(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

WtsConnectState StateOf(const QJsonValue& value)
{
    // The position in this list is the numeric value of the state, so the order must not change:
    // "Disconnected" is entry 4 and becomes WtsConnectState(4).
    static const char* const names[] = {"Active", "Connected", "ConnectQuery", "Shadow", "Disconnected",
                                        "Idle",   "Listen",    "Reset",        "Down",   "Init"};
    if (value.isUndefined())
        return WtsConnectState::Active;
    // A number is taken as the state's value directly, so 4 means the same as "Disconnected".
    if (value.isDouble())
        return WtsConnectState(uint32_t(value.toInt()));
    // Null and other values that are not text read as an empty string here, match no name and end
    // in the error below.
    for (uint32_t i = 0; i < std::size(names); ++i)
        if (value.toString().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return WtsConnectState(i);
    throw FarmFileError("unknown session state \"" + value.toString().toStdString() + "\"");
}

// Finds a call by its name, ignoring case. A misspelt name is an error, since a fault tied to the
// wrong call would be hard to notice in a simulation.
SimCall CallOf(const QString& name)
{
    static const std::pair<const char*, SimCall> calls[] = {{"Any", SimCall::Any},
                                                            {"OpenServer", SimCall::OpenServer},
                                                            {"EnumerateSessions", SimCall::EnumerateSessions},
                                                            {"QuerySessionInfo", SimCall::QuerySessionInfo},
                                                            {"QueryClientInfo", SimCall::QueryClientInfo},
                                                            {"EnumerateProcesses", SimCall::EnumerateProcesses},
                                                            {"DisconnectSession", SimCall::DisconnectSession},
                                                            {"LogoffSession", SimCall::LogoffSession},
                                                            {"TerminateProcess", SimCall::TerminateProcess},
                                                            {"SendMessage", SimCall::SendMessage},
                                                            {"ShutdownServer", SimCall::ShutdownServer},
                                                            {"PdhConnectMachine", SimCall::PdhConnectMachine},
                                                            {"PdhOpenQuery", SimCall::PdhOpenQuery},
                                                            {"PdhAddEnglishCounter", SimCall::PdhAddEnglishCounter},
                                                            {"PdhAddCounter", SimCall::PdhAddCounter},
                                                            {"PdhCollect", SimCall::PdhCollect},
                                                            {"WmiConnect", SimCall::WmiConnect},
                                                            {"WmiQuery", SimCall::WmiQuery},
                                                            {"WmiMethod", SimCall::WmiMethod},
                                                            {"WmiDelete", SimCall::WmiDelete},
                                                            {"RegistryConnect", SimCall::RegistryConnect},
                                                            {"RegistryOpenKey", SimCall::RegistryOpenKey},
                                                            {"RegistryQueryValue", SimCall::RegistryQueryValue},
                                                            {"SqlConnect", SimCall::SqlConnect},
                                                            {"SqlQuery", SimCall::SqlQuery}};
    // Also reached when the "call" key is absent, because toString() then gives an empty string.
    if (name.isEmpty())
        return SimCall::Any;
    for (const auto& [text, call] : calls)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return call;
    throw FarmFileError("unknown call \"" + name.toStdString() + "\"");
}

// Dotted IPv4 or IPv6 text into the client record's address array.
void ParseClientAddress(const QString& text, WtsClientInfo& client)
{
    // Both forms below write only some of the elements, so what an earlier address left has to be
    // cleared first. It also supplies the zeros that "::" stands for.
    client.ClientAddress.fill(0);
    if (text.isEmpty())
    {
        client.ClientAddressFamily = WtsAddressFamilyUnspecified;
        return;
    }
    if (!text.contains(u':'))
    {
        // split keeps empty parts, so 10..1.2 does have four of them but fails when the empty one
        // is converted.
        const QStringList parts = text.split(u'.');
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
        {
            const uint value = parts[i].toUInt(&ok);
            ok = ok && value <= 255;
            client.ClientAddress[size_t(i)] = uint16_t(value);
        }
        if (!ok)
            throw FarmFileError("bad client address \"" + text.toStdString() + "\"");
        client.ClientAddressFamily = WtsAddressFamilyInet;
        return;
    }
    // At most one "::" may occur, since with two the number of zeros in each would be open.
    // Searching on from gap + 1 also catches ":::".
    const int gap = text.indexOf(QLatin1String("::"));
    if (gap >= 0 && text.indexOf(QLatin1String("::"), gap + 1) >= 0)
        throw FarmFileError("bad client address \"" + text.toStdString() + "\"");
    // Splits one side of the "::" into 16-bit groups. An empty side is valid and gives no groups,
    // as the left side of ::1 does, but an empty group between colons fails the conversion. Four
    // hexadecimal digits at most keep a value within 16 bits.
    auto groupsOf = [&](const QString& part)
    {
        QList<uint16_t> groups;
        if (part.isEmpty())
            return groups;
        for (const QString& g : part.split(u':'))
        {
            bool ok = false;
            const uint value = g.toUInt(&ok, 16);
            if (!ok || g.size() > 4)
                throw FarmFileError("bad client address \"" + text.toStdString() + "\"");
            groups.append(uint16_t(value));
        }
        return groups;
    };
    // Without "::" the whole text is the head and the tail stays empty.
    const QList<uint16_t> head = groupsOf(gap >= 0 ? text.left(gap) : text);
    const QList<uint16_t> tail = gap >= 0 ? groupsOf(text.mid(gap + 2)) : QList<uint16_t>();
    // An address without "::" needs exactly eight groups. With it, seven at most may be written
    // out, so that the gap stands for at least one. This also keeps the indexes below within eight
    // elements.
    if ((gap < 0 && head.size() != 8) || head.size() + tail.size() > (gap >= 0 ? 7 : 8))
        throw FarmFileError("bad client address \"" + text.toStdString() + "\"");
    for (int i = 0; i < head.size(); ++i)
        client.ClientAddress[size_t(i)] = head[i];
    // The tail is aligned to the end: for fe80::1:2 the head fills element 0 and the two tail
    // groups go to 8 - 2 + 0 = 6 and to 7.
    for (int i = 0; i < tail.size(); ++i)
        client.ClientAddress[size_t(8 - tail.size() + i)] = tail[i];
    client.ClientAddressFamily = WtsAddressFamilyInet6;
}

// Lays the file's values over a client record that may already be filled. Numbers and the Text
// calls with a fallback keep the present value when their key is absent.
void ReadClient(const QJsonObject& o, WtsClientInfo& c)
{
    // Tested with contains because this Text call has no fallback: without the test an absent name
    // would empty the one already there.
    if (o.contains(QLatin1String("name")))
        c.ClientName = Text(o.value(QLatin1String("name")));
    // An empty string is meaningful here: it clears the address and sets the unspecified family,
    // whereas leaving the key out keeps the address.
    if (o.contains(QLatin1String("address")))
        ParseClientAddress(o.value(QLatin1String("address")).toString(), c);
    c.ClientBuildNumber = Unsigned(o, "build", c.ClientBuildNumber);
    c.HRes = uint16_t(Unsigned(o, "width", c.HRes));
    c.VRes = uint16_t(Unsigned(o, "height", c.VRes));
    c.ColorDepth = uint16_t(Unsigned(o, "colorDepth", c.ColorDepth));
    c.ClientDirectory = Text(o.value(QLatin1String("directory")), c.ClientDirectory);
    c.WorkDirectory = Text(o.value(QLatin1String("workDirectory")), c.WorkDirectory);
    c.InitialProgram = Text(o.value(QLatin1String("initialProgram")), c.InitialProgram);
    c.DeviceId = Text(o.value(QLatin1String("deviceId")), c.DeviceId);
    c.EncryptionLevel = uint8_t(Unsigned(o, "encryption", c.EncryptionLevel));
    c.ClientProductId = uint16_t(Unsigned(o, "productId", c.ClientProductId));
    c.ClientHardwareId = Unsigned(o, "hardwareId", c.ClientHardwareId);
}

// Changes only the counters the object lists. For a session that is not active, ReadSession has
// reset them beforehand, so the rest stay at their defaults.
void ReadCounters(const QJsonObject& o, SimSessionCounters& c)
{
    c.TcpRtt = Number(o, "tcpRtt", c.TcpRtt);
    c.TcpBandwidth = Number(o, "tcpBandwidth", c.TcpBandwidth);
    c.OutputFps = Number(o, "outputFps", c.OutputFps);
    c.InputFps = Number(o, "inputFps", c.InputFps);
    c.FrameQuality = Number(o, "frameQuality", c.FrameQuality);
    c.ReceivedRate = Number(o, "receivedRate", c.ReceivedRate);
    c.SentRate = Number(o, "sentRate", c.SentRate);
    c.LossRate = Number(o, "lossRate", c.LossRate);
    c.RetransmissionRate = Number(o, "retransmissionRate", c.RetransmissionRate);
    c.FecRate = Number(o, "fecRate", c.FecRate);
    c.FramesSkippedClient = Number(o, "framesSkippedClient", c.FramesSkippedClient);
    c.FramesSkippedNetwork = Number(o, "framesSkippedNetwork", c.FramesSkippedNetwork);
    c.FramesSkippedServer = Number(o, "framesSkippedServer", c.FramesSkippedServer);
    c.AvgEncodingTime = Number(o, "avgEncodingTime", c.AvgEncodingTime);
}

// Turns an account name into a SID. The three built-in accounts are tested first because they are
// written without a domain, which the code after them insists on.
std::u16string AccountSid(SimFarm& farm, const QString& account)
{
    if (account.compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) == 0)
        return LocalSystemSid;
    if (account.compare(QLatin1String("LOCAL SERVICE"), Qt::CaseInsensitive) == 0)
        return LocalServiceSid;
    if (account.compare(QLatin1String("NETWORK SERVICE"), Qt::CaseInsensitive) == 0)
        return NetworkServiceSid;
    // The result is -1 without a backslash and 0 when nothing stands before it, and both are
    // refused. In HALDEN\kiosk it is 6, which gives HALDEN and kiosk.
    const int slash = account.lastIndexOf(u'\\');
    if (slash <= 0)
        throw FarmFileError("account \"" + account.toStdString() + "\" is not DOMAIN\\user");
    return farm.RegisterUser(account.left(slash).toStdU16String(), account.mid(slash + 1).toStdU16String());
}

// Serves two kinds of list. With a session, the processes all belong to it and a "session" key in
// an entry is ignored; with null, the list is the server's own and each entry names its session,
// or falls to session 0.
void ReadProcesses(SimFarm& farm, SimServer& server, const QJsonArray& list, const SimSession* session)
{
    // Done before anything is read, so an oversized list adds no process at all.
    CheckCount("processes", uint64_t(server.Processes.size()) + uint64_t(list.size()), MaxProcessesPerServer);
    for (const auto& value : list)
    {
        const QJsonObject o = value.toObject();
        // A missing pid must not default to 0, because that is the idle process and is treated
        // specially below.
        if (!o.value(QLatin1String("pid")).isDouble() || !o.value(QLatin1String("name")).isString())
            throw FarmFileError("a process needs a \"pid\" and a \"name\"");
        SimProcess p;
        p.ProcessId = Unsigned(o, "pid", 0);
        p.SessionId = session ? session->SessionId : Unsigned(o, "session", 0);
        p.ImageName = Text(o.value(QLatin1String("name")));
        // The owner comes from the first source that applies: a "sid", taken as written, then an
        // "account", then the session's user, then SYSTEM. Process 0 without an explicit owner is
        // left without a SID.
        if (o.contains(QLatin1String("sid")))
            p.Sid = Text(o.value(QLatin1String("sid")));
        else if (o.contains(QLatin1String("account")))
            p.Sid = AccountSid(farm, o.value(QLatin1String("account")).toString());
        else if (session && !session->UserName.empty())
            p.Sid = farm.RegisterUser(session->DomainName, session->UserName);
        else if (p.ProcessId != 0)
            p.Sid = LocalSystemSid;
        p.NumberOfThreads = Unsigned(o, "threads", 4);
        p.HandleCount = Unsigned(o, "handles", 100);
        // The default is 8 MiB, or 8388608 bytes, and the page file use below defaults to half of
        // the working set, so to 4194304.
        p.WorkingSetSize = Unsigned(o, "workingSet", uint32_t(8 * BytesPerMiB));
        // A peak can't be lower than the current value. Without a "peakWorkingSet", or with one
        // that is too small, it equals the working set.
        p.PeakWorkingSetSize = std::max(p.WorkingSetSize, Unsigned(o, "peakWorkingSet", 0));
        p.PagefileUsage = Unsigned(o, "pagefile", p.WorkingSetSize / 2);
        p.PeakPagefileUsage = std::max(p.PagefileUsage, Unsigned(o, "peakPagefile", 0));
        // Processor times keep growing while the farm runs: a start near the 64-bit limit would overflow.
        // 1e17 units of 100 ns are three centuries.
        p.UserTime = int64_t(Ranged(o, "userTime", 0, 0, 1e17));
        p.KernelTime = int64_t(Ranged(o, "kernelTime", 0, 0, 1e17));
        // A relative share of the processor time: a negative one would hand another process a huge share.
        p.Weight = Ranged(o, "weight", p.ProcessId == 0 ? 0 : 1, 0, 1e6);
        p.Essential = Flag(o, "essential", false);
        // Processes are keyed by pid for the whole server, so a repeated pid replaces the earlier
        // process, even one of another session.
        server.Processes[p.ProcessId] = std::move(p);
    }
}

// Works in two stages: it first creates a complete session with default values, then overwrites
// what the file states. Several later defaults depend on the state, so that is read before the
// times, the lock and the counters.
void ReadSession(SimFarm& farm, SimBuildContext& ctx, const QJsonObject& o)
{
    // Required, since a default of 0 would silently put the entry in place of the session that has
    // that id.
    if (!o.value(QLatin1String("id")).isDouble())
        throw FarmFileError("a session needs an \"id\"");
    SimServer& server = ctx.Server;
    const uint32_t id = Unsigned(o, "id", 0);
    const std::u16string user = Text(o.value(QLatin1String("user")));
    // Minutes to seconds. The limit is the largest whole number of minutes that fits: 71582788 *
    // 60 is 4294967280, just below the 32-bit maximum, and one minute more would wrap.
    const uint32_t logonAgo = uint32_t(Ranged(o, "logonMinutesAgo", 60, 0, 71582788) * 60);
    // An empty list counts as explicit too and gives a session without processes.
    const bool explicitProcesses = o.value(QLatin1String("processes")).isArray();

    SimSession* session = nullptr;
    if (user.empty())
    {
        // Nobody is signed in, so there is no client and no known lock state; a "client" object
        // further down makes the session remote after all.
        SimSession plain;
        plain.SessionId = id;
        plain.Remote = false;
        plain.SessionFlags = WtsSessionStateUnknown;
        plain.WinStationName = u"RDP-Tcp#" + ToU16(std::to_string(id));
        // Session times are in units of 100 ns. The default of 60 minutes is 3600 seconds, or
        // 36000000000 units, before now.
        plain.Times.ConnectTime = int64_t(ctx.Now) - int64_t(logonAgo) * int64_t(FileTimePerSecond);
        // Replaces a session already stored under this id. The pointer is taken to the stored
        // copy, so the later steps change the server's session and not the local one.
        session = &(server.Sessions[id] = plain);
        if (!explicitProcesses)
            AddSessionProcesses(ctx, *session);
    }
    else
    {
        // Build the standard session, then drop its processes when the file lists its own.
        session = &AddUserSession(ctx, user, id, logonAgo);
        // erase returns the following entry, which keeps the iterator valid while entries
        // disappear. This also drops processes from the server's own list that name this session,
        // because that list is read before the sessions.
        if (explicitProcesses)
            for (auto it = server.Processes.begin(); it != server.Processes.end();)
                it = it->second.SessionId == id ? server.Processes.erase(it) : std::next(it);
    }
    session->DomainName = Text(o.value(QLatin1String("domain")), session->DomainName);
    session->State = StateOf(o.value(QLatin1String("state")));
    session->WinStationName = Text(o.value(QLatin1String("station")), session->WinStationName);
    const int64_t second = int64_t(FileTimePerSecond);
    // Always set, so without "idleMinutes" the last input is now. At the limit of 1e9 minutes the
    // product is about 6e17, still well within 64 bits.
    session->Times.LastInputTime = int64_t(ctx.Now) - int64_t(Ranged(o, "idleMinutes", 0, 0, 1e9) * 60) * second;
    // A disconnected session gets a time even without the key, namely now. For other states it is
    // only set when the file gives one.
    if (o.contains(QLatin1String("disconnectedMinutesAgo")) || session->State == WtsConnectState::Disconnected)
        session->Times.DisconnectTime =
            int64_t(ctx.Now) - int64_t(Ranged(o, "disconnectedMinutesAgo", 0, 0, 1e9) * 60) * second;
    // A disconnected session counts as locked unless the file says otherwise. Without a user the
    // flag has no effect and the state stays unknown.
    const bool locked = Flag(o, "locked", session->State == WtsConnectState::Disconnected);
    if (!user.empty())
        session->SessionFlags = locked ? WtsSessionStateLock : WtsSessionStateUnlock;
    // Has to come before the "counters" object is read, so that a file can still give a session
    // that is not active counters of its own.
    if (session->State != WtsConnectState::Active)
        session->Counters = {};
    if (o.value(QLatin1String("client")).isObject())
    {
        session->Remote = true;
        ReadClient(o.value(QLatin1String("client")).toObject(), session->Client);
    }
    if (o.value(QLatin1String("counters")).isObject())
        ReadCounters(o.value(QLatin1String("counters")).toObject(), session->Counters);
    // Comes last because a process without an owner is registered under the session's domain and
    // user, and the domain may have been changed above.
    if (explicitProcesses)
        ReadProcesses(farm, server, o.value(QLatin1String("processes")).toArray(), session);
}

void ReadPerfData(const QJsonObject& o, SimPerfData& p)
{
    // The size is read before the free space, which is capped by it: with a size of 1000 and 5000
    // free, 1000 is stored. This also holds when the free space is the default. Up to 1e15 a
    // double is exact for whole numbers.
    p.DiskSizeMB = uint64_t(Ranged(o, "diskSizeMB", double(p.DiskSizeMB), 0, 1e15));
    p.DiskFreeMB = std::min(p.DiskSizeMB, uint64_t(Ranged(o, "diskFreeMB", double(p.DiskFreeMB), 0, 1e15)));
    p.DiskReadBytesPerSec = Number(o, "diskReadBytesPerSec", p.DiskReadBytesPerSec);
    p.DiskWriteBytesPerSec = Number(o, "diskWriteBytesPerSec", p.DiskWriteBytesPerSec);
    p.DiskBusyPercent = Number(o, "diskBusyPercent", p.DiskBusyPercent);
    p.DiskQueueLength = Number(o, "diskQueueLength", p.DiskQueueLength);
    p.PagefileUsagePercent = Number(o, "pagefileUsagePercent", p.PagefileUsagePercent);
    if (o.value(QLatin1String("adapters")).isArray())
    {
        // A list of adapters replaces the present ones, and an empty list removes them. The
        // missing objects below are added to those already there instead.
        p.Adapters.clear();
        for (const auto& value : o.value(QLatin1String("adapters")).toArray())
        {
            const QJsonObject a = value.toObject();
            p.Adapters.push_back(SimNetworkAdapter{Text(a.value(QLatin1String("name"))), Number(a, "receivedPerSec", 0),
                                                   Number(a, "sentPerSec", 0), Flag(a, "valid", true)});
        }
    }
    for (const auto& name : o.value(QLatin1String("missingObjects")).toArray())
        p.MissingObjects.push_back(Text(name));
}

// An integer, or null (also when the key is absent).
std::optional<int64_t> NullableInt(const QJsonObject& o, const char* key, std::optional<int64_t> absent)
{
    // Keeps absent and null apart, which Number does not: a virtual machine without an
    // "enabledState" gets 2, while one with null gets no value, so a file can simulate a property
    // the provider leaves empty.
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined())
        return absent;
    if (value.isNull())
        return std::nullopt;
    // The fallback of 0 is never used, as absent and null were handled above. The bounds stay
    // inside the 64-bit range of about 9.22e18, so the cast is defined.
    return int64_t(Ranged(o, key, 0, -9e18, 9e18));
}

// For the Hyper-V, broker and update roles the presence of a list switches the role on, so []
// means a role with nothing in it. A file without "roles" arrives here as an empty object and
// leaves these off.
void ReadRoles(const QJsonObject& o, SimServerRoles& roles)
{
    roles.HyperV = o.value(QLatin1String("hyperV")).isArray();
    for (const auto& value : o.value(QLatin1String("hyperV")).toArray())
    {
        const QJsonObject vm = value.toObject();
        roles.VirtualMachines.push_back(
            SimVirtualMachine{Text(vm.value(QLatin1String("name"))), NullableInt(vm, "enabledState", 2)});
    }
    roles.ConnectionBroker = o.value(QLatin1String("broker")).isArray();
    for (const auto& value : o.value(QLatin1String("broker")).toArray())
    {
        const QJsonObject host = value.toObject();
        roles.BrokerSessionHosts.push_back(SimBrokerSessionHost{Text(host.value(QLatin1String("name"))),
                                                                NullableInt(host, "serverState", std::nullopt)});
    }
    const QJsonObject site = o.value(QLatin1String("site")).toObject();
    roles.SiteCode = Text(site.value(QLatin1String("code")));
    for (const auto& value : site.value(QLatin1String("clients")).toArray())
    {
        const QJsonObject client = value.toObject();
        // Three outcomes: an absent key means active, null means unknown and is stored without a
        // value, and anything else is active only if it is true.
        const QJsonValue active = client.value(QLatin1String("active"));
        roles.SiteClients.push_back(SimSiteClient{
            Text(client.value(QLatin1String("name"))),
            active.isNull() ? std::nullopt : std::optional<bool>(active.isUndefined() || active.toBool())});
    }
    roles.UpdateServices = o.value(QLatin1String("updateServices")).isArray();
    for (const auto& value : o.value(QLatin1String("updateServices")).toArray())
    {
        const QJsonObject c = value.toObject();
        // A client without a text here is stored with no name at all, which is different from one
        // with an empty name.
        const QJsonValue name = c.value(QLatin1String("fullDomainName"));
        roles.UpdateClients.push_back(
            SimUpdateClient{name.isString() ? std::optional<std::u16string>(Text(name)) : std::nullopt,
                            Text(c.value(QLatin1String("ipAddress"))), Unsigned(c, "lastSyncMinutesAgo", 0)});
    }
}

// Accepts either the raw bit mask or a list of names combined with OR: ["server", "dc"] gives 0x2
// | 0x8, which is 10. Without the key, the default of SimBrowseEntry applies.
uint32_t BrowseTypesOf(const QJsonValue& value)
{
    if (value.isUndefined())
        return SimBrowseEntry().Types;
    if (value.isDouble())
    {
        // Checked by hand because the value is not looked up by a key, as Ranged needs. Negative
        // or too large numbers must not reach the cast.
        const double mask = value.toDouble();
        if (!(mask >= 0 && mask <= 4294967295.0))
            throw FarmFileError("browse types out of range");
        return uint32_t(mask);
    }
    static const std::pair<const char*, uint32_t> names[] = {
        {"workstation", 0x1}, {"server", 0x2}, {"sql", 0x4}, {"dc", 0x8}, {"bdc", 0x10}, {"terminal", 0x02000000}};
    uint32_t types = 0;
    // An empty list is valid and gives a mask of 0. A single unknown name refuses the whole file.
    for (const auto& item : value.toArray())
    {
        bool known = false;
        for (const auto& [text, bit] : names)
            if (item.toString().compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            {
                types |= bit;
                known = true;
            }
        if (!known)
            throw FarmFileError("unknown browse type \"" + item.toString().toStdString() + "\"");
    }
    return types;
}

// Every key is optional, so an empty object gives a list without entries. Duplicate entries are
// kept, in the order of the file.
SimBrowseList ReadBrowseList(const QJsonObject& o)
{
    SimBrowseList list;
    list.LocalDomain = Text(o.value(QLatin1String("localDomain")));
    list.PageSize = Unsigned(o, "pageSize", 0);
    list.Error = Unsigned(o, "error", 0);
    list.DomainEnumError = Unsigned(o, "domainEnumError", 0);
    for (const auto& value : o.value(QLatin1String("entries")).toArray())
    {
        const QJsonObject e = value.toObject();
        list.Entries.push_back(
            SimBrowseEntry{Text(e.value(QLatin1String("name"))), Text(e.value(QLatin1String("domain"))),
                           BrowseTypesOf(e.value(QLatin1String("types"))), Text(e.value(QLatin1String("comment")))});
    }
    return list;
}

// Builds the server as a local value and uses the farm for its clock, its seed and the
// registration of accounts. The basic properties are set before the sessions and processes are
// created. The caller adds the result to the farm.
SimServer ReadServer(SimFarm& farm, const QJsonObject& o)
{
    SimServer s;
    s.Name = Text(o.value(QLatin1String("name")));
    // The farm looks its servers up by name, so one without a name could not be addressed.
    if (s.Name.empty())
        throw FarmFileError("a server needs a \"name\"");
    for (const auto& alias : o.value(QLatin1String("aliases")).toArray())
        s.Aliases.push_back(Text(alias));
    s.Address = Text(o.value(QLatin1String("address")));
    s.DomainName = Text(o.value(QLatin1String("domain")), u"WORKGROUP");
    s.FarmName = Text(o.value(QLatin1String("farm")));
    s.Reachable = Flag(o, "reachable", true);
    s.LatencyMs = Unsigned(o, "latencyMs", 0);
    s.Down = Flag(o, "down", false);
    s.Dynamic = Flag(o, "dynamic", true);
    s.OsBuild = Unsigned(o, "osBuild", s.OsBuild);
    // The default goes from bytes to MiB and back. At the limit, 1e12 MiB are about 1.05e18 bytes,
    // which still fits in 64 bits.
    s.PhysicalMemory =
        uint64_t(Ranged(o, "memoryMB", double(s.PhysicalMemory) / double(BytesPerMiB), 0, 1e12)) * BytesPerMiB;
    // Each second hands out a second of time per processor: billions of them overflow the processor times
    // within minutes. Windows runs on at most 2048 logical processors.
    s.ProcessorCount = std::max<uint32_t>(1, uint32_t(Ranged(o, "processors", s.ProcessorCount, 0, 4096)));
    // A load outside 0 to 100 is pulled to the nearest end and not refused, so 150 becomes 100.
    s.Load = std::clamp(Number(o, "load", s.Load), 0.0, 100.0);
    s.MaxUsers = Unsigned(o, "maxUsers", s.MaxUsers);
    const uint64_t now = farm.NowFileTime();
    // The limit of a million hours is 3.6e16 units, about 114 years. With a present-day clock,
    // counted from 1601, the unsigned subtraction therefore stays above zero.
    s.BootTime = now - uint64_t(Ranged(o, "uptimeHours", 72, 0, 1e6) * 3600) * FileTimePerSecond;

    const QJsonValue sessions = o.value(QLatin1String("sessions"));
    const QJsonValue processes = o.value(QLatin1String("processes"));
    // With neither list, the server is filled with generated users. As soon as one of the lists is
    // given, even an empty one, the contents come from the file and "users" is not read here.
    if (!sessions.isArray() && !processes.isArray())
    {
        const uint32_t users = Unsigned(o, "users", 0);
        CheckCount("\"users\"", users, MaxUsersPerServer);
        farm.PopulateServer(s, users);
    }
    else
    {
        // The seed depends on the server's name and the farm's seed, not on the position in the
        // file, so inserting or moving a server does not change the generated details of the
        // others.
        SimRandom random(StableHash(FoldAscii(s.Name), farm.Seed() + 11));
        SimBuildContext ctx{farm, s, random, now};
        // The system sessions come first, so a session in the file with the same id overrides the
        // standard one.
        AddSystemSessions(ctx);
        // A list of the server's own replaces the standard system processes completely; nothing is
        // merged.
        if (processes.isArray())
            ReadProcesses(farm, s, processes.toArray(), nullptr);
        else
            AddSystemProcesses(ctx);
        CheckCount("sessions", uint64_t(sessions.toArray().size()), MaxUsersPerServer);
        for (const auto& session : sessions.toArray())
            ReadSession(farm, ctx, session.toObject());
    }
    // Placed after the server is populated, so that the file has the last word on these values.
    if (o.value(QLatin1String("perf")).isObject())
        ReadPerfData(o.value(QLatin1String("perf")).toObject(), s.Perf);
    for (const auto& name : o.value(QLatin1String("missingWmiClasses")).toArray())
        s.MissingWmiClasses.push_back(Text(name));
    ReadRoles(o.value(QLatin1String("roles")).toObject(), s.Roles);
    // Faults keep the order of the file. An entry without a "call" applies to SimCall::Any.
    for (const auto& value : o.value(QLatin1String("faults")).toArray())
    {
        const QJsonObject f = value.toObject();
        SimFault fault;
        fault.Call = CallOf(f.value(QLatin1String("call")).toString());
        fault.ErrorCode = Unsigned(f, "error", 0);
        fault.LatencyMs = Unsigned(f, "latencyMs", 0);
        fault.Block = Flag(f, "block", false);
        // The upper limit of 2e9 stays below the largest 32-bit signed value, 2147483647.
        fault.Times = int32_t(Ranged(f, "times", -1, -1, 2e9));
        s.Faults.push_back(fault);
    }
    return s;
}
} // namespace SimFarmBuilder

using namespace SimFarmBuilder;

// The same seed and count give the same choice of hosts. A count of 0 returns an empty farm.
std::shared_ptr<SimFarm> GenerateFarm(uint64_t seed, uint32_t serverCount, std::shared_ptr<ITimeSource> time)
{
    auto farm = std::make_shared<SimFarm>(seed, std::move(time));
    // The constant differs from the one in DemoFarm, so the two draw different sequences from the
    // same seed.
    SimRandom random(seed ^ 0xA0761D6478BD642Full);
    for (uint32_t i = 1; i <= serverCount; ++i)
    {
        const std::u16string address =
            u"127.30." + ToU16(std::to_string(i / 250)) + u"." + ToU16(std::to_string(i % 250 + 1));
        farm->AddServer(GeneratedServer(*farm, random, u"SIM-RDSH" + Padded(i, 3), u"SIMLAB", u".simlab.test",
                                        u"Simulation", address));
    }
    return farm;
}

// The steps depend on each other: the hosts with their sessions come first, then the roles and
// profiles that are attached to them, and at the end the directory, which takes its users and
// computers from the finished farm.
std::shared_ptr<SimFarm> DemoFarm(uint64_t seed, std::shared_ptr<ITimeSource> time)
{
    auto farm = std::make_shared<SimFarm>(seed, std::move(time));
    SimRandom random(seed ^ 0xE7037ED1A0B428DBull);
    uint32_t group = 0;
    for (const DemoGroup& g : DemoGroups)
    {
        // Raised before its first use, so the groups count from 1 and London gets 127.10.1.x.
        ++group;
        for (uint32_t i = 1; i <= g.Count; ++i)
        {
            const std::u16string address = u"127.10." + ToU16(std::to_string(group)) + u"." + ToU16(std::to_string(i));
            farm->AddServer(GeneratedServer(*farm, random, std::u16string(g.Prefix) + Padded(i, 2), u"HALDEN",
                                            u".halden.corp", g.Farm, address));
        }
    }
    AddDemoRolesAndBrowseList(*farm);
    AddDemoUserProfiles(*farm);
    farm->SetDirectory(DemoDirectory(*farm));
    return farm;
}

// Derives a directory from the farm so that the two agree: each session user and each host gets an
// entry. Links are stored at both ends, such as member with memberOf and manager with
// directReports, and the two ends are computed separately, so they have to be changed together.
std::shared_ptr<SimDirectory> DemoDirectory(SimFarm& farm)
{
    auto directory = std::make_shared<SimDirectory>(u"halden.corp", u"HALDEN", u"dc01.halden.corp");
    const std::u16string context = directory->NamingContext();
    const std::u16string domainSid = u"S-1-5-21-1004336348-1177238915-682003330-";
    const int64_t now = int64_t(farm.NowFileTime());
    // One day in units of 100 ns: 86400 seconds times 10000000.
    const int64_t day = 864000000000LL;
    // This and guidSeed advance with each entry that base() creates. The order of creation thus
    // decides SIDs, GUIDs and dates, and a new entry in the middle shifts those of all later ones.
    uint32_t rid = 1100;
    uint64_t guidSeed = 1;
    const auto utf8 = [](const std::u16string& text) { return DirectoryTextToUtf8(text); };
    const auto created = [&](int64_t daysAgo)
    {
        // whenCreated as generalized time, from the FILETIME of that day.
        const int64_t fileTime = now - daysAgo * day;
        // From 100 ns units since 1601 to seconds since 1970; 11644473600 is the number of seconds
        // between the two.
        const int64_t seconds = fileTime / 10000000 - 11644473600LL;
        const int64_t days = seconds / 86400;
        // Turns a day number into a calendar date with integers alone. Days are counted from 1
        // March of year 0 in blocks of 400 years, or 146097 days, so that the leap day falls at
        // the end of a year. Day 0 gives z = 719468, era 4, year 369 of the era, doy 306 and mp
        // 10, which is 1 January 1970.
        int64_t z = days + 719468;
        const int64_t era = z / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const int64_t m = mp < 10 ? mp + 3 : mp - 9;
        // January and February belong to the year that began in the previous March, so they need
        // one added.
        const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        // The seconds since midnight, split up below: 3661 becomes 01, 01 and 01.
        const int64_t rest = seconds % 86400;
        char text[96]; // room for any int64_t fields, so the compiler can prove nothing is cut
        std::snprintf(text, sizeof text, "%04lld%02lld%02lld%02lld%02lld%02lld.0Z", (long long)y, (long long)m,
                      (long long)d, (long long)(rest / 3600), (long long)(rest / 60 % 60), (long long)(rest % 60));
        return std::string(text);
    };
    // Creates the attributes users, groups and computers share. The caller adds its own and then
    // stores the entry with Put.
    const auto base = [&](const std::u16string& dn, const std::u16string& cn, const std::u16string& category,
                          std::vector<std::string> classes)
    {
        SimDirectoryEntry entry;
        entry.Dn = dn;
        entry.Set(u"objectClass", std::move(classes));
        entry.Set(u"objectCategory", {utf8(category)});
        entry.Set(u"cn", {utf8(cn)});
        // Spreads the dates by rid: 1100 gives 400 + 200, so created 600 days ago, and changed
        // today. Creation is at least 400 days back and the change at most 19, so the order of the
        // two is always plausible.
        entry.Set(u"whenCreated", {created(400 + rid % 300)});
        entry.Set(u"whenChanged", {created(rid % 20)});
        // The rid is raised only here, after the two dates have used it.
        entry.Set(u"objectSid", {SidBytes(domainSid + ToU16(std::to_string(rid++)))});
        entry.Set(u"objectGUID", {GuidBytes(guidSeed++)});
        return entry;
    };

    const std::u16string groupsOu = u"OU=Groups,OU=Halden," + context;
    const std::u16string usersOu = u"OU=Staff,OU=Users,OU=Halden," + context;
    const std::u16string serversOu = u"OU=Session Hosts,OU=Servers,OU=Halden," + context;
    // The group names are fixed before the groups exist, because users and hosts refer to them
    // first.
    const std::u16string staffGroup = u"CN=Halden Staff," + groupsOu;
    const std::u16string rdsUsers = u"CN=RDS Users," + groupsOu;
    const std::u16string rdsHosts = u"CN=RDS Hosts," + groupsOu;

    // The session users, each once, in the order the servers show them.
    std::vector<std::u16string> accounts;
    for (const std::u16string& name : farm.ServerNames())
        if (const auto server = farm.Server(name))
            for (const auto& [id, session] : server->Sessions)
                if (!session.UserName.empty() &&
                    std::find(accounts.begin(), accounts.end(), session.UserName) == accounts.end())
                    accounts.push_back(session.UserName);
    static const char16_t* const Departments[] = {u"Finance", u"Sales", u"Engineering", u"Support"};
    static const char16_t* const Titles[] = {u"Director", u"Team Lead", u"Specialist", u"Analyst"};
    std::vector<std::u16string> userDns;
    std::vector<std::u16string> members;
    std::vector<SimDirectoryEntry> users;
    for (size_t i = 0; i < accounts.size(); ++i)
    {
        const std::u16string& account = accounts[i];
        // Turns a name such as jkeller into J. Keller. A single letter is left as it is.
        std::u16string display = account;
        if (display.size() > 1)
        {
            display = std::u16string(1, char16_t(std::toupper(display[0]))) + u". " +
                      std::u16string(1, char16_t(std::toupper(display[1]))) + display.substr(2);
        }
        std::u16string dn = u"CN=";
        dn.append(display).append(u",").append(usersOu);
        userDns.push_back(dn);
        SimDirectoryEntry user = base(dn, display, u"person", {"top", "person", "organizationalPerson", "user"});
        // The department groups further down pick their members by the same i % 4.
        const std::u16string department = Departments[i % 4];
        user.Set(u"sAMAccountName", {utf8(account)});
        user.Set(u"userPrincipalName", {utf8(account + u"@halden.corp")});
        user.Set(u"displayName", {utf8(display)});
        // The first user is the director, users 1 to 3 are team leads, and from 4 on the index
        // alternates between 2 and 3: user 4 is a specialist and user 5 an analyst.
        user.Set(u"title", {utf8(Titles[std::min<size_t>(3, i == 0 ? 0 : (i < 4 ? 1 : 2 + i % 2))])});
        user.Set(u"department", {utf8(department)});
        user.Set(u"company", {"Halden Corp"});
        user.Set(u"mail", {utf8(account + u"@halden.example")});
        user.Set(u"telephoneNumber", {"+44 20 7946 " + std::to_string(1000 + i)});
        user.Set(u"physicalDeliveryOfficeName", {i % 3 == 0 ? "London" : i % 3 == 1 ? "Munich" : "Development"});
        // Builds a tree in which everyone leads up to four people: users 1 to 4 report to user 0,
        // and users 5 to 8 to user 1. The manager always has a lower index, so the name is already
        // in userDns.
        if (i > 0)
            user.Set(u"manager", {utf8(userDns[(i - 1) / 4])});
        std::u16string departmentDn = u"CN=";
        departmentDn.append(department).append(u",").append(groupsOu);
        user.Set(u"memberOf", {utf8(rdsUsers), utf8(departmentDn)});
        // 512 is a normal account. Every seventeenth user, first the one with index 16, has 66048,
        // which adds the flag 65536 for a password that does not expire.
        user.Set(u"userAccountControl", {i % 17 == 16 ? "66048" : "512"});
        // The largest signed 64-bit value, which stands for an account that never expires.
        user.Set(u"accountExpires", {"9223372036854775807"});
        user.Set(u"pwdLastSet", {LargeText(now - int64_t(i % 60 + 1) * day)});
        user.Set(u"lastLogonTimestamp", {LargeText(now - int64_t(i % 5) * day)});
        // Matches pwdLastSet: user 0 changed the password 1 day ago and has 90 days left, user 59
        // changed it 60 days ago and has 31 left, so the sum is always 91.
        user.Set(u"msDS-UserPasswordExpiryTimeComputed", {LargeText(now + int64_t(90 - i % 60) * day)});
        user.Set(u"msDS-User-Account-Control-Computed", {"0"});
        members.push_back(dn);
        users.push_back(std::move(user));
    }
    // Direct reports, now that every manager is known.
    for (size_t m = 0; m < users.size(); ++m)
    {
        std::vector<std::string> reports;
        // The reverse of (i - 1) / 4: manager 0 gets users 1 to 4 and manager 1 gets 5 to 8. The
        // second condition ends the last, incomplete team.
        for (size_t i = 4 * m + 1; i <= 4 * m + 4 && i < userDns.size(); ++i)
            reports.push_back(utf8(userDns[i]));
        if (!reports.empty())
            users[m].Set(u"directReports", std::move(reports));
        // Empties users[m], which is harmless to later passes because they take the names from
        // userDns.
        directory->Put(std::move(users[m]));
    }

    // Groups: every session user is in "RDS Users", which is nested in "Halden Staff".
    SimDirectoryEntry rdsUsersGroup = base(rdsUsers, u"RDS Users", u"group", {"top", "group"});
    std::vector<std::string> memberValues;
    memberValues.reserve(members.size());
    for (const std::u16string& dn : members)
        memberValues.push_back(utf8(dn));
    rdsUsersGroup.Set(u"member", memberValues);
    // The other end of this nesting is the member value of "Halden Staff" below.
    rdsUsersGroup.Set(u"memberOf", {utf8(staffGroup)});
    directory->Put(std::move(rdsUsersGroup));
    SimDirectoryEntry staff = base(staffGroup, u"Halden Staff", u"group", {"top", "group"});
    staff.Set(u"member", {utf8(rdsUsers)});
    directory->Put(std::move(staff));
    for (const char16_t* department : Departments)
    {
        SimDirectoryEntry group =
            base(u"CN=" + std::u16string(department) + u"," + groupsOu, department, u"group", {"top", "group"});
        std::vector<std::string> values;
        // Compares pointers, not text. That works because department comes from the same array; a
        // string from elsewhere would not match, even with the same letters.
        for (size_t i = 0; i < userDns.size(); ++i)
            if (Departments[i % 4] == department)
                values.push_back(utf8(userDns[i]));
        group.Set(u"member", values);
        directory->Put(std::move(group));
    }

    // Computers: the session hosts, the domain controller and a retired, disabled workstation.
    std::vector<std::string> hostMembers;
    // Stores a computer and also notes its name in hostMembers. The "RDS Hosts" group must
    // therefore be built after the last call, or it would miss members whose memberOf names it.
    const auto computer = [&](const std::u16string& name, const std::u16string& ou, const char* flags,
                              const std::u16string& description, const std::u16string& location)
    {
        const std::u16string dn = u"CN=" + name + u"," + ou;
        SimDirectoryEntry entry =
            base(dn, name, u"computer", {"top", "person", "organizationalPerson", "user", "computer"});
        std::u16string lower = name;
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        entry.Set(u"name", {utf8(name)});
        // Active Directory ends the account name of a computer with a dollar sign.
        entry.Set(u"sAMAccountName", {utf8(name + u"$")});
        entry.Set(u"dNSHostName", {utf8(lower + u".halden.corp")});
        entry.Set(u"description", {utf8(description)});
        entry.Set(u"operatingSystem", {"Windows Server 2022 Datacenter"});
        entry.Set(u"operatingSystemVersion", {"10.0 (20348)"});
        entry.Set(u"location", {utf8(location)});
        entry.Set(u"userAccountControl", {flags});
        // 516 is the primary group of domain controllers and 515 that of other computers. The
        // flags 532480 are 524288 + 8192, and the 8192 marks a domain controller.
        entry.Set(u"primaryGroupID", {std::string(flags) == "532480" ? "516" : "515"});
        entry.Set(u"servicePrincipalName", {utf8(u"TERMSRV/" + name), utf8(u"HOST/" + lower + u".halden.corp")});
        // The sum of the bits 4, 8 and 16, for RC4, AES-128 and AES-256.
        entry.Set(u"msDS-SupportedEncryptionTypes", {"28"});
        entry.Set(u"lastLogonTimestamp", {LargeText(now - 2 * day)});
        entry.Set(u"pwdLastSet", {LargeText(now - 12 * day)});
        entry.Set(u"msLAPS-PasswordExpirationTime", {LargeText(now + 18 * day)});
        // A farm without signed-in users has no one to name here, and front() of an empty vector
        // is undefined.
        if (!userDns.empty())
            entry.Set(u"managedBy", {utf8(userDns.front())});
        entry.Set(u"memberOf", {utf8(rdsHosts)});
        hostMembers.push_back(utf8(dn));
        directory->Put(std::move(entry));
    };
    for (const std::u16string& name : farm.ServerNames())
        if (const auto server = farm.Server(name))
            computer(server->Name, serversOu, "4096", u"Session host (" + server->FarmName + u")", server->FarmName);
    // Has the same host name as the controller the directory was created with, dc01.halden.corp.
    computer(u"DC01", u"OU=Domain Controllers," + context, "532480", u"Domain controller", u"London");
    // 4098 is 4096, an ordinary computer account, plus 2, which disables it.
    computer(u"LAB-OLD01", u"OU=Retired,OU=Halden," + context, "4098", u"Old lab workstation", u"Lab");
    SimDirectoryEntry hosts = base(rdsHosts, u"RDS Hosts", u"group", {"top", "group"});
    hosts.Set(u"member", hostMembers);
    directory->Put(std::move(hosts));
    return directory;
}

// Returns null with a text in error when the document is refused or the load is stopped; on
// success error is left untouched. Only FarmFileError is caught, so other exceptions reach the
// caller. A null stop means the load can't be interrupted.
std::shared_ptr<SimFarm> BuildFarm(const QJsonValue& document, std::string& error, std::shared_ptr<ITimeSource> time,
                                   const std::atomic<bool>* stop)
{
    // Besides answering the question it fills in error, so a caller that gets true only has to
    // return null.
    const auto stopped = [&]
    {
        if (!stop || !stop->load())
            return false;
        error = FarmLoadStopped;
        return true;
    };
    if (stopped())
        return nullptr;
    if (!document.isObject() || !document.toObject().value(QLatin1String("servers")).isArray())
    {
        error = "a farm file is an object with a \"servers\" list";
        return nullptr;
    }
    const QJsonObject root = document.toObject();
    try
    {
        // The limit lies just below 2 to the power of 64, about 1.845e19, so the cast is defined.
        // JSON numbers are doubles, so very large seeds are rounded to the nearest one.
        auto farm = std::make_shared<SimFarm>(uint64_t(Ranged(root, "seed", 1, 0, 1.8e19)), std::move(time));
        farm->SetLocalSessionId(Unsigned(root, "localSessionId", farm->LocalSessionId()));
        for (const auto& value : root.value(QLatin1String("accounts")).toArray())
        {
            const QJsonObject a = value.toObject();
            // The bytes are not used afterwards; the conversion only tests whether the text is a
            // valid SID.
            std::vector<uint8_t> bytes;
            const std::u16string sid = Text(a.value(QLatin1String("sid")));
            if (!ConvertStringSidToSid(sid, bytes))
                throw FarmFileError("account with a bad \"sid\"");
            farm->AddAccount(sid, Text(a.value(QLatin1String("domain"))), Text(a.value(QLatin1String("name"))));
        }
        int index = 0;
        const QJsonArray servers = root.value(QLatin1String("servers")).toArray();
        CheckCount("servers", uint64_t(servers.size()), MaxServers);
        uint64_t users = 0;
        for (const auto& value : servers)
        {
            // Checked before each server, so a stop takes effect once the current one is finished.
            // The half-built farm is freed when its pointer goes out of scope.
            if (stopped())
                return nullptr;
            ++index;
            // The inner handler only puts the server's number, counted from 1, in front of the
            // message, as in "server 3: a session needs an "id"". The outer one then reports it.
            try
            {
                const QJsonObject server = value.toObject();
                // Counts what the file asks for: the listed sessions or, without such a list, the
                // "users" number.
                users += server.value(QLatin1String("sessions")).isArray()
                             ? uint64_t(server.value(QLatin1String("sessions")).toArray().size())
                             : uint64_t(Unsigned(server, "users", 0));
                farm->AddServer(ReadServer(*farm, server));
                // Tested after each server, so a file over the limit fails early: with 5000 users
                // each, 40 servers reach exactly 200000 and pass, and the next one ends the load.
                CheckCount("users of the farm", users, MaxFarmUsers);
            }
            catch (const FarmFileError& e)
            {
                throw FarmFileError("server " + std::to_string(index) + ": " + e.what());
            }
        }
        // Set even when the file has no "browse" object; the list is then empty.
        farm->SetBrowseList(ReadBrowseList(root.value(QLatin1String("browse")).toObject()));
        return farm;
    }
    catch (const FarmFileError& e)
    {
        error = e.what();
        return nullptr;
    }
}
} // namespace platform::sim
