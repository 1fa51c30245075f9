// The answers of the directory look-ups as plain value records (accounts, their advanced details, computers,
// resolved addresses), the state every answer carries, the look-up options (section "Directory"), and the
// routines over distinguished names, directory time stamps, domain names and filter values that the cache,
// the searches and the manager share.
#pragma once

#include "Common.DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class ISettingsStorage;

enum class TDirectoryLookupState : uint8_t
{
    dlsUnknown,
    dlsPending,
    dlsFound,
    dlsMissing,
    dlsFailed
};

enum class TComputerDelegation
{
    cdUnknown,
    cdNone,
    cdUnconstrained,
    cdConstrainedKerberos,
    cdConstrainedAnyProtocol
};

struct TDirectoryUser
{
    TDirectoryLookupState State = TDirectoryLookupState::dlsUnknown;
    QString DomainName;
    QString AccountName;
    QString DisplayName;
    QString UserPrincipalName;
    QString DistinguishedName;
    QString Title;
    QString Department;
    QString Company;
    QString Description;
    QString Email;
    QString Phone;
    QString Mobile;
    QString Office;
    QString ManagerName;
    QStringList Groups;
    uint32_t UserAccountControl = 0;
    TDateTime AccountExpires = 0;
    TDateTime PasswordLastSet = 0;
    bool MustChangePassword = false;
    TDateTime LockedOutAt = 0;
    TDateTime WhenCreated = 0;
    TDateTime LastLogon = 0;
    QString UserParameters;

    static TDirectoryUser Make(const QString& domain, const QString& account, TDirectoryLookupState state);
    QString Key() const;
    bool IsDisabled() const { return (UserAccountControl & 0x2) != 0; }
    bool PasswordNeverExpires() const { return (UserAccountControl & 0x10000) != 0; }
    bool SmartCardRequired() const { return (UserAccountControl & 0x40000) != 0; }
    QString OrganizationalUnit() const;
};

struct TDirectoryAdvanced
{
    TDirectoryLookupState State = TDirectoryLookupState::dlsUnknown;
    QString DomainName;
    QString AccountName;
    TDateTime PasswordExpires = 0;
    bool LockedOut = false;
    QStringList EffectiveGroups;
    QStringList ManagerChain;
    QStringList DirectReports;

    static TDirectoryAdvanced Make(const QString& domain, const QString& account, TDirectoryLookupState state);
    QString Key() const;
};

struct TDirectoryComputer
{
    TDirectoryLookupState State = TDirectoryLookupState::dlsUnknown;
    QString HostName; // as the caller asked; the cache key
    QString DnsHostName;
    QString DistinguishedName;
    QString Description;
    QString OperatingSystem;
    QString OperatingSystemVersion;
    QString ServicePack;
    QString Location;
    QString ManagedBy;
    TDateTime WhenCreated = 0;
    TDateTime WhenChanged = 0;
    QStringList Groups;
    uint32_t UserAccountControl = 0;
    TDateTime LastLogon = 0;
    TDateTime PasswordLastSet = 0;
    uint32_t PrimaryGroupID = 0;
    QStringList ServicePrincipalNames;
    QStringList AllowedToDelegateTo;
    uint32_t SupportedEncryptionTypes = 0;
    TDateTime LapsPasswordExpires = 0;
    bool LegacyLaps = false;
    QString Notes;
    QStringList ExtensionAttributes; // 15 in a found answer
    QString Sid;
    QString Guid;

    static TDirectoryComputer Make(const QString& host, TDirectoryLookupState state);
    QString Key() const;
    QString OrganizationalUnit() const;
    bool IsDisabled() const { return (UserAccountControl & 0x2) != 0; }
    bool IsDomainController() const { return (UserAccountControl & 0x2000) != 0; }
    bool IsReadOnlyDomainController() const { return (UserAccountControl & 0x4000000) != 0; }
    TComputerDelegation Delegation() const;
};

struct TDirectoryAddress
{
    TDirectoryLookupState State = TDirectoryLookupState::dlsUnknown;
    QString Name;
    QString Domain;
};

struct TDirectoryOptions
{
    bool Enabled = true;
    int32_t TTLHours = 8;
    int32_t NegativeTTLMinutes = 15;

    void SetDefaults();
    void Normalize();
    // Life of an answer in days.
    double LifeFor(TDirectoryLookupState state) const;
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

// Lower-cased domain, a backslash and the lower-cased account.
QString AccountKey(const QString& domain, const QString& account);
QString HostKey(const QString& host);
// "unknown", "pending", "found", "not found", "failed".
QString LookupStateName(TDirectoryLookupState state);
// A directory time stamp (100 ns since 1601 UTC) as local time; 0 for 0 or less, "never" and what does not convert.
TDateTime DirectoryTimeToLocal(int64_t value);

QStringList SplitDN(const QString& dn);
QString RDNValue(const QString& part);
QString FirstRDNValue(const QString& dn);
// The OU values from the outermost to the innermost, joined with " / ".
QString OUPathOfDN(const QString& dn);
// The "DC=" values joined with ".".
QString DomainOfDN(const QString& dn);
// NUL, "(", ")", "*" and the backslash as RFC 4515 escapes; every other character unchanged.
QString EscapeLDAPFilter(const QString& value);

// A domain name that may name a bind target: a NetBIOS name or a DNS name of labels of letters, digits and
// "-" (no blanks, "/", "\", "@", ":", ","), at most 255 characters in all.
bool IsValidDirectoryDomainName(const QString& domain);
// An RDN value with the DN special characters escaped (RFC 4514): "," "+" """ "\" "<" ">" ";" "=", a leading
// "#" or blank and a trailing blank; control characters as "\XX".
QString EscapeDNValue(const QString& value);
// "DC=a,DC=b" for "a.b"; empty for a name that IsValidDirectoryDomainName refuses.
QString DomainToNamingContext(const QString& domain);

// The text form of a SID's bytes ("S-1-5-21-..."); empty unless the bytes form a valid SID.
QString SidBytesToString(const QByteArray& bytes);
// 16 bytes in the Windows field order as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; empty for another length.
QString GuidBytesToString(const QByteArray& bytes);
