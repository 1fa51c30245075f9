#include "Sim.Wmi.h"

#include "Platform.Errors.h"
#include "Platform.Text.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace platform::sim
{
namespace SimWmiDetail
{
using TRows = std::vector<std::vector<WmiValue>>; // one row per object, values in the class's property order

struct ClassDef
{
    const char16_t* Name;
    std::vector<std::u16string> Properties;
    // Whether the server has the class in the namespace (folded); a role's namespace exists only on
    // a server with that role.
    std::function<bool(const SimServer&, const std::u16string&)> InNamespace;
    std::function<TRows(const SimServer&)> Objects;
};

template <typename T> WmiValue OrNull(const std::optional<T>& value)
{
    return value ? WmiValue(*value) : WmiValue();
}

const std::vector<ClassDef>& Classes()
{
    // Never destroyed: a collector left running at exit may still query the farm.
    static const auto* const classes = new std::vector<ClassDef>{
        {u"Win32_OperatingSystem",
         {u"TotalVisibleMemorySize", u"Primary"},
         [](const SimServer&, const std::u16string& ns) { return ns == u"root\\cimv2"; },
         [](const SimServer& s) {
             return TRows{{WmiValue(uint64_t(s.PhysicalMemory / 1024)), WmiValue(true)}};
         }},
        {u"Msvm_ComputerSystem",
         {u"ElementName", u"EnabledState", u"Caption"},
         [](const SimServer& s, const std::u16string& ns)
         { return s.Roles.HyperV && ns == u"root\\virtualization\\v2"; },
         [](const SimServer& s)
         {
             TRows rows{{WmiValue(s.Name), WmiValue(int64_t(2)), WmiValue(std::u16string(u"Hosting Computer System"))}};
             for (const SimVirtualMachine& vm : s.Roles.VirtualMachines)
                 rows.push_back(
                     {WmiValue(vm.Name), OrNull(vm.EnabledState), WmiValue(std::u16string(u"Virtual Machine"))});
             return rows;
         }},
        {u"Win32_RDSHServer",
         {u"Name", u"ServerState"},
         [](const SimServer& s, const std::u16string& ns)
         { return s.Roles.ConnectionBroker && ns == u"root\\cimv2\\rdms"; },
         [](const SimServer& s)
         {
             TRows rows;
             for (const SimBrokerSessionHost& host : s.Roles.BrokerSessionHosts)
                 rows.push_back({WmiValue(host.Name), OrNull(host.ServerState)});
             return rows;
         }},
        {u"SMS_R_System",
         {u"Name", u"Active"},
         [](const SimServer& s, const std::u16string& ns)
         { return !s.Roles.SiteCode.empty() && ns == FoldAscii(u"root\\sms\\site_" + s.Roles.SiteCode); },
         [](const SimServer& s)
         {
             TRows rows;
             for (const SimSiteClient& client : s.Roles.SiteClients)
                 rows.push_back({WmiValue(client.Name), OrNull(client.Active)});
             return rows;
         }},
    };
    return *classes;
}

HResult WmiAnswer(HResult hr)
{
    SetLastError(hr);
    return hr;
}

// An optional "WHERE Property = 'text'" (or "text") of a query.
struct WhereClause
{
    std::u16string Property; // empty: no condition
    std::u16string Value;
    std::optional<bool> Bool; // an unquoted True or False
};

bool ParseWhere(const std::u16string& text, WhereClause& where)
{
    const size_t equals = text.find(u'=');
    if (equals == std::u16string::npos)
        return false;
    where.Property = TrimBlanks(text.substr(0, equals));
    const std::u16string literal = TrimBlanks(text.substr(equals + 1));
    if (FoldAscii(literal) == u"true" || FoldAscii(literal) == u"false")
    {
        where.Bool = FoldAscii(literal) == u"true";
        return !where.Property.empty() && where.Property.find_first_of(u" \t\r\n") == std::u16string::npos;
    }
    if (where.Property.empty() || where.Property.find_first_of(u" \t\r\n") != std::u16string::npos ||
        literal.size() < 2 || (literal.front() != u'"' && literal.front() != u'\'') ||
        literal.back() != literal.front())
        return false;
    where.Value = literal.substr(1, literal.size() - 2);
    return where.Value.find(literal.front()) == std::u16string::npos;
}

// "SELECT a, b FROM Class" or "SELECT * FROM Class", with an optional one-equality WHERE; false for
// anything else.
bool ParseSelect(const std::u16string& wql, std::vector<std::u16string>& properties, std::u16string& className,
                 WhereClause& where)
{
    const std::u16string text = TrimBlanks(wql);
    const std::u16string folded = FoldAscii(text); // same length: only A-Z change
    if (folded.compare(0, 7, u"select ") != 0)
        return false;
    const size_t from = folded.find(u" from ");
    if (from == std::u16string::npos || from < 7)
        return false;
    where = WhereClause();
    const size_t whereAt = folded.find(u" where ", from + 6);
    className =
        TrimBlanks(text.substr(from + 6, whereAt == std::u16string::npos ? std::u16string::npos : whereAt - from - 6));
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
        if (!ParseSelect(wql, selected, className, where))
            return WmiAnswer(WBEM_E_INVALID_QUERY);
        const std::u16string nameSpace = FoldAscii(FNamespace);
        const ClassDef* def = nullptr;
        std::vector<size_t> columns;
        TRows rows;
        const HResult hr =
            FFarm->ServeCall(FServer, SimCall::WmiQuery, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                             [&](SimServer& s, uint32_t injected) -> uint32_t
                             {
                                 if (Failed(injected))
                                     return injected;
                                 for (const ClassDef& c : Classes())
                                     if (FoldAscii(c.Name) == FoldAscii(className) && c.InNamespace(s, nameSpace))
                                         def = &c;
                                 if (!def)
                                     return WBEM_E_INVALID_CLASS;
                                 for (const std::u16string& name : selected)
                                 {
                                     if (name == u"*")
                                     {
                                         for (size_t i = 0; i < def->Properties.size(); ++i)
                                             columns.push_back(i);
                                         continue;
                                     }
                                     columns.push_back(PropertyIndex(*def, name));
                                     if (columns.back() == def->Properties.size())
                                         return WBEM_E_INVALID_QUERY;
                                 }
                                 const size_t whereColumn =
                                     where.Property.empty() ? 0 : PropertyIndex(*def, where.Property);
                                 if (!where.Property.empty() && whereColumn == def->Properties.size())
                                     return WBEM_E_INVALID_QUERY;
                                 for (const std::u16string& missing : s.MissingWmiClasses)
                                     if (FoldAscii(missing) == FoldAscii(def->Name))
                                         return S_OK;
                                 for (auto& row : def->Objects(s))
                                 {
                                     const auto* text = std::get_if<std::u16string>(&row[whereColumn]);
                                     const auto* flag = std::get_if<bool>(&row[whereColumn]);
                                     const bool matches = where.Bool
                                                              ? (flag && *flag == *where.Bool)
                                                              : (text && FoldAscii(*text) == FoldAscii(where.Value));
                                     if (where.Property.empty() || matches)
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
            for (size_t column : columns)
                object.Properties.emplace_back(def->Properties[column], row[column]);
            objects.push_back(std::move(object));
        }
        return WmiAnswer(S_OK);
    }

    // Win32_OperatingSystem.Win32Shutdown: flags 0/4 log off (nothing changes here), 1/5 and 8/12 shut the
    // server down, 2/6 restart it. The server records the flags; the return value is 0.
    HResult ExecMethod(const WmiObject& object, const std::u16string& method, const WmiParameters& inParams,
                       WmiValue& returnValue) override
    {
        returnValue = WmiValue();
        if (FoldAscii(object.ClassName) != u"win32_operatingsystem" || FoldAscii(method) != u"win32shutdown")
            return WmiAnswer(WBEM_E_METHOD_NOT_IMPLEMENTED);
        int64_t flags = 0;
        for (const auto& [name, value] : inParams)
            if (FoldAscii(name) == u"flags")
                if (const std::optional<uint64_t> number = WmiValueToUInt64(value))
                    flags = int64_t(*number);
        bool restart = false;
        bool powerDown = false;
        const HResult hr = FFarm->ServeCall(FServer, SimCall::WmiMethod, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                                            [&](SimServer& s, uint32_t injected) -> uint32_t
                                            {
                                                if (Failed(injected))
                                                    return injected;
                                                s.PowerRequests.push_back(flags);
                                                restart = (flags & 2) != 0;
                                                powerDown = (flags & (1 | 8)) != 0;
                                                return S_OK;
                                            });
        if (Failed(hr))
            return WmiAnswer(hr);
        if (restart || powerDown)
            FFarm->ShutdownServer(FServer, restart);
        returnValue = WmiValue(int64_t(0));
        return WmiAnswer(S_OK);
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
                                            const bool known = std::any_of(Classes().begin(), Classes().end(),
                                                                           [&](const ClassDef& c)
                                                                           { return c.InNamespace(s, nameSpace); });
                                            if (!known)
                                                return WBEM_E_INVALID_NAMESPACE;
                                            canonical = s.Name;
                                            return S_OK;
                                        });
    if (Failed(hr))
        return WmiAnswer(hr);
    services = std::make_shared<SimWmiServices>(FFarm, canonical, params.Namespace);
    return WmiAnswer(S_OK);
}
} // namespace platform::sim
