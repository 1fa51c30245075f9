// The directory look-ups against a real OpenLDAP server: the fixture writes a throw-away configuration with
// a small schema of the attributes the look-ups read, loads an LDIF of a few dozen accounts, groups and
// computers (hostile names among them) with slapadd, starts slapd on 127.0.0.1 and a free port, and stops it
// by its process id.
#include "ComputerList.Sources.ActiveDirectory.h"
#include "Directory.Lookups.h"
#include "Directory.TestSupport.h"
#include "Platform.Directory.Ldap.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

// Has to stand before ldap.h, which reads it to decide whether to declare the old, deprecated
// functions.
#define LDAP_DEPRECATED 0
#include <ldap.h>

using namespace DirectoryTest;

namespace
{
// Fixed paths, so the search path of the environment plays no part. The suite is skipped when the
// server program is not there.
const char* const SlapdProgram = "/usr/sbin/slapd";
const char* const SlapaddProgram = "/usr/sbin/slapadd";

// LDIF marks a base64 value with two colons after the attribute name. The length is passed along
// because a SID contains zero bytes, at which a plain C string would end.
QByteArray Base64(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64();
}

// A few dozen entries: people with managers, nested groups, computers, and names with the filter's characters.
QByteArray TestLdif()
{
    // The suffix entry and then the three units come first, so that each parent exists when the
    // entries below it are loaded.
    QByteArray ldif = "dn: dc=ad,dc=test\nobjectClass: top\nobjectClass: dcObject\nobjectClass: organization\n"
                      "o: ad\ndc: ad\n\n";
    for (const char* ou : {"People", "Groups", "Computers"})
        ldif += QByteArray("dn: ou=") + ou + ",dc=ad,dc=test\nobjectClass: organizationalUnit\nou: " + ou + "\n\n";
    // Appends one person. The extra text must consist of whole lines, each ending in a line break,
    // because the final break has to produce the empty line that separates LDIF entries. The class
    // extensibleObject lets an entry carry attributes its other classes do not list.
    const auto person = [&](const QByteArray& account, const QByteArray& extra)
    {
        ldif += "dn: cn=" + account +
                ",ou=People,dc=ad,dc=test\nobjectClass: user\nobjectClass: extensibleObject\n"
                "cn: " +
                account + "\nsn: " + account + "\nsAMAccountName: " + account +
                "\nobjectCategory: person\nuserAccountControl: 512\n" + extra + "\n";
    };
    // Gives u001 to u024, and only the odd numbers have a password time: u023 has one and u024 has
    // none.
    for (int i = 1; i <= 24; ++i)
        person(QByteArray("u") + QByteArray::number(i).rightJustified(3, '0'),
               i % 2 ? QByteArray("pwdLastSet: 133485408000000000\n") : QByteArray());
    // Each value feeds a check. A pwdLastSet of 0 means the password must be changed, the largest
    // 64-bit number in accountExpires means the account does not expire, and 16 in the computed
    // flags is the lockout bit. Only Inner is listed as a direct group, so the outer groups can be
    // found only by following membership.
    person("JDoe", "displayName: Jane Doe\nmail: jane@ad.test\ntitle: Head of Sales\n"
                   "manager: cn=boss1,ou=People,dc=ad,dc=test\nmemberOf: cn=Inner,ou=Groups,dc=ad,dc=test\n"
                   "pwdLastSet: 0\naccountExpires: 9223372036854775807\nwhenCreated: 20240115123045.0Z\n"
                   "msDS-User-Account-Control-Computed: 16\nuserAccountControl: 66048\n"
                   "directReports: cn=u001,ou=People,dc=ad,dc=test\n");
    // A line of ten managers, boss1 under boss2 and so on up to boss10, who has none. It is longer
    // than the chain the look-up returns, which makes the limit visible.
    for (int i = 1; i <= 10; ++i)
        person("boss" + QByteArray::number(i),
               i < 10 ? "manager: cn=boss" + QByteArray::number(i + 1) + ",ou=People,dc=ad,dc=test\n" : QByteArray());
    // These two manage each other, so following managers without remembering the ones already seen
    // would never end.
    person("loopa", "manager: cn=loopb,ou=People,dc=ad,dc=test\n");
    person("loopb", "manager: cn=loopa,ou=People,dc=ad,dc=test\n");
    // Stars, parentheses and a backslash in an account name (LDIF escapes "(" and ")" only in DNs).
    ldif += "dn: cn=a\\2Ab\\28c\\29,ou=People,dc=ad,dc=test\nobjectClass: user\nobjectClass: extensibleObject\n"
            "cn: a*b(c)\nsn: x\nsAMAccountName: a*b(c)\nobjectCategory: person\n\n";
    const auto group = [&](const QByteArray& name, const QByteArray& member)
    {
        ldif += "dn: cn=" + name +
                ",ou=Groups,dc=ad,dc=test\nobjectClass: group\nobjectClass: extensibleObject\n"
                "cn: " +
                name + "\nobjectCategory: group\nmember: " + member + "\n\n";
    };
    // JDoe is in Inner, Inner in Outer and Outer in Outermost, which makes three levels to climb.
    // Unrelated holds somebody else and must not turn up among JDoe's groups.
    group("Inner", "cn=JDoe,ou=People,dc=ad,dc=test");
    group("Outer", "cn=Inner,ou=Groups,dc=ad,dc=test");
    group("Outermost", "cn=Outer,ou=Groups,dc=ad,dc=test");
    group("Unrelated", "cn=u003,ou=People,dc=ad,dc=test");
    // The DN part and the cn are separate parameters because special characters are escaped in a
    // DN but written plainly in an attribute value. The account name gets the trailing dollar sign
    // that computer accounts carry in Active Directory.
    const auto computer =
        [&](const QByteArray& rdn, const QByteArray& cn, const QByteArray& flags, const QByteArray& extra)
    {
        ldif += "dn: cn=" + rdn +
                ",ou=Computers,dc=ad,dc=test\nobjectClass: computer\n"
                "objectClass: extensibleObject\ncn: " +
                cn + "\nsn: " + cn + "\nsAMAccountName: " + cn +
                "$\nobjectCategory: computer\nuserAccountControl: " + flags + "\n" + extra + "\n";
    };
    // The flags are 16777216 + 4096: a workstation account that may also delegate after any kind
    // of logon. Together with the list of allowed services this is constrained delegation with any
    // protocol.
    computer("RDSH01", "RDSH01", "16781312",
             "dNSHostName: rdsh01.ad.test\noperatingSystem: Windows Server 2022\n"
             "msDS-AllowedToDelegateTo: cifs/fs01.ad.test\nwhenCreated: 20230301080000Z\n"
             "ms-Mcs-AdmPwdExpirationTime: 133600000000000000\nextensionAttribute3: rack 7\n"
             "managedBy: cn=boss1,ou=People,dc=ad,dc=test\nobjectSid:: " +
                 Base64(platform::sim::SidBytes(u"S-1-5-21-1-2-3-1105")) + "\nobjectGUID:: " +
                 Base64(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16)) + "\n");
    // RDSH02 to RDSH06 share their first five characters with RDSH01, so a star that is taken as a
    // wildcard has several computers to hit.
    for (int i = 2; i <= 6; ++i)
    {
        const QByteArray name = "RDSH0" + QByteArray::number(i);
        computer(name, name, "4096", "dNSHostName: " + name.toLower() + ".ad.test\n");
    }
    // The flags are 4096 + 2, and the 2 marks the account as disabled.
    computer("OLD01", "OLD01", "4098", "description: retired\n");
    // Hostile names: a filter in a name, a path, control characters.
    computer("evil\\29\\28cn\\3D\\2A", "evil)(cn=*", "4096", "");
    computer("bad name/..\\5Cx", "bad name/..\\x", "4096", "");
    return ldif;
}

// One server and one database serve all tests of the suite, held in static members because the
// suite's set-up runs without a test object. The tests only read from it, so their order does not
// matter. Two members carry the outcome of the set-up: no FFolder means that slapd is absent and
// the tests are skipped, while a text in FError means that it could not be started and they fail.
class SlapdFixture : public ::testing::Test
{
protected:
    // Returns early in each case and leaves the verdict to SetUp, which runs before every test and
    // can skip or fail it.
    static void SetUpTestSuite()
    {
        if (!QFile::exists(QString::fromLatin1(SlapdProgram)))
            return;
        FFolder = new QTemporaryDir();
        const QString dir = FFolder->path();
        QDir().mkpath(dir + QStringLiteral("/db"));
        // The current time in milliseconds, written in base 36. It goes into the configuration as
        // the administrator's password and is used again by the test that binds with the right
        // one.
        FPassword = QByteArray::number(qulonglong(QDateTime::currentMSecsSinceEpoch()), 36);
        const QByteArray fixtures = QByteArray(KORVANE_SLAPD_FIXTURES);
        QFile conf(dir + QStringLiteral("/slapd.conf"));
        conf.open(QIODevice::WriteOnly);
        // Order matters in this format: lines before "database" apply to the whole server, lines
        // after it to that database. The last line lets anyone read, which the look-ups need
        // because most tests bind without a name. The size limit is 10 x 1024 x 1024 bytes, ample
        // for a few dozen entries.
        conf.write("include /etc/ldap/schema/core.schema\ninclude " + fixtures + "/ad-lite.schema\n" + "pidfile " +
                   dir.toUtf8() + "/slapd.pid\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\n" + "rootDSE " +
                   dir.toUtf8() + "/rootdse.ldif\ndefaultsearchbase \"dc=ad,dc=test\"\n" +
                   "database mdb\nmaxsize 10485760\nsuffix \"dc=ad,dc=test\"\n" +
                   "rootdn \"cn=admin,dc=ad,dc=test\"\nrootpw " + FPassword + "\n" + "directory " + dir.toUtf8() +
                   "/db\naccess to * by * read\n");
        conf.close();
        // The look-ups ask the root entry for defaultNamingContext to learn their search base.
        // That is an Active Directory attribute which slapd does not offer by itself, so it is
        // added through this file; the empty DN denotes the root entry.
        QFile root(dir + QStringLiteral("/rootdse.ldif"));
        root.open(QIODevice::WriteOnly);
        root.write("dn:\ndefaultNamingContext: dc=ad,dc=test\ndNSHostName: dc1.ad.test\n");
        root.close();
        QFile data(dir + QStringLiteral("/data.ldif"));
        data.open(QIODevice::WriteOnly);
        data.write(TestLdif());
        data.close();
        // slapadd writes the database files directly, so it has to finish before a server opens
        // them.
        QProcess add;
        add.start(QString::fromLatin1(SlapaddProgram),
                  {QStringLiteral("-f"), conf.fileName(), QStringLiteral("-l"), data.fileName()});
        if (!add.waitForFinished(30000) || add.exitCode() != 0)
        {
            FError = QStringLiteral("slapadd failed: ") + QString::fromUtf8(add.readAllStandardError());
            return;
        }
        // A port found free may be taken by another program (another copy of these tests) before slapd
        // binds it: slapd then ends at once, and the start is tried again on another port.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (StartSlapd(conf.fileName()))
                return;
        }
        // The output is that of the last attempt, as each start replaces the process object.
        FError = QStringLiteral("slapd did not start: ") + QString::fromUtf8(FServer->readAll());
    }

    // Starts slapd on a free port of 127.0.0.1 and waits until it answers there; false when it ended first.
    static bool StartSlapd(const QString& confFile)
    {
        // Port 0 lets the system choose a free one. The probe must be closed again before slapd
        // can bind the port, which leaves the short gap that the repeated attempts allow for.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
        probe.close();
        // Removes the process of an earlier attempt; on the first one the pointer is null and
        // nothing happens.
        delete FServer;
        FServer = new QProcess();
        FServer->setProcessChannelMode(QProcess::MergedChannels);
        // Giving -d keeps slapd in the foreground even at level 0. Otherwise it would detach into
        // another process, and neither its end nor its process id could be followed through this
        // object.
        FServer->start(QString::fromLatin1(SlapdProgram),
                       {QStringLiteral("-f"), confFile, QStringLiteral("-h"),
                        QStringLiteral("ldap://127.0.0.1:%1/").arg(FPort), QStringLiteral("-d"), QStringLiteral("0")});
        FServer->waitForStarted(10000);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000)
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, FPort);
            // Answered by this slapd only if it is still running (not by another one on the same port).
            if (socket.waitForConnected(200))
                return !FServer->waitForFinished(200);
            // Also sets the pace: while slapd is not listening yet, connections are refused at
            // once, and this wait keeps the loop from spinning. If slapd ends, the attempt stops
            // here and does not use up the 30 seconds.
            if (FServer->waitForFinished(100))
                return false;
        }
        return false;
    }

    // The server is stopped before the folder is deleted, since its database and configuration lie
    // in that folder.
    static void TearDownTestSuite()
    {
        if (FServer)
        {
            // Stopped by its own process id: nothing else is touched.
            const qint64 pid = FServer->processId();
            // The id is 0 when the process is no longer running, and kill with 0 would signal the
            // whole process group, this test program included.
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
            // After the signal slapd gets ten seconds to close its database; only then is it ended
            // by force.
            if (!FServer->waitForFinished(10000))
                FServer->kill();
            delete FServer;
            FServer = nullptr;
        }
        delete FFolder;
        FFolder = nullptr;
    }

    void SetUp() override
    {
        // Asked before FError, which is also empty when the set-up returned early for want of
        // slapd.
        if (!FFolder)
            GTEST_SKIP() << "slapd is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(FError.isEmpty()) << FError.toStdString();
    }

    // Sends the default server, the domain ad.test and the global catalog to the same slapd, so a
    // search that moves on to the catalog is answered there too. No bind name is set, which makes
    // the bind anonymous. The port is known only after the suite's set-up, so this is built inside
    // each test.
    static platform::LdapDirectoryConfig Config()
    {
        platform::LdapDirectoryConfig config;
        config.DefaultUri = "ldap://127.0.0.1:" + std::to_string(FPort);
        config.ServerUris[u"ad.test"] = config.DefaultUri;
        config.GlobalCatalogUri = config.DefaultUri;
        config.UseKerberos = false;
        return config;
    }

    static inline QTemporaryDir* FFolder = nullptr;
    static inline QProcess* FServer = nullptr;
    static inline quint16 FPort = 0;
    static inline QByteArray FPassword;
    static inline QString FError;
};

TEST_F(SlapdFixture, AccountsAreFoundInOrderAndSpellingAndHostileNamesAreEscaped)
{
    TDirectoryScope scope(platform::NewLdapDirectory(Config()));
    QStringList accounts;
    // Asked backwards and in capitals, U024 down to U001, while the directory holds u001 to u024.
    // Index 0 is therefore U024, and matching must not rely on order or case.
    for (int i = 24; i >= 1; --i)
        accounts.append(QStringLiteral("U%1").arg(i, 3, 10, QChar(u'0')));
    accounts += {QStringLiteral("jdoe"), QStringLiteral("nobody"), QStringLiteral("*"), QStringLiteral("a*b(c)"),
                 QStringLiteral("x)(objectClass=*")};
    const TDirectoryLookupResult result = TDirectoryService::Lookup(QStringLiteral("ad.test"), accounts);
    EXPECT_TRUE(result.DomainAnswered);
    // One result per asked account, in the order asked, missing ones included; the indexes below
    // depend on it.
    ASSERT_EQ(result.Users.size(), accounts.size());
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(result.Users[i].State, TDirectoryLookupState::dlsFound) << i;
        // The result keeps the spelling of the request, not the one stored in the directory.
        EXPECT_EQ(result.Users[i].AccountName, accounts[i]);
    }
    const TDirectoryUser& jane = result.Users[24];
    EXPECT_EQ(jane.State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(jane.DisplayName, QStringLiteral("Jane Doe"));
    EXPECT_EQ(jane.DistinguishedName, QStringLiteral("cn=JDoe,ou=People,dc=ad,dc=test"));
    // The directory stores the manager as a DN, and the name shown is taken from it.
    EXPECT_EQ(jane.ManagerName, QStringLiteral("boss1"));
    EXPECT_EQ(jane.Groups, QStringList{QStringLiteral("Inner")});
    EXPECT_TRUE(jane.MustChangePassword);
    // The stored largest number reads as 0, the same as having no expiry date.
    EXPECT_EQ(jane.AccountExpires, 0);
    EXPECT_EQ(DateTimeToQDateTime(jane.WhenCreated).toUTC(), QDateTime(QDate(2024, 1, 15), QTime(12, 30, 45), Qt::UTC));
    EXPECT_NE(result.Users[1].PasswordLastSet, 0); // u023 has one, u024 has none
    EXPECT_EQ(result.Users[0].PasswordLastSet, 0);
    EXPECT_EQ(result.Users[25].State, TDirectoryLookupState::dlsMissing);
    EXPECT_EQ(result.Users[26].State, TDirectoryLookupState::dlsMissing); // "*" is no wildcard
    EXPECT_EQ(result.Users[27].State, TDirectoryLookupState::dlsFound);
    // Unescaped, this name would close its own condition and add one that every entry fulfils.
    // Missing shows that it was compared as plain text.
    EXPECT_EQ(result.Users[28].State, TDirectoryLookupState::dlsMissing);
}

TEST_F(SlapdFixture, DetailsFollowNestedGroupsAndManagerLines)
{
    TDirectoryScope scope(platform::NewLdapDirectory(Config()));
    const TDirectoryAdvancedResult details = TDirectoryService::LookupAdvanced(
        QStringLiteral("ad.test"), QStringLiteral("jdoe"), QStringLiteral("cn=JDoe,ou=People,dc=ad,dc=test"));
    EXPECT_TRUE(details.DomainAnswered);
    ASSERT_EQ(details.Advanced.State, TDirectoryLookupState::dlsFound);
    EXPECT_TRUE(details.Advanced.LockedOut);
    EXPECT_EQ(details.Advanced.DirectReports, QStringList{QStringLiteral("u001")});
    QStringList groups = details.Advanced.EffectiveGroups;
    // Sorted because the order in which the server returns groups is not part of what is checked.
    groups.sort();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer"), QStringLiteral("Outermost")}));
    // Ten managers stand above JDoe, and the chain stops after eight.
    EXPECT_EQ(details.Advanced.ManagerChain.size(), 8);
    // The walk starts with the given DN itself and ends on meeting a name it already has, so each
    // of the two appears once.
    EXPECT_EQ(ReadManagerChain(QStringLiteral("LDAP://ad.test/"), QStringLiteral("cn=loopa,ou=People,dc=ad,dc=test"),
                               nullptr),
              (QStringList{QStringLiteral("loopa"), QStringLiteral("loopb")}));
    // The server was reached but the DN does not exist. The details count as failed, while
    // DomainAnswered stays true and so tells this apart from an unreachable domain.
    const TDirectoryAdvancedResult gone = TDirectoryService::LookupAdvanced(
        QStringLiteral("ad.test"), QStringLiteral("x"), QStringLiteral("cn=x,ou=Nowhere,dc=ad,dc=test"));
    EXPECT_EQ(gone.Advanced.State, TDirectoryLookupState::dlsFailed);
    EXPECT_TRUE(gone.DomainAnswered);
}

TEST_F(SlapdFixture, ComputersWithTheirTimesSidAndGuid)
{
    TDirectoryScope scope(platform::NewLdapDirectory(Config()));
    const TDirectoryComputerResult rdsh =
        TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("rdsh01.ad.test"));
    ASSERT_EQ(rdsh.Computer.State, TDirectoryLookupState::dlsFound);
    EXPECT_EQ(rdsh.Computer.DnsHostName, QStringLiteral("rdsh01.ad.test"));
    EXPECT_EQ(rdsh.Computer.Sid, QStringLiteral("S-1-5-21-1-2-3-1105"));
    // The stored bytes run from 01 to 10 in hexadecimal. The first three groups of a GUID are kept
    // with the lowest byte first, so 01 02 03 04 reads as 04030201; the last two groups keep their
    // order.
    EXPECT_EQ(rdsh.Computer.Guid, QStringLiteral("04030201-0605-0807-090A-0B0C0D0E0F10"));
    EXPECT_EQ(rdsh.Computer.Delegation(), TComputerDelegation::cdConstrainedAnyProtocol);
    EXPECT_TRUE(rdsh.Computer.LegacyLaps);
    EXPECT_NE(rdsh.Computer.WhenCreated, 0);
    // The list counts from zero, so extensionAttribute3 is at index 2.
    EXPECT_EQ(rdsh.Computer.ExtensionAttributes.value(2), QStringLiteral("rack 7"));
    // As a wildcard the first would match every computer and the second RDSH01 to RDSH06. Missing
    // shows that both are searched literally.
    for (const char* hostile : {"*", "RDSH0*", "x)(|(cn=*"})
        EXPECT_EQ(
            TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QString::fromLatin1(hostile)).Computer.State,
            TDirectoryLookupState::dlsMissing)
            << hostile;
    // The single label is searched in the catalog after the domain.
    EXPECT_EQ(TDirectoryService::LookupComputer(QStringLiteral("ad.test"), QStringLiteral("nothere")).Computer.State,
              TDirectoryLookupState::dlsMissing);
}

// A wrong password must not look like a missing account: the users are marked failed and the
// domain as not answering.
TEST_F(SlapdFixture, ARefusedBindIsNoAnswerAndARightOneIsUsed)
{
    platform::LdapDirectoryConfig wrong = Config();
    wrong.BindDn = "cn=admin,dc=ad,dc=test";
    wrong.Password = "not the password";
    {
        // The inner block ends this scope before the next one is set up, so the two directories do
        // not overlap.
        TDirectoryScope scope(platform::NewLdapDirectory(wrong));
        const TDirectoryLookupResult result =
            TDirectoryService::Lookup(QStringLiteral("ad.test"), {QStringLiteral("u001")});
        EXPECT_FALSE(result.DomainAnswered);
        EXPECT_EQ(result.Users.value(0).State, TDirectoryLookupState::dlsFailed);
    }
    // Copied from the refused configuration, so only the password differs between the two
    // outcomes.
    platform::LdapDirectoryConfig right = wrong;
    right.Password = FPassword.toStdString();
    TDirectoryScope scope(platform::NewLdapDirectory(right));
    EXPECT_EQ(TDirectoryService::Lookup(QStringLiteral("ad.test"), {QStringLiteral("u001")}).Users.value(0).State,
              TDirectoryLookupState::dlsFound);
}

TEST_F(SlapdFixture, ADomainThatIsNotLoopbackIsNeverReachedInTheseRuns)
{
    // The refusal depends on this setting. Asserting it first ends the test before any look-up if
    // the environment lacks it, when example.com might really be contacted.
    ASSERT_EQ(qgetenv("KORVANE_NETWORK"), QByteArray("loopback"));
    platform::LdapDirectoryConfig config = Config();
    config.ServerUris.clear();
    TDirectoryScope scope(platform::NewLdapDirectory(config));
    QString base;
    EXPECT_FALSE(ResolveBase(QStringLiteral("example.com"), nullptr, base));
}

// The LDAP client's own servers (LDAPURI, the URI line of ldap.conf) for the time of a test; the library's
// defaults again afterwards.
class TLibraryServers
{
public:
    // A null handle addresses the library's global options. The returned text belongs to the
    // caller, so it is copied and then released with the library's own function.
    TLibraryServers()
    {
        char* uris = nullptr;
        if (ldap_get_option(nullptr, LDAP_OPT_URI, &uris) == LDAP_OPT_SUCCESS && uris)
        {
            FPrevious = uris;
            ldap_memfree(uris);
        }
    }
    ~TLibraryServers() { Set(FPrevious); }
    static void Set(const std::string& uris) { ldap_set_option(nullptr, LDAP_OPT_URI, uris.c_str()); }

private:
    std::string FPrevious;
};

// In a run that keeps to this computer, a directory server the LDAP client is given on a loopback address is
// reached, as the program's own directory searches do (no server in their paths); one elsewhere is refused by name
// before anything is sent, and of a list only the servers on this computer are asked.
TEST_F(SlapdFixture, TheClientsOwnServerOnThisComputerIsReachedInALoopbackRun)
{
    ASSERT_EQ(qgetenv("KORVANE_NETWORK"), QByteArray("loopback"));
    // Built before anything changes the global option, and its destructor puts the old servers
    // back even when an assertion leaves the test early.
    TLibraryServers servers;
    platform::LdapDirectoryConfig config; // no server of its own: the client's
    config.UseKerberos = false;
    TDirectoryScope scope(platform::NewLdapDirectory(config));
    const std::string here = "ldap://127.0.0.1:" + std::to_string(FPort);
    const std::string away = "ldap://dc01.example.invalid:389";
    // The library takes several servers as one text separated by spaces. The remote one comes
    // first, so success proves that it was passed over and the local one asked.
    std::string both = away;
    both.append(" ").append(here);
    struct TCase
    {
        std::string Servers;
        platform::HResult Result;
    };
    for (const TCase& c :
         {TCase{here, platform::S_OK}, TCase{both, platform::S_OK}, TCase{away, platform::E_DS_SERVER_NOT_ALLOWED}})
    {
        SCOPED_TRACE(c.Servers);
        // The directory was created once, before the loop, so each change is seen only because the
        // library's servers are read when the call is made.
        TLibraryServers::Set(c.Servers);
        platform::DirectoryRow root;
        const auto directory = platform::DirectoryApi();
        // The path names no server, which is what leads the directory to the library's own list.
        EXPECT_EQ(directory->GetObject(u"LDAP://RootDSE", {u"defaultNamingContext"}, root), c.Result);
        if (c.Result == platform::S_OK)
        {
            const platform::DirectoryAttribute* context = root.Find(u"defaultNamingContext");
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->Values, std::vector<std::string>{"dc=ad,dc=test"});
            continue;
        }
        uint32_t code = 0;
        std::u16string text;
        std::u16string provider;
        ASSERT_TRUE(directory->LastProviderError(code, text, provider));
        // The provider's error text is the refused address, so the user can see which server was
        // meant.
        EXPECT_EQ(text, u"ldap://dc01.example.invalid:389");
    }

    // The discovery source finds the domain's computers through the client's server on this computer.
    TLibraryServers::Set(here);
    TComputerSourceActiveDirectory source;
    QStringList names;
    bool done = false;
    QString error;
    source.OnComputerDiscovered = [&](TComputerSourceBase*, const TDiscoveredComputer& computer)
    { names.append(computer.Name); };
    source.OnComplete = [&](TComputerSourceBase*, int32_t, const QString& message)
    {
        done = true;
        error = message;
    };
    source.StartDiscovery();
    // Waits with the event loop running, so that callbacks delivered through it can arrive;
    // completion sets the flag, and 20 seconds is the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("RDSH01")));
}

// Runs the same discovery with and without disabled computers, each time with a new source so that
// nothing carries over from the first round.
TEST_F(SlapdFixture, TheDiscoverySourceListsTheDomainsComputers)
{
    TDirectoryScope scope(platform::NewLdapDirectory(Config()));
    for (const bool includeDisabled : {false, true})
    {
        TComputerSourceActiveDirectory source;
        source.SetIncludeDisabled(includeDisabled);
        QStringList names;
        QStringList descriptions;
        bool done = false;
        QString error;
        source.OnComputerDiscovered = [&](TComputerSourceBase*, const TDiscoveredComputer& computer)
        {
            names.append(computer.Name);
            descriptions.append(computer.Description);
        };
        source.OnComplete = [&](TComputerSourceBase*, int32_t, const QString& message)
        {
            done = true;
            error = message;
        };
        source.StartDiscovery();
        QElapsedTimer waited;
        waited.start();
        // Handles events for up to 50 ms at a time, so the callbacks can run on this thread while
        // it waits.
        while (!done && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(done);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("RDSH01")));
        // OLD01 is the disabled computer, so it must be listed exactly when disabled ones are
        // asked for.
        EXPECT_EQ(names.contains(QStringLiteral("OLD01")), includeDisabled);
        // The hostile names never reach the list.
        EXPECT_FALSE(names.contains(QStringLiteral("evil)(cn=*")));
        EXPECT_FALSE(names.contains(QStringLiteral("bad name/..\\x")));
        if (includeDisabled)
        {
            // The source puts the mark in front of the stored description "retired", so a disabled
            // computer can be recognised in the list.
            EXPECT_TRUE(descriptions.contains(QStringLiteral("[Disabled] retired")));
        }
    }
}
} // namespace
