/*
 * Checks how host and domain names are taken apart and compared, how the directory is searched,
 * and how a remote machine's name is found from its address. Fakes stand in for the join
 * information, the local host names, the directory search and the remote machines, so no real
 * domain is asked. These are settings of the whole process and join information is cached, so each
 * test swaps the fakes in, forgets what was cached, and puts everything back at the end.
 */
#include <gtest/gtest.h>

#include "NetworkUtils.AD.h"
#include "NetworkUtils.Cache.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.NetManagement.h"
#include "sim/Sim.Providers.h"

class TAdJoinedMachine : public platform::INetManagement
{
public:
    std::u16string Domain = u"corp.example";
    int JoinReads = 0;

    // Answers for a joined machine whatever server is asked about, and counts the calls so a test
    // can see whether the result was cached.
    uint32_t GetJoinInformation(const std::u16string&, std::u16string& name,
                                platform::NetSetupJoinStatus& status) override
    {
        ++JoinReads;
        name = Domain;
        status = platform::NetSetupJoinStatus::DomainName;
        return 0;
    }
    // This call and the next return a non-zero status, which means failure in this API, and leave
    // their output untouched. The join information above is thus the one answer this fake gives.
    uint32_t WkstaGetInfo100(const std::u16string&, platform::WkstaInfo100&) override { return 53; }
    uint32_t DsGetDcName(const std::u16string&, const std::u16string&, uint32_t,
                         platform::DomainControllerInfo&) override
    {
        return 1355;
    }
};

class TAdHostNames : public ILocalHostSource
{
public:
    // The DNS domain differs on purpose from the joined domain, corp.example, so a test can tell
    // which of the two sources made a name count as local.
    TLocalHostNames ReadNames() override
    {
        TLocalHostNames names;
        names.ComputerName = QStringLiteral("ADMINPC");
        names.DnsHostName = QStringLiteral("adminpc");
        names.DnsDomain = QStringLiteral("branch.example");
        return names;
    }
    QList<TAdapterAddress> ReadAdapterAddresses() override { return {}; }
};

// This machine joined to corp.example, described for one test.
class DomainLookups : public ::testing::Test
{
protected:
    // The fakes go in first and the caches are emptied after that, so the next question is
    // answered by the fakes and not by something remembered from an earlier test.
    void SetUp() override
    {
        FPreviousHost = SetLocalHostSource(std::make_shared<TAdHostNames>());
        FPreviousApi = platform::SetNetManagementApi(FJoined);
        ForgetJoinInformation();
        NetworkCache().Clear();
    }
    void TearDown() override
    {
        // The tests' search functions refer to local variables of the test body, which are gone by
        // now, so the search is removed before anything else.
        SetDirectorySearch(nullptr);
        platform::SetNetManagementApi(FPreviousApi);
        ForgetJoinInformation();
        SetLocalHostSource(FPreviousHost);
        NetworkCache().Clear();
    }

    std::shared_ptr<TAdJoinedMachine> FJoined = std::make_shared<TAdJoinedMachine>();
    std::shared_ptr<platform::INetManagement> FPreviousApi;
    std::shared_ptr<ILocalHostSource> FPreviousHost;
};

TEST(DomainNames, HostAndDomainPartsAndUncNames)
{
    struct TCase
    {
        // An IP address is kept whole instead of being cut at its first dot. In a UNC path an IPv6
        // address cannot keep its colons or percent sign: "fe80::1%12" becomes "fe80--1s12" with
        // the literal suffix added.
        QString Host, HostPart, DomainPart, Unc;
    } cases[] = {
        {"10.1.2.3", "10.1.2.3", "", "\\\\10.1.2.3"},
        {"srv01.corp.example", "srv01", "corp.example", "\\\\srv01.corp.example"},
        {"srv01", "srv01", "", "\\\\srv01"},
        {"fe80::1%12", "fe80::1%12", "", "\\\\fe80--1s12.ipv6-literal.net"},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(GetHostPart(c.Host), c.HostPart) << c.Host.toStdString();
        EXPECT_EQ(GetDomainPart(c.Host), c.DomainPart) << c.Host.toStdString();
        EXPECT_EQ(MakeUncHostName(c.Host), c.Unc) << c.Host.toStdString();
    }
    EXPECT_EQ(DomainToLdapBase(QStringLiteral("corp.example")), QStringLiteral("DC=corp,DC=example"));
}

TEST(DomainNames, UnjoinedMachineAsksNoDirectory)
{
    const auto previous = platform::SetNetManagementApi(nullptr); // the fallback: nothing answers
    ForgetJoinInformation();
    int searches = 0;
    // Gives a non-empty answer on purpose, so a search made by mistake would show both in the
    // counter and in the results.
    SetDirectorySearch(
        [&searches](const QString&, const QString&, const QString&)
        {
            ++searches;
            return QStringLiteral("X");
        });
    EXPECT_FALSE(IsDomainJoined());
    EXPECT_TRUE(GetJoinedDomainName().isEmpty());
    EXPECT_FALSE(IsLocalDomainName(QStringLiteral("corp")));
    EXPECT_TRUE(FindADComputerByCN(QStringLiteral("srv01")).isEmpty());
    EXPECT_TRUE(ResolveViaAD(QStringLiteral("127.0.0.1")).isEmpty());
    EXPECT_EQ(searches, 0);
    // This test has no fixture, so it restores the shared state itself. The checks above are
    // non-fatal, so these lines run even when one fails.
    SetDirectorySearch(nullptr);
    platform::SetNetManagementApi(previous);
    ForgetJoinInformation();
}

TEST_F(DomainLookups, JoinInformationIsReadOnceAndNamesTheLocalDomains)
{
    EXPECT_TRUE(IsDomainJoined());
    EXPECT_EQ(GetJoinedDomainName(), QStringLiteral("corp.example"));
    // Two questions were asked and the machine was read once, so the second answer came from the
    // cache.
    EXPECT_EQ(FJoined->JoinReads, 1);
    EXPECT_TRUE(IsLocalDomainName(QStringLiteral("CORP.example")));
    EXPECT_TRUE(IsLocalDomainName(QStringLiteral("branch.EXAMPLE")));
    EXPECT_FALSE(IsLocalDomainName(QStringLiteral("other.example")));

    // Names compare without regard to case and by the host part only, and "localhost" stands for
    // this computer's own name. A NetBIOS name has at most 15 characters, so "averyveryverylo"
    // matches the longer host name while the full 21-letter name does not. The last pair agrees in
    // its first label, but corp.example is the joined domain and not a host.
    EXPECT_TRUE(MatchesNetBIOSName(QStringLiteral("SRV01"), QStringLiteral("srv01.corp.example")));
    EXPECT_TRUE(MatchesNetBIOSName(QStringLiteral("ADMINPC"), QStringLiteral("localhost")));
    EXPECT_TRUE(MatchesNetBIOSName(QStringLiteral("averyveryverylo"), QStringLiteral("averyveryverylongname.x")));
    EXPECT_FALSE(MatchesNetBIOSName(QStringLiteral("averyveryverylongname"), QStringLiteral("averyveryverylongname")));
    EXPECT_FALSE(MatchesNetBIOSName(QStringLiteral("corp"), QStringLiteral("corp.example")));
}

TEST_F(DomainLookups, DirectorySearchEscapesTheNameItLooksFor)
{
    QStringList calls;
    SetDirectorySearch(
        [&calls](const QString& base, const QString& filter, const QString& attributes)
        {
            calls.append(base + u'|' + filter + u'|' + attributes);
            // Only a search by cn finds something, so the look-up by DNS name comes back empty
            // while its call is still recorded.
            return filter.contains(QStringLiteral("(cn=")) ? QStringLiteral("SRV01") : QString();
        });
    EXPECT_TRUE(FindADComputerByDnsName(QStringLiteral("srv01.corp.example")).isEmpty());
    EXPECT_EQ(FindADComputerByCN(QStringLiteral("x*)(cn=*")), QStringLiteral("SRV01"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("DC=corp,DC=example|(&(objectClass=computer)(dNSHostName=srv01.corp.example))|"
                                       "cn,dNSHostName"));
    // The star and both brackets have a meaning in an LDAP filter, so they must arrive as \2a, \28
    // and \29. Left as they are, they would end the clause early and add a wildcard one.
    EXPECT_EQ(calls[1], QStringLiteral("DC=corp,DC=example|(&(objectClass=computer)(cn=x\\2a\\29\\28cn=\\2a))|"
                                       "cn,dNSHostName"));
}

TEST_F(DomainLookups, RemoteNameAndDomainOfAFarmHostOverTheWorkstationLookUp)
{
    auto farm = std::make_shared<platform::sim::SimFarm>(7);
    // Three machines cover the outcomes: one that answers, one that is unreachable, and one whose
    // name contains a space.
    platform::sim::SimServer server;
    server.Name = u"rdsh07";
    server.DomainName = u"contoso.example";
    farm->AddServer(server);
    platform::sim::SimServer offline;
    offline.Name = u"rdsh08";
    offline.Reachable = false;
    farm->AddServer(offline);
    platform::sim::SimServer blank;
    blank.Name = u"front desk";
    farm->AddServer(blank);
    platform::sim::SimFarmInstallation installation(farm);
    const auto previousResponder = SetProbeResponder(std::make_shared<TFarmProbeResponder>(farm));

    // The test sets no address itself; it reads back the one the farm holds for the server.
    const QString address = QString::fromStdU16String(farm->Server(u"rdsh07")->Address);
    QString host, domain;
    // The IPv6-mapped form of an IPv4 address is accepted, here with its prefix in capitals. The
    // host name comes back in upper case although the server was added as "rdsh07".
    EXPECT_TRUE(GetRemoteNameAndDomain(QStringLiteral("::FFFF:") + address, host, domain));
    EXPECT_EQ(host, QStringLiteral("RDSH07"));
    EXPECT_EQ(domain, QStringLiteral("contoso.example"));

    const QString offlineAddress = QString::fromStdU16String(farm->Server(u"rdsh08")->Address);
    EXPECT_FALSE(GetRemoteNameAndDomain(offlineAddress, host, domain));
    // host still held "RDSH07" from the successful call, so this shows that a failed look-up
    // clears the result instead of leaving the old name.
    EXPECT_TRUE(host.isEmpty());
    EXPECT_FALSE(GetRemoteNameAndDomain(QString(), host, domain));
    // A computer name that is not a host name is no answer.
    const QString blankAddress = QString::fromStdU16String(farm->Server(u"front desk")->Address);
    EXPECT_FALSE(GetRemoteNameAndDomain(blankAddress, host, domain));
    EXPECT_TRUE(host.isEmpty());
    // The fixture does not know about the responder, so the test puts the previous one back
    // itself.
    SetProbeResponder(previousResponder);
}
