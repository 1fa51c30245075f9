// Discovery of the virtual machines of a Hyper-V host through WMI.
#pragma once

#include "ComputerList.Sources.Base.h"

// Holds the host and the powered-off option for a search of virtual machines, and answers the
// base's virtual identity calls from static functions that need no object.
class TComputerSourceHyperV : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidHyperV; }
    static QString GetDisplayName() { return QStringLiteral("Hyper-V"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    // Empty: this machine.
    const QString& Server() const { return FServer; }
    void SetServer(const QString& value) { FServer = value; }
    bool IncludeOff() const { return FIncludeOff; }
    void SetIncludeOff(bool value) { FIncludeOff = value; }

private:
    // StartDiscovery copies both options, so a change made during a run counts from the next one.
    QString FServer;
    bool FIncludeOff = true;
};
