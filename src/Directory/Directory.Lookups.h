// The three directory questions: accounts of a domain by their logon names, the advanced details of one
// account, and one computer. Each searches the asked domain first and the global catalog for what is left,
// answers with records that carry their state, and never raises but for cancellation.
#pragma once

#include "Directory.Search.h"
#include "Directory.Types.h"

#include <QHash>
#include <QList>

struct TDirectoryLookupResult
{
    bool DomainAnswered = false;
    QList<TDirectoryUser> Users; // one per asked account, in the asked order
};

struct TDirectoryAdvancedResult
{
    bool DomainAnswered = false;
    TDirectoryAdvanced Advanced;
};

struct TDirectoryComputerResult
{
    bool DomainAnswered = false;
    TDirectoryComputer Computer;
};

class TDirectoryService
{
public:
    static TDirectoryLookupResult Lookup(const QString& domain, const QStringList& accounts,
                                         const TDirectoryToken& token = nullptr);
    static TDirectoryAdvancedResult LookupAdvanced(const QString& domain, const QString& account,
                                                   const QString& distinguishedName,
                                                   const TDirectoryToken& token = nullptr);
    static TDirectoryComputerResult LookupComputer(const QString& domain, const QString& host,
                                                   const TDirectoryToken& token = nullptr);
};

// Filters and paths of the look-ups; every value in a filter is escaped.
QString AccountsFilter(const QStringList& accounts);
QString EffectiveGroupsFilter(const QString& dn);
QString ComputerFilter(const QString& host);
QString ComputerByDnsFilter(const QString& host);
// The path up to and including its last "/" (the last one that is not escaped inside the DN).
QString PathPrefix(const QString& path);
QString PathDN(const QString& path);
// prefix + the DN with a backslash before every "/".
QString ObjectPath(const QString& prefix, const QString& dn);
bool SameDomainAsBase(const QString& dn, const QString& base);

// Row readers.
TDirectoryUser ReadAccountRow(const platform::DirectoryRow& row);
TDirectoryComputer ReadComputerRow(const platform::DirectoryRow& row);
// The manager chain from a manager's DN: at most 8 names, ending at the top, a loop or the ceiling.
QStringList ReadManagerChain(const QString& prefix, const QString& managerDN, const TDirectoryToken& token);
QStringList SearchEffectiveGroups(const QString& base, const QString& dn, const TDirectoryToken& token);

// The attribute lists, in the order they are asked for.
const QStringList& AccountAttributes();
const QStringList& ComputerAttributes();
