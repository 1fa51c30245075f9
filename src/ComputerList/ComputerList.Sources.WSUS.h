// Discovery of the computers registered with an update-services server, read from its database.
#pragma once

#include "ComputerList.Sources.Base.h"

class TComputerSourceWSUS : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidWSUS; }
    static QString GetDisplayName() { return QStringLiteral("WSUS"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    const QString& SQLConnectionString() const { return FSQLConnectionString; }
    void SetSQLConnectionString(const QString& value) { FSQLConnectionString = value; }
    // 0 or less: every computer, whenever it last reported.
    int32_t LastContactDays() const { return FLastContactDays; }
    void SetLastContactDays(int32_t value) { FLastContactDays = value; }

private:
    QString FSQLConnectionString;
    int32_t FLastContactDays = 0;
};

// The computer query, with the age condition when lastContactDays > 0.
QString WSUSComputerQuery(int32_t lastContactDays);
// The host label of a fully qualified name (all of it without a dot).
QString WSUSShortName(const QString& fullDomainName);
