/*
 * Answers questions about accounts, one account's details and computers by searching the
 * directory, and turns the rows into records. Each service method prepares a Failed answer, then
 * runs the matching body under RunGuardedLookup and takes over its result only on success. A body
 * resolves the domain to a search base, builds an LDAP filter, lets a row callback fill the
 * records and, for accounts and computers, falls back to the global catalog. State tells whether
 * the object was found; DomainAnswered tells separately whether the directory replied. No look-up
 * leaves anything behind for the next one.
 */
#include "Directory.Lookups.h"

#include "Common.AsciiText.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "Logging.Logger.h"
#include "NetworkUtils.AD.h"

#include <QSet>

namespace DirectoryLookups
{
const QString Category = QStringLiteral("Directory.Search");
// Accounts per search of the domain, which bounds the length of the filter: 120 accounts go out as
// 50, 50 and 20.
constexpr qsizetype BatchSize = 50;
// The most names a manager chain can hold, and so the most searches spent on one.
constexpr int32_t ChainCeiling = 8;

void Debug(const QString& format, const TFormatArgs& args)
{
    LogDebug(Category, format, args);
}

// Keeps order and length: a DN whose first value comes out empty still takes its place in the
// list.
QStringList FirstRDNValues(const QStringList& dns)
{
    QStringList names;
    for (const QString& dn : dns)
        names.append(FirstRDNValue(dn));
    return names;
}

// Finds where the server part of a path ends and the DN begins. A slash inside a DN is escaped and
// must not count: in a/b\/c the answer is 1, not 4. Without a plain slash it is -1.
qsizetype LastUnescapedSlash(const QString& path)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < path.size(); ++i)
    {
        // Steps over the escaped character, so an escaped backslash does not hide a real slash
        // after it. A backslash at the very end just ends the loop.
        if (path[i] == u'\\')
            ++i;
        else if (path[i] == u'/')
            last = i;
    }
    return last;
}

using TAccept = std::function<bool(const TDirectoryUser&)>;

// Adds the accounts it finds to those already in found, so batches and the catalog search can
// share one hash. The return value says whether the search ran, not whether it found anything. An
// empty accept takes every named row.
bool SearchAccounts(const QString& path, const QStringList& accounts, const TDirectoryToken& token,
                    QHash<QString, TDirectoryUser>& found, const TAccept& accept)
{
    // Without names the OR in the filter would have no clauses, so no search is made and nothing
    // counts as answered.
    if (accounts.isEmpty())
        return false;
    platform::HResult result = platform::S_OK;
    return RunDirectorySearch(
        path, 2, AccountsFilter(accounts), AccountAttributes(), token,
        [&](const platform::DirectoryRow& row)
        {
            const TDirectoryUser user = ReadAccountRow(row);
            // A row without an account name has no key to be found under, so it is dropped before
            // accept is asked.
            if (user.AccountName.isEmpty() || (accept && !accept(user)))
                return;
            // The lower-case key lets an account be found however the caller spelled it. A later
            // row with the same name replaces the earlier one.
            found.insert(user.AccountName.toLower(), user);
        },
        true, result);
}

// Clears computer first, so nothing from an earlier search survives. True means that the search
// ran; whether a computer was found is told by its State.
bool SearchComputer(const QString& path, const QString& filter, const TDirectoryToken& token,
                    TDirectoryComputer& computer)
{
    computer = TDirectoryComputer();
    platform::HResult result = platform::S_OK;
    return RunDirectorySearch(
        path, 2, filter, ComputerAttributes(), token,
        [&](const platform::DirectoryRow& row)
        {
            // The first row wins. ReadComputerRow sets the state to Found, which closes this test
            // for the rows that follow.
            if (computer.State != TDirectoryLookupState::dlsFound)
                computer = ReadComputerRow(row);
        },
        true, result);
}

// Searches the domain in batches, then asks the global catalog for what is left. The answer is
// written only at the end, so a cancellation thrown on the way leaves it untouched.
void RunLookup(const QString& domain, const QStringList& accounts, const TDirectoryToken& token,
               TDirectoryLookupResult& answer)
{
    bool answered = false;
    QHash<QString, TDirectoryUser> found;
    QString base;
    const bool haveBase = ResolveBase(domain, token, base);
    if (haveBase)
        for (qsizetype at = 0; at < accounts.size(); at += BatchSize)
        {
            // Checked before each batch, so a long list can be given up between searches.
            TokenOrNone(token)->ThrowIfCancelled();
            if (SearchAccounts(base, accounts.mid(at, BatchSize), token, found, nullptr))
                answered = true;
        }
    // Compares in lower case, as found is keyed, but keeps the caller's spelling for the second
    // search and the log.
    QStringList missing;
    for (const QString& account : accounts)
        if (!found.contains(account.toLower()))
            missing.append(account);
    // The catalog is of use only with a base, because its rows are accepted by comparing their
    // domain with that of the base.
    if (!missing.isEmpty() && haveBase)
    {
        Debug(QStringLiteral("Not found in %s: %s"), {domain, missing.join(QStringLiteral(", "))});
        QString catalog;
        if (FindGlobalCatalog(token, catalog))
        {
            // The global catalog spans the forest, where another domain may hold the same account
            // name. Without this test a stranger's record would be returned under the asked
            // domain.
            const auto accept = [&](const TDirectoryUser& user)
            {
                if (SameDomainAsBase(user.DistinguishedName, base))
                    return true;
                Debug(QStringLiteral("Not taken from the global catalog, not in %s: %s"),
                      {domain, user.DistinguishedName});
                return false;
            };
            if (SearchAccounts(catalog, missing, token, found, accept))
                answered = true;
            // Worked out for the log alone; the answer below is built from found.
            QStringList still;
            for (const QString& account : missing)
                if (!found.contains(account.toLower()))
                    still.append(account);
            if (!still.isEmpty())
                Debug(QStringLiteral("Not found in the global catalog either: %s"), {still.join(QStringLiteral(", "))});
        }
    }
    answer.DomainAnswered = answered;
    answer.Users.clear();
    // Gives one record per asked account, in the asked order and with repeats kept. An account not
    // found is Missing if the directory answered, since its absence is then known, and Failed if
    // no search ran.
    for (const QString& account : accounts)
    {
        const auto it = found.constFind(account.toLower());
        if (it != found.constEnd())
        {
            TDirectoryUser user = *it;
            // The record carries the domain and spelling of the question, not those of the
            // directory, so the caller can match it to what was asked. It is a copy, so an account
            // asked twice in different case gets both spellings.
            user.DomainName = domain;
            user.AccountName = account;
            answer.Users.append(user);
        }
        else
            answer.Users.append(TDirectoryUser::Make(
                domain, account, answered ? TDirectoryLookupState::dlsMissing : TDirectoryLookupState::dlsFailed));
    }
}

// Reads the object at dn itself, then its nested groups and the managers above it. The dn has to
// come from an earlier account look-up or another source, as none is searched for here.
void RunAdvanced(const QString& domain, const QString& account, const QString& dn, const TDirectoryToken& token,
                 TDirectoryAdvancedResult& answer)
{
    answer.DomainAnswered = false;
    // Set before anything can go wrong, so that each early return below leaves a complete Failed
    // answer.
    answer.Advanced = TDirectoryAdvanced::Make(domain, account, TDirectoryLookupState::dlsFailed);
    QString base;
    if (dn.isEmpty() || !ResolveBase(domain, token, base))
        return;
    QString managerDN;
    TDirectoryAdvanced& advanced = answer.Advanced;
    platform::HResult result = platform::S_OK;
    // The path joins the server part of the base to the account's DN, so the object is read from
    // the server that the base names.
    const bool ran = RunDirectorySearch(
        ObjectPath(PathPrefix(base), dn), 0, QStringLiteral("(objectClass=*)"),
        {QStringLiteral("msDS-UserPasswordExpiryTimeComputed"), QStringLiteral("msDS-User-Account-Control-Computed"),
         QStringLiteral("directReports"), QStringLiteral("manager")},
        token,
        [&](const platform::DirectoryRow& row)
        {
            advanced.State = TDirectoryLookupState::dlsFound;
            advanced.PasswordExpires = ReadTimeColumn(row, QStringLiteral("msDS-UserPasswordExpiryTimeComputed"));
            // Only the lockout bit counts; other flags in the value do not matter. 0x800010 & 0x10
            // gives 0x10, so locked; 0x800000 gives 0, so not locked.
            advanced.LockedOut =
                (ReadIntegerColumn(row, QStringLiteral("msDS-User-Account-Control-Computed")) & 0x10) != 0;
            advanced.DirectReports = FirstRDNValues(ReadStringsColumn(row, QStringLiteral("directReports")));
            managerDN = ReadStringColumn(row, QStringLiteral("manager"));
        },
        true, result);
    if (!ran)
    {
        // An error saying that the object does not exist is still a reply from the domain, unlike
        // a server that could not be reached. The state stays Failed either way.
        answer.DomainAnswered = IsNoSuchObjectError(result);
        return;
    }
    answer.DomainAnswered = true;
    if (advanced.State == TDirectoryLookupState::dlsFound)
    {
        // These take further searches, so they are made only for an object that was found. If they
        // bring nothing, the details read above still stand.
        advanced.EffectiveGroups = SearchEffectiveGroups(base, dn, token);
        if (!managerDN.isEmpty())
            advanced.ManagerChain = ReadManagerChain(PathPrefix(base), managerDN, token);
    }
    else
        advanced.State = TDirectoryLookupState::dlsMissing;
}

// Tries the named domain, then the caller's own domain if the named one cannot be resolved, and
// last the global catalog. The filter narrows to the full DNS name wherever a short name could
// match a different computer.
void RunComputerLookup(const QString& domain, const QString& host, const TDirectoryToken& token,
                       TDirectoryComputerResult& answer)
{
    answer.DomainAnswered = false;
    answer.Computer = TDirectoryComputer::Make(host, TDirectoryLookupState::dlsFailed);
    TDirectoryComputer found;
    QString filter = ComputerFilter(host);
    QString base;
    if (ResolveBase(domain, token, base))
        answer.DomainAnswered = SearchComputer(base, filter, token, found);
    else if (!GetDomainPart(host).isEmpty() && !domain.isEmpty() && !IsLocalDomainName(domain))
    {
        QString ownBase;
        if (ResolveBase(QString(), token, ownBase))
        {
            // Here the search runs in a domain other than the one asked for, where a computer with
            // the same short name may be another machine.
            filter = ComputerByDnsFilter(host);
            answer.DomainAnswered = SearchComputer(ownBase, filter, token, found);
        }
    }
    // The catalog is asked only after a search that ran and found nothing. Its own success or
    // failure does not change DomainAnswered.
    if (answer.DomainAnswered && found.State != TDirectoryLookupState::dlsFound)
    {
        Debug(QStringLiteral("Host %s not found in %s"), {host, domain});
        // A host without a domain part keeps the wider filter, since a match on its full DNS name
        // alone could not succeed.
        if (!GetDomainPart(host).isEmpty())
            filter = ComputerByDnsFilter(host);
        QString catalog;
        if (FindGlobalCatalog(token, catalog))
            SearchComputer(catalog, filter, token, found);
    }
    if (found.State == TDirectoryLookupState::dlsFound)
    {
        // Keeps the name as it was asked; the directory's own name remains in DnsHostName.
        found.HostName = host;
        answer.Computer = found;
    }
    else if (answer.DomainAnswered)
        answer.Computer = TDirectoryComputer::Make(host, TDirectoryLookupState::dlsMissing);
}
} // namespace DirectoryLookups

// The columns asked for by an account search. ReadAccountRow can read only what is listed here, so
// a new field needs a change in both places. The list is built once, on first use, and the
// reference stays valid.
const QStringList& AccountAttributes()
{
    static const QStringList attributes = {QStringLiteral("sAMAccountName"),
                                           QStringLiteral("displayName"),
                                           QStringLiteral("cn"),
                                           QStringLiteral("userPrincipalName"),
                                           QStringLiteral("distinguishedName"),
                                           QStringLiteral("title"),
                                           QStringLiteral("department"),
                                           QStringLiteral("company"),
                                           QStringLiteral("description"),
                                           QStringLiteral("mail"),
                                           QStringLiteral("telephoneNumber"),
                                           QStringLiteral("mobile"),
                                           QStringLiteral("physicalDeliveryOfficeName"),
                                           QStringLiteral("manager"),
                                           QStringLiteral("memberOf"),
                                           QStringLiteral("userAccountControl"),
                                           QStringLiteral("accountExpires"),
                                           QStringLiteral("pwdLastSet"),
                                           QStringLiteral("lockoutTime"),
                                           QStringLiteral("lastLogonTimestamp"),
                                           QStringLiteral("whenCreated"),
                                           QStringLiteral("userParameters")};
    return attributes;
}

const QStringList& ComputerAttributes()
{
    // Built by a lambda so that the numbered attributes are appended just once, within the
    // thread-safe initialisation of the static.
    static const QStringList attributes = []
    {
        QStringList list = {QStringLiteral("dNSHostName"),
                            QStringLiteral("distinguishedName"),
                            QStringLiteral("description"),
                            QStringLiteral("operatingSystem"),
                            QStringLiteral("operatingSystemVersion"),
                            QStringLiteral("operatingSystemServicePack"),
                            QStringLiteral("location"),
                            QStringLiteral("managedBy"),
                            QStringLiteral("whenCreated"),
                            QStringLiteral("whenChanged"),
                            QStringLiteral("memberOf"),
                            QStringLiteral("userAccountControl"),
                            QStringLiteral("lastLogonTimestamp"),
                            QStringLiteral("pwdLastSet"),
                            QStringLiteral("primaryGroupID"),
                            QStringLiteral("servicePrincipalName"),
                            QStringLiteral("msDS-AllowedToDelegateTo"),
                            QStringLiteral("msDS-SupportedEncryptionTypes"),
                            QStringLiteral("msLAPS-PasswordExpirationTime"),
                            QStringLiteral("ms-Mcs-AdmPwdExpirationTime"),
                            QStringLiteral("info"),
                            QStringLiteral("objectSid"),
                            QStringLiteral("objectGUID")};
        // The range must match the loop in ReadComputerRow, which reads the same 15 names.
        for (int i = 1; i <= 15; ++i)
            list.append(QStringLiteral("extensionAttribute") + QString::number(i));
        return list;
    }();
    return attributes;
}

// For ann and bob the last part reads (|(sAMAccountName=ann)(sAMAccountName=bob)). The category
// test keeps out computers, whose class derives from user. Names are escaped so that a bracket or
// an asterisk is matched as text and cannot change the filter.
QString AccountsFilter(const QStringList& accounts)
{
    QString filter = QStringLiteral("(&(objectCategory=person)(objectClass=user)(|");
    for (const QString& account : accounts)
        filter += QStringLiteral("(sAMAccountName=") + EscapeLDAPFilter(account) + u')';
    return filter + QStringLiteral("))");
}

// The matching rule in the member clause makes the server follow nested groups, so one search
// finds groups that hold the account through other groups, which memberOf does not list.
QString EffectiveGroupsFilter(const QString& dn)
{
    return QStringLiteral("(&(objectCategory=group)(member:1.2.840.113556.1.4.1941:=") + EscapeLDAPFilter(dn) +
           QStringLiteral("))");
}

// A computer's account name ends in a dollar sign, hence pc1$ for the host pc1. The short name is
// tried against the account and common names, the host as given against the DNS name.
QString ComputerFilter(const QString& host)
{
    const QString shortName = EscapeLDAPFilter(GetHostPart(host));
    return QStringLiteral("(&(objectCategory=computer)(|(sAMAccountName=") + shortName + QStringLiteral("$)(cn=") +
           shortName + QStringLiteral(")(dNSHostName=") + EscapeLDAPFilter(host) + QStringLiteral(")))");
}

// Matches the full DNS name only, for searches that reach beyond the domain asked for.
QString ComputerByDnsFilter(const QString& host)
{
    return QStringLiteral("(&(objectCategory=computer)(dNSHostName=") + EscapeLDAPFilter(host) + QStringLiteral("))");
}

// Keeps the closing slash, so ObjectPath can append a DN directly: a/b\/c gives a/. A path without
// a plain slash has no prefix.
QString PathPrefix(const QString& path)
{
    const qsizetype slash = DirectoryLookups::LastUnescapedSlash(path);
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The counterpart of PathPrefix: a/b\/c gives b\/c, with the escape left in. A path without a
// plain slash is taken as a DN whole.
QString PathDN(const QString& path)
{
    const qsizetype slash = DirectoryLookups::LastUnescapedSlash(path);
    return slash < 0 ? path : path.mid(slash + 1);
}

// Expects a DN as the directory returns it, with its slashes unescaped. A slash left plain would
// be read as a path separator. An escaped DN must not be passed: its backslash would be doubled,
// and the slash would count as plain again.
QString ObjectPath(const QString& prefix, const QString& dn)
{
    QString escaped = dn;
    escaped.replace(u'/', QStringLiteral("\\/"));
    return prefix + escaped;
}

bool SameDomainAsBase(const QString& dn, const QString& base)
{
    const QString domain = DomainOfDN(dn);
    // A DN without a domain matches nothing; otherwise two names that both lack one would compare
    // as equal.
    return !domain.isEmpty() && SameTextAscii(domain, DomainOfDN(PathDN(base)));
}

// Turns one row into a Found record. Groups come from memberOf, so they are the direct ones;
// RunAdvanced gets the nested ones.
TDirectoryUser ReadAccountRow(const platform::DirectoryRow& row)
{
    TDirectoryUser user;
    user.State = TDirectoryLookupState::dlsFound;
    const auto text = [&](const char16_t* name) { return ReadStringColumn(row, Utf16Text(name)); };
    user.AccountName = text(u"sAMAccountName");
    user.DisplayName = text(u"displayName");
    if (user.DisplayName.isEmpty())
        user.DisplayName = text(u"cn");
    user.UserPrincipalName = text(u"userPrincipalName");
    user.DistinguishedName = text(u"distinguishedName");
    user.Title = text(u"title");
    user.Department = text(u"department");
    user.Company = text(u"company");
    user.Description = text(u"description");
    user.Email = text(u"mail");
    user.Phone = text(u"telephoneNumber");
    user.Mobile = text(u"mobile");
    user.Office = text(u"physicalDeliveryOfficeName");
    user.UserParameters = text(u"userParameters");
    user.ManagerName = FirstRDNValue(text(u"manager"));
    user.Groups = DirectoryLookups::FirstRDNValues(ReadStringsColumn(row, QStringLiteral("memberOf")));
    user.UserAccountControl = ReadIntegerColumn(row, QStringLiteral("userAccountControl"));
    user.AccountExpires = ReadTimeColumn(row, QStringLiteral("accountExpires"));
    user.LockedOutAt = ReadTimeColumn(row, QStringLiteral("lockoutTime"));
    user.LastLogon = ReadTimeColumn(row, QStringLiteral("lastLogonTimestamp"));
    // Zero has a meaning of its own here: the password must be changed at the next logon. The
    // value is therefore used only if the column could be read, so that an absent one does not set
    // the flag.
    int64_t passwordSet = 0;
    if (ReadLargeColumn(row, QStringLiteral("pwdLastSet"), passwordSet))
    {
        user.PasswordLastSet = DirectoryTimeToLocal(passwordSet);
        user.MustChangePassword = passwordSet == 0;
    }
    user.WhenCreated = ReadUtcTimeColumn(row, QStringLiteral("whenCreated"));
    return user;
}

TDirectoryComputer ReadComputerRow(const platform::DirectoryRow& row)
{
    TDirectoryComputer computer;
    computer.State = TDirectoryLookupState::dlsFound;
    const auto text = [&](const char16_t* name) { return ReadStringColumn(row, Utf16Text(name)); };
    computer.DnsHostName = text(u"dNSHostName");
    computer.DistinguishedName = text(u"distinguishedName");
    computer.Description = text(u"description");
    computer.OperatingSystem = text(u"operatingSystem");
    computer.OperatingSystemVersion = text(u"operatingSystemVersion");
    computer.ServicePack = text(u"operatingSystemServicePack");
    computer.Location = text(u"location");
    computer.ManagedBy = FirstRDNValue(text(u"managedBy"));
    computer.WhenCreated = ReadUtcTimeColumn(row, QStringLiteral("whenCreated"));
    computer.WhenChanged = ReadUtcTimeColumn(row, QStringLiteral("whenChanged"));
    computer.Groups = DirectoryLookups::FirstRDNValues(ReadStringsColumn(row, QStringLiteral("memberOf")));
    computer.UserAccountControl = ReadIntegerColumn(row, QStringLiteral("userAccountControl"));
    computer.PrimaryGroupID = ReadIntegerColumn(row, QStringLiteral("primaryGroupID"));
    computer.SupportedEncryptionTypes = ReadIntegerColumn(row, QStringLiteral("msDS-SupportedEncryptionTypes"));
    computer.LastLogon = ReadTimeColumn(row, QStringLiteral("lastLogonTimestamp"));
    computer.PasswordLastSet = ReadTimeColumn(row, QStringLiteral("pwdLastSet"));
    computer.ServicePrincipalNames = ReadStringsColumn(row, QStringLiteral("servicePrincipalName"));
    computer.AllowedToDelegateTo = ReadStringsColumn(row, QStringLiteral("msDS-AllowedToDelegateTo"));
    computer.LapsPasswordExpires = ReadTimeColumn(row, QStringLiteral("msLAPS-PasswordExpirationTime"));
    // The newer LAPS attribute goes first and the older one is read only if it gives no time.
    // LegacyLaps is set only when the older one does, so a computer with neither is not marked.
    if (computer.LapsPasswordExpires == 0)
    {
        computer.LapsPasswordExpires = ReadTimeColumn(row, QStringLiteral("ms-Mcs-AdmPwdExpirationTime"));
        computer.LegacyLaps = computer.LapsPasswordExpires > 0;
    }
    computer.Notes = text(u"info");
    // Appends empty values too, so the position stays fixed: extensionAttribute1 is at index 0 and
    // extensionAttribute15 at index 14.
    for (int i = 1; i <= 15; ++i)
        computer.ExtensionAttributes.append(
            ReadStringColumn(row, QStringLiteral("extensionAttribute") + QString::number(i)));
    computer.Sid = ReadSidColumn(row, QStringLiteral("objectSid"));
    computer.Guid = ReadGuidColumn(row, QStringLiteral("objectGUID"));
    return computer;
}

// Returns the names gathered, whatever the outcome of the search. An empty list can therefore mean
// no groups or a search that failed.
QStringList SearchEffectiveGroups(const QString& base, const QString& dn, const TDirectoryToken& token)
{
    QStringList groups;
    platform::HResult result = platform::S_OK;
    RunDirectorySearch(
        base, 2, EffectiveGroupsFilter(dn), {QStringLiteral("distinguishedName")}, token,
        [&](const platform::DirectoryRow& row)
        {
            const QString name = FirstRDNValue(ReadStringColumn(row, QStringLiteral("distinguishedName")));
            if (!name.isEmpty())
                groups.append(name);
        },
        false, result);
    DirectoryLookups::Debug(QStringLiteral("Effective groups of %s (%d): %s"),
                            {dn, int32_t(groups.size()), groups.join(QStringLiteral("; "))});
    return groups;
}

// Climbs from the first manager upwards, one search per link, and returns the names with the
// nearest first. A link that cannot be read is still named from its DN, and the chain ends there
// because no next manager is known.
QStringList ReadManagerChain(const QString& prefix, const QString& managerDN, const TDirectoryToken& token)
{
    QStringList names;
    QSet<QString> visited;
    QString current = managerDN;
    // The visited set stops a circle: if A reports to B and B to A, the chain from A holds A and
    // B, then ends when A comes up again. DNs are compared in lower case, as their spelling may
    // differ.
    while (!current.isEmpty() && names.size() < DirectoryLookups::ChainCeiling && !visited.contains(current.toLower()))
    {
        visited.insert(current.toLower());
        // Fresh for each link, so a search without a row cannot carry over the previous manager's
        // name or successor.
        QString name;
        QString next;
        platform::HResult result = platform::S_OK;
        RunDirectorySearch(
            ObjectPath(prefix, current), 0, QStringLiteral("(objectClass=*)"),
            {QStringLiteral("displayName"), QStringLiteral("cn"), QStringLiteral("manager")}, token,
            [&](const platform::DirectoryRow& row)
            {
                name = ReadStringColumn(row, QStringLiteral("displayName"));
                if (name.isEmpty())
                    name = ReadStringColumn(row, QStringLiteral("cn"));
                next = ReadStringColumn(row, QStringLiteral("manager"));
            },
            true, result);
        if (name.isEmpty())
            name = FirstRDNValue(current);
        names.append(name);
        current = next;
    }
    // Repeats the loop's tests to tell why it stopped. The circle is tested before the ceiling, so
    // a line that closes exactly at the eighth name is logged as a circle.
    QString reason;
    if (current.isEmpty())
        reason = QStringLiteral("the top of the line");
    else if (visited.contains(current.toLower()))
        reason = QStringLiteral("the line coming back round");
    else
        reason = QStringLiteral("the ceiling of ") + QString::number(DirectoryLookups::ChainCeiling);
    DirectoryLookups::Debug(QStringLiteral("Manager chain from %s, %d link(s), stopped at %s: %s"),
                            {managerDN, int32_t(names.size()), reason, names.join(QStringLiteral(" > "))});
    return names;
}

TDirectoryLookupResult TDirectoryService::Lookup(const QString& domain, const QStringList& accounts,
                                                 const TDirectoryToken& token)
{
    const TDirectoryToken cancel = TokenOrNone(token);
    TDirectoryLookupResult result;
    // Filled before any search, so that a failed look-up still returns one record for each
    // account.
    for (const QString& account : accounts)
        result.Users.append(TDirectoryUser::Make(domain, account, TDirectoryLookupState::dlsFailed));
    if (accounts.isEmpty())
        return result;
    // The work goes into a separate result, so a run that breaks off cannot leave half an answer
    // in the one returned.
    TDirectoryLookupResult body;
    if (RunGuardedLookup(Format(QStringLiteral("Lookup in %s"), {domain}),
                         [&] { DirectoryLookups::RunLookup(domain, accounts, cancel, body); }))
        result = body;
    return result;
}

TDirectoryAdvancedResult TDirectoryService::LookupAdvanced(const QString& domain, const QString& account,
                                                           const QString& distinguishedName,
                                                           const TDirectoryToken& token)
{
    const TDirectoryToken cancel = TokenOrNone(token);
    TDirectoryAdvancedResult result;
    result.Advanced = TDirectoryAdvanced::Make(domain, account, TDirectoryLookupState::dlsFailed);
    // Without an account there is nothing to ask. An empty distinguishedName passes this test but
    // ends in RunAdvanced, also as Failed.
    if (account.isEmpty())
        return result;
    TDirectoryAdvancedResult body;
    if (RunGuardedLookup(Format(QStringLiteral("Details for %s\\%s"), {domain, account}),
                         [&] { DirectoryLookups::RunAdvanced(domain, account, distinguishedName, cancel, body); }))
        result = body;
    return result;
}

TDirectoryComputerResult TDirectoryService::LookupComputer(const QString& domain, const QString& host,
                                                           const TDirectoryToken& token)
{
    const TDirectoryToken cancel = TokenOrNone(token);
    TDirectoryComputerResult result;
    result.Computer = TDirectoryComputer::Make(host, TDirectoryLookupState::dlsFailed);
    // An empty host would put empty names into the filter, so the Failed answer is returned
    // without a search.
    if (host.isEmpty())
        return result;
    TDirectoryComputerResult body;
    // The lambda holds references to locals, which is sound as long as RunGuardedLookup finishes
    // with it before returning; body is read right after.
    if (RunGuardedLookup(Format(QStringLiteral("Computer %s in %s"), {host, domain}),
                         [&] { DirectoryLookups::RunComputerLookup(domain, host, cancel, body); }))
        result = body;
    return result;
}
