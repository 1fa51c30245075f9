/*
 * Sends account, detail and computer lookups through the directory service to a simulated domain,
 * with a recorder in between that keeps the searches and binds made. The tests therefore check not
 * just the answers but also which path was asked, in what order and with which exact filter. Names
 * the domain does not hold are tried at the global catalog, and computers have a further fallback
 * by DNS name. The expected people, groups and hosts come from the test domain built in the
 * fixture, so a change there has to be matched here.
 */
#include "Directory.Lookups.h"

#include "Directory.TestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace DirectoryTest;

namespace
{
class DirectoryLookupsTest : public ::testing::Test
{
protected:
    DirectoryLookupsTest()
        : FDomain(BuildTestDomain()),
          FRecording(std::make_shared<TRecordingDirectory>(platform::sim::NewSimDirectoryApi(FDomain))),
          FScope(FRecording)
    {
    }

    // Picks the recorded searches whose filter begins with start, oldest first, so back() is the
    // latest one. The record covers the whole test, not just the last lookup. The results are
    // copies and stay valid while further searches are recorded.
    std::vector<TRecordedSearch> SearchesWith(const std::u16string& start)
    {
        std::vector<TRecordedSearch> found;
        // rfind with position 0 can match at the very start alone, so this is a prefix test that
        // does not scan the rest of the filter.
        for (const TRecordedSearch& search : FRecording->Searches())
            if (search.Filter.rfind(start, 0) == 0)
                found.push_back(search);
        return found;
    }

    // Keep these three in this order: the recorder wraps an API over the domain and the scope
    // takes the recorder. They are destroyed in reverse, so the scope ends before the recorder is
    // released.
    std::shared_ptr<platform::sim::SimDirectory> FDomain;
    std::shared_ptr<TRecordingDirectory> FRecording;
    TDirectoryScope FScope;
};

// Looks for a part of a line, so the checks need not repeat the level and source in front of the
// message.
bool HasLineWith(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
}

TEST_F(DirectoryLookupsTest, AccountsAreAskedInBatchesAndAnsweredInOrderAndSpelling)
{
    QStringList accounts;
    // Counts down with three digits, U120 to U001, so the list is not sorted and its spelling
    // differs from the directory's u001. Answers returned in the directory's order or spelling
    // would fail the loop below.
    for (int i = 120; i >= 1; --i)
        accounts.append(QStringLiteral("U%1").arg(i, 3, 10, QChar(u'0')));
    // Position 5 puts this account among the first batch; its answer is read from result.Users[5]
    // further down.
    accounts.insert(5, QStringLiteral("jdoe"));
    accounts.append(QStringLiteral("nobody"));
    accounts.append(QStringLiteral("JDOE")); // asked twice: two answers
    const TDirectoryLookupResult result = TDirectoryService::Lookup(QStringLiteral("ad.test"), accounts);
    EXPECT_TRUE(result.DomainAnswered);
    // Must hold before the loop, which uses the same index for both lists. The repeated name
    // counts as well: 120 + 3 = 123.
    ASSERT_EQ(result.Users.size(), accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i)
    {
        EXPECT_EQ(result.Users[i].AccountName, accounts[i]);
        EXPECT_EQ(result.Users[i].DomainName, QStringLiteral("ad.test"));
        EXPECT_EQ(result.Users[i].State, accounts[i] == QStringLiteral("nobody") ? TDirectoryLookupState::dlsMissing
                                                                                 : TDirectoryLookupState::dlsFound)
            << accounts[i].toStdString();
    }
    // 123 accounts: batches of 50, 50 and 23 at the domain, then the one missing at the catalog.
    const auto batches = SearchesWith(u"(&(objectCategory=person)");
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].Path, u"LDAP://ad.test/DC=ad,DC=test");
    // Counts the account names in a filter by searching on from one character past the last hit.
    // That tells how large a batch was without comparing the long filter itself.
    const auto count = [](const std::u16string& filter)
    {
        size_t n = 0;
        for (size_t at = filter.find(u"(sAMAccountName="); at != std::u16string::npos;
             at = filter.find(u"(sAMAccountName=", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(batches[0].Filter), 50u);
    EXPECT_EQ(count(batches[1].Filter), 50u);
    // 50 + 50 + 23 is 123, so the name asked twice is sent twice and not merged.
    EXPECT_EQ(count(batches[2].Filter), 23u);
    EXPECT_EQ(batches[3].Path, u"GC://dc1.ad.test");
    EXPECT_EQ(count(batches[3].Filter), 1u);

    const TDirectoryUser& jane = result.Users[5];
    EXPECT_EQ(jane.DisplayName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(jane.ManagerName, QStringLiteral("boss1"));
    // Only the direct group is listed here. "Outer", reached through "Inner", shows up in the
    // details lookup as an effective group.
    EXPECT_EQ(jane.Groups, QStringList{QStringLiteral("Inner")});
    // A distinguished name lists the innermost unit first, OU=Sales,OU=Europe; the text turns this
    // round and reads from the outermost inwards.
    EXPECT_EQ(jane.OrganizationalUnit(), QStringLiteral("Europe / Sales"));
    EXPECT_TRUE(jane.PasswordNeverExpires());
    EXPECT_TRUE(jane.MustChangePassword);
    // In the directory a pwdLastSet of zero means that the password must be changed at the next
    // logon, so the flag above is set while there is no date to show.
    EXPECT_EQ(jane.PasswordLastSet, 0);
    EXPECT_EQ(jane.AccountExpires, 0);
    EXPECT_NE(jane.WhenCreated, 0);
    EXPECT_EQ(jane.UserParameters, QStringLiteral("secret-ish profile data"));
    // A missing attribute must not be read as zero, or this account would appear to need a new
    // password.
    EXPECT_FALSE(result.Users[0].MustChangePassword); // no "pwdLastSet" at all
}

// A global catalog covers the whole forest, so it can return an account of the same name from
// another domain. The distinguished name decides: DC=other,DC=test is not ad.test, so "foreign"
// counts as missing although the catalog has it.
TEST_F(DirectoryLookupsTest, TheGlobalCatalogAnswersOnlyForTheAskedDomain)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    const TDirectoryLookupResult result =
        TDirectoryService::Lookup(QStringLiteral("ad.test"), {QStringLiteral("catonly"), QStringLiteral("foreign")});
    ASSERT_EQ(result.Users.size(), 2);
    EXPECT_EQ(result.Users[0].State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(result.Users[1].State, TDirectoryLookupState::dlsMissing);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(HasLineWith(lines, QStringLiteral("Not taken from the global catalog, not in ad.test: "
                                                  "CN=foreign,OU=People,DC=other,DC=test")));
    EXPECT_TRUE(HasLineWith(lines, QStringLiteral("Not found in the global catalog either: foreign")));
}

// Two of these names exist in the test domain exactly as written and must be found; the other
// three would match other entries if their characters acted as filter syntax, and must be missing.
TEST_F(DirectoryLookupsTest, HostileAccountNamesAreEscapedNotObeyed)
{
    const TDirectoryLookupResult result = TDirectoryService::Lookup(
        QStringLiteral("ad.test"), {QStringLiteral("*"), QStringLiteral("a*b(c)"), QStringLiteral("u00*"),
                                    QStringLiteral("back\\slash"), QStringLiteral("x)(objectClass=*")});
    ASSERT_EQ(result.Users.size(), 5);
    EXPECT_EQ(result.Users[0].State, TDirectoryLookupState::dlsMissing);
    EXPECT_EQ(result.Users[1].State, TDirectoryLookupState::dlsFound);
    // As a wildcard, u00* would match u001 and its neighbours; as a literal name it matches
    // nobody.
    EXPECT_EQ(result.Users[2].State, TDirectoryLookupState::dlsMissing);
    EXPECT_EQ(result.Users[3].State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(result.Users[4].State, TDirectoryLookupState::dlsMissing);
    // Filter characters are written as a backslash and two hex digits: * is \2a, ( is \28, ) is
    // \29 and a backslash is \5c. front() is the search at the domain; those for the missing names
    // at the catalog come later.
    EXPECT_EQ(SearchesWith(u"(&(objectCategory=person)").front().Filter,
              u"(&(objectCategory=person)(objectClass=user)(|(sAMAccountName=\\2a)(sAMAccountName=a\\2ab\\28c\\29)"
              u"(sAMAccountName=u00\\2a)(sAMAccountName=back\\5cslash)(sAMAccountName=x\\29\\28objectClass=\\2a)))");
}

TEST_F(DirectoryLookupsTest, AnUnreachableDomainAnswersFailed)
{
    const TDirectoryLookupResult result =
        TDirectoryService::Lookup(QStringLiteral("far.away"), {QStringLiteral("jdoe")});
    EXPECT_FALSE(result.DomainAnswered);
    ASSERT_EQ(result.Users.size(), 1);
    // Failed differs from missing: missing says that the directory was asked and does not hold the
    // name, failed says that nothing was learned.
    EXPECT_EQ(result.Users[0].State, TDirectoryLookupState::dlsFailed);
    // With no accounts there is nothing to answer, and the result is an empty list.
    EXPECT_TRUE(TDirectoryService::Lookup(QStringLiteral("ad.test"), {}).Users.isEmpty());
}

TEST_F(DirectoryLookupsTest, DetailsFollowNestedGroupsAndTheManagerLine)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    // The comma inside the common name is escaped with a backslash, doubled here for C++.
    // Unescaped it would end the name and start the next part.
    const QString jane = QStringLiteral("CN=Doe\\, Jane,OU=Sales,OU=Europe,DC=ad,DC=test");
    const TDirectoryAdvancedResult details =
        TDirectoryService::LookupAdvanced(QStringLiteral("ad.test"), QStringLiteral("JDoe"), jane);
    EXPECT_TRUE(details.DomainAnswered);
    EXPECT_EQ(details.Advanced.State, TDirectoryLookupState::dlsFound);
    EXPECT_TRUE(details.Advanced.LockedOut);
    // jdoe belongs to "Inner" directly, and to "Outer" because the groups are nested.
    EXPECT_EQ(details.Advanced.EffectiveGroups, (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer")}));
    EXPECT_EQ(details.Advanced.DirectReports, (QStringList{QStringLiteral("u001"), QStringLiteral("u002")}));
    // boss1 .. boss10: the ceiling of 8.
    ASSERT_EQ(details.Advanced.ManagerChain.size(), 8);
    EXPECT_EQ(details.Advanced.ManagerChain.front(), QStringLiteral("boss1"));
    EXPECT_EQ(details.Advanced.ManagerChain.back(), QStringLiteral("boss8"));

    // The two managers point at each other. The walk ends when it comes back to one it has seen,
    // so each is listed once and the ceiling is not needed.
    const QStringList loop = ReadManagerChain(QStringLiteral("LDAP://ad.test/"),
                                              QStringLiteral("CN=loopa,OU=People,DC=ad,DC=test"), nullptr);
    EXPECT_EQ(loop, (QStringList{QStringLiteral("loopa"), QStringLiteral("loopb")}));
    const QStringList gone = ReadManagerChain(QStringLiteral("LDAP://ad.test/"),
                                              QStringLiteral("CN=Gone Person,OU=People,DC=ad,DC=test"), nullptr);
    // There is no entry to read a name from, so the one link shown takes its name from the
    // distinguished name itself.
    EXPECT_EQ(gone, QStringList{QStringLiteral("Gone Person")});
    const QStringList lines = log.Finish();
    EXPECT_TRUE(HasLineWith(lines, QStringLiteral("stopped at the ceiling of 8: boss1 > boss2")));
    EXPECT_TRUE(HasLineWith(lines, QStringLiteral("link(s), stopped at the line coming back round: loopa > loopb")));
    EXPECT_TRUE(HasLineWith(lines, QStringLiteral("stopped at the top of the line: Gone Person")));

    // No DN: no bind at all. A DN that is gone: failed, but the domain answered.
    const size_t binds = FRecording->Binds().size();
    EXPECT_EQ(
        TDirectoryService::LookupAdvanced(QStringLiteral("ad.test"), QStringLiteral("x"), QString()).Advanced.State,
        TDirectoryLookupState::dlsFailed);
    EXPECT_EQ(FRecording->Binds().size(), binds);
    const TDirectoryAdvancedResult gonePerson = TDirectoryService::LookupAdvanced(
        QStringLiteral("ad.test"), QStringLiteral("x"), QStringLiteral("CN=x,OU=Nowhere,DC=ad,DC=test"));
    EXPECT_EQ(gonePerson.Advanced.State, TDirectoryLookupState::dlsFailed);
    // The state alone cannot tell an entry that is gone from a domain that is down; this flag can.
    EXPECT_TRUE(gonePerson.DomainAnswered);
}

TEST_F(DirectoryLookupsTest, ComputersAndTheirFallbacks)
{
    const TDirectoryComputerResult rdsh =
        TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("rdsh01"));
    ASSERT_EQ(rdsh.Computer.State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(rdsh.Computer.HostName, QStringLiteral("rdsh01"));
    EXPECT_EQ(rdsh.Computer.DnsHostName, QStringLiteral("rdsh01.ad.test"));
    EXPECT_EQ(rdsh.Computer.Sid, QStringLiteral("S-1-5-21-1-2-3-1105"));
    // The first three fields of a GUID are stored low byte first and the other eight bytes in
    // order. Stored bytes 01 02 03 04 therefore read 04030201, while 09 0A stays 090A.
    EXPECT_EQ(rdsh.Computer.Guid, QStringLiteral("04030201-0605-0807-090A-0B0C0D0E0F10"));
    EXPECT_TRUE(rdsh.Computer.LegacyLaps);
    EXPECT_NE(rdsh.Computer.LapsPasswordExpires, 0);
    EXPECT_EQ(rdsh.Computer.Delegation(), TComputerDelegation::cdConstrainedAnyProtocol);
    EXPECT_EQ(rdsh.Computer.ManagedBy, QStringLiteral("boss1"));
    // The size is asserted because index 2, the third attribute, is read right after it.
    ASSERT_EQ(rdsh.Computer.ExtensionAttributes.size(), 15);
    EXPECT_EQ(rdsh.Computer.ExtensionAttributes[2], QStringLiteral("rack 7"));
    EXPECT_EQ(rdsh.Computer.OrganizationalUnit(), QStringLiteral("Servers / Hosts"));

    // Several rows match: the first wins.
    EXPECT_EQ(TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("dup.ad.test"))
                  .Computer.DistinguishedName,
              QStringLiteral("CN=DUPA,OU=Hosts,OU=Servers,DC=ad,DC=test"));

    // A single label the domain does not hold: the catalog with the full filter.
    const TDirectoryComputerResult gc =
        TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("GCONLY"));
    EXPECT_EQ(gc.Computer.State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(SearchesWith(u"(&(objectCategory=computer)").back().Path, u"GC://dc1.ad.test");
    // A computer's sAMAccountName ends in a dollar sign, so that part of the filter adds one,
    // while cn and dNSHostName take the name as it was given.
    EXPECT_EQ(SearchesWith(u"(&(objectCategory=computer)").back().Filter,
              u"(&(objectCategory=computer)(|(sAMAccountName=GCONLY$)(cn=GCONLY)(dNSHostName=GCONLY)))");

    // A domain without a base, asked by a DNS name: searched by DNS name under this machine's domain.
    const TDirectoryComputerResult far =
        TDirectoryService::LookupComputer(QStringLiteral("far.away"), QStringLiteral("rdsh01.ad.test"));
    // The flag is true although far.away has no base, because the fallback search under this
    // machine's domain did get an answer.
    EXPECT_TRUE(far.DomainAnswered);
    EXPECT_EQ(far.Computer.State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(SearchesWith(u"(&(objectCategory=computer)").back().Filter,
              u"(&(objectCategory=computer)(dNSHostName=rdsh01.ad.test))");
    // The path names no server, only the base of this machine's own domain.
    EXPECT_EQ(SearchesWith(u"(&(objectCategory=computer)").back().Path, u"LDAP://DC=ad,DC=test");
    // ... but not by a single label, and not for this machine's own domain.
    EXPECT_EQ(TDirectoryService::LookupComputer(QStringLiteral("far.away"), QStringLiteral("rdsh01")).Computer.State,
              TDirectoryLookupState::dlsFailed);

    // Hostile host names match nothing and change no filter.
    for (const char* hostile : {"*", "x)(|(cn=*", "RDSH0*"})
    {
        // Each of these would widen or break the filter if it went in raw: "*" would match any
        // computer, and RDSH0* would find rdsh01.
        const TDirectoryComputerResult answer =
            TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QString::fromLatin1(hostile));
        EXPECT_EQ(answer.Computer.State, TDirectoryLookupState::dlsMissing) << hostile;
    }
    // A name with the filter's characters finds only the entry of exactly that name.
    EXPECT_EQ(TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("evil)(cn=*"))
                  .Computer.DistinguishedName,
              QStringLiteral("CN=evil)(cn=*,OU=Hosts,OU=Servers,DC=ad,DC=test"));
}
} // namespace
