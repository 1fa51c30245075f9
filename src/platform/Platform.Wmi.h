// WMI facet: connect to a server's namespace and run queries, answering objects with typed
// properties. Built like the Remote Desktop Services facet (Platform.Wts.h).
//
// - Calls answer an HRESULT (Succeeded/Failed by its top bit) and leave it as the thread's last
//   error; HResultMessage gives its text.
// - A connection is an IWmiServices object held by std::shared_ptr; dropping it disconnects.
// - Objects carry their path; methods run on an object by that path (ExecMethod) and answer their
//   output parameters as an object, with "ReturnValue" among them.
// - Later users add to WmiConnectParams and to IWmiServices without changing the calls that exist.
// - While nothing is installed, a fallback answers HResultFromWin32(ERROR_NOT_SUPPORTED).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform
{
using HResult = uint32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = 0x80004001;
constexpr HResult E_FAIL = 0x80004005;
constexpr HResult E_ACCESSDENIED = 0x80070005;
constexpr HResult WBEM_E_FAILED = 0x80041001;
constexpr HResult WBEM_E_NOT_FOUND = 0x80041002;
constexpr HResult WBEM_E_ACCESS_DENIED = 0x80041003;
constexpr HResult WBEM_E_NOT_SUPPORTED = 0x8004100C;
constexpr HResult WBEM_E_INVALID_NAMESPACE = 0x8004100E;
constexpr HResult WBEM_E_INVALID_CLASS = 0x80041010;
constexpr HResult WBEM_E_INVALID_PARAMETER = 0x80041008;
constexpr HResult WBEM_E_INVALID_QUERY = 0x80041017;
constexpr HResult WBEM_E_INVALID_METHOD = 0x80041055;
constexpr HResult WBEM_E_TIMED_OUT = 0x80041069;

inline bool Succeeded(HResult hr)
{
    return (hr & 0x80000000u) == 0;
}

inline bool Failed(HResult hr)
{
    return !Succeeded(hr);
}

// A Windows error code as an HRESULT (1722 becomes 0x800706BA); 0 stays 0.
constexpr HResult HResultFromWin32(uint32_t code)
{
    return code == 0 ? S_OK : ((code & 0xFFFFu) | 0x80070000u);
}

// The text of an HRESULT; a Windows error wrapped in one gives the system's text of that error.
std::string HResultMessage(HResult hr);

// An array property of texts (a list of names, for instance).
using WmiStringArray = std::vector<std::u16string>;

// A property value as the service hands it out; std::monostate is a null value.
using WmiValue = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::u16string, WmiStringArray>;
using WmiProperties = std::vector<std::pair<std::u16string, WmiValue>>;

// An unsigned integer from a value: unsigned, non-negative signed, or decimal digits (the
// scripting interface hands 64-bit integers out as text). Empty for anything else.
std::optional<uint64_t> WmiValueToUInt64(const WmiValue& value);

struct WmiObject
{
    std::u16string ClassName;
    std::u16string Path;      // the object's relative path (Class.Key="value", or Class=@ for a singleton)
    WmiProperties Properties; // in the order they were selected

    // The property of that name, ASCII case ignored; nullptr when the object has none.
    const WmiValue* Property(const std::u16string& name) const;
};

struct WmiConnectParams
{
    std::u16string Server;    // "." or empty: this machine
    std::u16string Namespace; // "root\cimv2"
    // An account other than the caller's own logon; both empty: the caller's. The password never
    // goes into a log line or a message.
    std::u16string User;
    std::u16string Password;
};

using WmiParameters = std::vector<std::pair<std::u16string, WmiValue>>;

class IWmiServices
{
public:
    virtual ~IWmiServices() = default;
    // Runs a WQL query ("SELECT a, b FROM Class" or "SELECT * FROM Class") and answers its objects.
    virtual HResult ExecQuery(const std::u16string& wql, std::vector<WmiObject>& objects) = 0;
    // Runs a method of the object with that path (WmiObject::Path) with the input parameters; the
    // output parameters come back as an object ("ReturnValue" among them). A service that has no
    // methods answers E_NOTIMPL.
    virtual HResult ExecMethod(const std::u16string& objectPath, const std::u16string& method,
                               const WmiProperties& inParams, WmiObject& outParams)
    {
        outParams = WmiObject();
        return E_NOTIMPL;
    }
    // Deletes the object with that path (WmiObject::Path). A service that cannot answers E_NOTIMPL.
    virtual HResult DeleteInstance(const std::u16string& objectPath) { return E_NOTIMPL; }
};

class IWmi
{
public:
    virtual ~IWmi() = default;
    virtual HResult ConnectServer(const WmiConnectParams& params, std::shared_ptr<IWmiServices>& services) = 0;
};

std::shared_ptr<IWmi> WmiApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IWmi> SetWmiApi(std::shared_ptr<IWmi> api);
} // namespace platform
