// The server tools' access against farm servers: Remote Desktop on/off and log-offs, the Remote Desktop
// Services properties, and licensing with its unknown states.
#include "Platform.Errors.h"
#include "Platform.Provider.h"
#include "TestSupport.h"
#include "Tools.EnableDisableRDP.h"
#include "Tools.RDSLicensing.h"
#include "Tools.RDSProperties.h"
#include "Tools.WMI.Helpers.h"
#include "sim/Sim.Providers.h"

#include <gtest/gtest.h>

using namespace platform::sim;

namespace ToolsFarmTestsUnit
{
// Remembers the connection parameters before the farm answers.
class TRecordingWmi : public platform::IWmi
{
public:
    explicit TRecordingWmi(std::shared_ptr<platform::IWmi> inner) : FInner(std::move(inner)) {}
    platform::HResult ConnectServer(const platform::WmiConnectParams& params,
                                    std::shared_ptr<platform::IWmiServices>& services) override
    {
        // The parameters are copied before the call is forwarded, so a connection that the inner
        // provider refuses is recorded as well.
        Calls.push_back(params);
        return FInner->ConnectServer(params, services);
    }
    // One entry for each ConnectServer call, in call order. The credentials test relies on that
    // order when it picks entries by index.
    std::vector<platform::WmiConnectParams> Calls;

private:
    std::shared_ptr<platform::IWmi> FInner;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own farm and
// can edit servers or inject faults without affecting the others.
class ToolsFarm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log-off test expects exactly 3 sessions on RDS-A from this setup, so a change here
        // has to be matched there.
        TestSupport::AddStillServers(*FFarm, {u"RDS-A", u"RDS-LIC"}, 3);
        FFarm->EditServer(
            u"RDS-LIC",
            [](SimServer& s)
            {
                s.TerminalServices.LicenseServer = true;
                // Four packs that differ in type (2, 4, 9 and 6) to exercise the filter in the
                // licensing code. Only packs 1 and 3 are expected back, and the totals checked
                // later are the sums of those two.
                s.TerminalServices.KeyPacks = {
                    {1, u"Windows Server 2022", u"5", 2, 100, 10, 90, u"20271231000000.000000+000", u"Per User"},
                    {2, u"Windows Server 2022", u"5", 4, 10, 0, 10, u"", u"Temporary"},
                    {3, u"Windows Server 2019", u"4", 9, 50, 50, 0, u"", u"Odd type"},
                    {4, u"Built in", u"4", 6, 5, 0, 5, u"", u"Built-in"}};
                // Two names, because the tests check that the first one is reported as the licence
                // server name.
                s.TerminalServices.LicenseServers = {u"LS1.halden.corp", u"LS2.halden.corp"};
            });
    }

    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(11);
    // Initialised from FFarm, so it has to be declared after it. Members are destroyed in reverse
    // order, so it also goes away before the fixture gives up its own reference to the farm.
    SimFarmInstallation FInstalled{FFarm};
};

// Counts lines, not occurrences. The spaces around the word keep longer words that merely contain
// it from matching.
int AuditLines(const QStringList& lines)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.contains(QStringLiteral(" Audit ")) ? 1 : 0;
    return count;
}
} // namespace ToolsFarmTestsUnit

using namespace ToolsFarmTestsUnit;

// The steps build on each other: each one works on the state that the earlier ones left on RDS-A,
// so they can't be reordered freely.
TEST_F(ToolsFarm, ReadsAndSwitchesRemoteDesktop)
{
    TRDPStatus status = GetRDPStatus(QStringLiteral("RDS-A"));
    ASSERT_TRUE(status.IsAvailable) << status.ErrorMessage.toStdString();
    EXPECT_TRUE(status.IsEnabled());
    EXPECT_TRUE(status.RequiresNLA());

    QString error;
    ASSERT_TRUE(SetRDPStatus(QStringLiteral("RDS-A"), false, false, error)) << error.toStdString();
    // Switching off has to clear both the connection flag and the firewall exception. These two
    // checks look at the farm's own state, and the next one reads the result back through
    // GetRDPStatus.
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->TerminalServices.AllowTSConnections);
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->TerminalServices.FirewallException);
    EXPECT_FALSE(GetRDPStatus(QStringLiteral("RDS-A")).IsEnabled());

    // A provider without the general setting still gives the state, without network level authentication.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.FailingWmiClasses = {{u"Win32_TSGeneralSetting", 0x80041010}}; });
    // 0x80041010 is the WMI code for an invalid class. Losing this one class must not make the
    // whole status unavailable.
    status = GetRDPStatus(QStringLiteral("RDS-A"));
    EXPECT_TRUE(status.IsAvailable);
    EXPECT_FALSE(status.UserAuthenticationRequired);

    // A refused switch reports the method's return code with the system's text.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.SetAllowReturnValue = 5; });
    // The failing class from the step above is still set here, because the last edit changed only
    // the return value. The error must nevertheless be the one from the switch itself.
    EXPECT_FALSE(SetRDPStatus(QStringLiteral("RDS-A"), true, true, error));
    // Return code 5 is shown as eight hexadecimal digits, followed by the system text for Win32
    // error 5.
    EXPECT_EQ(error, QStringLiteral("00000005: Access is denied."));
    // Still off from the successful switch earlier, so the refused call has changed nothing.
    EXPECT_FALSE(FFarm->Server(u"RDS-A")->TerminalServices.AllowTSConnections);

    // An unknown server and a name the check refuses.
    status = GetRDPStatus(QStringLiteral("NOWHERE"));
    EXPECT_FALSE(status.IsAvailable);
    // 0x800706BA is Win32 error 1722 (0x6BA, RPC server unavailable) in HRESULT form.
    EXPECT_TRUE(status.ErrorMessage.contains(QStringLiteral("(0x800706BA)"))) << status.ErrorMessage.toStdString();
    EXPECT_EQ(GetRDPStatus(QStringLiteral("a b")).ErrorMessage, QStringLiteral("Invalid server name: a b"));
}

TEST_F(ToolsFarm, LogsOffEveryUserWithOneAuditRecordEach)
{
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::LogoffSession, platform::ERROR_ACCESS_DENIED, 0, false, 1});
    // Started just before the call and finished right after it, so the audit count covers this one
    // log-off run.
    TestSupport::TLogCapture log;
    const TLogOffResult result = LogOffAllUsers(QStringLiteral("RDS-A"));
    const QStringList lines = log.Finish();
    // The counts have to add up: 2 logged off + 1 refused = 3 in total. A refused session stays in
    // the total.
    EXPECT_EQ(result.TotalSessions, 3);
    EXPECT_EQ(result.SuccessCount, 2);
    EXPECT_EQ(result.FailureCount, 1);
    EXPECT_EQ(result.ErrorMessage, QStringLiteral("Couldn't log off 1 of 3 sessions"));
    // Three records for three sessions, so the refused log-off is audited too.
    EXPECT_EQ(AuditLines(lines), 3) << lines.join(u'\n').toStdString();

    // Session 0 and the listeners are never counted: nothing to do, no audit record.
    TestSupport::TLogCapture again;
    const TLogOffResult none = LogOffAllUsers(QStringLiteral("RDS-LIC"));
    // Shows that the server had countable sessions at first, so the zero further down results from
    // the edit.
    EXPECT_GT(none.TotalSessions, 0);
    FFarm->EditServer(u"RDS-LIC",
                      [](SimServer& s)
                      {
                          // erase returns the iterator after the removed element, so the loop
                          // advances only when it keeps an entry. What stays is session 0 and the
                          // listeners.
                          for (auto it = s.Sessions.begin(); it != s.Sessions.end();)
                              it = it->first != 0 && it->second.State != platform::WtsConnectState::Listen
                                       ? s.Sessions.erase(it)
                                       : std::next(it);
                      });
    const TLogOffResult empty = LogOffAllUsers(QStringLiteral("RDS-LIC"));
    EXPECT_EQ(empty.TotalSessions, 0);
    EXPECT_TRUE(empty.IsSuccess());
    // With no sessions at all the two answers differ: nothing failed, but nothing was logged off
    // either, so it is not a full success.
    EXPECT_FALSE(empty.IsFullSuccess());
    again.Finish();
}

TEST_F(ToolsFarm, ReadsPropertiesAndKeepsUnknownValuesUnknown)
{
    FFarm->EditServer(u"RDS-A",
                      [](SimServer& s)
                      {
                          auto& t = s.TerminalServices;
                          // 7 matches no known level and has to come back as rclUnknown.
                          t.LevelOfControl = 7;
                          t.DriveMapping.reset();
                          t.ClipboardMapping = 1;
                          // The limit is in milliseconds, so this is two hours. It is expected
                          // back unconverted.
                          t.IdleSessionLimit = 7200000;
                          t.PolicySourceSecurityLayer = 1;
                          t.MinEncryptionLevel = 0;
                          t.CertificateName = u"rds-a.halden.corp";
                      });
    TRDSPropertiesWMI access(QStringLiteral("RDS-A"), QString(), QString());
    const TRDSProperties props = access.GetRDSProperties();
    ASSERT_FALSE(props.HasError()) << props.ErrorMessage.toStdString();
    EXPECT_EQ(props.RemoteControl.LevelOfControl, TRemoteControlLevel::rclUnknown);
    EXPECT_FALSE(props.Client.DriveRedirection.has_value()); // missing is not "allowed"
    // The WMI setting has the opposite sense: a mapping value of 1 means disabled, so redirection
    // reads as false.
    EXPECT_EQ(props.Client.ClipboardRedirection, std::optional<bool>(false));
    EXPECT_EQ(props.Client.PrinterRedirection, std::optional<bool>(true));
    EXPECT_EQ(props.Session.IdleSessionLimit, 7200000u);
    EXPECT_TRUE(props.Security.IsSecurityLayerControlledByPolicy());
    // A stored level of 0 is reported as client compatible.
    EXPECT_EQ(props.Security.EncryptionLevel, TEncryptionLevel::elClientCompatible);
    EXPECT_EQ(props.Security.CertificateName, QStringLiteral("rds-a.halden.corp"));

    // A server without the role's namespace.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.Installed = false; });
    TRDSPropertiesWMI missing(QStringLiteral("RDS-A"), QString(), QString());
    const TRDSProperties none = missing.GetRDSProperties();
    EXPECT_EQ(none.ErrorMessage, QStringLiteral("Remote Desktop Services role is not installed on this server."));
    // On failure the level is rclDisabled, not rclUnknown. It looks like a real reading, so a
    // caller has to check the error before using the value.
    EXPECT_EQ(none.RemoteControl.LevelOfControl, TRemoteControlLevel::rclDisabled);
}

TEST_F(ToolsFarm, SetsTheRemoteControlLevelWithAnAuditRecord)
{
    TestSupport::TLogCapture log;
    {
        TRDSPropertiesWMI access(QStringLiteral("RDS-A"), QString(), QString());
        access.SetRemoteControlLevel(TRemoteControlLevel::rclViewOnlyNoPermission);
    }
    // The enum value reaches the server as the number 4.
    EXPECT_EQ(FFarm->Server(u"RDS-A")->TerminalServices.LevelOfControl, 4);

    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.RemoteControlReturnValue = 5; });
    try
    {
        TRDSPropertiesWMI access(QStringLiteral("RDS-A"), QString(), QString());
        access.SetRemoteControlLevel(TRemoteControlLevel::rclDisabled);
        // FAIL returns from the test body, so the checks after the catch block don't run if no
        // exception is raised.
        FAIL() << "no error raised";
    }
    catch (const EWMIError& e)
    {
        EXPECT_EQ(e.ErrorCode(), 5);
        EXPECT_EQ(e.Operation(), QStringLiteral("SetRemoteControlLevel"));
        EXPECT_EQ(e.Target(), QStringLiteral("RDS-A"));
        // The message joins the other parts: operation, code as eight hexadecimal digits, system
        // text, and the target in brackets.
        EXPECT_EQ(e.Message(), QStringLiteral("SetRemoteControlLevel: 00000005: Access is denied. [RDS-A]"));
    }
    // Still 4 from the first call, so the refused change to rclDisabled left the level alone.
    EXPECT_EQ(FFarm->Server(u"RDS-A")->TerminalServices.LevelOfControl, 4);
    // The capture spans both calls, so the accepted and the refused change are each expected to
    // leave one audit line, in that order.
    const QStringList lines = log.Finish();
    QStringList audits;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral(" Audit ")))
            audits << line;
    // An ASSERT, because the checks below index into the list.
    ASSERT_EQ(audits.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(audits[0].startsWith(QStringLiteral("INFO"))) << audits[0].toStdString();
    EXPECT_TRUE(audits[0].contains(QStringLiteral("ViewOnlyNoPermission"))) << audits[0].toStdString();
    EXPECT_TRUE(audits[1].startsWith(QStringLiteral("WARNING"))) << audits[1].toStdString();
    EXPECT_TRUE(audits[1].contains(QStringLiteral("Disabled"))) << audits[1].toStdString();
}

TEST_F(ToolsFarm, PassesCredentialsOnlyWithAServerAndAUser)
{
    // Wraps the provider that is current at this point, so recorded calls still go on to it. It
    // has to be fetched before the recorder is installed.
    auto recorder = std::make_shared<TRecordingWmi>(platform::WmiApi());
    platform::ScopedProvider<platform::IWmi> installed(&platform::SetWmiApi, recorder);
    // The results of these four calls are ignored; only the connection parameters they produce
    // matter.
    TRDSPropertiesWMI(QString(), QStringLiteral("admin"), QStringLiteral("secret")).GetRDSProperties();
    TRDSPropertiesWMI(QStringLiteral("RDS-A"), QString(), QStringLiteral("secret")).GetRDSProperties();
    TRDSPropertiesWMI(QStringLiteral("RDS-A"), QStringLiteral("admin"), QStringLiteral("secret")).GetRDSProperties();
    TRDSLicensingWMI(QString(), QStringLiteral("admin"), QStringLiteral("secret")).GetLicenseServerList();
    // Each of the four calls must connect exactly once, otherwise the indexes below would no
    // longer match the calls.
    ASSERT_EQ(recorder->Calls.size(), 4u);
    // An empty server name becomes ".", which is the local machine in WMI. The credentials given
    // with it are dropped.
    EXPECT_EQ(recorder->Calls[0].Server, u".");
    EXPECT_TRUE(recorder->Calls[0].User.empty() && recorder->Calls[0].Password.empty());
    // A password without a user name is dropped as well, even though a server is named.
    EXPECT_TRUE(recorder->Calls[1].User.empty() && recorder->Calls[1].Password.empty());
    EXPECT_EQ(recorder->Calls[2].User, u"admin");
    EXPECT_EQ(recorder->Calls[2].Password, u"secret");
    EXPECT_EQ(recorder->Calls[3].Server, u".");
    EXPECT_TRUE(recorder->Calls[3].User.empty());
}

TEST_F(ToolsFarm, ReadsLicensingOfALicenceServer)
{
    const TLicenseServerInfo info = RetrieveLicenseInfo(QStringLiteral("RDS-LIC"), QString(), QString());
    EXPECT_EQ(info.LicenseServerName, QStringLiteral("LS1.halden.corp"));
    // -1 with an empty error means that there is no grace period to report. It differs from 0,
    // which is a real reading.
    EXPECT_EQ(info.GracePeriodDays, -1);
    EXPECT_TRUE(info.LicenseServerError.isEmpty() && info.GracePeriodError.isEmpty() && info.KeyPacksError.isEmpty());
    // Temporary and built-in packs are never listed; an unknown type is.
    ASSERT_EQ(info.KeyPacks.size(), 2);
    EXPECT_EQ(info.KeyPacks[0].KeyPackId, 1u);
    EXPECT_EQ(info.KeyPacks[0].KeyPackType, TKeyPackType::kptVolume);
    // Parsed from the WMI date text 20271231000000.000000+000, whose first eight digits are year,
    // month and day.
    EXPECT_EQ(info.KeyPacks[0].ExpirationDate, EncodeDateTime(2027, 12, 31));
    EXPECT_EQ(info.KeyPacks[0].Description, QStringLiteral("Per User"));
    EXPECT_EQ(info.KeyPacks[1].KeyPackType, TKeyPackType::kptUnknown);
    EXPECT_FALSE(info.KeyPacks[1].HasExpiration());
    // Totals cover the listed packs only: 100 + 50 = 150 licences, 10 + 50 = 60 issued, 90 + 0 =
    // 90 available. With the temporary and built-in packs the first would be 165.
    EXPECT_EQ(info.TotalLicenses, 150u);
    EXPECT_EQ(info.TotalIssued, 60u);
    EXPECT_EQ(info.TotalAvailable, 90u);
}

TEST_F(ToolsFarm, GracePeriodAndMissingKeyPackClass)
{
    // A session host that is not a licence server has no key-pack class: no key packs, no failure.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.GraceDaysLeft = 0; });
    TLicenseServerInfo info = RetrieveLicenseInfo(QStringLiteral("RDS-A"), QString(), QString());
    EXPECT_TRUE(info.KeyPacksError.isEmpty()) << info.KeyPacksError.toStdString();
    EXPECT_TRUE(info.KeyPacks.isEmpty());
    // Zero days left has to arrive as 0 and not turn into the -1 used for no value.
    EXPECT_EQ(info.GracePeriodDays, 0);
    EXPECT_TRUE(info.LicenseServerName.isEmpty());
    // No name and no error together mean that no licence server is configured. A failed query
    // would fill the error instead.
    EXPECT_TRUE(info.LicenseServerError.isEmpty());

    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.TerminalServices.GraceDaysLeft = 12; });
    EXPECT_EQ(RetrieveLicenseInfo(QStringLiteral("RDS-A"), QString(), QString()).GracePeriodDays, 12);
}

TEST_F(ToolsFarm, FailedLicensingQueriesAreUnknownWithTheirReason)
{
    // The setting class fails: the licence server and the grace period are unknown, not "not configured"
    // and "active"; the key packs of the licence server are still read.
    FFarm->EditServer(u"RDS-LIC",
                      [](SimServer& s) {
                          // 0x80041003 is the WMI code for access denied, which is why the reason
                          // is expected to mention permission.
                          s.FailingWmiClasses = {{u"Win32_TerminalServiceSetting", 0x80041003}};
                      });
    TLicenseServerInfo info = RetrieveLicenseInfo(QStringLiteral("RDS-LIC"), QString(), QString());
    EXPECT_TRUE(info.LicenseServerError.contains(QStringLiteral("permission")))
        << info.LicenseServerError.toStdString();
    EXPECT_FALSE(info.GracePeriodError.isEmpty());
    EXPECT_TRUE(info.KeyPacksError.isEmpty());
    EXPECT_EQ(info.KeyPacks.size(), 2);

    // The key packs fail: what was read before stays.
    FFarm->EditServer(u"RDS-LIC",
                      [](SimServer& s) {
                          // The assignment replaces the whole list, so the setting class answers
                          // again and only the key packs fail.
                          s.FailingWmiClasses = {{u"Win32_TSLicenseKeyPack", 0x80041003}};
                      });
    info = RetrieveLicenseInfo(QStringLiteral("RDS-LIC"), QString(), QString());
    EXPECT_EQ(info.LicenseServerName, QStringLiteral("LS1.halden.corp"));
    EXPECT_EQ(info.GracePeriodDays, -1);
    EXPECT_TRUE(info.GracePeriodError.isEmpty());
    EXPECT_EQ(info.KeyPacksError,
              QStringLiteral("The current user does not have permission to perform the action. (0x80041003)"));

    // An unreachable server: every part unknown.
    info = RetrieveLicenseInfo(QStringLiteral("NOWHERE"), QString(), QString());
    // Each part carries its own error, so a failed connection has to be reported in all three.
    // Otherwise an empty part could pass for a real answer.
    EXPECT_FALSE(info.LicenseServerError.isEmpty());
    EXPECT_FALSE(info.GracePeriodError.isEmpty());
    EXPECT_FALSE(info.KeyPacksError.isEmpty());
}
