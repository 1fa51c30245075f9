// Discovery of the session hosts an RDS connection broker knows, through WMI.
#pragma once

#include "ComputerList.Sources.Base.h"

class TComputerSourceRDS : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidRDS; }
    static QString GetDisplayName() { return QStringLiteral("RDS"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    // The broker; empty: this machine.
    const QString& Server() const { return FServer; }
    void SetServer(const QString& value) { FServer = value; }
    bool IncludeOffline() const { return FIncludeOffline; }
    void SetIncludeOffline(bool value) { FIncludeOffline = value; }

private:
    QString FServer;
    bool FIncludeOffline = true;
};
