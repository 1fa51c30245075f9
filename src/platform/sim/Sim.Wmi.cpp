/*
 * Answers WMI queries, method calls and deletions for the simulated servers from one table of
 * class definitions. ConnectServer checks the server and the namespace and hands out a
 * SimWmiServices, whose operations go through ServeCall and look the class up again on the server
 * as it is then. ExecQuery parses the WQL text first, then filters the rows the class builds and
 * turns them into objects with paths. ExecMethod and DeleteInstance find their object by building
 * the same paths again and comparing. Results leave through WmiAnswer, which also sets the last
 * error.
 */
#include "Sim.Wmi.h"

#include "Platform.Errors.h"
#include "Platform.Text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace platform::sim
{
namespace SimWmiDetail
{
using TRows = std::vector<std::vector<WmiValue>>; // one row per object, values in the class's property order
// A method: reads the input parameters, changes the server, fills the output parameters and answers an HRESULT.
using TMethod = std::function<HResult(SimServer&, const WmiObject& in, WmiProperties& out)>;

// One entry of the class table. Objects builds its rows from the server's current state at each
// call, and a row needs one value for each entry of Properties in the same order, because selected
// columns, conditions and keys are all read by index. A new property must therefore be added at
// the same place in both.
struct ClassDef
{
    const char16_t* Name;
    std::vector<std::u16string> Properties;
    // Whether the server has the class in the namespace (folded); a role's namespace exists only on
    // a server with that role.
    std::function<bool(const SimServer&, const std::u16string&)> InNamespace;
    std::function<TRows(const SimServer&)> Objects;
    // A key given here must also stand in Properties, because PathOf reads the row at that
    // property's index.
    std::u16string KeyProperty;                              // empty: a singleton (Class=@)
    std::vector<std::pair<std::u16string, TMethod>> Methods; // of the class's objects
};

// An empty optional becomes a null value, which fails a WHERE condition on that property whether
// it uses = or <>.
template <typename T> WmiValue OrNull(const std::optional<T>& value)
{
    return value ? WmiValue(*value) : WmiValue();
}

// The parameter type turns flags and small integers into a signed 64-bit number, so they enter the
// value as that alternative and not as a boolean or an unsigned number.
WmiValue Int(int64_t value)
{
    return WmiValue(value);
}

WmiValue Text(const std::u16string& value)
{
    return WmiValue(value);
}

const std::u16string TerminalServicesNamespace = u"root\\cimv2\\terminalservices";

// The constant is lower case, so ns must already be folded. A server without Terminal Services has
// none of these classes and, with them, no such namespace.
bool InTerminalServices(const SimServer& s, const std::u16string& ns)
{
    return s.TerminalServices.Installed && ns == TerminalServicesNamespace;
}

// An unsigned 32-bit input parameter; false when it is missing or not a number.
bool InputUInt(const WmiObject& in, const char16_t* name, uint64_t& value)
{
    const WmiValue* v = in.Property(name);
    const std::optional<uint64_t> number = v ? WmiValueToUInt64(*v) : std::nullopt;
    // The value is written only on success; 4294967296 is refused because it is one above the
    // 32-bit range.
    if (!number || *number > 0xFFFFFFFFu)
        return false;
    value = *number;
    return true;
}

// Two results are kept apart: S_OK says that the method ran, and the ReturnValue output parameter
// carries the method's own code. A nonzero code therefore still reaches the caller together with
// the output parameters.
HResult ReturnValue(WmiProperties& out, uint32_t value)
{
    out.emplace_back(u"ReturnValue", WmiValue(uint64_t(value)));
    return S_OK;
}

// The Flags parameter of a Win32Shutdown call; 0 when missing.
int64_t ShutdownFlags(const WmiObject& in)
{
    // The method in the table and ExecMethod both read the flags here, so the recorded request and
    // the action that follows agree.
    const WmiValue* flags = in.Property(u"Flags");
    const std::optional<uint64_t> number = flags ? WmiValueToUInt64(*flags) : std::nullopt;
    return number ? int64_t(*number) : 0;
}

// The functions in the table capture nothing and work only on the server passed to them, so one
// table serves all servers and farms. FindClass hands out pointers into it, which stay valid
// because it is neither changed nor destroyed.
const std::vector<ClassDef>& Classes()
{
    // Never destroyed: a collector left running at exit may still query the farm.
    static const auto* const classes = new std::vector<ClassDef>{
        {u"Win32_OperatingSystem",
         {u"TotalVisibleMemorySize", u"Primary"},
         [](const SimServer&, const std::u16string& ns) { return ns == u"root\\cimv2"; },
         [](const SimServer& s) {
             // The property is in KiB: a server with 8589934592 bytes (8 GiB) reports 8388608.
             return TRows{{WmiValue(uint64_t(s.PhysicalMemory / 1024)), WmiValue(true)}};
         },
         u"",
         // Flags 0/4 log off (nothing changes here), 1/5 and 8/12 shut the server down, 2/6 restart it
         // (ExecMethod does that once the server's lock is released). The server records the flags.
         {{u"Win32Shutdown",
           [](SimServer& s, const WmiObject& in, WmiProperties& out) -> HResult
           {
               // A call without the Flags parameter is recorded as 0, the same as a plain log off.
               s.PowerRequests.push_back(ShutdownFlags(in));
               out.emplace_back(u"ReturnValue", WmiValue(int64_t(0)));
               return S_OK;
           }}}},
        {u"Msvm_ComputerSystem",
         {u"ElementName", u"EnabledState", u"Caption"},
         [](const SimServer& s, const std::u16string& ns)
         { return s.Roles.HyperV && ns == u"root\\virtualization\\v2"; },
         [](const SimServer& s)
         {
             // The first row is the server itself and the virtual machines follow. Caption is the
             // property that tells them apart, so a query for the machines alone has to filter on
             // it.
             TRows rows{{WmiValue(s.Name), WmiValue(int64_t(2)), WmiValue(std::u16string(u"Hosting Computer System"))}};
             for (const SimVirtualMachine& vm : s.Roles.VirtualMachines)
                 rows.push_back(
                     {WmiValue(vm.Name), OrNull(vm.EnabledState), WmiValue(std::u16string(u"Virtual Machine"))});
             return rows;
         },
         u"ElementName",
         {}},
        {u"Win32_RDSHServer",
         {u"Name", u"ServerState"},
         [](const SimServer& s, const std::u16string& ns)
         { return s.Roles.ConnectionBroker && ns == u"root\\cimv2\\rdms"; },
         [](const SimServer& s)
         {
             // A host with no state set has a null ServerState: it shows up in a query without
             // conditions, but a WHERE on ServerState leaves it out.
             TRows rows;
             for (const SimBrokerSessionHost& host : s.Roles.BrokerSessionHosts)
                 rows.push_back({WmiValue(host.Name), OrNull(host.ServerState)});
             return rows;
         },
         u"Name",
         {}},
        {u"SMS_R_System",
         {u"Name", u"Active"},
         [](const SimServer& s, const std::u16string& ns)
         { return !s.Roles.SiteCode.empty() && ns == FoldAscii(u"root\\sms\\site_" + s.Roles.SiteCode); },
         [](const SimServer& s)
         {
             // A site without clients gives no rows, and the query still succeeds.
             TRows rows;
             for (const SimSiteClient& client : s.Roles.SiteClients)
                 rows.push_back({WmiValue(client.Name), OrNull(client.Active)});
             return rows;
         },
         u"Name",
         {}},
        {u"Win32_TerminalServiceSetting",
         {u"ServerName", u"AllowTSConnections", u"LicensingType"},
         InTerminalServices,
         [](const SimServer& s) {
             // AllowTSConnections is a number here, not a boolean, so "AllowTSConnections = 1" can
             // match while "AllowTSConnections = true" does not.
             return TRows{{Text(s.Name), Int(s.TerminalServices.AllowTSConnections ? 1 : 0), Int(4)}};
         },
         u"",
         {{u"SetAllowTSConnections",
           [](SimServer& s, const WmiObject& in, WmiProperties& out) -> HResult
           {
               uint64_t allow = 0, firewall = 0;
               // Both parameters are required and must be 0 or 1. They are checked before anything
               // is stored, so a bad second parameter does not leave the first one applied.
               if (!InputUInt(in, u"AllowTSConnections", allow) ||
                   !InputUInt(in, u"ModifyFirewallException", firewall) || allow > 1 || firewall > 1)
                   return WBEM_E_INVALID_PARAMETER;
               // A nonzero configured code plays a method that ran but refused: both settings stay
               // as they were and the code goes back as ReturnValue.
               if (s.TerminalServices.SetAllowReturnValue == 0)
               {
                   s.TerminalServices.AllowTSConnections = allow == 1;
                   s.TerminalServices.FirewallException = firewall == 1;
               }
               return ReturnValue(out, s.TerminalServices.SetAllowReturnValue);
           }},
          {u"GetSpecifiedLicenseServerList",
           [](SimServer& s, const WmiObject&, WmiProperties& out) -> HResult
           {
               out.emplace_back(u"SpecifiedLSList", WmiValue(WmiStringArray(s.TerminalServices.LicenseServers)));
               return ReturnValue(out, 0);
           }},
          {u"GetGracePeriodDays",
           [](SimServer& s, const WmiObject&, WmiProperties& out) -> HResult
           {
               // Without a configured number of days, DaysLeft is null although ReturnValue is
               // still 0, so callers have to look at both.
               out.emplace_back(u"DaysLeft", OrNull(s.TerminalServices.GraceDaysLeft));
               return ReturnValue(out, 0);
           }}}},
        {u"Win32_TSGeneralSetting",
         {u"TerminalName", u"UserAuthenticationRequired", u"SecurityLayer", u"MinEncryptionLevel", u"CertificateName",
          u"PolicySourceSecurityLayer", u"PolicySourceMinEncryptionLevel"},
         InTerminalServices,
         [](const SimServer& s)
         {
             const SimTerminalServices& t = s.TerminalServices;
             // There is one row with a fixed terminal name, so the object's path is
             // Win32_TSGeneralSetting.TerminalName="RDP-Tcp" on each server that has the class.
             return TRows{{Text(u"RDP-Tcp"), Int(t.UserAuthenticationRequired ? 1 : 0), Int(t.SecurityLayer),
                           Int(t.MinEncryptionLevel), Text(t.CertificateName), Int(t.PolicySourceSecurityLayer),
                           Int(t.PolicySourceMinEncryptionLevel)}};
         },
         u"TerminalName",
         {}},
        {u"Win32_TSRemoteControlSetting",
         {u"TerminalName", u"LevelOfControl", u"PolicySourceLevelOfControl"},
         InTerminalServices,
         [](const SimServer& s)
         {
             return TRows{{Text(u"RDP-Tcp"), Int(s.TerminalServices.LevelOfControl),
                           Int(s.TerminalServices.PolicySourceLevelOfControl)}};
         },
         u"TerminalName",
         {{u"RemoteControl",
           [](SimServer& s, const WmiObject& in, WmiProperties& out) -> HResult
           {
               uint64_t level = 0;
               if (!InputUInt(in, u"LevelOfControl", level))
                   return WBEM_E_INVALID_PARAMETER;
               // The level is stored only when the configured code is 0. The next query then shows
               // it, while PolicySourceLevelOfControl keeps its value.
               if (s.TerminalServices.RemoteControlReturnValue == 0)
                   s.TerminalServices.LevelOfControl = int64_t(level);
               return ReturnValue(out, s.TerminalServices.RemoteControlReturnValue);
           }}}},
        {u"Win32_TSSessionSetting",
         {u"TerminalName", u"ActiveSessionLimit", u"DisconnectedSessionLimit", u"IdleSessionLimit",
          u"PolicySourceActiveSessionLimit", u"PolicySourceDisconnectedSessionLimit", u"PolicySourceIdleSessionLimit"},
         InTerminalServices,
         [](const SimServer& s)
         {
             const SimTerminalServices& t = s.TerminalServices;
             // The limits are unsigned and the policy sources signed; Matches handles both, so a
             // numeric condition works on either kind.
             return TRows{{Text(u"RDP-Tcp"), WmiValue(uint64_t(t.ActiveSessionLimit)),
                           WmiValue(uint64_t(t.DisconnectedSessionLimit)), WmiValue(uint64_t(t.IdleSessionLimit)),
                           Int(t.PolicySourceActiveSessionLimit), Int(t.PolicySourceDisconnectedSessionLimit),
                           Int(t.PolicySourceIdleSessionLimit)}};
         },
         u"TerminalName",
         {}},
        {u"Win32_TSClientSetting",
         {u"TerminalName", u"DriveMapping", u"ClipboardMapping", u"WindowsPrinterMapping", u"AudioMapping",
          u"COMPortMapping", u"ColorDepth", u"PolicySourceDriveMapping", u"PolicySourceClipboardMapping",
          u"PolicySourceWindowsPrinterMapping", u"PolicySourceAudioMapping", u"PolicySourceCOMPortMapping",
          u"PolicySourceColorDepth"},
         InTerminalServices,
         [](const SimServer& s)
         {
             const SimTerminalServices& t = s.TerminalServices;
             // Each of the five mappings is null when the server leaves it unset, which differs
             // from a stored 0; the colour depth and the policy sources have a value in any case.
             return TRows{{Text(u"RDP-Tcp"), OrNull(t.DriveMapping), OrNull(t.ClipboardMapping),
                           OrNull(t.WindowsPrinterMapping), OrNull(t.AudioMapping), OrNull(t.COMPortMapping),
                           Int(t.ColorDepth), Int(t.PolicySourceDriveMapping), Int(t.PolicySourceClipboardMapping),
                           Int(t.PolicySourceWindowsPrinterMapping), Int(t.PolicySourceAudioMapping),
                           Int(t.PolicySourceCOMPortMapping), Int(t.PolicySourceColorDepth)}};
         },
         u"TerminalName",
         {}},
        {u"Win32_UserProfile",
         {u"SID", u"LocalPath", u"Special", u"Loaded", u"HealthStatus", u"Status", u"LastUseTime", u"refCount"},
         [](const SimServer&, const std::u16string& ns) { return ns == u"root\\cimv2"; },
         [](const SimServer& s)
         {
             TRows rows;
             // One row per profile, in the order of UserProfiles. DeleteInstance uses a row's
             // index as the index of the profile, so skipping or sorting rows here would make it
             // delete the wrong one.
             for (const SimUserProfile& p : s.UserProfiles)
                 rows.push_back({Text(p.Sid), Text(p.LocalPath), WmiValue(p.Special), WmiValue(p.Loaded),
                                 OrNull(p.HealthStatus), Int(p.Status),
                                 p.LastUseTime.empty() ? WmiValue() : Text(p.LastUseTime), Int(p.RefCount)});
             return rows;
         },
         u"SID",
         {}},
        {u"Win32_TSLicenseKeyPack",
         {u"KeyPackId", u"ProductVersion", u"ProductVersionID", u"KeyPackType", u"TotalLicenses", u"IssuedLicenses",
          u"AvailableLicenses", u"ExpirationDate", u"TypeAndModel"},
         [](const SimServer& s, const std::u16string& ns)
         { return s.TerminalServices.LicenseServer && ns == u"root\\cimv2"; },
         [](const SimServer& s)
         {
             TRows rows;
             for (const SimLicenseKeyPack& pack : s.TerminalServices.KeyPacks)
                 rows.push_back(
                     {WmiValue(uint64_t(pack.KeyPackId)), Text(pack.ProductVersion), Text(pack.ProductVersionID),
                      Int(pack.KeyPackType), WmiValue(uint64_t(pack.TotalLicenses)),
                      WmiValue(uint64_t(pack.IssuedLicenses)), WmiValue(uint64_t(pack.AvailableLicenses)),
                      pack.ExpirationDate.empty() ? WmiValue() : Text(pack.ExpirationDate), Text(pack.TypeAndModel)});
             return rows;
         },
         u"KeyPackId",
         {}},
    };
    return *classes;
}

// The last error is set on success too, so S_OK replaces the code that an earlier failed call left
// behind.
HResult WmiAnswer(HResult hr)
{
    SetLastError(hr);
    return hr;
}

// One condition of a WHERE clause: "Property = 'text'" (or "text"), or a comparison with a whole
// number ("KeyPackType <> 4"); "=" and "<>" (also "!=").
struct Condition
{
    std::u16string Property;
    bool NotEqual = false;
    // At most one of Numeric and IsBoolean is set; with neither, the condition compares Text.
    bool Numeric = false;
    std::u16string Text;
    int64_t Number = 0;
    bool Boolean = false;
    bool IsBoolean = false;
};

using WhereClause = std::vector<Condition>; // joined by AND; empty: no condition

// At most 18 digits are taken, so the value stays below 10^18 and cannot overflow 64 bits. A lone
// "-" and an empty text are refused. After a failure the value may hold the digits read so far, as
// 12 for "12a".
bool ParseNumber(const std::u16string& text, int64_t& value)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        i = 1;
    if (i >= text.size() || text.size() - i > 18)
        return false;
    value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i] - u'0');
    }
    if (negative)
        value = -value;
    return true;
}

bool ParseCondition(const std::u16string& text, Condition& condition)
{
    // The first operator character splits the condition, so operator characters inside the literal
    // do no harm. In "KeyPackType <> 4" it is found at index 12 and, with a length of 2, leaves "
    // 4" as the literal.
    size_t op = text.find_first_of(u"=<!");
    if (op == std::u16string::npos)
        return false;
    size_t opLength = 1;
    // The two-character operators are tried first. After them only "=" may stand, so "<", "!" and
    // "<=" are refused.
    if (text.compare(op, 2, u"<>") == 0 || text.compare(op, 2, u"!=") == 0)
    {
        condition.NotEqual = true;
        opLength = 2;
    }
    else if (text[op] != u'=')
        return false;
    condition.Property = TrimBlanks(text.substr(0, op));
    const std::u16string literal = TrimBlanks(text.substr(op + opLength));
    // "A >= 1" is split at "=" and leaves "A >", which the blank refuses here. "A>=1" gives the
    // name "A>", which ExecQuery then fails to find among the properties.
    if (condition.Property.empty() || condition.Property.find_first_of(u" \t\r\n") != std::u16string::npos ||
        literal.empty())
        return false;
    if (literal.front() != u'"' && literal.front() != u'\'')
    {
        // Only the unquoted words true and false are booleans; 'true' in quotes is a text and is
        // compared with text properties.
        const std::u16string word = FoldAscii(literal);
        if (word == u"true" || word == u"false")
        {
            condition.IsBoolean = true;
            condition.Boolean = word == u"true";
            return true;
        }
        condition.Numeric = true;
        return ParseNumber(literal, condition.Number);
    }
    // A quoted text; a backslash takes the next character as it is (\\ and \' or \").
    const char16_t quote = literal.front();
    condition.Text.clear();
    // The first quote without a backslash must be the last character: 'abc' passes and 'abc'x is
    // refused. In 'a\'b' the backslash makes the middle quote part of the text, giving a'b.
    for (size_t i = 1; i < literal.size(); ++i)
    {
        const char16_t c = literal[i];
        if (c == u'\\')
        {
            // A backslash at the very end has no character to take.
            if (++i >= literal.size())
                return false;
            condition.Text += literal[i];
        }
        else if (c == quote)
            return i == literal.size() - 1;
        else
            condition.Text += c;
    }
    // The literal ended before its closing quote.
    return false;
}

bool ParseWhere(const std::u16string& text, WhereClause& where)
{
    // The separator is searched in the folded copy so that "AND" is found in any case, while the
    // conditions are cut from the original and their literals keep their case.
    const std::u16string folded = FoldAscii(text);
    size_t start = 0;
    for (;;)
    {
        const size_t andAt = folded.find(u" and ", start);
        Condition condition;
        if (!ParseCondition(text.substr(start, andAt == std::u16string::npos ? std::u16string::npos : andAt - start),
                            condition))
            return false;
        where.push_back(std::move(condition));
        if (andAt == std::u16string::npos)
            return true;
        // Skips the 5 characters of " and ": in "A = 1 AND B = 2" the separator is at 5 and the
        // next condition starts at 10.
        start = andAt + 5;
    }
}

// "SELECT a, b FROM Class" or "SELECT * FROM Class", with an optional WHERE of conditions joined by AND;
// false for anything else.
bool ParseSelect(const std::u16string& wql, std::vector<std::u16string>& properties, std::u16string& className,
                 WhereClause& where)
{
    const std::u16string text = TrimBlanks(wql);
    const std::u16string folded = FoldAscii(text); // same length: only A-Z change
    if (folded.compare(0, 7, u"select ") != 0)
        return false;
    // "select from X" has " from " at index 6, sharing the blank after "select"; the test against
    // 7 refuses this empty list and keeps from - 7 below from becoming negative.
    const size_t from = folded.find(u" from ");
    if (from == std::u16string::npos || from < 7)
        return false;
    where.clear();
    // In "SELECT Name FROM C WHERE A = 1" the FROM part is at 11 and the WHERE part at 18, so the
    // class is the 1 character at 17 and the conditions start at 25.
    const size_t whereAt = folded.find(u" where ", from + 6);
    className =
        TrimBlanks(text.substr(from + 6, whereAt == std::u16string::npos ? std::u16string::npos : whereAt - from - 6));
    // A blank or comma inside the name means more than one class or a clause after it, such as
    // ORDER BY, and neither is supported.
    if (className.empty() || className.find_first_of(u" \t\r\n,") != std::u16string::npos)
        return false;
    if (whereAt != std::u16string::npos && !ParseWhere(text.substr(whereAt + 7), where))
        return false;
    properties.clear();
    const std::u16string list = text.substr(7, from - 7);
    size_t start = 0;
    for (;;)
    {
        const size_t comma = list.find(u',', start);
        const std::u16string name =
            TrimBlanks(list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (name.empty() || name.find_first_of(u" \t\r\n") != std::u16string::npos)
            return false;
        properties.push_back(name);
        if (comma == std::u16string::npos)
            break;
        start = comma + 1;
    }
    // A star is accepted only as the whole list; "Name, *" is refused.
    return !(properties.size() > 1 && std::find(properties.begin(), properties.end(), u"*") != properties.end());
}

// Index of a property of the class, ASCII case ignored; the property count when there is none.
size_t PropertyIndex(const ClassDef& def, const std::u16string& name)
{
    size_t i = 0;
    while (i < def.Properties.size() && FoldAscii(def.Properties[i]) != FoldAscii(name))
        ++i;
    return i;
}

bool Matches(const Condition& condition, const WmiValue& value)
{
    // A value of another type than the literal returns false at once, before NotEqual is applied.
    // So "ServerState <> 1" does not match a null state, and a number in quotes does not match a
    // numeric property.
    bool equal = false;
    if (condition.IsBoolean)
    {
        const auto* b = std::get_if<bool>(&value);
        if (!b)
            return false;
        equal = *b == condition.Boolean;
    }
    else if (condition.Numeric)
    {
        // Numbers may be stored signed or unsigned. For an unsigned one the sign of the literal is
        // tested before the cast, because -1 would otherwise turn into 18446744073709551615 and
        // could equal a stored value.
        if (const auto* i = std::get_if<int64_t>(&value))
            equal = *i == condition.Number;
        else if (const auto* u = std::get_if<uint64_t>(&value))
            equal = condition.Number >= 0 && *u == uint64_t(condition.Number);
        else
            return false; // a null or a text never compares with a number
    }
    else
    {
        const auto* text = std::get_if<std::u16string>(&value);
        if (!text)
            return false;
        equal = FoldAscii(*text) == FoldAscii(condition.Text);
    }
    return condition.NotEqual ? !equal : equal;
}

std::u16string ValueText(const WmiValue& value)
{
    if (const auto* text = std::get_if<std::u16string>(&value))
    {
        // Quotes and backslashes in a key get a backslash before them: the name A\B becomes
        // "A\\B". A caller who builds a path by hand has to write it the same way.
        std::u16string quoted = u"\"";
        for (const char16_t c : *text)
        {
            if (c == u'"' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        return quoted + u"\"";
    }
    if (const auto* i = std::get_if<int64_t>(&value))
        return ToU16(std::to_string(*i));
    if (const auto* u = std::get_if<uint64_t>(&value))
        return ToU16(std::to_string(*u));
    return u"NULL";
}

// The relative path of an object: Class.Key="value", or Class=@ for a singleton.
std::u16string PathOf(const ClassDef& def, const std::vector<WmiValue>& row)
{
    // Win32_OperatingSystem has no key property, so its path is Win32_OperatingSystem=@; a
    // profile's path looks like Win32_UserProfile.SID="S-1-5-18".
    if (def.KeyProperty.empty())
        return std::u16string(def.Name) + u"=@";
    return std::u16string(def.Name) + u"." + def.KeyProperty + u"=" +
           ValueText(row[PropertyIndex(def, def.KeyProperty)]);
}

// The namespace must come in folded, while the class name is folded here. A misspelt class,
// another namespace and a role the server does not have all give null, which the callers answer as
// an invalid class.
const ClassDef* FindClass(const SimServer& s, const std::u16string& nameSpace, const std::u16string& className)
{
    for (const ClassDef& c : Classes())
        if (FoldAscii(c.Name) == FoldAscii(className) && c.InNamespace(s, nameSpace))
            return &c;
    return nullptr;
}

// The failure a server injects for every query and method of a class; 0: none.
uint32_t ClassFailure(const SimServer& s, const ClassDef& def)
{
    // The first entry with the class's name decides; a later one for the same class has no effect.
    for (const auto& [name, code] : s.FailingWmiClasses)
        if (FoldAscii(name) == FoldAscii(def.Name))
            return code;
    return 0;
}

// Holds the names of the server and the namespace instead of a SimServer, so each operation meets
// the server as it is at that moment. If a role is removed after the connection was made, the next
// query for its classes answers WBEM_E_INVALID_CLASS.
class SimWmiServices : public IWmiServices
{
public:
    SimWmiServices(std::shared_ptr<SimFarm> farm, std::u16string server, std::u16string nameSpace)
        : FFarm(std::move(farm)), FServer(std::move(server)), FNamespace(std::move(nameSpace))
    {
    }

    HResult ExecQuery(const std::u16string& wql, std::vector<WmiObject>& objects) override
    {
        objects.clear();
        std::vector<std::u16string> selected;
        std::u16string className;
        WhereClause where;
        // The syntax is checked before ServeCall, so a malformed query is reported as invalid even
        // when the server cannot be reached.
        if (!ParseSelect(wql, selected, className, where))
            return WmiAnswer(WBEM_E_INVALID_QUERY);
        const std::u16string nameSpace = FoldAscii(FNamespace);
        // Filled by the lambda and used after it: the rows are copies and def points into the
        // table, so the objects can be built without touching the server again.
        const ClassDef* def = nullptr;
        std::vector<size_t> columns;
        TRows rows;
        const HResult hr = FFarm->ServeCall(FServer, SimCall::WmiQuery, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                                            [&](SimServer& s, uint32_t injected) -> uint32_t
                                            {
                                                if (Failed(injected))
                                                    return injected;
                                                def = FindClass(s, nameSpace, className);
                                                if (!def)
                                                    return WBEM_E_INVALID_CLASS;
                                                if (const uint32_t failure = ClassFailure(s, *def))
                                                    return failure;
                                                for (const std::u16string& name : selected)
                                                {
                                                    if (name == u"*")
                                                    {
                                                        // The star stands for all properties in the table's
                                                        // order; named properties keep the order of the
                                                        // SELECT list.
                                                        for (size_t i = 0; i < def->Properties.size(); ++i)
                                                            columns.push_back(i);
                                                        continue;
                                                    }
                                                    columns.push_back(PropertyIndex(*def, name));
                                                    if (columns.back() == def->Properties.size())
                                                        return WBEM_E_INVALID_QUERY;
                                                }
                                                // Runs parallel to the conditions: entry i is the
                                                // column that condition i reads. Resolving the names
                                                // here makes an unknown property fail even when the
                                                // class has no objects.
                                                std::vector<size_t> whereColumns;
                                                for (const Condition& condition : where)
                                                {
                                                    whereColumns.push_back(PropertyIndex(*def, condition.Property));
                                                    if (whereColumns.back() == def->Properties.size())
                                                        return WBEM_E_INVALID_QUERY;
                                                }
                                                // A class listed as missing answers success without
                                                // objects. This comes after the name checks, so a
                                                // misspelt property still fails the query.
                                                for (const std::u16string& missing : s.MissingWmiClasses)
                                                    if (FoldAscii(missing) == FoldAscii(def->Name))
                                                        return S_OK;
                                                for (auto& row : def->Objects(s))
                                                {
                                                    bool match = true;
                                                    // All conditions must hold, and the first that fails
                                                    // ends the loop; without conditions each row
                                                    // matches.
                                                    for (size_t i = 0; match && i < where.size(); ++i)
                                                        match = Matches(where[i], row[whereColumns[i]]);
                                                    if (match)
                                                        rows.push_back(std::move(row));
                                                }
                                                return S_OK;
                                            });
        if (Failed(hr))
            return WmiAnswer(hr);
        for (const auto& row : rows)
        {
            WmiObject object;
            object.ClassName = def->Name;
            // The path is built from the whole row, so it contains the key even if the query did
            // not select that property.
            object.Path = PathOf(*def, row);
            for (size_t column : columns)
                object.Properties.emplace_back(def->Properties[column], row[column]);
            objects.push_back(std::move(object));
        }
        return WmiAnswer(S_OK);
    }

    HResult ExecMethod(const std::u16string& objectPath, const std::u16string& method, const WmiProperties& inParams,
                       WmiObject& outParams) override
    {
        outParams = WmiObject();
        // The class name ends at the first "." or "=". A path with neither is taken whole as the
        // class name, and then matches no object's path, because each of those has an "=".
        const size_t classEnd = objectPath.find_first_of(u".=");
        const std::u16string className = objectPath.substr(0, classEnd);
        const std::u16string nameSpace = FoldAscii(FNamespace);
        WmiObject in;
        in.Properties = inParams;
        WmiProperties out;
        const HResult hr = FFarm->ServeCall(FServer, SimCall::WmiMethod, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                                            [&](SimServer& s, uint32_t injected) -> uint32_t
                                            {
                                                if (Failed(injected))
                                                    return injected;
                                                const ClassDef* def = FindClass(s, nameSpace, className);
                                                if (!def)
                                                    return WBEM_E_INVALID_CLASS;
                                                if (const uint32_t failure = ClassFailure(s, *def))
                                                    return failure;
                                                bool found = false;
                                                // Builds the path of each current object and
                                                // compares it with the whole given path, ignoring
                                                // ASCII case. The class having the method is not
                                                // enough: the object itself must exist before the
                                                // method runs.
                                                for (const auto& row : def->Objects(s))
                                                    found =
                                                        found || FoldAscii(PathOf(*def, row)) == FoldAscii(objectPath);
                                                if (!found)
                                                    return WBEM_E_NOT_FOUND;
                                                for (const auto& [name, body] : def->Methods)
                                                    if (FoldAscii(name) == FoldAscii(method))
                                                        return body(s, in, out);
                                                return WBEM_E_INVALID_METHOD;
                                            });
        // Covers a method that refused its parameters as well: its outputs are dropped and
        // outParams stays empty.
        if (Failed(hr))
            return WmiAnswer(hr);
        if (FoldAscii(className) == u"win32_operatingsystem" && FoldAscii(method) == u"win32shutdown")
        {
            const int64_t flags = ShutdownFlags(in);
            // Bits 1 and 8 shut down and bit 2 restarts. Flag 4 alone has none of them and does
            // nothing; 6 (4 + 2) restarts and 12 (8 + 4) shuts down.
            if ((flags & (1 | 2 | 8)) != 0)
                FFarm->ShutdownServer(FServer, (flags & 2) != 0);
        }
        outParams.ClassName = u"__PARAMETERS";
        outParams.Properties = std::move(out);
        return WmiAnswer(S_OK);
    }

    HResult DeleteInstance(const std::u16string& objectPath) override
    {
        const std::u16string className = objectPath.substr(0, objectPath.find_first_of(u".="));
        const std::u16string nameSpace = FoldAscii(FNamespace);
        const HResult hr =
            FFarm->ServeCall(FServer, SimCall::WmiDelete, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                             [&](SimServer& s, uint32_t injected) -> uint32_t
                             {
                                 if (Failed(injected))
                                     return injected;
                                 const ClassDef* def = FindClass(s, nameSpace, className);
                                 if (!def)
                                     return WBEM_E_INVALID_CLASS;
                                 if (const uint32_t failure = ClassFailure(s, *def))
                                     return failure;
                                 // Checked after the class lookup and the injected failure, so an
                                 // unknown class is reported as invalid and not as unsupported.
                                 if (FoldAscii(def->Name) != u"win32_userprofile")
                                     return WBEM_E_NOT_SUPPORTED;
                                 const TRows rows = def->Objects(s);
                                 // The path is compared exactly, case included, so callers should
                                 // pass the one that ExecQuery returned. Row i belongs to
                                 // UserProfiles[i].
                                 for (size_t i = 0; i < rows.size(); ++i)
                                     if (PathOf(*def, rows[i]) == objectPath)
                                     {
                                         // A loaded profile is refused before anything is erased,
                                         // so the failed call leaves the list as it was.
                                         if (s.UserProfiles[i].Loaded)
                                             return HResultFromWin32(32); // the profile's files are in use
                                         // Returns straight after erasing, because the rows built
                                         // earlier no longer line up with the shorter list.
                                         s.UserProfiles.erase(s.UserProfiles.begin() + ptrdiff_t(i));
                                         return S_OK;
                                     }
                                 return WBEM_E_NOT_FOUND;
                             });
        return WmiAnswer(hr);
    }

private:
    std::shared_ptr<SimFarm> FFarm;
    std::u16string FServer;
    std::u16string FNamespace;
};
} // namespace SimWmiDetail

HResult SimWmi::ConnectServer(const WmiConnectParams& params, std::shared_ptr<IWmiServices>& services)
{
    using namespace SimWmiDetail;
    // Cleared first, so a failed connection leaves the caller with a null pointer instead of an
    // older connection.
    services.reset();
    // The farm has no machine of its own: "." and an empty name reach nothing.
    const HResult unreachable = HResultFromWin32(RPC_S_SERVER_UNAVAILABLE);
    const std::u16string server = params.Server == u"." ? std::u16string() : params.Server;
    if (server.empty())
        return WmiAnswer(unreachable);
    const std::u16string nameSpace = FoldAscii(params.Namespace);
    std::u16string canonical;
    const HResult hr = FFarm->ServeCall(server, SimCall::WmiConnect, unreachable,
                                        [&](SimServer& s, uint32_t injected) -> uint32_t
                                        {
                                            if (Failed(injected))
                                                return injected;
                                            // There is no separate list of namespaces: one exists
                                            // on a server when at least one class in the table
                                            // accepts it there. Hence root\virtualization\v2 is
                                            // unknown on a server without the Hyper-V role.
                                            const bool known = std::any_of(Classes().begin(), Classes().end(),
                                                                           [&](const ClassDef& c)
                                                                           { return c.InNamespace(s, nameSpace); });
                                            if (!known)
                                                return WBEM_E_INVALID_NAMESPACE;
                                            // Later calls use the server's own name, whatever
                                            // spelling the caller connected with.
                                            canonical = s.Name;
                                            return S_OK;
                                        });
    if (Failed(hr))
        return WmiAnswer(hr);
    // The namespace is handed over as the caller wrote it; the operations fold it themselves
    // before looking up a class.
    services = std::make_shared<SimWmiServices>(FFarm, canonical, params.Namespace);
    return WmiAnswer(S_OK);
}
} // namespace platform::sim
