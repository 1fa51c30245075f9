/*
 * Builds the simulated domain the directory tests query and swaps the process-wide providers for a
 * test's lifetime. BuildTestDomain fills one SimDirectory with entries made by Computer, Group and
 * AddPerson, which refer to each other by plain DN text, so each DN has to be spelled the same
 * wherever it is used. TDirectoryScope then installs a directory, this one or a wrapper around it,
 * together with a fake domain join and a manual clock, and resets the search state on entry and
 * exit so that tests do not see each other's results.
 */
#include "Directory.TestSupport.h"

#include "Directory.Search.h"
#include "NetworkUtils.AD.h"

using platform::sim::SimDirectory;
using platform::sim::SimDirectoryEntry;

namespace DirectoryTest
{
namespace
{
// The flags are userAccountControl as decimal text; the default 4096 is 0x1000, a plain
// workstation or member server. An empty DNS name leaves dNSHostName off the entry instead of
// storing an empty value.
SimDirectoryEntry Computer(const std::u16string& cn, const std::u16string& dns, const std::u16string& ou,
                           const char* flags = "4096")
{
    SimDirectoryEntry entry;
    // The name goes into the DN unescaped, so it must not hold a comma, which would start a new
    // RDN. Jane's entry in BuildTestDomain writes out its escaped DN by hand.
    entry.Dn = u"CN=" + cn + u"," + ou;
    entry.Set(u"objectClass", {"top", "person", "organizationalPerson", "user", "computer"});
    entry.Set(u"objectCategory", {"computer"});
    entry.Set(u"cn", {U8(cn)});
    entry.Set(u"name", {U8(cn)});
    entry.Set(u"sAMAccountName", {U8(cn + u"$")});
    if (!dns.empty())
        entry.Set(u"dNSHostName", {U8(dns)});
    entry.Set(u"userAccountControl", {flags});
    return entry;
}

SimDirectoryEntry Group(const std::u16string& cn, std::vector<std::string> members)
{
    SimDirectoryEntry entry;
    entry.Dn = u"CN=" + cn + u",OU=Groups,DC=ad,DC=test";
    entry.Set(u"objectClass", {"top", "group"});
    entry.Set(u"objectCategory", {"group"});
    entry.Set(u"cn", {U8(cn)});
    entry.Set(u"member", std::move(members));
    return entry;
}
} // namespace

// The manager is stored as given and not checked against the directory, which lets callers build
// loops and dangling references, and name a manager before adding it.
std::u16string AddPerson(SimDirectory& directory, const std::u16string& account, const std::u16string& manager,
                         const std::u16string& ou)
{
    SimDirectoryEntry entry;
    entry.Dn = u"CN=" + account + u"," + ou;
    entry.Set(u"objectClass", {"top", "person", "organizationalPerson", "user"});
    entry.Set(u"objectCategory", {"person"});
    entry.Set(u"cn", {U8(account)});
    entry.Set(u"sAMAccountName", {U8(account)});
    entry.Set(u"userAccountControl", {"512"});
    if (!manager.empty())
        entry.Set(u"manager", {U8(manager)});
    directory.Put(entry);
    return entry.Dn;
}

std::shared_ptr<SimDirectory> BuildTestDomain()
{
    auto directory = std::make_shared<SimDirectory>(u"ad.test", u"AD", u"dc1.ad.test");
    SimDirectory& d = *directory;
    for (int i = 1; i <= 120; ++i)
    {
        char name[8];
        // Gives u001 to u120; four characters and the terminator fit the eight-byte buffer.
        std::snprintf(name, sizeof name, "u%03d", i);
        AddPerson(d, platform::DirectoryTextFromUtf8(name));
    }
    // A person with every field the account answer reads.
    const std::u16string jdoe = u"CN=Doe\\, Jane,OU=Sales,OU=Europe,DC=ad,DC=test";
    SimDirectoryEntry person;
    person.Dn = jdoe;
    person.Set(u"objectClass", {"top", "person", "organizationalPerson", "user"});
    person.Set(u"objectCategory", {"person"});
    person.Set(u"cn", {"Doe, Jane"});
    person.Set(u"sAMAccountName", {"JDoe"});
    person.Set(u"displayName", {"Jane Doe"});
    person.Set(u"userPrincipalName", {"jdoe@ad.test"});
    person.Set(u"title", {"Head of Sales"});
    person.Set(u"mail", {"jane.doe@ad.test"});
    person.Set(u"manager", {"CN=boss1,OU=People,DC=ad,DC=test"});
    person.Set(u"memberOf", {"CN=Inner,OU=Groups,DC=ad,DC=test"});
    // 66048 is 512 + 65536: a normal account whose password does not expire.
    person.Set(u"userAccountControl", {"66048"});
    // The largest 64-bit value means the account never expires, and the zero in pwdLastSet below
    // means the password must be changed at next logon.
    person.Set(u"accountExpires", {"9223372036854775807"});
    person.Set(u"pwdLastSet", {"0"});
    // Counts 100-nanosecond steps since 1601, in UTC; this one falls on 2024-01-17 at 21:20.
    person.Set(u"lastLogonTimestamp", {"133500000000000000"});
    person.Set(u"whenCreated", {"20240115123045.0Z"});
    person.Set(u"userParameters", {"secret-ish profile data"});
    person.Set(u"msDS-User-Account-Control-Computed", {"16"});
    person.Set(u"directReports", {"CN=u001,OU=People,DC=ad,DC=test", "CN=u002,OU=People,DC=ad,DC=test"});
    d.Put(person);
    // Groups: Inner holds Jane, Outer holds Inner.
    d.Put(Group(u"Inner", {U8(jdoe)}));
    d.Put(Group(u"Outer", {"CN=Inner,OU=Groups,DC=ad,DC=test"}));
    d.Put(Group(u"Unrelated", {"CN=u003,OU=People,DC=ad,DC=test"}));
    // A line of ten managers, and a line that comes back round.
    for (int i = 10; i >= 1; --i)
    {
        // boss10 has no manager and each lower number reports to the next, boss1 to boss2 and so
        // on, so a walk up from Jane, whose manager is boss1, meets all ten.
        const std::u16string manager =
            i == 10 ? std::u16string()
                    : u"CN=boss" + platform::DirectoryTextFromUtf8(std::to_string(i + 1)) + u",OU=People,DC=ad,DC=test";
        AddPerson(d, u"boss" + platform::DirectoryTextFromUtf8(std::to_string(i)), manager);
    }
    AddPerson(d, u"loopa", u"CN=loopb,OU=People,DC=ad,DC=test");
    AddPerson(d, u"loopb", u"CN=loopa,OU=People,DC=ad,DC=test");
    // No entry is stored under this manager's DN, so following the link finds nothing.
    AddPerson(d, u"orphan", u"CN=Gone Person,OU=People,DC=ad,DC=test");
    // Found by the global catalog only: one in this domain, one in another.
    AddPerson(d, u"catonly", std::u16string(), u"OU=CatalogOnly,DC=ad,DC=test");
    AddPerson(d, u"foreign", std::u16string(), u"OU=People,DC=other,DC=test");
    // Names and values with the filter's special characters.
    AddPerson(d, u"a*b(c)");
    AddPerson(d, u"back\\slash");
    // Computers.
    SimDirectoryEntry rdsh = Computer(u"RDSH01", u"rdsh01.ad.test", u"OU=Hosts,OU=Servers,DC=ad,DC=test", "16781312");
    // The flags above, 16781312, are 0x1000 + 0x1000000; together with this list they make
    // TDirectoryComputer report constrained delegation with any protocol.
    rdsh.Set(u"msDS-AllowedToDelegateTo", {"cifs/fs01.ad.test"});
    rdsh.Set(u"ms-Mcs-AdmPwdExpirationTime", {"133600000000000000"});
    rdsh.Set(u"objectSid", {platform::sim::SidBytes(u"S-1-5-21-1-2-3-1105")});
    rdsh.Set(u"objectGUID", {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16)});
    rdsh.Set(u"whenCreated", {"20230301080000.0Z"});
    rdsh.Set(u"extensionAttribute3", {"rack 7"});
    rdsh.Set(u"managedBy", {"CN=boss1,OU=People,DC=ad,DC=test"});
    d.Put(rdsh);
    // Two accounts share one DNS name, so a search by dNSHostName alone matches both.
    d.Put(Computer(u"DUPA", u"dup.ad.test", u"OU=Hosts,OU=Servers,DC=ad,DC=test"));
    d.Put(Computer(u"DUPB", u"dup.ad.test", u"OU=Hosts,OU=Servers,DC=ad,DC=test"));
    // The OU has to contain TRecordingDirectory's default hide marker, or the wrapper would return
    // this host from ordinary searches too.
    d.Put(Computer(u"GCONLY", u"gconly.ad.test", u"OU=CatalogOnly,DC=ad,DC=test"));
    // 4098 is 4096 + 2, a disabled computer account.
    d.Put(Computer(u"OLD01", u"old01.ad.test", u"OU=Retired,DC=ad,DC=test", "4098"));
    // Hostile names: they must be neither taken as names nor able to change a filter.
    d.Put(Computer(u"evil)(cn=*", std::u16string(), u"OU=Hosts,OU=Servers,DC=ad,DC=test"));
    d.Put(Computer(u"bad name/..\\x", std::u16string(), u"OU=Hosts,OU=Servers,DC=ad,DC=test"));
    return directory;
}

// Members are initialized in the order they are declared, so FClock exists before SetClock
// receives it and hands back the clock to restore. Both resets wait for the body, when the test's
// providers are already installed.
TDirectoryScope::TDirectoryScope(std::shared_ptr<platform::IDirectory> directory, std::u16string joinedDomain)
    : FDirectory(&platform::SetDirectoryApi, std::move(directory)),
      FNetManagement(&platform::SetNetManagementApi, std::make_shared<TJoinedNetManagement>(std::move(joinedDomain))),
      FClock(std::make_shared<TManualClock>()), FPreviousClock(SetClock(FClock))
{
    ForgetJoinInformation();
    ResetDirectorySearchState();
}

// The body runs before any member is destroyed, so both resets happen while the test's providers
// are still in place; the provider members then go in reverse order, net management before
// directory.
TDirectoryScope::~TDirectoryScope()
{
    ResetDirectorySearchState();
    SetClock(FPreviousClock);
    ForgetJoinInformation();
}
} // namespace DirectoryTest
