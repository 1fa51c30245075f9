// The access layer to the directory: the search base of a domain and the global catalog (remembered for
// the process), the 15-minute memory of failed binds, one paged search with fixed preferences that hands
// each row to a callback, typed readers of a row's columns, and the guard every look-up runs in. Every
// routine may be called on any thread; only cancellation (EOperationCancelledException) leaves them.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.DateTime.h"
#include "Platform.Directory.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

using TDirectoryToken = std::shared_ptr<ICancellationToken>;
using TDirectoryRowCallback = std::function<void(const platform::DirectoryRow& row)>;

bool ResolveNamingContext(const QString& prefix, const TDirectoryToken& token, QString& base);
// The search base of a domain ("LDAP://domain/DC=..." or, serverless, "LDAP://DC=..."); an empty domain
// means this machine's own. A domain that is not a valid domain name is never bound.
bool ResolveBase(const QString& domain, const TDirectoryToken& token, QString& base);
bool FindGlobalCatalog(const TDirectoryToken& token, QString& path);
// Forgets the failed bind of a domain; an empty domain forgets all of them.
void ForgetBindFailure(const QString& domain);
bool OpenDirectorySearch(const QString& path, int32_t scope, std::shared_ptr<platform::IDirectorySearch>& search,
                         platform::HResult& result);
// One search; true once it ran (whatever happened while reading rows). result is set only when the bind or
// the search itself failed.
bool RunDirectorySearch(const QString& path, int32_t scope, const QString& filter, const QStringList& attributes,
                        const TDirectoryToken& token, const TDirectoryRowCallback& onRow, bool logRows,
                        platform::HResult& result);
QString DescribeDirectoryError(platform::HResult result);
QString SearchServerName(platform::IDirectorySearch& search);
// The directory answered, but the path or object does not exist.
bool IsNoSuchObjectError(platform::HResult result);
// Runs a look-up body in the guard: counted while it runs, nothing once the module is ending, any failure
// but cancellation logged and answered false.
bool RunGuardedLookup(const QString& name, const std::function<void()>& body);

// The name of a search scope: "base", "one level", "subtree".
QString SearchScopeName(int32_t scope);
// A value as a log line shows it: characters below 32 as "?", more than 200 characters cut with
// "... (N chars)".
QString DirectoryLogValue(const QString& value);
// One typed value as the row log line writes it: text as it is, Boolean as True or False, numbers in decimal, an
// octet string as "<N bytes>", a time as "yyyy-mm-dd hh:nn:ss UTC", any other type as "<type N>"; then cut and
// made single-line by DirectoryLogValue.
QString DirectoryColumnLogValue(platform::AdsType type, const platform::DirectoryValue& value);
// An attribute as the row log line writes it: "name=value", or "name(N)=[value; value; ...]" for N values.
QString DirectoryColumnLogText(const platform::DirectoryColumn& column);
// The row log line "Row N: <the attributes with values, joined with ", ">; empty: <the names of the others>", the
// attributes in the order asked for.
QString DirectoryRowLogText(int32_t rowNumber, const platform::DirectoryRow& row, const QStringList& attributes);

// Column readers.
QString ReadStringColumn(const platform::DirectoryRow& row, const QString& name);
QStringList ReadStringsColumn(const platform::DirectoryRow& row, const QString& name);
uint32_t ReadIntegerColumn(const platform::DirectoryRow& row, const QString& name);
bool ReadLargeColumn(const platform::DirectoryRow& row, const QString& name, int64_t& value);
TDateTime ReadTimeColumn(const platform::DirectoryRow& row, const QString& name);
QByteArray ReadBytesColumn(const platform::DirectoryRow& row, const QString& name);
QString ReadSidColumn(const platform::DirectoryRow& row, const QString& name);
QString ReadGuidColumn(const platform::DirectoryRow& row, const QString& name);
TDateTime ReadUtcTimeColumn(const platform::DirectoryRow& row, const QString& name);

// The module's end: from now on the guard runs nothing. The program calls it at shutdown.
void EndDirectorySearch();
// Tests: forgets the bases, the catalog and the bind failures, and opens the guard again.
void ResetDirectorySearchState();
// Look-ups running inside the guard.
int32_t DirectoryLookupsInFlight();
