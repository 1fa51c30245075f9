// Types every discovery source shares: its exceptions, progress records and network time-outs.
#pragma once

#include "Common.Exception.h"
#include "Common.Format.h"

#include <QString>

#include <cstdint>
#include <functional>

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
