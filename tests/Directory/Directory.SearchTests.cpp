/*
 * Checks the layer that turns a domain name into a search base, runs searches and reads their
 * columns, down to the exact log lines. Most tests put a simulated directory in place through
 * TDirectoryScope, some wrapped in a recorder that counts binds, so that caching can be proved by
 * a count that does not move. The captured log is finished once the calls are done and then
 * searched for the expected lines. The tests of the readers and log formatters need no directory
 * and work on rows and columns built by hand.
 */
#include "Directory.Search.h"

#include "Directory.TestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace DirectoryTest;

namespace
{
// Compares only the start of a line, for entries that end in text that varies, such as an elapsed
// time.
bool HasLineStarting(const QStringList& lines, const QString& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
}
} // namespace

// Follows the two memories of ResolveBase by counting binds. A found base is kept and read back
// regardless of case, so asking for AD.TEST after ad.test adds none. A failed domain is remembered
// for 15 minutes, which is 900 s, and the clock is moved by hand to test this without waiting.
TEST(DirectorySearch, ABaseIsFoundOnceAndAFailedBindIsRememberedForFifteenMinutes)
{
    auto directory = BuildTestDomain();
    auto recording = std::make_shared<TRecordingDirectory>(platform::sim::NewSimDirectoryApi(directory));
    TDirectoryScope scope(recording);
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    QString base;
    ASSERT_TRUE(ResolveBase(QStringLiteral("ad.test"), nullptr, base));
    EXPECT_EQ(base, QStringLiteral("LDAP://ad.test/DC=ad,DC=test"));
    ASSERT_TRUE(ResolveBase(QStringLiteral("AD.TEST"), nullptr, base));
    // Still the one bind of the first call; the second was answered from the cache.
    EXPECT_EQ(recording->Binds().size(), 1u);
    // The machine's own domain without a name: the serverless bind.
    ASSERT_TRUE(ResolveBase(QString(), nullptr, base));
    EXPECT_EQ(base, QStringLiteral("LDAP://DC=ad,DC=test"));
    // With no domain name the path carries no server, neither in the RootDSE bind nor in the
    // resulting base.
    EXPECT_EQ(recording->Binds().back(), u"LDAP://RootDSE");

    // Another domain that does not answer: no fall-back to this machine's domain, and no second bind.
    const size_t binds = recording->Binds().size();
    EXPECT_FALSE(ResolveBase(QStringLiteral("far.away"), nullptr, base));
    // Exactly one more bind: a second one here would mean that the machine's own domain was tried
    // in place of far.away, and its accounts could be mistaken for those of the other domain.
    EXPECT_EQ(recording->Binds().size(), binds + 1);
    EXPECT_FALSE(ResolveBase(QStringLiteral("far.away"), nullptr, base));
    EXPECT_EQ(recording->Binds().size(), binds + 1);
    // 899 s is one second short of the limit, so the failure must still be remembered.
    scope.Clock().Advance(899 * 1000);
    EXPECT_FALSE(ResolveBase(QStringLiteral("far.away"), nullptr, base));
    EXPECT_EQ(recording->Binds().size(), binds + 1);
    // Forgetting works regardless of case. The next call binds again and fails again, which brings
    // the count to binds + 2.
    ForgetBindFailure(QStringLiteral("FAR.away"));
    EXPECT_FALSE(ResolveBase(QStringLiteral("far.away"), nullptr, base));
    EXPECT_EQ(recording->Binds().size(), binds + 2);

    // A domain name that would change the bind target is never bound.
    for (const char* hostile : {"evil.test/DC=x", "a@b", "x,DC=y", "host:636", "two words"})
        EXPECT_FALSE(ResolveBase(QString::fromLatin1(hostile), nullptr, base)) << hostile;
    // The names above would put a path, a user part, a DN or a port into the bind target. The
    // unchanged count shows they are refused before a bind, not by a failing one.
    EXPECT_EQ(recording->Binds().size(), binds + 2);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("DEBUG Directory.Search Not binding far.away again yet: it failed within 15 minutes")));
    EXPECT_TRUE(HasLineStarting(lines, QStringLiteral("DEBUG Directory.Search Base of AD.TEST from the cache: ")));
}

TEST(DirectorySearch, SearchesReportBindAndSearchFailuresAndCountRows)
{
    auto directory = BuildTestDomain();
    TDirectoryScope scope(platform::sim::NewSimDirectoryApi(directory));
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    // Starts as a value none of the calls is expected to give, so the S_OK below proves that the
    // result is written even when no search takes place.
    platform::HResult result = 1;
    // An empty base is no error: the search reports false with S_OK, so a caller has to look at
    // the return value as well as the result.
    EXPECT_FALSE(RunDirectorySearch(QString(), 2, QStringLiteral("(cn=*)"), {}, nullptr, nullptr, true, result));
    EXPECT_EQ(result, platform::S_OK);
    EXPECT_FALSE(RunDirectorySearch(QStringLiteral("LDAP://nowhere.test/DC=x"), 2, QStringLiteral("(cn=*)"), {},
                                    nullptr, nullptr, true, result));
    EXPECT_EQ(result, platform::E_DS_SERVER_DOWN);
    EXPECT_FALSE(RunDirectorySearch(QStringLiteral("LDAP://ad.test/DC=ad,DC=test"), 2, QStringLiteral("(cn=*"), {},
                                    nullptr, nullptr, true, result));
    EXPECT_EQ(result, platform::E_DS_FILTER_UNKNOWN);
    // The server answers but has no such entry, which must stay distinguishable from an
    // unreachable server and from a search without rows.
    EXPECT_FALSE(RunDirectorySearch(QStringLiteral("LDAP://ad.test/CN=nobody,DC=ad,DC=test"), 0,
                                    QStringLiteral("(objectClass=*)"), {}, nullptr, nullptr, true, result));
    EXPECT_TRUE(IsNoSuchObjectError(result));
    // No match is a successful search. True with zero rows means the directory answered, while
    // false means it could not be asked properly.
    EXPECT_TRUE(RunDirectorySearch(QStringLiteral("LDAP://ad.test/DC=ad,DC=test"), 2, QStringLiteral("(cn=nobody)"),
                                   {QStringLiteral("cn")}, nullptr, nullptr, true, result));
    EXPECT_EQ(result, platform::S_OK);
    int32_t rows = 0;
    EXPECT_TRUE(RunDirectorySearch(
        QStringLiteral("LDAP://ad.test/DC=ad,DC=test"), 2, QStringLiteral("(sAMAccountName=JDoe)"),
        {QStringLiteral("sAMAccountName"), QStringLiteral("userParameters"), QStringLiteral("mobile")}, nullptr,
        [&](const platform::DirectoryRow&) { ++rows; }, true, result));
    EXPECT_EQ(rows, 1);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(
        HasLineStarting(lines, QStringLiteral("DEBUG Directory.Search subtree search at LDAP://ad.test/DC=ad,DC=test "
                                              "via dc1.ad.test, filter (cn=nobody), attributes cn: 0 row(s) in ")));
    // A requested attribute without a value is listed after "empty:", so the log shows that mobile
    // was asked for and had nothing.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "DEBUG Directory.Search Row 1: sAMAccountName=JDoe, userParameters=secret-ish profile data; empty: mobile")));
    EXPECT_TRUE(
        HasLineStarting(lines, QStringLiteral("DEBUG Directory.Search Can't bind LDAP://nowhere.test/DC=x after ")));
}

// Walking "GC:" for the global catalog: the step that fails names itself in the log, nothing is cached, and a
// catalog found later is taken.
TEST(DirectorySearch, AGlobalCatalogThatCannotBeFoundSaysWhichStepFailed)
{
    // Fails the catalog walk at a chosen step and passes it on to the recorded directory when none
    // is set. The inherited constructor takes the directory to wrap.
    class TCatalogFailing : public TRecordingDirectory
    {
    public:
        using TRecordingDirectory::TRecordingDirectory;
        std::optional<platform::GlobalCatalogStep> FailAt;
        platform::HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths,
                                                  platform::GlobalCatalogStep& failedStep) override
        {
            if (!FailAt)
                return TRecordingDirectory::EnumerateGlobalCatalogs(paths, failedStep);
            // A failed walk hands back no paths, so the caller has only the result and the step to
            // go by.
            paths.clear();
            failedStep = *FailAt;
            return platform::E_DS_SERVER_DOWN;
        }
    };
    auto directory = std::make_shared<TCatalogFailing>(platform::sim::NewSimDirectoryApi(BuildTestDomain()));
    TDirectoryScope scope(directory);
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    // Taken from the program's own description of the error, so the expected lines do not depend
    // on its wording.
    const QString reason = DescribeDirectoryError(platform::E_DS_SERVER_DOWN);
    const struct
    {
        platform::GlobalCatalogStep Step;
        QString Line;
    } cases[] = {{platform::GlobalCatalogStep::Bind, QStringLiteral("Can't bind GC: ") + reason},
                 {platform::GlobalCatalogStep::Enumerate, QStringLiteral("Can't enumerate GC: ") + reason},
                 {platform::GlobalCatalogStep::Fetch, QStringLiteral("GC: has no catalog under it: ") + reason}};
    QString path;
    for (const auto& c : cases)
    {
        directory->FailAt = c.Step;
        EXPECT_FALSE(FindGlobalCatalog(nullptr, path)) << c.Line.toStdString();
        EXPECT_TRUE(path.isEmpty());
    }
    // From here the walk reaches the simulated domain. It can only succeed if none of the three
    // failures was remembered.
    directory->FailAt.reset();
    EXPECT_TRUE(FindGlobalCatalog(nullptr, path));
    EXPECT_EQ(path, QStringLiteral("GC://dc1.ad.test"));
    QStringList lines = log.Finish().filter(QStringLiteral("GC"));
    lines.replaceInStrings(QStringLiteral("DEBUG Directory.Search "), QString());
    // The whole list is compared, which also proves that each failure wrote exactly one line
    // mentioning GC, in the order of the calls.
    EXPECT_EQ(lines, (QStringList{cases[0].Line, cases[1].Line, cases[2].Line,
                                  QStringLiteral("Global catalog at GC://dc1.ad.test")}));
}

// Each attribute of a row line is written with its values by their type: one value after "=", several counted and
// in brackets; each value cut and made single-line on its own.
TEST(DirectorySearch, RowLinesWriteEachValueByItsType)
{
    using platform::AdsType;
    // Each helper fills just the member that belongs to its type; the column's type decides which
    // member the log line reads.
    const auto text = [](const char16_t* t)
    {
        platform::DirectoryValue value;
        value.Text = t;
        return value;
    };
    const auto number = [](int64_t n)
    {
        platform::DirectoryValue value;
        value.Number = n;
        return value;
    };
    // The value "no" is left as built and relies on Flag being false by default.
    platform::DirectoryValue yes, no, bytes, time, unknown;
    yes.Flag = true;
    // Only the length of binary data is logged, so the content of the 28 bytes does not matter.
    bytes.Bytes.assign(28, 1);
    // The last number is milliseconds, which the expected line leaves out: 09:05:01, not
    // 09:05:01.250.
    time.Time = {2026, 3, 7, 9, 5, 1, 250};
    // The type number 12 is not one the formatter writes out, so the line names the type and this
    // text must not appear.
    unknown.Text = u"not written";
    // Longer than the 200 characters a value may have. In a column of two values only this one is
    // cut, with its full length of 250 noted, and the short value after it stays whole.
    const std::u16string longText(250, u'v');
    const struct
    {
        platform::DirectoryColumn Column;
        QString Line;
    } cases[] = {
        {{u"cn", AdsType::CaseIgnoreString, {text(u"Jane\tDoe")}}, QStringLiteral("cn=Jane?Doe")},
        {{u"memberOf", AdsType::DnString, {text(u"CN=A"), text(u"CN=B")}}, QStringLiteral("memberOf(2)=[CN=A; CN=B]")},
        {{u"flags", AdsType::Boolean, {yes, no}}, QStringLiteral("flags(2)=[True; False]")},
        {{u"userAccountControl", AdsType::Integer, {number(4294967295)}},
         QStringLiteral("userAccountControl=4294967295")},
        {{u"pwdLastSet", AdsType::LargeInteger, {number(-1)}}, QStringLiteral("pwdLastSet=-1")},
        {{u"objectSid", AdsType::OctetString, {bytes}}, QStringLiteral("objectSid=<28 bytes>")},
        {{u"whenCreated", AdsType::UtcTime, {time}}, QStringLiteral("whenCreated=2026-03-07 09:05:01 UTC")},
        {{u"odd", AdsType(12), {unknown}}, QStringLiteral("odd=<type 12>")},
        {{u"info", AdsType::CaseIgnoreString, {text(longText.c_str()), text(u"x")}},
         QStringLiteral("info(2)=[") + QString(200, u'v') + QStringLiteral("... (250 chars); x]")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryColumnLogText(c.Column), c.Line);
}

TEST(DirectorySearch, LogValuesAreCutAfterTwoHundredCharacters)
{
    const QString value = QString(250, u'v');
    EXPECT_EQ(DirectoryLogValue(value), QString(200, u'v') + QStringLiteral("... (250 chars)"));
    EXPECT_EQ(DirectoryLogValue(QStringLiteral("a\nb\tc")), QStringLiteral("a?b?c"));
    // Exactly 200 characters is still whole; the cut and the note begin with the 201st.
    EXPECT_EQ(DirectoryLogValue(QString(200, u'w')), QString(200, u'w'));
}

TEST(DirectorySearch, ColumnReaders)
{
    platform::DirectoryRow row;
    // The row holds raw bytes and text as a directory delivers them. The readers work out the
    // meaning from the column they are asked for, and broken values sit among good ones to show
    // that they read as empty or zero instead of throwing.
    row.Attributes = {{u"objectGUID", {std::string(15, '\x01')}},
                      {u"objectSid", {std::string()}},
                      {u"userAccountControl", {"-2147483646"}},
                      {u"pwdLastSet", {"not a number"}},
                      {u"accountExpires", {"133485408000000000"}},
                      {u"whenCreated", {"20241301000000.0Z"}},
                      {u"whenChanged", {"20240229235959.0Z"}},
                      {u"memberOf", {"CN=a,DC=x", "CN=b,DC=x"}},
                      {u"cn", {"\xC3\xA9t\xC3\xA9"}}};
    // A GUID has 16 bytes, and this value has 15.
    EXPECT_EQ(ReadGuidColumn(row, QStringLiteral("objectGUID")), QString());
    EXPECT_EQ(ReadSidColumn(row, QStringLiteral("objectSid")), QString());
    // The directory writes this 32-bit field as a signed number. Taken as unsigned, -2147483646 is
    // 4294967296 - 2147483646 = 2147483650, which is 0x80000002; the top bit must survive as a
    // flag.
    EXPECT_EQ(ReadIntegerColumn(row, QStringLiteral("userAccountControl")), 0x80000002u);
    int64_t large = 7;
    // Here the failure is in the return value, so text that is no number can be told from a stored
    // zero.
    EXPECT_FALSE(ReadLargeColumn(row, QStringLiteral("pwdLastSet"), large));
    EXPECT_NE(ReadTimeColumn(row, QStringLiteral("accountExpires")), 0);
    EXPECT_EQ(ReadUtcTimeColumn(row, QStringLiteral("whenCreated")), 0); // month 13
    // The 29th of February exists in 2024, so a valid leap day must pass the same check that
    // refuses month 13.
    EXPECT_EQ(DateTimeToQDateTime(ReadUtcTimeColumn(row, QStringLiteral("whenChanged"))).toUTC(),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(ReadStringsColumn(row, QStringLiteral("memberOf")),
              (QStringList{QStringLiteral("CN=a,DC=x"), QStringLiteral("CN=b,DC=x")}));
    EXPECT_EQ(ReadStringColumn(row, QStringLiteral("cn")), QStringLiteral("été"));
    EXPECT_EQ(ReadStringColumn(row, QStringLiteral("missing")), QString());
    EXPECT_EQ(ReadStringColumn(row, QStringLiteral("accountExpires")), QString()); // not a string type
}

// The guard reports a finished look-up as true and an exception as false, so callers need no
// handler of their own. Cancellation is the exception to this: it passes through, because a
// cancelled look-up must not be taken for a domain that gave no answer.
TEST(DirectorySearch, TheGuardTurnsFailuresIntoNoAnswerAndRunsNothingOnceEnding)
{
    TDirectoryScope scope(platform::sim::NewSimDirectoryApi(BuildTestDomain()));
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    EXPECT_TRUE(RunGuardedLookup(QStringLiteral("Fine"), [] {}));
    EXPECT_FALSE(RunGuardedLookup(QStringLiteral("Broken"), [] { throw std::runtime_error("boom"); }));
    EXPECT_THROW(RunGuardedLookup(QStringLiteral("Cancelled"), [] { throw EOperationCancelledException(); }),
                 EOperationCancelledException);
    // The count is back to zero after a normal end, a failure and a cancellation, so each way out
    // has given up its place.
    EXPECT_EQ(DirectoryLookupsInFlight(), 0);
    // Comes after the other guarded calls, since once the search is ending the guard returns false
    // without calling the function.
    EndDirectorySearch();
    bool ran = false;
    EXPECT_FALSE(RunGuardedLookup(QStringLiteral("Late"), [&] { ran = true; }));
    EXPECT_FALSE(ran);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("DEBUG Directory.Search Broken failed, taken as no answer: std::runtime_error: boom")));
}
