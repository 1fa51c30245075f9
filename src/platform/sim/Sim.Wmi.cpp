#include "Sim.Wmi.h"

#include "Platform.Errors.h"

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
    const char16_t* Namespace;
    const char16_t* Name;
    std::vector<std::u16string> Properties;
    std::function<TRows(const SimServer&)> Objects;
};

const std::vector<ClassDef>& Classes()
{
    // Never destroyed: a collector left running at exit may still query the farm.
    static const auto* const classes = new std::vector<ClassDef>{
        {u"root\\cimv2",
         u"Win32_OperatingSystem",
         {u"TotalVisibleMemorySize"},
         [](const SimServer& s) { return TRows{{WmiValue(uint64_t(s.PhysicalMemory / 1024))}}; }},
    };
    return *classes;
}

HResult WmiAnswer(HResult hr)
{
    SetLastError(hr);
    return hr;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string Trimmed(const std::u16string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// "SELECT a, b FROM Class" or "SELECT * FROM Class"; false for anything else.
bool ParseSelect(const std::u16string& wql, std::vector<std::u16string>& properties, std::u16string& className)
{
    const std::u16string text = Trimmed(wql);
    const std::u16string folded = FoldAscii(text); // same length: only A-Z change
    if (folded.compare(0, 7, u"select ") != 0)
        return false;
    const size_t from = folded.find(u" from ");
    if (from == std::u16string::npos || from < 7)
        return false;
    className = Trimmed(text.substr(from + 6));
    if (className.empty() || className.find_first_of(u" \t\r\n,") != std::u16string::npos)
        return false;
    properties.clear();
    const std::u16string list = text.substr(7, from - 7);
    size_t start = 0;
    for (;;)
    {
        const size_t comma = list.find(u',', start);
        const std::u16string name =
            Trimmed(list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (name.empty() || name.find_first_of(u" \t\r\n") != std::u16string::npos)
            return false;
        properties.push_back(name);
        if (comma == std::u16string::npos)
            break;
        start = comma + 1;
    }
    return !(properties.size() > 1 && std::find(properties.begin(), properties.end(), u"*") != properties.end());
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
        if (!ParseSelect(wql, selected, className))
            return WmiAnswer(WBEM_E_INVALID_QUERY);
        const ClassDef* def = nullptr;
        for (const ClassDef& c : Classes())
            if (FoldAscii(c.Namespace) == FoldAscii(FNamespace) && FoldAscii(c.Name) == FoldAscii(className))
                def = &c;
        if (!def)
            return WmiAnswer(WBEM_E_INVALID_CLASS);
        std::vector<size_t> columns;
        for (const std::u16string& name : selected)
        {
            if (name == u"*")
            {
                for (size_t i = 0; i < def->Properties.size(); ++i)
                    columns.push_back(i);
                continue;
            }
            size_t i = 0;
            while (i < def->Properties.size() && FoldAscii(def->Properties[i]) != FoldAscii(name))
                ++i;
            if (i == def->Properties.size())
                return WmiAnswer(WBEM_E_INVALID_QUERY);
            columns.push_back(i);
        }
        TRows rows;
        const HResult hr = FFarm->ServeCall(FServer, SimCall::WmiQuery, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE),
                                            [&](SimServer& s, uint32_t injected) -> uint32_t
                                            {
                                                if (Failed(injected))
                                                    return injected;
                                                for (const std::u16string& missing : s.MissingWmiClasses)
                                                    if (FoldAscii(missing) == FoldAscii(def->Name))
                                                        return S_OK;
                                                rows = def->Objects(s);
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
    bool knownNamespace = false;
    for (const ClassDef& c : Classes())
        knownNamespace = knownNamespace || FoldAscii(c.Namespace) == FoldAscii(params.Namespace);
    std::u16string canonical;
    const HResult hr = FFarm->ServeCall(server, SimCall::WmiConnect, unreachable,
                                        [&](SimServer& s, uint32_t injected) -> uint32_t
                                        {
                                            if (Failed(injected))
                                                return injected;
                                            if (!knownNamespace)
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
