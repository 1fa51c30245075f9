// Discovery of the clients of a configuration-manager site through WMI.
#pragma once

#include "ComputerList.Sources.Base.h"

// Holds the settings of one site query. StartDiscovery copies them when it is called, so the
// setters take effect on the next start.
class TComputerSourceSCCM : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidSCCM; }
    static QString GetDisplayName() { return QStringLiteral("SCCM"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    // The site server; empty: this machine.
    const QString& Server() const { return FServer; }
    void SetServer(const QString& value) { FServer = value; }
    // Empty: "SMS".
    const QString& SiteCode() const { return FSiteCode; }
    void SetSiteCode(const QString& value) { FSiteCode = value; }
    bool IncludeInactive() const { return FIncludeInactive; }
    void SetIncludeInactive(bool value) { FIncludeInactive = value; }

private:
    QString FServer;
    // Stored as set; "SMS" is put in by StartDiscovery, so SiteCode() can still return an empty
    // text.
    QString FSiteCode;
    // Off by default: clients whose Active property is false are left out until this is set.
    bool FIncludeInactive = false;
};
