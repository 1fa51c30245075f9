// Types every discovery source shares: its exceptions, progress records and network time-outs.
#pragma once

#include "Common.Exception.h"
#include "Common.Format.h"

#include "Platform.Wmi.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EDiscoveryException : public Exception
{
public:
    explicit EDiscoveryException(const QString& message) : Exception(message) {}
    EDiscoveryException(const QString& format, const TFormatArgs& args) : Exception(Format(format, args)) {}
};

class EDiscoveryNetworkException : public EDiscoveryException
{
public:
    EDiscoveryNetworkException(const QString& host, const QString& message, int32_t errorCode);

    const QString& Host() const { return FHost; }
    int32_t ErrorCode() const { return FErrorCode; }

private:
    QString FHost;
    int32_t FErrorCode;
};

class EDiscoveryWMIException : public EDiscoveryException
{
public:
    EDiscoveryWMIException(const QString& server, const QString& nameSpace, const QString& message, int32_t hResult);

    const QString& Server() const { return FServer; }
    const QString& Namespace() const { return FNamespace; }
    int32_t HResult() const { return FHResult; }

private:
    QString FServer;
    QString FNamespace;
    int32_t FHResult;
};

struct TDiscoveryProgress
{
    int32_t Current = 0;
    int32_t Total = 0;
    QString Message;
    int32_t PercentComplete = 0;

    // PercentComplete is Current / Total in per cent, halves to even; 0 without a total.
    static TDiscoveryProgress Create(int32_t current, int32_t total, const QString& message);
};

struct TNetworkTimeouts
{
    int32_t ConnectTimeout = 5000; // milliseconds
    int32_t ReadTimeout = 10000;   // milliseconds
    int32_t TotalTimeout = 30000;  // milliseconds
    int32_t RetryCount = 2;
    int32_t RetryDelayMs = 1000;

    void SetDefaults();
    static TNetworkTimeouts Default();
};

using TProgressCallback = std::function<void(const TDiscoveryProgress&)>;

class IDiscoveryProgressReporter
{
public:
    virtual ~IDiscoveryProgressReporter() = default;
    virtual void ReportProgress(int32_t current, int32_t total, const QString& message) = 0;
    virtual void SetProgressCallback(TProgressCallback callback) = 0;
};

// A WMI value that does not convert to the type asked for (a null where a number is needed).
class EVariantTypeCastError : public Exception
{
public:
    explicit EVariantTypeCastError(const QString& message) : Exception(message) {}
};

// The objects of a WMI query, stepped through one at a time.
class TWMIObjectEnumerator
{
public:
    explicit TWMIObjectEnumerator(std::vector<platform::WmiObject> objects) : FObjects(std::move(objects)) {}
    // The next object into item; false after the last.
    bool Next(platform::WmiObject& item);

private:
    std::vector<platform::WmiObject> FObjects;
    size_t FIndex = 0;
};

// Connects to a namespace of a server (empty: this machine) with the caller's credentials; a failure
// raises EDiscoveryWMIException with the server, the namespace, the failure's text and its HRESULT.
std::shared_ptr<platform::IWmiServices> ConnectWMI(const QString& server, const QString& nameSpace);
// Runs a WQL query; a failure raises EDiscoveryException "WMI query failed: %s (0x%.8X)".
TWMIObjectEnumerator ExecWMIQuery(platform::IWmiServices& services, const QString& query);
// Clears item and takes the next object; false after the last.
bool NextWMIObject(TWMIObjectEnumerator& enumerator, platform::WmiObject& item);

// Property values read by name: text (null or missing is empty), a 32-bit integer and a Boolean. The
// last two raise EVariantTypeCastError for a null, missing or unconvertible value.
QString WMIPropertyText(const platform::WmiObject& object, const QString& name);
int32_t WMIPropertyInt32(const platform::WmiObject& object, const QString& name);
bool WMIPropertyBool(const platform::WmiObject& object, const QString& name);
// Whether the property is null or missing.
bool WMIPropertyIsNull(const platform::WmiObject& object, const QString& name);

// Whether a name a source reported may join the computer list: a host name or an address. Sources
// report names from the network, directories and databases: outside input.
bool IsValidDiscoveredName(const QString& name);
