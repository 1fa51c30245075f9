// Discovery of the computer accounts of this machine's domain through the directory: one search under the
// domain's default naming context; disabled accounts only when asked for, marked in their description.
#pragma once

#include "ComputerList.Sources.Base.h"

class TComputerSourceActiveDirectory : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidActiveDirectory; }
    static QString GetDisplayName() { return QStringLiteral("Active Directory"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    bool IncludeDisabled() const { return FIncludeDisabled; }
    void SetIncludeDisabled(bool value) { FIncludeDisabled = value; }

private:
    bool FIncludeDisabled = false;
};
