// The user profiles dialog against farm servers, driven through its widgets: several servers read side by
// side with one unreachable, filters, the three-state sort, CSV export, deletion with its confirmation and
// cancellation, "Open" through the administrative share, and what a hostile server can never make it do.
#include "Common.SidCache.h"
#include "Common.WorkerPools.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tools.UserProfiles.Dialog.h"
#include "Tree.Header.h"
#include "Tree.ListTree.h"
#include "sim/Sim.Providers.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::sim;

// Receives what the dialog hands the desktop to open.
class TUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public slots:
    void handleUrl(const QUrl& url) { Urls << url; }
};

namespace ToolsUserProfilesDialogTestsUnit
{
constexpr int ProfWaitMs = 10000;

std::u16string CimDaysAgo(int days)
{
    const QString text =
        QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyyMMddhhmmss")) + u".000000+000";
    return text.toStdU16String();
}

class UserProfilesDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SidCache().Clear();
        TestSupport::AddStillServers(*FFarm, {u"RDS-A", u"RDS-B", u"RDS-C"}, 1);
        const std::u16string anna = FFarm->RegisterUser(u"HALDEN", u"anna");
        const std::u16string ben = FFarm->RegisterUser(u"HALDEN", u"ben");
        const std::u16string carl = FFarm->RegisterUser(u"HALDEN", u"carl");
        FFarm->EditServer(u"RDS-A",
                          [&](SimServer& s)
                          {
                              s.UserProfiles = {
                                  {anna, u"C:\\Users\\anna", false, true, 0, 0, CimDaysAgo(1), 1},
                                  {ben, u"C:\\Users\\ben", false, false, 0, 3, CimDaysAgo(40), 0},
                                  {u"S-1-5-21-9-9-9-4242", u"-C:\\Users\\gone", false, false, 0, 0, u"", 0}};
                          });
        FFarm->EditServer(u"RDS-B",
                          [&](SimServer& s) {
                              s.UserProfiles = {{carl, u"D:\\Profiles\\carl", false, false, 0, 8, CimDaysAgo(3), 0}};
                          });
        FFarm->EditServer(u"RDS-C", [](SimServer& s) { s.Reachable = false; });
        QDesktopServices::setUrlHandler(QStringLiteral("smb"), &FUrls, "handleUrl");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("smb"));
        for (const char16_t* server : {u"RDS-A", u"RDS-B", u"RDS-C"})
            FFarm->StopBlocking(server);
        TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
        SidCache().Clear();
    }
    static bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, ProfWaitMs); }
    template <typename T> static T* Child(QWidget* parent, const char* name)
    {
        T* child = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Trigger(QWidget* dialog, const char* action)
    {
        dialog->findChild<QAction*>(QString::fromLatin1(action))->trigger();
    }
    // The shown rows' cells of one column, in view order.
    static QStringList Column(TDlgUserProfiles& dialog, int column)
    {
        QStringList cells;
        QAbstractItemModel* model = dialog.List()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->index(row, column).data().toString();
        return cells;
    }
    static void Screenshot(QWidget* widget, const QString& name)
    {
        if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        {
            QDir().mkpath(folder);
            widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }
    // Answers the next prompt with the result and keeps its text.
    void AnswerPrompt(QStringList& texts, int modalResult)
    {
        FPrompts.Answer(
            [&texts, modalResult](const TPromptRequest& request)
            {
                texts << request.Text;
                TPromptResult result;
                result.ModalResult = modalResult;
                return result;
            });
    }
    size_t ProfileCount(const char16_t* server) { return FFarm->Server(server)->UserProfiles.size(); }
    void SelectUsers(TDlgUserProfiles& dialog, const QStringList& users)
    {
        dialog.List()->clearSelection();
        for (TTreeNode* node = dialog.List()->Model()->RootNode()->FirstChild(); node; node = node->NextSibling())
            if (users.contains(dialog.List()->Model()->Text(node, 0)))
                dialog.List()->SetSelected(node, true);
    }

    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(29);
    SimFarmInstallation FInstalled{FFarm};
    TestSupport::TScriptedPrompts FPrompts;
    TUrlCatcher FUrls;
};
} // namespace ToolsUserProfilesDialogTestsUnit

using namespace ToolsUserProfilesDialogTestsUnit;

TEST(UserProfilesTexts, ServerNamesAndProfileFolderUrls)
{
    EXPECT_EQ(ServerNamesFromCommaText(QStringLiteral("RDS-A,RDS-B  \"RDS C\",,")),
              (QStringList{QStringLiteral("RDS-A"), QStringLiteral("RDS-B"), QStringLiteral("RDS C")}));
    const struct
    {
        const char* Path;
        const char* Url; // empty: refused
    } cases[] = {{"C:\\Users\\ann", "smb://srv1/C$/Users/ann/"},
                 {"d:\\Profiles\\a b#1", "smb://srv1/D$/Profiles/a%20b%231/"},
                 {"C:\\", "smb://srv1/C$/"},
                 {"\\\\evil\\share", ""},
                 {"C:/Users/ann", ""},
                 {"C:\\Users\\..\\..\\Windows", ""},
                 {"C:\\Users\\ann\" & calc", ""},
                 {"C:\\Users\\a\nb", ""},
                 {"file:///etc/passwd", ""},
                 {"C:", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFolderUrl(QStringLiteral("SRV1"), QString::fromLatin1(c.Path)).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.Url))
            << c.Path;
    EXPECT_TRUE(ProfileFolderUrl(QStringLiteral("bad host/x"), QStringLiteral("C:\\Users")).isEmpty());
}

TEST_F(UserProfilesDialog, ListsTheReachableServersAndOneErrorLine)
{
    QStringList prompts;
    AnswerPrompt(prompts, mrOk);
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A,RDS-B,RDS-C"));
    dialog.ApplyCaption();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User profiles - 3 servers"));
    dialog.resize(900, 420);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].startsWith(QStringLiteral("RDS-C: "))) << prompts[0].toStdString();
    EXPECT_EQ(prompts[0].count(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 4);
    QStringList users = Column(dialog, 0);
    users.sort();
    EXPECT_EQ(users, (QStringList{QStringLiteral("HALDEN\\anna"), QStringLiteral("HALDEN\\ben"),
                                  QStringLiteral("HALDEN\\carl"), QStringLiteral("S-1-5-21-9-9-9-4242")}));
    EXPECT_EQ(Child<QPushButton>(&dialog, "CancelBtn")->text(), QStringLiteral("Close"));
    Screenshot(&dialog, QStringLiteral("tools-user-profiles"));

    TDlgUserProfiles single(nullptr, QStringLiteral("SRV1"));
    single.ApplyCaption();
    EXPECT_EQ(single.windowTitle(), QStringLiteral("User profiles - SRV1"));
}

// The servers are read one after the other in list order, so the rows arrive in that order too, however much
// faster a later server answers.
TEST_F(UserProfilesDialog, ReadsTheServersOneAfterTheOtherInListOrder)
{
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiQuery, 0, 300, false, 1});
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A,RDS-B"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    QStringList serversByArrival(4);
    for (TTreeNode* node = dialog.List()->Model()->RootNode()->FirstChild(); node; node = node->NextSibling())
    {
        const auto* profile = node->DataAs<TUserProfile>();
        ASSERT_TRUE(profile->Index() >= 0 && profile->Index() < 4) << profile->Index();
        serversByArrival[profile->Index()] = profile->ServerName();
    }
    EXPECT_EQ(serversByArrival.join(u',').toStdString(), "RDS-A,RDS-A,RDS-A,RDS-B");
}

TEST_F(UserProfilesDialog, FiltersSortAndExport)
{
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A,RDS-B"));
    dialog.resize(900, 420);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    ASSERT_EQ(dialog.List()->model()->rowCount(), 4);

    // Three clicks on the User header: ascending, descending, then by user name without a mark.
    QHeaderView* header = dialog.List()->header();
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    const QStringList ascending = {QStringLiteral("HALDEN\\anna"), QStringLiteral("HALDEN\\ben"),
                                   QStringLiteral("HALDEN\\carl"), QStringLiteral("S-1-5-21-9-9-9-4242")};
    clickHeader(2); // Status
    clickHeader(2);
    clickHeader(2);
    EXPECT_EQ(dialog.List()->Header()->SortColumn(), -1);
    EXPECT_EQ(Column(dialog, 0), ascending);
    clickHeader(0);
    EXPECT_EQ(Column(dialog, 0), ascending);
    clickHeader(0);
    EXPECT_EQ(Column(dialog, 0), QStringList(ascending.rbegin(), ascending.rend()));

    auto* type = Child<QComboBox>(&dialog, "cmbFilterProfleType");
    auto* count = Child<QSpinBox>(&dialog, "edFilterTime");
    auto* unit = Child<QComboBox>(&dialog, "cmbFilter");
    type->setCurrentIndex(int(TUserProfileTypeFilter::uptfTemporary)); // ben is temporary and roaming
    EXPECT_EQ(Column(dialog, 0), QStringList{QStringLiteral("HALDEN\\ben")});
    type->setCurrentIndex(int(TUserProfileTypeFilter::uptfLocal));
    EXPECT_EQ(Column(dialog, 0), (QStringList{QStringLiteral("S-1-5-21-9-9-9-4242"), QStringLiteral("HALDEN\\anna")}));
    type->setCurrentIndex(int(TUserProfileTypeFilter::uptfAll));
    unit->setCurrentIndex(int(TInactivityPeriodUnit::ipuWeeks));
    count->setValue(2); // hides anna (1 day) and carl (3 days); the never-used profile stays
    EXPECT_EQ(Column(dialog, 0), (QStringList{QStringLiteral("S-1-5-21-9-9-9-4242"), QStringLiteral("HALDEN\\ben")}));
    count->setValue(0);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 4);

    // The export writes every row, a path that starts like a formula neutralised.
    const QByteArray csv = dialog.ExportCsv();
    EXPECT_TRUE(csv.startsWith("\"User\",\"Server\",\"Status\",\"Loaded\",\"Health\",\"Local Path\",\"Last Use\","
                               "\"Size\"\r\n"))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"S-1-5-21-9-9-9-4242\",\"RDS-A\",\"Local\", ,\"Healthy\",\"'-C:\\Users\\gone\", , \r\n"))
        << csv.toStdString();
    EXPECT_EQ(csv.count("\r\n"), 5);
}

TEST_F(UserProfilesDialog, DeletesTheChosenProfilesAndRefusesALoadedOne)
{
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    SelectUsers(dialog, {QStringLiteral("HALDEN\\anna"), QStringLiteral("HALDEN\\ben")});
    QStringList prompts;
    AnswerPrompt(prompts, mrYes); // the question
    AnswerPrompt(prompts, mrOk);  // the failed deletion
    Trigger(&dialog, "actDelete");
    ASSERT_TRUE(WaitFor([&] { return prompts.size() == 2 && !dialog.IsBusy(); }));
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Note: Loaded profiles cannot be deleted.")));
    // The question names what it deletes.
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("HALDEN\\anna@RDS-A (C:\\Users\\anna)")))
        << prompts[0].toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("HALDEN\\ben@RDS-A"))) << prompts[0].toStdString();
    EXPECT_TRUE(prompts[1].startsWith(QStringLiteral("RDS-A: Profile \"C:\\Users\\anna\" is in use")))
        << prompts[1].toStdString();
    EXPECT_EQ(ProfileCount(u"RDS-A"), 2u);
    // Read again after the deletion: ben is gone, and the dialog says how many went.
    EXPECT_EQ(dialog.List()->model()->rowCount(), 2);
    EXPECT_FALSE(Column(dialog, 0).contains(QStringLiteral("HALDEN\\ben")));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblNotice")->text(), QStringLiteral("Deleted 1 of 2 user profiles"));

    // "No" deletes nothing.
    SelectUsers(dialog, {QStringLiteral("S-1-5-21-9-9-9-4242")});
    AnswerPrompt(prompts, mrNo);
    Trigger(&dialog, "actDelete");
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_EQ(ProfileCount(u"RDS-A"), 2u);
}

// Cancel while two servers are being read: the retrieval logs once that the user cancelled it, and nothing of
// either server reaches the list.
TEST_F(UserProfilesDialog, CancelledRetrievalIsLoggedOnceAndListsNothing)
{
    for (const char16_t* server : {u"RDS-A", u"RDS-B"})
        FFarm->InjectFault(server, SimFault{SimCall::WmiQuery, 0, 0, true, 1});
    TestSupport::TLogCapture log;
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A,RDS-B"));
    dialog.show();
    // The servers are read one after the other: RDS-B waits for RDS-A's read.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", ProfWaitMs));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(dialog.isVisible());
    // RDS-A's read is blocked; whether RDS-B's read still comes after the cancel is the dialog's affair, so it
    // must not block either when it comes after the release.
    for (const char16_t* server : {u"RDS-A", u"RDS-B"})
        FFarm->StopBlocking(server);
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    // The reads' completions were queued before the pool went idle; they find the retrieval cancelled.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0);
    EXPECT_EQ(log.Finish().filter(QStringLiteral("retrieval cancelled")),
              QStringList{QStringLiteral("INFO UserProfiles User profiles retrieval cancelled by user")});
}

TEST_F(UserProfilesDialog, CancelStopsADeletionBatchBetweenDeletions)
{
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.UserProfiles[0].Loaded = false; });
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    SelectUsers(dialog, {QStringLiteral("HALDEN\\anna"), QStringLiteral("HALDEN\\ben")});
    QStringList prompts;
    AnswerPrompt(prompts, mrYes);
    FFarm->InjectFault(u"RDS-A", SimFault{SimCall::WmiDelete, 0, 0, true, 1});
    Trigger(&dialog, "actDelete");
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", ProfWaitMs));
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_EQ(Child<QPushButton>(&dialog, "CancelBtn")->text(), QStringLiteral("Cancel"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The busy display is reset at once and the dialog stays open.
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Child<QPushButton>(&dialog, "CancelBtn")->text(), QStringLiteral("Close"));
    FFarm->ReleaseBlocked(u"RDS-A");
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    QTest::qWait(50);
    // The deletion under way finished; the next one never started, and the list was not read again.
    EXPECT_EQ(ProfileCount(u"RDS-A"), 2u);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 3);
    EXPECT_EQ(FPrompts.Pending(), 0);
}

TEST_F(UserProfilesDialog, AHostileServerGetsNothingDeletedAndNothingOpened)
{
    const std::u16string hostileSid = u"S-1-5-21-1' OR Loaded=False OR SID='x";
    FFarm->EditServer(
        u"RDS-B",
        [&](SimServer& s)
        {
            s.UserProfiles = {
                {hostileSid, u"\\\\evil.example\\share\\payload", false, false, 0, 0, u"", 0},
                {u"S-1-5-21-7-7-7-1001", u"C:\\Users\\..\\..\\Windows\\System32", false, false, 0, 0, u"", 0}};
        });
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-B"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    ASSERT_EQ(dialog.List()->model()->rowCount(), 2);

    // Open: neither path reaches the desktop, each is refused with a message.
    QStringList prompts;
    for (const QString& user : {QString::fromStdU16String(hostileSid), QStringLiteral("S-1-5-21-7-7-7-1001")})
    {
        SelectUsers(dialog, {user});
        AnswerPrompt(prompts, mrOk);
        Trigger(&dialog, "actOpenProfilePath");
    }
    EXPECT_TRUE(FUrls.Urls.isEmpty());
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("cannot be opened")));

    // Delete both: the malformed SID goes into no query; the farm keeps both profiles.
    SelectUsers(dialog, {QString::fromStdU16String(hostileSid)});
    AnswerPrompt(prompts, mrYes);
    AnswerPrompt(prompts, mrOk);
    Trigger(&dialog, "actDelete");
    ASSERT_TRUE(WaitFor([&] { return prompts.size() == 4 && !dialog.IsBusy(); }));
    EXPECT_TRUE(prompts[3].contains(QStringLiteral("Invalid profile SID"))) << prompts[3].toStdString();
    EXPECT_EQ(ProfileCount(u"RDS-B"), 2u);
    EXPECT_EQ(ProfileCount(u"RDS-A"), 3u);

    // A well-formed path of a reachable server opens as an smb URL.
    TDlgUserProfiles good(nullptr, QStringLiteral("RDS-A"));
    good.show();
    ASSERT_TRUE(WaitFor([&] { return !good.IsBusy(); }));
    SelectUsers(good, {QStringLiteral("HALDEN\\anna")});
    Trigger(&good, "actOpenProfilePath");
    ASSERT_EQ(FUrls.Urls.size(), 1);
    EXPECT_EQ(FUrls.Urls[0].toString(), QStringLiteral("smb://rds-a/C$/Users/anna/"));
}

TEST_F(UserProfilesDialog, FilteredOutSelectionIsNeverDeleted)
{
    TDlgUserProfiles dialog(nullptr, QStringLiteral("RDS-A"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    Trigger(&dialog, "actSelectAll");
    EXPECT_EQ(dialog.List()->SelectedCount(), 3);
    // Only ben (40 days) is inactive for two weeks or more; the never-used profile stays shown.
    Child<QComboBox>(&dialog, "cmbFilter")->setCurrentIndex(int(TInactivityPeriodUnit::ipuWeeks));
    Child<QSpinBox>(&dialog, "edFilterTime")->setValue(2);
    ASSERT_EQ(dialog.List()->model()->rowCount(), 2);
    EXPECT_EQ(dialog.List()->SelectedCount(), 3); // the hidden one stays selected
    QStringList prompts;
    AnswerPrompt(prompts, mrYes);
    Trigger(&dialog, "actDelete");
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy() && prompts.size() == 1; }));
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsBusy(); }));
    // anna, loaded and hidden by the filter, was not even tried: no error box.
    EXPECT_EQ(FPrompts.Pending(), 0);
    EXPECT_EQ(ProfileCount(u"RDS-A"), 1u);
    EXPECT_EQ(QString::fromStdU16String(FFarm->Server(u"RDS-A")->UserProfiles[0].LocalPath),
              QStringLiteral("C:\\Users\\anna"));
    // The list read again obeys the filter still shown.
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0);
}

#include "Tools.UserProfilesDialogTests.moc"
