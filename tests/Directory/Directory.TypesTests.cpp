/*
 * Pins down the pure conversions and rules behind directory lookups: cache keys, timestamps, DN
 * parsing, filter and DN escaping, delegation flags, SID and GUID texts, and option limits. No
 * directory is contacted; inputs are literals, and only the options test touches disk, through a
 * temporary ini file. Malformed input is mostly expected to give an empty string or 0 rather than
 * an error, so callers have to check for those values.
 */
#include "Directory.Types.h"

#include "Common.TimeUtils.h"
#include "Settings.Storage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Keys are lower-cased, so differently cased spellings of an account or host meet in one record.
// The backslash stays even without a domain, which keeps "\x" in the same domain\account form.
TEST(DirectoryTypes, KeysAndFreshRecords)
{
    EXPECT_EQ(AccountKey(QStringLiteral("CORP"), QStringLiteral("JDoe")), QStringLiteral("corp\\jdoe"));
    EXPECT_EQ(AccountKey(QString(), QStringLiteral("x")), QStringLiteral("\\x"));
    EXPECT_EQ(HostKey(QStringLiteral("RDSH01.Ad.Test")), QStringLiteral("rdsh01.ad.test"));
    const TDirectoryUser user =
        TDirectoryUser::Make(QStringLiteral("CORP"), QStringLiteral("JDoe"), TDirectoryLookupState::dlsPending);
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsPending);
    EXPECT_TRUE(user.Groups.isEmpty());
    EXPECT_EQ(user.AccountExpires, 0);
    EXPECT_EQ(user.WhenCreated, 0);
    EXPECT_FALSE(user.IsDisabled());
    EXPECT_EQ(user.Key(), QStringLiteral("corp\\jdoe"));
    EXPECT_EQ(LookupStateName(TDirectoryLookupState::dlsMissing), QStringLiteral("not found"));
}

TEST(DirectoryTypes, DirectoryTimes)
{
    // Zero, negative values and the largest 64-bit value all stand for "no time" and give 0, the
    // same value a fresh record holds.
    EXPECT_EQ(DirectoryTimeToLocal(0), 0);
    EXPECT_EQ(DirectoryTimeToLocal(-5), 0);
    EXPECT_EQ(DirectoryTimeToLocal(0x7FFFFFFFFFFFFFFFLL), 0);
    EXPECT_EQ(DirectoryTimeToLocal(0x7FFFFFFFFFFFFFFELL), 0); // beyond the year 9999
    // 2024-01-01 00:00:00 UTC.
    const TDateTime local = DirectoryTimeToLocal(133485408000000000LL);
    // The input is 13348540800 seconds, or 154497 whole days, after 1601-01-01. Comparing in UTC
    // keeps the result independent of the machine's time zone.
    EXPECT_EQ(DateTimeToQDateTime(local).toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(DirectoryTypes, DistinguishedNames)
{
    // Splitting honours the escaped comma but leaves the backslash in place; unescaping happens
    // only when a value is taken out of its RDN.
    EXPECT_EQ(SplitDN(QStringLiteral("CN=Doe\\, Jane,OU=Sales,DC=ad")),
              (QStringList{QStringLiteral("CN=Doe\\, Jane"), QStringLiteral("OU=Sales"), QStringLiteral("DC=ad")}));
    EXPECT_EQ(FirstRDNValue(QStringLiteral("CN=Doe\\, Jane,OU=Sales,DC=ad,DC=test")), QStringLiteral("Doe, Jane"));
    EXPECT_EQ(RDNValue(QStringLiteral(" CN = a\\\\b\\2C ")), QStringLiteral("a\\b2C"));
    // A lone backslash at the end has nothing to escape and is kept.
    EXPECT_EQ(RDNValue(QStringLiteral("CN=ends\\")), QStringLiteral("ends\\"));
    // A DN lists the innermost OU first; the path is turned round to read from the outermost down.
    EXPECT_EQ(OUPathOfDN(QStringLiteral("CN=Jane,OU=Sales,OU=Europe,DC=ad,DC=test")), QStringLiteral("Europe / Sales"));
    EXPECT_EQ(OUPathOfDN(QStringLiteral("CN=Jane,DC=ad,DC=test")), QString());
    EXPECT_EQ(DomainOfDN(QStringLiteral("CN=Jane,OU=Sales,dc=ad,DC=test")), QStringLiteral("ad.test"));
    EXPECT_EQ(DomainOfDN(QString()), QString());
}

TEST(DirectoryTypes, FilterEscapingFollowsRfc4515)
{
    struct Case
    {
        QString In;
        QString Out;
    };
    const Case cases[] = {
        {QStringLiteral("a*b(c)"), QStringLiteral("a\\2ab\\28c\\29")},
        {QStringLiteral("plain.name-1"), QStringLiteral("plain.name-1")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\5cslash")},
        {QString(QChar(0)) + u'x', QStringLiteral("\\00x")},
        {QStringLiteral("*)(objectClass=*"), QStringLiteral("\\2a\\29\\28objectClass=\\2a")},
        {QStringLiteral("Jörg&|!="), QStringLiteral("Jörg&|!=")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeLDAPFilter(c.In), c.Out) << c.In.toStdString();
}

TEST(DirectoryTypes, DomainNamesThatMayNameABindTarget)
{
    for (const char* good : {"CORP", "ad.test", "halden-2.corp.example", "A1"})
        EXPECT_TRUE(IsValidDirectoryDomainName(QString::fromLatin1(good))) << good;
    // These would alter a bind path or DN, through a separator, port or blank, or break the label
    // rules with an empty label or a leading hyphen.
    for (const char* bad :
         {"", "a/b", "a\\b", "user@corp", "corp:389", "a,b", "a b", "corp.", ".corp", "a..b", "-corp", "ad.test/DC=x"})
        EXPECT_FALSE(IsValidDirectoryDomainName(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(IsValidDirectoryDomainName(QString(256, u'a')));
    EXPECT_EQ(DomainToNamingContext(QStringLiteral("ad.test")), QStringLiteral("DC=ad,DC=test"));
    // A name that fails validation gives no naming context at all, so the extra DC part never
    // reaches a DN.
    EXPECT_EQ(DomainToNamingContext(QStringLiteral("a,DC=evil")), QString());
    // Blanks are escaped only at the two ends, and # stays bare because it is not the first
    // character.
    EXPECT_EQ(EscapeDNValue(QStringLiteral(" #a,b+c=\"d\"\\ ")), QStringLiteral("\\ #a\\,b\\+c\\=\\\"d\\\"\\\\\\ "));
}

// One object is carried through the steps, so the delegation list set midway still holds when
// 0x80000 is added; unconstrained delegation therefore outranks the list. Without flags the answer
// is unknown, not none.
TEST(DirectoryTypes, ComputerDelegation)
{
    TDirectoryComputer computer;
    EXPECT_EQ(computer.Delegation(), TComputerDelegation::cdUnknown);
    computer.UserAccountControl = 0x1000;
    EXPECT_EQ(computer.Delegation(), TComputerDelegation::cdNone);
    computer.AllowedToDelegateTo = QStringList{QStringLiteral("cifs/fs01")};
    EXPECT_EQ(computer.Delegation(), TComputerDelegation::cdConstrainedKerberos);
    computer.UserAccountControl = 0x1000 | 0x1000000;
    EXPECT_EQ(computer.Delegation(), TComputerDelegation::cdConstrainedAnyProtocol);
    computer.UserAccountControl = 0x1000 | 0x80000;
    EXPECT_EQ(computer.Delegation(), TComputerDelegation::cdUnconstrained);
    computer.UserAccountControl = 0x2000 | 0x4000000 | 0x2;
    EXPECT_TRUE(computer.IsDomainController());
    EXPECT_TRUE(computer.IsReadOnlyDomainController());
    EXPECT_TRUE(computer.IsDisabled());
}

TEST(DirectoryTypes, SidAndGuidTexts)
{
    const QByteArray guid("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
    // The first three groups are stored little-endian, so bytes 01 02 03 04 read 04030201; the
    // last eight bytes keep their order.
    EXPECT_EQ(GuidBytesToString(guid), QStringLiteral("04030201-0605-0807-090A-0B0C0D0E0F10"));
    EXPECT_EQ(GuidBytesToString(guid.left(15)), QString());
    EXPECT_EQ(SidBytesToString(QByteArray()), QString());
    // The header announces five sub-authorities but none follow, so the length check must reject
    // it before reading on.
    EXPECT_EQ(SidBytesToString(QByteArray("\x01\x05", 2)), QString());
    // The length is explicit because the bytes contain zeros. One sub-authority needs 8 + 4 = 12
    // bytes; the authority 5 is big-endian, and the sub-authority 0x12 is little-endian, giving
    // 18.
    const QByteArray system("\x01\x01\x00\x00\x00\x00\x00\x05\x12\x00\x00\x00", 12);
    EXPECT_EQ(SidBytesToString(system), QStringLiteral("S-1-5-18"));
}

TEST(DirectoryTypes, OptionsAreClampedAndLiveByState)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("options.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Directory]\r\niTTLHours=0\r\niNegativeTTLMinutes=5000\r\n");
    }
    // The inner scope has closed the file by now, so its contents are flushed before the storage
    // reads them.
    TIniSettingsStorage storage(path);
    TDirectoryOptions options;
    options.LoadFromStorage(storage, QStringLiteral("Directory"));
    // The ini has no entry for this option, so the default survives loading, while 0 hours is
    // raised to 1 and 5000 minutes is cut to 1440, one day.
    EXPECT_TRUE(options.Enabled);
    EXPECT_EQ(options.TTLHours, 1);
    EXPECT_EQ(options.NegativeTTLMinutes, 1440);

    TDirectoryOptions defaults;
    // Lifetimes are fractions of a day: 8 hours is 8/24 and 15 minutes is 15/1440. Missing and
    // failed lookups share the short one.
    EXPECT_DOUBLE_EQ(defaults.LifeFor(TDirectoryLookupState::dlsFound), 8.0 / 24);
    EXPECT_DOUBLE_EQ(defaults.LifeFor(TDirectoryLookupState::dlsMissing), 15.0 / 1440);
    EXPECT_DOUBLE_EQ(defaults.LifeFor(TDirectoryLookupState::dlsFailed), 15.0 / 1440);

    defaults.Enabled = false;
    defaults.SaveToStorage(storage, QStringLiteral("Directory"));
    TDirectoryOptions reread;
    reread.LoadFromStorage(storage, QStringLiteral("Directory"));
    EXPECT_FALSE(reread.Enabled);
    // The file held 0 hours before, which would load as 1, so reading 8 shows that saving replaced
    // the old value.
    EXPECT_EQ(reread.TTLHours, 8);
}
