/*
 * Turns the directory's answers about an account or a computer into titled sections of caption and
 * value rows, ready for a list to show. AccountSections and ComputerSections are the two entry
 * points; both give an empty result unless the answer's state is found. They have helpers turn
 * dates, flags and service names into text, and a helper that has nothing to say returns an empty
 * string, which AddFilledSection takes as the sign to leave the row out. Nothing is kept between
 * calls, and texts are translated while the sections are built, so a change of language shows only
 * once they are built again.
 */
#include "WTS.Inspector.Advanced.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>

namespace
{
// The text goes through Latin-1, so the keys passed here must stay within that character set.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Translates the caption, so captions that must stay as they are, such as SID and GUID, are put
// into a row directly instead.
TAdvancedRow Row(const char* caption, const QString& value)
{
    return {T(caption), value};
}

// Zero and negative dates count as not set; the date helpers below then return an empty text and
// the row disappears.
bool IsSet(TDateTime value)
{
    return value > 0;
}

// How a service class is recognised: equal to one of the names, or starting with one of the prefixes.
struct TServiceClass
{
    // Unused places in both arrays are null, and Matches skips them.
    std::array<const char*, 2> Equals;
    std::array<const char*, 2> Prefixes;
    // Either a finished name or a translation key, depending on Translated. The table is built
    // once, so it holds the key and ServicesText translates it on use.
    const char* Shown;
    bool Translated;
};

// In the order the services are listed; TERMSRV (the last) is tested first.
const std::array<TServiceClass, 15> ServiceClasses = {{
    {{"MSSQLSvc", nullptr}, {nullptr, nullptr}, "SQL Server", false},
    {{nullptr, nullptr}, {"MSOLAPSvc", nullptr}, "SQL Server Analysis Services", false},
    {{"exchangeMDB", "exchangeRFR"}, {nullptr, nullptr}, "Exchange", false},
    {{"HTTP", nullptr}, {nullptr, nullptr}, LANG_TEXT("Web server"), true},
    {{nullptr, nullptr}, {"Microsoft Virtual", "Hyper-V"}, "Hyper-V", false},
    {{"MSClusterVirtualServer", nullptr}, {"MSServerCluster", nullptr}, LANG_TEXT("Failover cluster"), true},
    {{"DNS", nullptr}, {nullptr, nullptr}, LANG_TEXT("DNS server"), true},
    {{"GC", nullptr}, {nullptr, nullptr}, LANG_TEXT("Global catalog"), true},
    {{nullptr, nullptr}, {"Dfsr-", nullptr}, LANG_TEXT("DFS Replication"), true},
    {{"FTP", nullptr}, {nullptr, nullptr}, "FTP", false},
    {{"nfs", nullptr}, {nullptr, nullptr}, "NFS", false},
    {{"SMTP", "SMTPSVC"}, {nullptr, nullptr}, "SMTP", false},
    {{nullptr, nullptr}, {"MSOM", nullptr}, "Operations Manager", false},
    {{"CmRcService", nullptr}, {nullptr, nullptr}, LANG_TEXT("Configuration Manager remote control"), true},
    {{"TERMSRV", nullptr}, {nullptr, nullptr}, "Remote Desktop", false},
}};
// Must stay the index of the last entry: the loop in ServiceIndexOf stops before it, so an entry
// added behind it would never be tested.
constexpr int TermSrvIndex = 14;

// Case is ignored for names and prefixes alike, so "http" and "HTTP" both match the web server
// entry.
bool Matches(const TServiceClass& entry, const QString& serviceClass)
{
    for (const char* name : entry.Equals)
        if (name && serviceClass.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* prefix : entry.Prefixes)
        if (prefix && serviceClass.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Gives the position in ServiceClasses, or -1 for a class the table doesn't know. The first
// matching entry wins, so an entry with a broad prefix would hide later ones.
int ServiceIndexOf(const QString& serviceClass)
{
    if (Matches(ServiceClasses[TermSrvIndex], serviceClass))
        return TermSrvIndex;
    for (int i = 0; i < TermSrvIndex; ++i)
        if (Matches(ServiceClasses[size_t(i)], serviceClass))
            return i;
    return -1;
}
} // namespace

// Rows without a value are dropped, and a section left with no rows isn't added at all. Callers
// can therefore list every possible row without testing the values first.
void AddFilledSection(TAdvancedSections& sections, const QString& name, const QList<TAdvancedRow>& rows)
{
    TAdvancedSection section{name, {}};
    for (const TAdvancedRow& row : rows)
        if (!row.Value.isEmpty())
            section.Rows.append(row);
    if (!section.Rows.isEmpty())
        sections.append(std::move(section));
}

// Each value goes into the caption place with an empty value beside it. Such rows can't pass
// through AddFilledSection, which would drop them all.
void AddListSection(TAdvancedSections& sections, const QString& name, const QStringList& values)
{
    if (values.isEmpty())
        return;
    TAdvancedSection section{name, {}};
    section.Rows.reserve(values.size());
    for (const QString& value : values)
        section.Rows.append({value, QString()});
    sections.append(std::move(section));
}

QStringList Sorted(const QStringList& values)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList result = values;
    // Names that differ only in case compare as equal, and the stable sort keeps them in the order
    // they came in.
    std::stable_sort(result.begin(), result.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return result;
}

QString DirectoryDateTimeText(TDateTime value)
{
    if (!IsSet(value))
        return QString();
    const QLocale locale = QLocale::system();
    const QDateTime time = DateTimeToQDateTime(value);
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(time.time(), QLocale::LongFormat);
}

QString DirectoryDateText(TDateTime value)
{
    if (!IsSet(value))
        return QString();
    return QLocale::system().toString(DateTimeToQDateTime(value).date(), QLocale::ShortFormat);
}

// The stored date is the moment from which the account no longer works, so the day before is shown
// as the last usable one: a stored 1 June appears as 31 May.
QString DirectoryExpiryDateText(TDateTime value)
{
    if (!IsSet(value))
        return QString();
    return QLocale::system().toString(DateTimeToQDateTime(value).date().addDays(-1), QLocale::ShortFormat);
}

QString AccountStatusText(const TDirectoryUser& user, const TDirectoryAdvanced& advanced)
{
    // Zero means the flags weren't read; without this test the account would be given a status
    // nobody knows.
    if (user.UserAccountControl == 0)
        return QString();
    QStringList parts{user.IsDisabled() ? T("Disabled") : T("Enabled")};
    if (advanced.LockedOut)
        parts.append(T("locked out"));
    // A password that never expires suppresses this part, so the two contradicting texts don't
    // appear together. A disabled, locked out account with such a password reads "Disabled, locked
    // out, password never expires".
    if (user.MustChangePassword && !user.PasswordNeverExpires())
        parts.append(T("must change password at next logon"));
    if (user.PasswordNeverExpires())
        parts.append(T("password never expires"));
    if (user.SmartCardRequired())
        parts.append(T("smart card required"));
    return parts.join(QStringLiteral(", "));
}

QString ComputerRoleText(const TDirectoryComputer& computer)
{
    if (computer.UserAccountControl == 0)
        return QString();
    // Tested before the general controller check, so a computer that meets both is shown as
    // read-only.
    if (computer.IsReadOnlyDomainController())
        return T("Read-only domain controller");
    if (computer.IsDomainController())
        return T("Domain controller");
    // Only a known system name without "Server" in it makes a workstation; an empty name falls
    // through to member server.
    if (!computer.OperatingSystem.isEmpty() && !computer.OperatingSystem.contains(u"Server", Qt::CaseInsensitive))
        return T("Workstation");
    return T("Member server");
}

QString DelegationText(TComputerDelegation delegation)
{
    switch (delegation)
    {
    case TComputerDelegation::cdNone:
        return T("None");
    case TComputerDelegation::cdUnconstrained:
        return T("Unconstrained, to any service");
    case TComputerDelegation::cdConstrainedKerberos:
        return T("Constrained, Kerberos only");
    case TComputerDelegation::cdConstrainedAnyProtocol:
        return T("Constrained, any authentication protocol");
    // Unknown gives an empty text, which drops the row, while "None" is a real answer and is
    // shown.
    case TComputerDelegation::cdUnknown:
        break;
    }
    return QString();
}

// Tests the bits from strongest to weakest: 0x1C gives "AES256, AES128, RC4". Either of the two
// lowest bits gives a single "DES", and zero gives an empty text.
QString EncryptionTypesText(uint32_t types)
{
    QStringList names;
    if (types & 0x10)
        names.append(QStringLiteral("AES256"));
    if (types & 0x8)
        names.append(QStringLiteral("AES128"));
    if (types & 0x4)
        names.append(QStringLiteral("RC4"));
    if (types & 0x3)
        names.append(QStringLiteral("DES"));
    return names.join(QStringLiteral(", "));
}

QString ServicesText(const QStringList& servicePrincipalNames)
{
    // One flag per table entry removes duplicates and fixes the order: "TERMSRV/a", "HTTP/a" and
    // "http/b" give "Web server, Remote Desktop".
    std::array<bool, ServiceClasses.size()> found{};
    for (const QString& name : servicePrincipalNames)
    {
        // The service class is the part before the first slash, so "MSSQLSvc/db01:1433" is looked
        // up as "MSSQLSvc". A name without a slash is looked up whole.
        const qsizetype slash = name.indexOf(u'/');
        const int index = ServiceIndexOf(slash < 0 ? name : name.left(slash));
        if (index >= 0)
            found[size_t(index)] = true;
    }
    QStringList shown;
    for (size_t i = 0; i < ServiceClasses.size(); ++i)
        if (found[i])
            shown.append(ServiceClasses[i].Translated ? T(ServiceClasses[i].Shown)
                                                      : QString::fromLatin1(ServiceClasses[i].Shown));
    return shown.join(QStringLiteral(", "));
}

TAdvancedSections AccountSections(const TDirectoryUser& user, const TDirectoryAdvanced& advanced)
{
    TAdvancedSections sections;
    if (user.State != TDirectoryLookupState::dlsFound)
        return sections;
    // The advanced details come as a separate answer that may still be missing when the user is
    // found. A default one then stands in, so the basic rows can be shown already and nothing is
    // taken from an answer that isn't complete.
    const TDirectoryAdvanced details =
        advanced.State == TDirectoryLookupState::dlsFound ? advanced : TDirectoryAdvanced();
    AddFilledSection(sections, T("User"),
                     {Row("Full name", user.DisplayName), Row("Job title", user.Title),
                      Row("Department", user.Department), Row("Company", user.Company),
                      Row("Manager", user.ManagerName), Row("Email", user.Email), Row("Phone", user.Phone),
                      Row("Mobile", user.Mobile), Row("Office", user.Office), Row("Description", user.Description)});
    AddFilledSection(sections, T("Account"),
                     {Row("User principal name", user.UserPrincipalName),
                      Row("Organizational unit", user.OrganizationalUnit()),
                      Row("Account status", AccountStatusText(user, details)),
                      Row("Account expires", DirectoryExpiryDateText(user.AccountExpires)),
                      Row("Password set", DirectoryDateTimeText(user.PasswordLastSet)),
                      Row("Password expires", DirectoryDateTimeText(details.PasswordExpires)),
                      Row("Last logon (approximate)", DirectoryDateText(user.LastLogon)),
                      Row("Created", DirectoryDateTimeText(user.WhenCreated))});
    AddListSection(sections, T("Groups"), Sorted(user.Groups));
    AddListSection(sections, T("Effective groups"), Sorted(details.EffectiveGroups));
    // Not sorted, unlike the other lists: the order of a chain carries its meaning.
    AddListSection(sections, T("Management chain"), details.ManagerChain);
    AddListSection(sections, T("Direct reports"), Sorted(details.DirectReports));
    return sections;
}

TAdvancedSections ComputerSections(const TDirectoryComputer& computer)
{
    TAdvancedSections sections;
    if (computer.State != TDirectoryLookupState::dlsFound)
        return sections;
    QString system = computer.OperatingSystem;
    // The service pack is added only behind a known system name, so the row never starts with a
    // comma.
    if (!system.isEmpty() && !computer.ServicePack.isEmpty())
        system += QStringLiteral(", ") + computer.ServicePack;
    AddFilledSection(sections, T("Server"),
                     {Row("DNS name", computer.DnsHostName), Row("Operating system", system),
                      Row("Operating system version", computer.OperatingSystemVersion),
                      Row("Services", ServicesText(computer.ServicePrincipalNames)),
                      Row("Description", computer.Description), Row("Location", computer.Location),
                      Row("Managed by", computer.ManagedBy), Row("Organizational unit", computer.OrganizationalUnit()),
                      Row("Created", DirectoryDateTimeText(computer.WhenCreated)),
                      Row("Changed", DirectoryDateTimeText(computer.WhenChanged))});
    const QString status =
        computer.UserAccountControl == 0 ? QString() : (computer.IsDisabled() ? T("Disabled") : T("Enabled"));
    AddFilledSection(sections, T("Account"),
                     {Row("Account status", status), Row("Role", ComputerRoleText(computer)),
                      Row("Last logon (approximate)", DirectoryDateText(computer.LastLogon)),
                      Row("Computer password set", DirectoryDateTimeText(computer.PasswordLastSet))});
    // An expiry date is taken as the sign that LAPS manages the password. The row names only the
    // kind of LAPS, not the password; without a date both LAPS rows are dropped.
    QString laps;
    if (IsSet(computer.LapsPasswordExpires))
        laps = computer.LegacyLaps ? T("Legacy LAPS") : T("Windows LAPS");
    AddFilledSection(sections, T("Security"),
                     {Row("Delegation", DelegationText(computer.Delegation())),
                      Row("Kerberos encryption", EncryptionTypesText(computer.SupportedEncryptionTypes)),
                      Row("Local administrator password", laps),
                      Row("LAPS password expires", DirectoryDateTimeText(computer.LapsPasswordExpires))});
    AddListSection(sections, T("Allowed to delegate to"), Sorted(computer.AllowedToDelegateTo));
    AddListSection(sections, T("Groups"), Sorted(computer.Groups));
    QList<TAdvancedRow> custom{Row("Notes", computer.Notes)};
    // The number follows the position in the list, not the count of rows shown: if only the first
    // and third are filled, they appear as 1 and 3.
    for (qsizetype i = 0; i < computer.ExtensionAttributes.size(); ++i)
        if (!computer.ExtensionAttributes[i].isEmpty())
            custom.append({Format(T("Extension attribute %d"), {int(i + 1)}), computer.ExtensionAttributes[i]});
    AddFilledSection(sections, T("Custom attributes"), custom);
    AddFilledSection(sections, T("Identifiers"),
                     {Row("Distinguished name", computer.DistinguishedName),
                      {QStringLiteral("SID"), computer.Sid},
                      {QStringLiteral("GUID"), computer.Guid}});
    return sections;
}
