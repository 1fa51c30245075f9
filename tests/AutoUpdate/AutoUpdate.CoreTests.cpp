// The update service without widgets: release records and their parsing, the release query against a
// local server, and the verified download.
#include "AutoUpdate.APIClient.h"
#include "AutoUpdate.Downloader.h"
#include "AutoUpdate.Signature.h"
#include "AutoUpdate.Types.h"
#include "Common.DateTime.h"
#include "Common.VersionInfo.h"
#include "TestSupport.h"
#include "UpdateTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace UpdateTests;

namespace
{
// Runs this thread's event loop while waiting, because callbacks queued to the thread are
// delivered nowhere else. Returns whether the condition holds at the end; the last call to done
// also catches one met in the final round.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
    {
        // The time limit and the short sleep let the condition be tested often without keeping a
        // processor busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

QByteArray Json(const QString& text)
{
    return text.toUtf8();
}
} // namespace

TEST(UpdateTypes, VersionsCompareNumericallyPartByPart)
{
    // Missing parts and parts that are no number count as 0, and leading zeros do not matter.
    // "25.9" is below "25.10" because 9 < 10, where a comparison as text would say the opposite.
    struct Case
    {
        const char* A;
        const char* B;
        int Expected;
    } cases[] = {{"25.10", "25.10.0", 0}, {"25.9", "25.10", -1}, {"26.02", "26.2", 0},
                 {"1.x", "1.0", 0},       {"2", "1.9.9", 1},     {"", "0.0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromLatin1(c.A), QString::fromLatin1(c.B)), c.Expected) << c.A << " " << c.B;
}

TEST(UpdateTypes, SizesProgressAndOrdinals)
{
    EXPECT_EQ(FormatDownloadSize(1023), "1023 B");
    const QString kilo = FormatDownloadSize(1024);
    // The decimal mark follows the locale, so both spellings pass.
    EXPECT_TRUE(kilo == "1.0 KB" || kilo == "1,0 KB") << kilo.toStdString();
    EXPECT_TRUE(FormatDownloadSize(1048576).endsWith(" MB"));
    TDownloadProgress progress;
    progress.DownloadedBytes = 50;
    EXPECT_EQ(progress.PercentComplete(), 0) << "unknown total";
    // 50 of 40 bytes would be 125 percent; a server that announces too small a total must not push
    // the bar past its end.
    progress.TotalBytes = 40;
    EXPECT_EQ(progress.PercentComplete(), 100) << "never above 100";
    progress.TotalBytes = 200;
    progress.DownloadedBytes = 5; // 2.5 -> 2 (half to even)
    EXPECT_EQ(progress.PercentComplete(), 2);
    // 7 and -1 name no mode and fall back to umDownload, so a damaged setting still gives a usable
    // value.
    EXPECT_EQ(UpdateModeFromOrdinal(7), TUpdateMode::umDownload);
    EXPECT_EQ(UpdateModeFromOrdinal(-1), TUpdateMode::umDownload);
    EXPECT_EQ(UpdateModeFromOrdinal(3), TUpdateMode::umManual);
    EXPECT_EQ(CheckFrequencyFromOrdinal(4), TCheckFrequency::cfWeekly);
    EXPECT_EQ(CheckFrequencyFromOrdinal(0), TCheckFrequency::cfOnStartup);
}

TEST(UpdateTypes, ReleaseListShapesAndFields)
{
    // The record mixes stray numbers into its lists: 3 among the children, 5 among the items, 7
    // among the changes. They are dropped without spoiling their neighbours, while the object with
    // no text stays as an empty item.
    const QString release = QStringLiteral(
        R"({"version":" 26.02\t","date":"2026-02-01T10:00:00Z","description":"notes","installer_offline":"",)"
        R"("file_offline":"https://x/f.exe","size":12,"sha256":"AB","changes":[{"kind":"FIXED ","items":[)"
        R"({"text":"A","children":["B",3]},5,{"children":[]}]},{"kind":"odd","label":"","items":[]},7]})");
    // The same release is read from a bare array and from an object's "results". The bare array
    // also holds a 3, hence two entries against one.
    const QList<TReleaseInfo> bare = ParseReleaseList(Json(u'[' + release + QStringLiteral(",3]")));
    const QList<TReleaseInfo> wrapped =
        ParseReleaseList(Json(QStringLiteral(R"({"results":[)") + release + u']' + u'}'));
    ASSERT_EQ(bare.size(), 2);
    ASSERT_EQ(wrapped.size(), 1);
    const TReleaseInfo& r = bare[0];
    EXPECT_EQ(r.Version, "26.02");
    EXPECT_EQ(wrapped[0].Version, r.Version);
    EXPECT_GT(r.ReleaseDate, 0);
    // The record also has file_offline, yet an installer_offline that is present but empty wins
    // over it. The release is thus left without an address and is not valid.
    EXPECT_TRUE(r.InstallerURL.isEmpty()) << "an empty installer_offline does not fall back";
    EXPECT_FALSE(r.IsValid());
    EXPECT_FALSE(bare[1].IsValid()) << "a non-object element is an empty release";
    EXPECT_EQ(r.InstallerSize, 12);
    ASSERT_EQ(r.Changes.GroupCount(), 2);
    // "FIXED " is trimmed and put in lower case before it is looked up, and a missing label takes
    // the kind's caption. An unknown kind keeps its own name but is shown as "Other" with the
    // check icon.
    EXPECT_EQ(r.Changes.Groups[0].Kind, "fixed");
    EXPECT_EQ(r.Changes.Groups[0].Caption, "Fixed");
    EXPECT_EQ(r.Changes.Groups[0].Icon, "icon-wrench");
    EXPECT_EQ(r.Changes.Groups[1].Kind, "odd");
    EXPECT_EQ(r.Changes.Groups[1].Caption, "Other");
    EXPECT_EQ(r.Changes.Groups[1].Icon, "icon-check");
    // Just the items directly in a group are counted: "A" and the empty one. The child "B" appears
    // in the display text but not in the number.
    EXPECT_EQ(r.Changes.TotalItemCount(), 2) << "an item without text is kept";
    EXPECT_EQ(r.Changes.ToDisplayText(), "Fixed\n- A\n    - B\n- \n\nOther");
    // Each of these gives an empty list rather than an error. The last one shows that a single
    // release object outside a list is not accepted.
    for (const char* broken : {"", "not json", "{\"results\":5}", "42", "[[[", "{\"version\":\"9\"}"})
        EXPECT_TRUE(ParseReleaseList(QByteArray(broken)).isEmpty()) << broken;
}

TEST(UpdateTypes, AReleaseVersionIsDigitsInDottedGroupsOnly)
{
    // The version goes into the signed trailer, whose fields line feeds separate: nothing else gets through.
    const struct
    {
        const char* Json;
        const char* Version;
    } cases[] = {{R"(" 26.02\r\n")", "26.02"},
                 {R"("26.02.1.7")", "26.02.1.7"},
                 {R"("26.02\n99")", ""},
                 {R"("26.02\u2028")", ""},
                 {R"("26.02-beta")", ""},
                 {R"("v26.02")", ""},
                 {R"("26..02")", ""},
                 {R"(".26")", ""},
                 {R"("26.")", ""},
                 {R"("\uFF12\uFF16")", ""},
                 {R"("")", ""},
                 {"26.02", ""}};
    for (const auto& c : cases)
    {
        // The installer address is the same good one in each case, so validity depends on the
        // version alone. White space around a version is trimmed, but a line feed inside one
        // empties the whole version instead of cutting it short.
        const QList<TReleaseInfo> releases = ParseReleaseList(
            QByteArray(R"([{"installer_offline":"https://127.0.0.1/x.exe","version":)") + c.Json + "}]");
        ASSERT_EQ(releases.size(), 1) << c.Json;
        EXPECT_EQ(releases[0].Version, QString::fromLatin1(c.Version)) << c.Json;
        EXPECT_EQ(releases[0].IsValid(), *c.Version != 0) << c.Json << ": a release without a version is ignored";
    }
}

// Gives each test its own server and a client aimed at it. FServer must stay declared before
// FClient: members are initialised in that order, and the client's initialiser asks the server for
// its root.
class UpdateClientTest : public ::testing::Test
{
protected:
    TUpdateTestServer FServer;
    TUpdateAPIClient FClient{5000, FServer.Root()};
    const QString FCurrent = GetFileVersionString();
};

TEST_F(UpdateClientTest, RequestIsExactAndNewerReleasesMerge)
{
    // Five releases, of which two count: 99.2 and 99.1 are newer and can be installed. 00.01 is
    // older, the running version is not newer than itself, and 99.3 has no installer address, so
    // it is passed over although its number is the highest.
    TScriptedResponse answer;
    answer.Headers = {{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
    answer.Body = R"([{"version":"99.2","description":"Y notes","installer_offline":"http://127.0.0.1/y.exe"},
                     {"version":"99.1","description":"X notes","installer_offline":"http://127.0.0.1/x.exe"},
                     {"version":"00.01","installer_offline":"http://127.0.0.1/old.exe"},
                     {"version":")" +
                  FCurrent.toUtf8() + R"(","installer_offline":"http://127.0.0.1/same.exe"},
                     {"version":"99.3"}])";
    FServer.Set("/api/v2/releases/", answer);
    const TUpdateCheckResult result = FClient.CheckForUpdates(GetInternalName(), FCurrent, QString());
    ASSERT_TRUE(result.Success) << result.ErrorMessage.toStdString();
    EXPECT_TRUE(result.HasUpdate);
    EXPECT_EQ(result.LastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(result.Release.Version, "99.2") << "the first newer release in answer order";
    // The notes of both newer releases are joined in answer order, each under a heading with its
    // version. The comparison stops after seven lines, so text that follows is not checked here.
    EXPECT_EQ(result.Release.Description.split(u'\n').mid(0, 7),
              QStringList({"Version 99.2", "", "Y notes", "", "Version 99.1", "", "X notes"}));

    const QList<QByteArray> requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 1);
    // Cutting at the first carriage return leaves the request line, which pins the path, the order
    // of the query fields and the protocol version.
    EXPECT_EQ(requests[0].split('\r').value(0),
              "GET /api/v2/releases/?product__sku=korvane&current_version=" + FCurrent.toUtf8() + " HTTP/1.1");
    EXPECT_EQ(TUpdateTestServer::Header(requests[0], "User-Agent"), "Korvane/" + FCurrent.toUtf8() + " (Linux)");
    EXPECT_EQ(TUpdateTestServer::Header(requests[0], "Accept"), "application/json");
    EXPECT_EQ(TUpdateTestServer::Header(requests[0], "Accept-Charset"), "utf-8");
    // An empty date from an earlier check must send no header at all, not an empty one.
    EXPECT_TRUE(TUpdateTestServer::Header(requests[0], "If-Modified-Since").isEmpty());
}

TEST_F(UpdateClientTest, NotModifiedAndFailures)
{
    // Status 304 is a success without an update. The date kept from an earlier answer goes back to
    // the server exactly as it was received.
    FServer.Set("/api/v2/releases/", {304, "Not Modified", {{"Last-Modified", "X"}}, {}, 0, 0});
    TUpdateCheckResult result = FClient.CheckForUpdates("korvane", FCurrent, "Tue, 01 Dec 2026 10:00:00 GMT");
    EXPECT_TRUE(result.Success);
    EXPECT_TRUE(result.NotModified);
    EXPECT_FALSE(result.HasUpdate);
    EXPECT_EQ(TUpdateTestServer::Header(FServer.Requests().last(), "If-Modified-Since"),
              "Tue, 01 Dec 2026 10:00:00 GMT");

    // The capture begins after the 304 check, so the lines compared at the end stem from the 500
    // answer and the refused address.
    TestSupport::TLogCapture log(TLogLevel::llInfo);
    FServer.Set("/api/v2/releases/", {500, "Internal Server Error", {}, "boom", 0, 0});
    result = FClient.CheckForUpdates("korvane", FCurrent, QString());
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.ErrorMessage, "Server returned status 500: Internal Server Error");

    // Plain http leaves the machine only over https; nothing is sent.
    TUpdateAPIClient remote(5000, QStringLiteral("http://updates.example.com"));
    result = remote.CheckForUpdates("korvane", FCurrent, QString());
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.ErrorMessage.startsWith("The update service must be reached over https"))
        << result.ErrorMessage.toStdString();
    // A failed answer and a request that raised are logged in words of their own.
    EXPECT_EQ(log.Finish().filter(QStringLiteral("Update check")),
              (QStringList{"WARNING AutoUpdate Update check failed: Server returned status 500: Internal Server Error",
                           "WARNING AutoUpdate Update check exception: " + result.ErrorMessage}));
}

// A service that cannot be reached (here a port bound but not listening, which refuses) is told in words
// without the request's address and query, and an offline machine checking again logs it once, as a warning.
TEST_F(UpdateClientTest, AnUnreachableServiceIsToldWithoutTheQueryAndLoggedOnce)
{
    // The socket is bound but listen() is never called. While it is open the port cannot be taken
    // by another program, and connections to it are refused at once, so the test needs no timeout.
    // It is closed after both checks have run.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed structure, so bind() picks a free one; getsockname() then
    // reads back which one it was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    TUpdateAPIClient client(5000, QStringLiteral("http://127.0.0.1:%1").arg(port));
    TestSupport::TLogCapture log(TLogLevel::llInfo);
    const TUpdateCheckResult first = client.CheckForUpdates("korvane", FCurrent, QString());
    // The same client repeats the check: the caller gets the message again, but the log expected
    // below holds one line for the two failures.
    const TUpdateCheckResult second = client.CheckForUpdates("korvane", FCurrent, QString());
    ::close(fd);
    EXPECT_FALSE(first.Success);
    EXPECT_EQ(first.ErrorMessage, QStringLiteral("The update server 127.0.0.1:%1 refused the connection.").arg(port));
    EXPECT_EQ(second.ErrorMessage, first.ErrorMessage);
    const QStringList lines = log.Finish().filter(QStringLiteral("Update check"));
    EXPECT_EQ(lines,
              QStringList{QString(QStringLiteral("WARNING AutoUpdate Update check exception: ") + first.ErrorMessage)});

    // A refused address is named by its host only (plain http is refused before anything is sent).
    TUpdateAPIClient remote(5000, QStringLiteral("http://updates.example.com"));
    const TUpdateCheckResult refused = remote.CheckForUpdates("korvane", FCurrent, QString());
    // A question mark would mean that the query, with product and version, had slipped into the
    // message.
    EXPECT_FALSE(refused.ErrorMessage.contains(u'?')) << refused.ErrorMessage.toStdString();
    EXPECT_TRUE(refused.ErrorMessage.endsWith(u"updates.example.com")) << refused.ErrorMessage.toStdString();
}

// The download against the local server, with a release key of the test's own.
class UpdateDownloadTest : public ::testing::Test
{
protected:
    // Every seventh byte varies, so the content is not one repeated letter and misplaced blocks
    // would show. The "updates" folder does not exist yet: the downloader has to make it.
    void SetUp() override
    {
        FContent = QByteArray(200000, 'k');
        for (int i = 0; i < FContent.size(); i += 7)
            FContent[i] = char('a' + i % 26);
        FDest = FFolder.filePath(QStringLiteral("updates/korvane-setup.exe"));
    }

    // Describes the served content as a genuine release. The signature is made last because it
    // covers fields set above it; a test that changes a signed field must sign again, or the
    // signature no longer matches.
    TInstallerCheck GoodCheck() const
    {
        TInstallerCheck check;
        check.ExpectedSize = FContent.size();
        check.ExpectedSha256 = Sha256Hex(FContent);
        check.FileName = QStringLiteral("korvane-setup.exe");
        // Must be above the running version, as a release that is not newer is refused even with a
        // good signature.
        check.Version = QStringLiteral("99.1");
        check.Expires = QStringLiteral("2099-01-01T00:00:00Z");
        check.CurrentVersion = GetFileVersionString();
        check.Signature = FKey.Sign(FContent, check);
        return check;
    }

    struct TOutcome
    {
        bool Done = false;
        bool Success = false;
        QString Path;
        QString Error;
        QList<qint64> ReportTimes; // ms after the start, as the window's thread got them
        qint64 CompletedAt = 0;
    };

    // Performs one download to its end and returns what the callbacks reported. They are set
    // before Download() so that no report is missed, and they arrive while WaitUntil runs the
    // event loop. The outcome is declared before the downloader and so outlives it, which the
    // captured references need. After a timeout the test is marked failed and Done is still false.
    TOutcome Run(const QString& url, const TInstallerCheck& check)
    {
        TOutcome outcome;
        TUpdateDownloader downloader;
        QElapsedTimer clock;
        clock.start();
        downloader.OnProgress = [&](QObject*, const TDownloadProgress&) { outcome.ReportTimes << clock.elapsed(); };
        downloader.OnCompleted = [&](QObject*, const QString& path, bool success, const QString& error)
        {
            outcome.Done = true;
            outcome.CompletedAt = clock.elapsed();
            outcome.Success = success;
            outcome.Path = path;
            outcome.Error = error;
        };
        downloader.Download(url, FDest, check);
        EXPECT_TRUE(WaitUntil([&] { return outcome.Done; }, 20000));
        return outcome;
    }

    // Lists the files beside the destination whatever their names, so a partial download left
    // under another name shows up too. A folder that was never made gives an empty list.
    QStringList LeftInFolder() const { return QDir(QFileInfo(FDest).absolutePath()).entryList(QDir::Files); }

    // Signatures of this key are accepted as long as the object lives, which as a member is the
    // whole test.
    TTestReleaseKey FKey;
    TUpdateTestServer FServer;
    QTemporaryDir FFolder;
    QByteArray FContent;
    QString FDest;
};

TEST_F(UpdateDownloadTest, VerifiedInstallerIsMovedAndProgressIsThrottled)
{
    // About two seconds of transfer in 40 steps.
    FServer.Set("/korvane-setup.exe", {200, "OK", {}, FContent, 5000, 50});
    const TOutcome outcome = Run(FServer.Root() + "/korvane-setup.exe", GoodCheck());
    ASSERT_TRUE(outcome.Success) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Path, FDest);
    // Just the finished installer remains, so the name used during the transfer is gone.
    EXPECT_EQ(LeftInFolder(), QStringList({"korvane-setup.exe"}));
    QFile file(FDest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), FContent);
    // A report reaches the window's thread after it was sent, by as much as a busy machine makes it: only what
    // holds whatever that delay is checked. The first is sent half a second after the start, each next one at
    // least half a second after the one before, all before the completion.
    ASSERT_GE(outcome.ReportTimes.size(), 1);
    // 50 ms below the half second, to allow for the clock being started a little apart from the
    // downloader's own timing.
    EXPECT_GE(outcome.ReportTimes.first(), 450) << "the first report comes half a second after the start";
    // With the end at 2000 ms, for instance, at most four reports are allowed.
    EXPECT_LE(outcome.ReportTimes.size() * 500, outcome.CompletedAt) << "at most two reports a second";
}

TEST_F(UpdateDownloadTest, EachFaultFailsWithItsMessageAndLeavesNoFile)
{
    const QString signatureMessage =
        QStringLiteral("Integrity check failed: the downloaded file does not have a valid digital signature");
    // One flipped bit keeps the length, so the size check cannot be what catches it.
    QByteArray changed = FContent;
    changed[1000] = char(changed[1000] ^ 1);
    struct Case
    {
        const char* Name;
        QByteArray Served;
        QString Path;
        std::function<void(TInstallerCheck&)> Change;
        QString Message;
    };
    TTestReleaseKey* key = &FKey;
    // Each case breaks one thing and expects the message for just that. "size" serves 200001 bytes
    // where 200000 are expected. "changed byte" also adapts the expected checksum to the altered
    // content, so size and checksum both agree and the signature alone is left to refuse it.
    // "renamed" shows that the file name is signed as well.
    const QList<Case> cases = {
        {"size", FContent + "x", "/korvane-setup.exe", [](TInstallerCheck&) {},
         "Integrity check failed: the downloaded file size is unexpected"},
        {"checksum", FContent, "/korvane-setup.exe", [](TInstallerCheck& c) { c.ExpectedSha256 = Sha256Hex("other"); },
         "Integrity check failed: the downloaded file checksum does not match"},
        {"changed byte", changed, "/korvane-setup.exe",
         [&changed](TInstallerCheck& c) { c.ExpectedSha256 = Sha256Hex(changed); }, signatureMessage},
        {"other key", FContent, "/korvane-setup.exe",
         [this](TInstallerCheck& c)
         {
             // This second key is gone when the lambda returns, before the download starts, so its
             // signature is judged against a key that did not make it.
             TTestReleaseKey other;
             c.Signature = other.Sign(FContent, c);
         },
         signatureMessage},
        {"no signature", FContent, "/korvane-setup.exe", [](TInstallerCheck& c) { c.Signature.clear(); },
         signatureMessage},
        {"older release", FContent, "/korvane-setup.exe",
         [key, this](TInstallerCheck& c)
         {
             // Signed anew after the change, so the signature is good and the refusal comes from
             // the version: a genuine but older release must not be installed over a newer one.
             c.Version = QStringLiteral("00.01");
             c.Signature = key->Sign(FContent, c);
         },
         "Integrity check failed: the release is not newer than the installed version"},
        {"expired", FContent, "/korvane-setup.exe",
         [key, this](TInstallerCheck& c)
         {
             // Signed anew here too, so that the past date is the reason and not a broken
             // signature.
             c.Expires = QStringLiteral("2020-01-01T00:00:00Z");
             c.Signature = key->Sign(FContent, c);
         },
         "Integrity check failed: the release offer has expired"},
        {"renamed", FContent, "/korvane-setup.exe",
         [](TInstallerCheck& c) { c.FileName = QStringLiteral("renamed.exe"); }, signatureMessage},
        {"http error", FContent, "/missing.exe", [](TInstallerCheck&) {}, "HTTP error 404: Not Found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // This path is never given to the server, which therefore answers 404.
        if (c.Path != u"/missing.exe")
            FServer.Set(c.Path.toUtf8(), {200, "OK", {}, c.Served, 0, 0});
        // The check is signed first, then changed: what the case changes is no longer what was signed.
        TInstallerCheck check = GoodCheck();
        c.Change(check);
        const TOutcome outcome = Run(FServer.Root() + c.Path, check);
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.Error, c.Message);
        EXPECT_TRUE(outcome.Path.isEmpty());
        // The cases share one folder, so a file left by one of them would also fail those after
        // it.
        EXPECT_TRUE(LeftInFolder().isEmpty()) << LeftInFolder().join(", ").toStdString();
    }
}

TEST_F(UpdateDownloadTest, CancelDeliversNothingAndKeepsNoFile)
{
    // The 200000 bytes go out in 40 slow steps, so the transfer cannot be over before Cancel() is
    // called.
    FServer.Set("/korvane-setup.exe", {200, "OK", {}, FContent, 5000, 50});
    bool delivered = false;
    {
        TUpdateDownloader downloader;
        downloader.OnProgress = [&](QObject*, const TDownloadProgress&) { delivered = true; };
        downloader.OnCompleted = [&](QObject*, const QString&, bool, const QString&) { delivered = true; };
        downloader.Download(FServer.Root() + "/korvane-setup.exe", FDest, GoodCheck());
        downloader.Cancel();
        EXPECT_TRUE(downloader.WasCancelled());
        // Waits for the transfer to stop, for ten seconds at most, so the check of IsDownloading
        // does not race with it.
        downloader.WaitFor(10000);
        EXPECT_FALSE(downloader.IsDownloading());
        // The condition is never met on purpose: the event loop runs for the full 300 ms, so a
        // callback that was already queued would arrive and be noticed. The result says nothing
        // and is dropped.
        WaitUntil([] { return false; }, 300);
    }
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(LeftInFolder().isEmpty());
}

TEST(UpdateSignature, BuiltInKeyIsTrustedByDefaultAndRefusesTestSignatures)
{
    // No test key is alive at this point, so the trusted key has to be the built-in one.
    EXPECT_EQ(TrustedReleaseKey(), BuiltInReleasePublicKey());
    QTemporaryDir folder;
    const QString path = folder.filePath("x.exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("installer");
    // Closing writes the buffered bytes out; the verification opens the file by its path and would
    // otherwise find it empty.
    file.close();
    TInstallerCheck check;
    // Name and version are set before signing, since the signature covers them along with the
    // content.
    check.FileName = "x.exe";
    check.Version = "99.1";
    QString signature;
    {
        // The test key is trusted just inside this block. The same file and check pass here and
        // are refused after it, so the difference lies in the trusted key alone.
        TTestReleaseKey key;
        check.Signature = key.Sign("installer", check);
        EXPECT_TRUE(VerifyFileSignature(path, check));
    }
    EXPECT_FALSE(VerifyFileSignature(path, check)) << "only the built-in key is trusted again";
}

// A throw-away self-signed certificate for 127.0.0.1: a service with it is refused until the certificate
// is trusted, and then answers over https.
TEST(UpdateHttps, UntrustedCertificateIsRefusedTrustedOneAnswers)
{
    QTemporaryDir folder;
    QProcess openssl;
    // The address is entered as a subjectAltName because the client compares the host it calls
    // with the certificate's names. -nodes leaves the key without a passphrase, so it can be read
    // below without asking for one.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", folder.filePath("key.pem"), "-out", folder.filePath("cert.pem"), "-days", "1",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // A machine without a usable openssl skips the test instead of failing it.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl could not make a certificate";
    QFile certFile(folder.filePath("cert.pem"));
    QFile keyFile(folder.filePath("key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certFile.readAll());
    // The algorithm has to match the key made above; with another one QSslKey would be null and
    // the server could not complete a handshake.
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    TUpdateTestServer server(&tls);
    server.Set("/api/v2/releases/",
               {200, "OK", {}, R"([{"version":"99.1","installer_offline":"https://127.0.0.1/x.exe"}])", 0, 0});
    TUpdateAPIClient client(5000, server.Root());
    TUpdateCheckResult result = client.CheckForUpdates("korvane", GetFileVersionString(), QString());
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.ErrorMessage.contains("SSL", Qt::CaseInsensitive)) << result.ErrorMessage.toStdString();
    // The client gives up during the handshake, before the request with product and version is
    // sent.
    EXPECT_TRUE(server.Requests().isEmpty()) << "nothing is asked of a server that is not trusted";

    // The default configuration holds for the whole process, so the earlier one is kept to be put
    // back.
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previous;
    // A self-signed certificate is its own issuer, so adding it as an authority is enough for it
    // to be accepted.
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    result = client.CheckForUpdates("korvane", GetFileVersionString(), QString());
    // Put back right after the request and before the checks, so that later tests do not trust
    // this certificate, whatever the result.
    QSslConfiguration::setDefaultConfiguration(previous);
    EXPECT_TRUE(result.Success) << result.ErrorMessage.toStdString();
    EXPECT_EQ(result.Release.Version, "99.1");
}
