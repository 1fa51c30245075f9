/*
 * Checks how directory answers are turned into the sections, rows and texts that a details page
 * shows. Small builders make an account, its advanced details and a computer that were all found;
 * each test changes a few fields and reads the result back by section and row name. No directory,
 * page or event loop takes part, so a failure here points at the conversion itself.
 */
#include "WTS.Inspector.Advanced.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace
{
QStringList Names(const TAdvancedSections& sections)
{
    QStringList names;
    for (const TAdvancedSection& section : sections)
        names.append(section.Name);
    return names;
}

// The pointer leads into the list that was passed in, so it must not outlive it. It is null when
// no section has that name.
const TAdvancedSection* Find(const TAdvancedSections& sections, const QString& name)
{
    for (const TAdvancedSection& section : sections)
        if (section.Name == name)
            return &section;
    return nullptr;
}

// Returns a copy, so it can be called on a temporary list. "<no row>" marks a missing section or
// row, while an empty result means the row is there without a value.
QString ValueOf(const TAdvancedSections& sections, const QString& section, const QString& row)
{
    if (const TAdvancedSection* found = Find(sections, section))
        for (const TAdvancedRow& r : found->Rows)
            if (r.Name == row)
                return r.Value;
    return QStringLiteral("<no row>");
}

// A missing section also gives an empty list, so an empty result does not prove that the section
// exists.
QStringList RowNames(const TAdvancedSections& sections, const QString& section)
{
    QStringList names;
    if (const TAdvancedSection* found = Find(sections, section))
        for (const TAdvancedRow& r : found->Rows)
            names.append(r.Name);
    return names;
}

TDirectoryUser FoundUser()
{
    TDirectoryUser user =
        TDirectoryUser::Make(QStringLiteral("HALDEN"), QStringLiteral("anna"), TDirectoryLookupState::dlsFound);
    user.DisplayName = QStringLiteral("A. Nna");
    user.Department = QStringLiteral("Finance");
    user.UserPrincipalName = QStringLiteral("anna@halden.corp");
    user.DistinguishedName = QStringLiteral("CN=A. Nna,OU=Staff,OU=Users,DC=halden,DC=corp");
    user.UserAccountControl = 0x200;
    // Given out of order on purpose, so the test sees whether the list gets sorted.
    user.Groups = {QStringLiteral("sales"), QStringLiteral("Finance"), QStringLiteral("RDS Users")};
    return user;
}

TDirectoryAdvanced FoundAdvanced()
{
    TDirectoryAdvanced advanced =
        TDirectoryAdvanced::Make(QStringLiteral("HALDEN"), QStringLiteral("anna"), TDirectoryLookupState::dlsFound);
    advanced.PasswordExpires = EncodeDateTime(2026, 4, 1, 8, 30);
    advanced.EffectiveGroups = {QStringLiteral("zeta"), QStringLiteral("Alpha")};
    // In reverse alphabetical order, so sorting the chain by mistake would show up.
    advanced.ManagerChain = {QStringLiteral("Zoe"), QStringLiteral("Adam")};
    // A sort that minds upper and lower case would put "Carl" before "bert"; the expected order
    // keeps "bert" first.
    advanced.DirectReports = {QStringLiteral("bert"), QStringLiteral("Carl")};
    return advanced;
}

TDirectoryComputer FoundComputer()
{
    TDirectoryComputer computer =
        TDirectoryComputer::Make(QStringLiteral("LON-RDSH01"), TDirectoryLookupState::dlsFound);
    computer.DnsHostName = QStringLiteral("lon-rdsh01.halden.corp");
    computer.OperatingSystem = QStringLiteral("Windows Server 2022 Datacenter");
    computer.UserAccountControl = 0x1000;
    computer.DistinguishedName = QStringLiteral("CN=LON-RDSH01,OU=Servers,DC=halden,DC=corp");
    return computer;
}
} // namespace

TEST(AccountSections, NothingUnlessTheAccountWasFound)
{
    for (TDirectoryLookupState state : {TDirectoryLookupState::dlsUnknown, TDirectoryLookupState::dlsPending,
                                        TDirectoryLookupState::dlsMissing, TDirectoryLookupState::dlsFailed})
    {
        TDirectoryUser user = FoundUser();
        // Every other field stays filled in, so the state alone must keep the sections away.
        user.State = state;
        EXPECT_TRUE(AccountSections(user, FoundAdvanced()).isEmpty()) << int(state);
    }
}

TEST(AccountSections, AllSectionsInOrderWithListsSortedButTheChainAsGiven)
{
    const TAdvancedSections sections = AccountSections(FoundUser(), FoundAdvanced());
    EXPECT_EQ(Names(sections),
              QStringList({"User", "Account", "Groups", "Effective groups", "Management chain", "Direct reports"}));
    EXPECT_EQ(RowNames(sections, "User"), QStringList({"Full name", "Department"})) << "empty rows are left out";
    EXPECT_EQ(RowNames(sections, "Account"),
              QStringList({"User principal name", "Organizational unit", "Account status", "Password expires"}));
    EXPECT_EQ(RowNames(sections, "Groups"), QStringList({"Finance", "RDS Users", "sales"}));
    EXPECT_EQ(RowNames(sections, "Effective groups"), QStringList({"Alpha", "zeta"}));
    EXPECT_EQ(RowNames(sections, "Management chain"), QStringList({"Zoe", "Adam"})) << "nearest manager first";
    EXPECT_EQ(RowNames(sections, "Direct reports"), QStringList({"bert", "Carl"}));
    EXPECT_EQ(ValueOf(sections, "Groups", "Finance"), QString()) << "list rows carry no value";
    // The units in the distinguished name run from the innermost outwards, OU=Staff then OU=Users.
    // The text turns them round and drops the CN and DC parts.
    EXPECT_EQ(ValueOf(sections, "Account", "Organizational unit"), QStringLiteral("Users / Staff"));
}

TEST(AccountSections, WithoutAdvancedDetailsNoExpiryListsOrLock)
{
    TDirectoryAdvanced advanced = FoundAdvanced();
    advanced.State = TDirectoryLookupState::dlsFailed;
    // Set although the look-up failed, to show that nothing in failed details is used: the status
    // stays "Enabled" without "locked out".
    advanced.LockedOut = true;
    const TAdvancedSections sections = AccountSections(FoundUser(), advanced);
    EXPECT_EQ(Names(sections), QStringList({"User", "Account", "Groups"}));
    EXPECT_FALSE(RowNames(sections, "Account").contains("Password expires"));
    EXPECT_EQ(ValueOf(sections, "Account", "Account status"), QStringLiteral("Enabled"));
}

TEST(AccountSections, ExpiryNamesTheLastValidDay)
{
    // The expected text is built with the same system locale, so the test does not depend on the
    // date format of the machine.
    const QLocale locale = QLocale::system();
    struct TCase
    {
        TDateTime Stored;
        QDate Shown;
    };
    // The stored moment is when the account stops working, so the day before it is shown. Midnight
    // on 1 March gives 28 February, or 29 in the leap year 2028. The last case is one second past
    // midnight and still gives 31 December, so taking a single second off would not be enough.
    const TCase cases[] = {
        {EncodeDateTime(2026, 3, 1), QDate(2026, 2, 28)},
        {EncodeDateTime(2028, 3, 1), QDate(2028, 2, 29)},
        {EncodeDateTime(2027, 1, 1, 0, 0, 1), QDate(2026, 12, 31)},
    };
    for (const TCase& c : cases)
    {
        TDirectoryUser user = FoundUser();
        user.AccountExpires = c.Stored;
        EXPECT_EQ(ValueOf(AccountSections(user, FoundAdvanced()), "Account", "Account expires"),
                  locale.toString(c.Shown, QLocale::ShortFormat));
    }
    TDirectoryUser never = FoundUser();
    // Zero means no expiry date, so the row is left out altogether.
    never.AccountExpires = 0;
    EXPECT_FALSE(RowNames(AccountSections(never, FoundAdvanced()), "Account").contains("Account expires"));
}

TEST(AccountSections, StatusText)
{
    struct TCase
    {
        uint32_t Flags;
        bool LockedOut;
        bool MustChange;
        const char* Text;
    };
    // With flags of 0 the text is empty even though locked out and must change are both set. 0x202
    // differs from 0x200 by the bit that turns "Enabled" into "Disabled". In the last case the
    // password never expires, and that hides the request to change it.
    const TCase cases[] = {
        {0, true, true, ""},
        {0x200 | 0x40000, true, false, "Enabled, locked out, smart card required"},
        {0x202, false, true, "Disabled, must change password at next logon"},
        {0x200 | 0x10000, false, true, "Enabled, password never expires"},
    };
    for (const TCase& c : cases)
    {
        TDirectoryUser user = FoundUser();
        user.UserAccountControl = c.Flags;
        user.MustChangePassword = c.MustChange;
        TDirectoryAdvanced advanced = FoundAdvanced();
        advanced.LockedOut = c.LockedOut;
        // The flags are printed in decimal on failure, so 0x202 appears as 514.
        EXPECT_EQ(AccountStatusText(user, advanced), QString::fromLatin1(c.Text)) << c.Flags;
    }
}

TEST(ComputerSections, NothingUnlessFoundAndEmptySectionsLeftOut)
{
    TDirectoryComputer missing = FoundComputer();
    missing.State = TDirectoryLookupState::dlsMissing;
    EXPECT_TRUE(ComputerSections(missing).isEmpty());

    // The computer's name alone makes no row, so a computer with nothing else filled in yields no
    // sections at all.
    TDirectoryComputer bare = TDirectoryComputer::Make(QStringLiteral("x"), TDirectoryLookupState::dlsFound);
    EXPECT_TRUE(ComputerSections(bare).isEmpty()) << "every row of every section is empty";
}

TEST(ComputerSections, SectionsRowsAndIdentifiers)
{
    TDirectoryComputer computer = FoundComputer();
    // Appended to the operating system after a comma, not shown as a row of its own.
    computer.ServicePack = QStringLiteral("SP1");
    computer.AllowedToDelegateTo = {QStringLiteral("cifs/fs02"), QStringLiteral("CIFS/fs01")};
    computer.Groups = {QStringLiteral("RDS Hosts")};
    // Fifteen empty strings with one filled in: the rows are numbered from one, so index 2 becomes
    // "Extension attribute 3" and the fourteen empty ones are dropped.
    computer.ExtensionAttributes = QStringList(15);
    computer.ExtensionAttributes[2] = QStringLiteral("rack 7");
    computer.Sid = QStringLiteral("S-1-5-21-1-2-3-1100");
    // Having this date is enough for the password row to read "Windows LAPS".
    computer.LapsPasswordExpires = EncodeDateTime(2026, 5, 1);
    const TAdvancedSections sections = ComputerSections(computer);
    EXPECT_EQ(Names(sections), QStringList({"Server", "Account", "Security", "Allowed to delegate to", "Groups",
                                            "Custom attributes", "Identifiers"}));
    EXPECT_EQ(ValueOf(sections, "Server", "Operating system"), QStringLiteral("Windows Server 2022 Datacenter, SP1"));
    EXPECT_EQ(RowNames(sections, "Allowed to delegate to"), QStringList({"CIFS/fs01", "cifs/fs02"}));
    EXPECT_EQ(ValueOf(sections, "Security", "Delegation"), QStringLiteral("Constrained, Kerberos only"));
    EXPECT_EQ(ValueOf(sections, "Security", "Local administrator password"), QStringLiteral("Windows LAPS"));
    EXPECT_EQ(RowNames(sections, "Custom attributes"), QStringList({"Extension attribute 3"}));
    EXPECT_EQ(RowNames(sections, "Identifiers"), QStringList({"Distinguished name", "SID"}));
    EXPECT_EQ(ValueOf(sections, "Account", "Account status"), QStringLiteral("Enabled"));
    EXPECT_EQ(ValueOf(sections, "Account", "Role"), QStringLiteral("Member server"));
}

TEST(ComputerSections, RoleText)
{
    struct TCase
    {
        uint32_t Flags;
        const char* System;
        const char* Role;
    };
    // Without flags there is no role, whatever the system is. With 0x1000 the system name decides:
    // "server" in any case, or no name at all, gives a member server, and "Windows 11 Pro" a
    // workstation. 0x5001000 contains 0x1000 as well, so the read-only controller has to be
    // recognised before the member server.
    const TCase cases[] = {
        {0, "Windows 11 Pro", ""},
        {0x1000, "Windows 11 Pro", "Workstation"},
        {0x1000, "", "Member server"},
        {0x1000, "Windows server 2019", "Member server"},
        {0x82000, "Windows Server 2022", "Domain controller"},
        {0x5001000, "Windows Server 2022", "Read-only domain controller"},
    };
    for (const TCase& c : cases)
    {
        TDirectoryComputer computer = FoundComputer();
        computer.UserAccountControl = c.Flags;
        computer.OperatingSystem = QString::fromLatin1(c.System);
        EXPECT_EQ(ComputerRoleText(computer), QString::fromLatin1(c.Role)) << c.Flags << " " << c.System;
    }
}

TEST(ComputerSections, EncryptionTypes)
{
    // 0x1C is 0x10 + 0x8 + 0x4, one bit for each of the three names, listed strongest first.
    EXPECT_EQ(EncryptionTypesText(0x1C), QStringLiteral("AES256, AES128, RC4"));
    // Two bits both stand for DES, and the name is still given once.
    EXPECT_EQ(EncryptionTypesText(0x3), QStringLiteral("DES"));
    EXPECT_EQ(EncryptionTypesText(0x1), QStringLiteral("DES"));
    // A bit without a known name adds nothing, so the text is empty.
    EXPECT_EQ(EncryptionTypesText(0x20), QString());
    TDirectoryComputer computer = FoundComputer();
    computer.SupportedEncryptionTypes = 0;
    EXPECT_FALSE(RowNames(ComputerSections(computer), "Security").contains("Kerberos encryption"));
}

TEST(ComputerSections, ServicesText)
{
    struct TCase
    {
        QStringList Names;
        const char* Text;
    };
    // The texts come in a fixed order, not that of the input: TERMSRV is first in the first case,
    // yet "Remote Desktop" comes last. The two HTTP names give one entry, and HOST gives none.
    // "termsrv" matches in lower case and without a slash, and "Dfsr-12F9A27C" and "msolapsvc.3"
    // match in spite of their suffixes.
    const TCase cases[] = {
        {{"TERMSRV/LON-RDSH01", "HOST/lon-rdsh01", "HTTP/web", "http/web.halden.corp"}, "Web server, Remote Desktop"},
        {{"HOST/x", "RestrictedKrbHost/x"}, ""},
        {{"termsrv", "SMTPSVC/mail", "Dfsr-12F9A27C/fs", "MSSQLSvc/db:1433", "GC/dc/halden.corp"},
         "SQL Server, Global catalog, DFS Replication, SMTP, Remote Desktop"},
        {{"Microsoft Virtual Console Service/hv", "MSServerClusterMgmtAPI/c", "msolapsvc.3/bi", "CmRcService/x",
          "exchangeRFR/ex", "nfs/fs", "MSOMHSvc/om", "DNS/dc", "FTP/f"},
         "SQL Server Analysis Services, Exchange, Hyper-V, Failover cluster, DNS server, FTP, NFS, Operations Manager, "
         "Configuration Manager remote control"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ServicesText(c.Names), QString::fromLatin1(c.Text)) << c.Names.join(u' ').toStdString();
}
