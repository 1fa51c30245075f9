// The directory page over the demo farm's directory ("halden.corp", NetBIOS "HALDEN"), whose look-ups run
// when the test runs the manager's queued tasks. With KORVANE_SCREENSHOTS set, the page is saved there for a
// session's user and for a server.
#include "WTS.Inspector.Advanced.Frame.h"

#include "Directory.Manager.h"
#include "Directory.Search.h"
#include "NetworkUtils.AD.h"
#include "Platform.Directory.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"
#include "WTS.LiveLists.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>

namespace AdvancedFrameTests
{
// Passes every call to the farm's directory, or fails them all as if no server answered.
class TSwitchableDirectory : public platform::IDirectory
{
public:
    explicit TSwitchableDirectory(std::shared_ptr<platform::IDirectory> inner) : FInner(std::move(inner)) {}
    platform::HResult OpenSearch(const std::u16string& path,
                                 std::shared_ptr<platform::IDirectorySearch>& search) override
    {
        // Checked when a search is opened, so switching to failure leaves a search that is already
        // open untouched.
        if (Failing)
            return platform::E_DS_SERVER_DOWN;
        return FInner->OpenSearch(path, search);
    }
    platform::HResult GetObject(const std::u16string& path, const std::vector<std::u16string>& attributes,
                                platform::DirectoryRow& object) override
    {
        if (Failing)
            return platform::E_DS_SERVER_DOWN;
        return FInner->GetObject(path, attributes, object);
    }
    platform::HResult EnumerateGlobalCatalogs(std::vector<std::u16string>& paths,
                                              platform::GlobalCatalogStep& failedStep) override
    {
        // Set before the switch is looked at, so a simulated failure also names the step it
        // happened in. The inner directory may overwrite it when the call goes through.
        failedStep = platform::GlobalCatalogStep::Fetch;
        if (Failing)
            return platform::E_DS_SERVER_DOWN;
        return FInner->EnumerateGlobalCatalogs(paths, failedStep);
    }
    // Atomic, so a test can flip it between look-ups whichever thread makes the call.
    std::atomic<bool> Failing{false};

private:
    std::shared_ptr<platform::IDirectory> FInner;
};

// Puts a shown, active page over the first server of the demo farm and holds every look-up in
// FTasks until a test runs it. A tick of the page queues the work, RunTasks carries it out and a
// later tick shows the answer, so a test can stop at any point in between and look at the page.
class AdvancedPageTest : public ::testing::Test
{
protected:
    // The order of the members matters here. The farm has to be installed before DirectoryApi() is
    // read, so that the switchable directory wraps the farm's own, and only then is the wrapper
    // put in its place.
    AdvancedPageTest()
        : FFarm(platform::sim::DemoFarm()), FInstallation(FFarm),
          FDirectory(std::make_shared<TSwitchableDirectory>(platform::DirectoryApi())),
          FDirectorySlot(&platform::SetDirectoryApi, FDirectory)
    {
        // The join information, the search state and the manager are shared by the whole process,
        // so what an earlier test left behind is dropped before the page asks for anything.
        ForgetJoinInformation();
        ResetDirectorySearchState();
        // Look-ups are stored instead of run. The lambda holds this fixture's address, which is
        // why the destructor has to take the runner away again.
        Manager().SetTaskRunner([this](std::function<void()> task) { FTasks.push_back(std::move(task)); });
        SetDirectoryEnabled(true);
        Manager().Clear();
        FServerName = QString::fromStdU16String(FFarm->ServerNames().front());
        FServer = FLists.AddServer(FServerName, QString());
        TWTSUserMap sessions;
        const auto farmServer = FFarm->Server(FFarm->ServerNames().front());
        for (const auto& [id, session] : farmServer->Sessions)
        {
            // Sessions without a user name have no account to look up, so they are left out of the
            // list.
            if (session.UserName.empty())
                continue;
            TWTSUserData data;
            data.SessionId = id;
            data.UserName = QString::fromStdU16String(session.UserName);
            data.DomainName = QString::fromStdU16String(session.DomainName);
            sessions[id] = data;
        }
        // A domain name equal to the server's own name is what makes this a local account.
        // LocalSession finds it again by the id 9999.
        TWTSUserData local;
        local.SessionId = 9999;
        local.UserName = QStringLiteral("Administrator");
        local.DomainName = FServerName;
        sessions[local.SessionId] = local;
        FServer->UserList()->UpdateListFromData(&sessions);
        FPage.resize(420, 520);
        // The page has to be both shown and active, or it would not poll and the tests would wait
        // for answers that never come.
        FPage.show();
        FPage.SetActive(true);
    }
    // Empties the page first, while the manager and directory it works with are still in place,
    // then undoes the changes to shared state. Tasks that were never run are dropped with FTasks.
    ~AdvancedPageTest() override
    {
        FPage.Clear();
        Manager().Clear();
        Manager().SetTaskRunner(nullptr);
        SetDirectoryEnabled(true);
        ResetDirectorySearchState();
        ForgetJoinInformation();
    }

    static TDirectoryManager& Manager() { return GetDirectoryManager(); }
    // Changes the one option and keeps the others as they are. The page is not told from here; a
    // test that needs it to react calls DirectoryOptionsChanged itself.
    static void SetDirectoryEnabled(bool enabled)
    {
        TDirectoryOptions options = Manager().GetOptions();
        options.Enabled = enabled;
        Manager().ApplyOptions(options);
    }
    // Runs the queue until it is empty, including tasks that are added by the ones being run, and
    // returns how many ran.
    int RunTasks()
    {
        int count = 0;
        while (!FTasks.empty())
        {
            // Taken out of the queue before it runs, because the task may push new ones onto the
            // same queue.
            auto task = std::move(FTasks.front());
            FTasks.pop_front();
            task();
            ++count;
        }
        return count;
    }
    // Ticks and runs the look-ups until the page stops asking (a few rounds at most).
    void AskUntilAnswered()
    {
        // The limit of six rounds keeps a page that never settles from hanging the test. The loop
        // then ends without an error, so callers check the state afterwards.
        for (int round = 0; round < 6 && FPage.State() == TAdvancedPageState::apsAsking; ++round)
        {
            FPage.tmrAskTimer();
            RunTasks();
        }
    }
    // The first session of the domain, or null when there is none. The pointer belongs to the
    // server's user list.
    TWTSUser* DomainSession() const
    {
        for (const auto& user : FServer->UserList()->Items())
            if (user->Data().DomainName == QStringLiteral("HALDEN"))
                return user.get();
        return nullptr;
    }
    TWTSUser* LocalSession() const { return FServer->UserList()->FindById(9999); }
    QStringList SectionNames() const
    {
        QStringList names;
        for (const TAdvancedSection& section : FPage.Sections())
            names.append(section.Name);
        return names;
    }
    // A missing row gives "<no row>" and not an empty string, so a test can tell it from a row
    // whose value is empty.
    QString Value(const QString& section, const QString& row) const
    {
        for (const TAdvancedSection& s : FPage.Sections())
            if (s.Name == section)
                for (const TAdvancedRow& r : s.Rows)
                    if (r.Name == row)
                        return r.Value;
        return QStringLiteral("<no row>");
    }
    // Finds a child by its object name and gives null when the name or the type does not match, so
    // renaming a widget in the page breaks the tests that ask for it.
    template <class T> T* Child(const char* name) { return FPage.findChild<T*>(QString::fromLatin1(name)); }
    // isHidden tells whether the button itself was hidden, whereas isVisible would also be false
    // when a parent is not on screen.
    bool ButtonShown(const char* name) { return !Child<QPushButton>(name)->isHidden(); }
    void Screenshot(const QString& name)
    {
        // Without the variable nothing is drawn or written, so an ordinary run leaves no files
        // behind.
        const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        FPage.grab().save(QDir(folder).filePath(name));
    }
    // Qt offers a key as a shortcut override before it delivers the press, so both events are sent
    // in that order to act like a real keyboard.
    void PressKey(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* tree = FPage.Tree();
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        QApplication::sendEvent(tree, &override);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(tree, &press);
    }

    std::shared_ptr<platform::sim::SimFarm> FFarm;
    platform::sim::SimFarmInstallation FInstallation;
    std::shared_ptr<TSwitchableDirectory> FDirectory;
    platform::ScopedProvider<platform::IDirectory> FDirectorySlot;
    std::deque<std::function<void()>> FTasks;
    TWTSLiveLists FLists;
    QString FServerName;
    TWTServer* FServer = nullptr;
    // Declared last and so destroyed first, ahead of FLists, which owns the server and sessions
    // the page may still be showing.
    TWTSInspectorAdvancedFrame FPage;
};
} // namespace AdvancedFrameTests

using namespace AdvancedFrameTests;

// Without a directory and with a join look-up that failed, the page does not claim the computer is outside a
// domain: it says it could not find out.
TEST(AdvancedPageWithoutDirectory, AFailedJoinLookUpIsNotToldAsNotJoined)
{
    platform::sim::SimFarmInstallation installation(std::make_shared<platform::sim::SimFarm>(5));
    // Drops any join answer kept from an earlier test, so that this one meets the failed look-up
    // itself.
    ForgetJoinInformation();
    TDirectoryOptions options = GetDirectoryManager().GetOptions();
    // Turned on explicitly, because a page with the directory turned off would report apsTurnedOff
    // instead of the state under test.
    options.Enabled = true;
    GetDirectoryManager().ApplyOptions(options);
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer(QStringLiteral("RDS1"), QString());
    TWTSUserMap sessions;
    TWTSUserData data;
    data.SessionId = 2;
    data.UserName = QStringLiteral("anna");
    data.DomainName = QStringLiteral("CORP");
    sessions[data.SessionId] = data;
    server->UserList()->UpdateListFromData(&sessions);
    {
        // The inner block destroys the page before the lists that own its subject.
        TWTSInspectorAdvancedFrame page;
        page.SetSubject(server->UserList()->FindById(2));
        EXPECT_EQ(page.State(), TAdvancedPageState::apsNoDirectory);
        EXPECT_EQ(page.StateMessage(),
                  QStringLiteral("Couldn't find out whether your computer is joined to a domain, so Active Directory "
                                 "isn't searched. To search it, name a directory server with LDAPURI or the URI line "
                                 "of ldap.conf, then restart the program."));
        page.Clear();
    }
    ForgetJoinInformation();
}

TEST_F(AdvancedPageTest, AProcessHasNoPage)
{
    TWTSProcessMap processes;
    TWTSProcessData data;
    data.ProcessId = 42;
    data.ProcessName = QStringLiteral("notepad.exe");
    processes[42] = data;
    FServer->ProcessList()->UpdateListFromData(&processes);
    // Items() holds owning pointers, so the raw pointer is good only as long as the process stays
    // in the list.
    TWTSEntity* process = FServer->ProcessList()->Items().front().get();
    EXPECT_FALSE(TWTSInspectorAdvancedFrame::Applies(process));
    EXPECT_FALSE(TWTSInspectorAdvancedFrame::Applies(nullptr));
    EXPECT_TRUE(TWTSInspectorAdvancedFrame::Applies(FServer));
    FPage.SetSubject(process);
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsNothing);
    EXPECT_EQ(FPage.StateMessage(), QStringLiteral("Nothing to show"));
    // The empty queue shows that no look-up was even started for a process.
    EXPECT_TRUE(FTasks.empty());
}

TEST_F(AdvancedPageTest, TurnedOffOffersThePreferencesAndOptionsChangesDecideAgain)
{
    // Turned off before the subject is set, so the page decides on this state straight away and
    // needs no tick.
    SetDirectoryEnabled(false);
    FPage.SetSubject(DomainSession());
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsTurnedOff);
    EXPECT_EQ(FPage.StateMessage(), QStringLiteral("Active Directory details are turned off."));
    EXPECT_TRUE(ButtonShown("btnSettings"));
    EXPECT_FALSE(ButtonShown("btnRetry"));
    EXPECT_FALSE(Child<QWidget>("pnlAction")->isHidden());
    QObject* sender = nullptr;
    FPage.OnOpenSettings = [&](QObject* s) { sender = s; };
    Child<QPushButton>("btnSettings")->click();
    // The handler is given the page itself as the sender, not the button that was clicked.
    EXPECT_EQ(sender, &FPage);

    SetDirectoryEnabled(true);
    // The same subject stays set; this call alone makes the page decide again and go from turned
    // off to asking.
    FPage.DirectoryOptionsChanged();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    EXPECT_TRUE(Child<QWidget>("pnlAction")->isHidden());
    AskUntilAnswered();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
}

TEST_F(AdvancedPageTest, ALocalAccountIsNotAskedAbout)
{
    FPage.SetSubject(LocalSession());
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsLocalAccount);
    EXPECT_EQ(FPage.StateMessage(), QStringLiteral("This is a local account, not a domain one."));
    // Ticking by hand proves that the page itself declines to ask. A stopped timer alone would not
    // show that.
    FPage.tmrAskTimer();
    EXPECT_TRUE(FTasks.empty());
    EXPECT_FALSE(Child<QTimer>("tmrAsk")->isActive());
}

TEST_F(AdvancedPageTest, ASessionShowsItsAccountFirstThenTheAdvancedDetails)
{
    TWTSUser* session = DomainSession();
    ASSERT_NE(session, nullptr);
    FPage.SetSubject(session);
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    EXPECT_EQ(FPage.StateMessage(), QStringLiteral("Retrieving the information..."));
    EXPECT_TRUE(Child<QTimer>("tmrAsk")->isActive());

    // The account arrives; its details are still being looked up.
    FPage.tmrAskTimer();
    ASSERT_FALSE(FTasks.empty());
    // Only the first queued look-up, the one for the account, is run. The rest are thrown away, as
    // are those it queues in turn, which leaves the page with an account but no advanced details.
    auto accountTask = std::move(FTasks.front());
    FTasks.pop_front();
    FTasks.clear();
    accountTask();
    FTasks.clear();
    // The answer is already in the manager; it takes this tick to bring it onto the page.
    FPage.tmrAskTimer();
    EXPECT_EQ(SectionNames(), QStringList({"User", "Account", "Groups"}));
    // Sections are on show but the state is still asking and the timer still runs, because the
    // effective groups and direct reports are outstanding.
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    EXPECT_TRUE(Child<QTimer>("tmrAsk")->isActive());

    AskUntilAnswered();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    EXPECT_FALSE(Child<QTimer>("tmrAsk")->isActive());
    EXPECT_EQ(SectionNames(), QStringList({"User", "Account", "Groups", "Effective groups", "Direct reports"}))
        << "the demo's first user has reports but no manager: " << SectionNames().join(u',').toStdString();
    EXPECT_EQ(Value("Account", "User principal name"), session->Data().UserName + QStringLiteral("@halden.corp"));
    EXPECT_EQ(Value("Account", "Account status"), QStringLiteral("Enabled"));
    EXPECT_NE(Value("Account", "Password expires"), QStringLiteral("<no row>"));
    // One root node stands for each section, with the section's rows as its children.
    EXPECT_EQ(FPage.Tree()->Model()->RootNodeCount(), FPage.Sections().size());
    EXPECT_TRUE(FPage.Tree()->IsExpanded(FPage.Tree()->Model()->RootNode()->Child(0)));
    EXPECT_TRUE(Child<QAction>("actRefresh")->isEnabled());
    Screenshot(QStringLiteral("inspector-directory-account.png"));

    // The same subject changes nothing; a change of the options starts over from the cache.
    FPage.SetSubject(session);
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    FPage.DirectoryOptionsChanged();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    EXPECT_TRUE(FPage.Sections().isEmpty());
    // No task is run between the change of options and this tick, so the answer can only come from
    // what the manager already holds.
    FPage.tmrAskTimer();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAnswered) << "answered from the cache";
}

TEST_F(AdvancedPageTest, AServerShowsItsComputerAccount)
{
    FPage.SetSubject(FServer);
    // The kind follows from the subject: a server is looked up as a computer, not as an account.
    EXPECT_EQ(FPage.Kind(), TAdvancedSubject::asvComputer);
    AskUntilAnswered();
    ASSERT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    EXPECT_EQ(SectionNames(), QStringList({"Server", "Account", "Security", "Groups", "Identifiers"}));
    EXPECT_EQ(Value("Server", "Services"), QStringLiteral("Remote Desktop"));
    EXPECT_EQ(Value("Security", "Kerberos encryption"), QStringLiteral("AES256, AES128, RC4"));
    EXPECT_EQ(Value("Account", "Role"), QStringLiteral("Member server"));
    EXPECT_EQ(Value("Security", "Delegation"), QStringLiteral("None"));
    EXPECT_TRUE(Value("Identifiers", "SID").startsWith(QStringLiteral("S-1-5-21-")));
    Screenshot(QStringLiteral("inspector-directory-computer.png"));
}

TEST_F(AdvancedPageTest, AFailureOffersTryAgainAndRefreshEmptiesThePage)
{
    // Set before the subject, so that the very first look-up fails.
    FDirectory->Failing = true;
    FPage.SetSubject(FServer);
    AskUntilAnswered();
    ASSERT_EQ(FPage.State(), TAdvancedPageState::apsFailed);
    EXPECT_EQ(FPage.StateMessage(), QStringLiteral("Couldn't get the details from Active Directory."));
    EXPECT_TRUE(ButtonShown("btnRetry"));
    EXPECT_TRUE(Child<QAction>("actRefresh")->isEnabled());

    FDirectory->Failing = false;
    // Trying again goes straight back to asking and hides the button. The directory must answer
    // again by now, or the page would end in the same failure.
    Child<QPushButton>("btnRetry")->click();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    EXPECT_FALSE(ButtonShown("btnRetry"));
    AskUntilAnswered();
    ASSERT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    ASSERT_FALSE(FPage.Sections().isEmpty());

    Child<QAction>("actRefresh")->trigger();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking);
    // Both the section data and the tree are checked, since old rows left in either would still be
    // shown or copied while the new look-up runs.
    EXPECT_TRUE(FPage.Sections().isEmpty());
    EXPECT_EQ(FPage.Tree()->Model()->RootNodeCount(), 0);
    AskUntilAnswered();
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    EXPECT_FALSE(FPage.Sections().isEmpty());
}

TEST_F(AdvancedPageTest, PollingRunsOnlyWhileThePageIsActiveAndShown)
{
    FPage.SetSubject(FServer);
    QTimer* timer = Child<QTimer>("tmrAsk");
    EXPECT_TRUE(timer->isActive());
    // Going inactive stops the timer but does not drop the question, so going active again resumes
    // polling without setting the subject anew.
    FPage.SetActive(false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(FPage.State(), TAdvancedPageState::apsAsking) << "an inactive page keeps its state";
    FPage.SetActive(true);
    EXPECT_TRUE(timer->isActive());
    FPage.hide();
    // Called by hand because the point is the tick itself: even if one arrives after the page was
    // hidden, it must not queue a look-up.
    FPage.tmrAskTimer();
    EXPECT_TRUE(FTasks.empty()) << "a hidden page asks nothing";
}

TEST_F(AdvancedPageTest, CtrlCCopiesRowValuesAndNothingForASection)
{
    FPage.SetSubject(FServer);
    AskUntilAnswered();
    ASSERT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    TListTree* tree = FPage.Tree();
    TTreeNode* section = tree->Model()->RootNode()->Child(0);
    // The first row of the first section, "DNS name" under "Server", as the copied text further
    // down confirms.
    TTreeNode* dnsRow = section->Child(0);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A known text, so that "copied nothing" can be told from "copied an empty string".
    clipboard->setText(QStringLiteral("before"));
    tree->setFocus();
    tree->SetFocusedNode(section);
    tree->SetSelected(section, true);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "a section row copies nothing";

    tree->SetSelected(section, false);
    // The focus stays on the section while the row is selected, so the copy below shows that the
    // selection counts before the focus.
    tree->SetSelected(dnsRow, true);
    PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "Ctrl+Shift+C is not the copy key";
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), Value("Server", "DNS name"));

    // This action joins name and value with a colon and a space, while the copy key takes the
    // value alone.
    FPage.findChild<QAction*>(QStringLiteral("actCopyNameAndValue"))->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("DNS name: ") + Value("Server", "DNS name"));
    FPage.findChild<QAction*>(QStringLiteral("actCopyAll"))->trigger();
    // Copying everything puts a tab between name and value, so a section, having no value, ends in
    // a bare tab. value() gives an empty string for a line that is not there, so a short copy
    // fails the check instead of reading past the end.
    const QStringList lines = clipboard->text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("Server\t")) << "sections are lines of their own";
    EXPECT_EQ(lines.value(1), QStringLiteral("DNS name\t") + Value("Server", "DNS name"));
}

TEST_F(AdvancedPageTest, DirectoryValuesAreShownAsPlainText)
{
    // Answers handed in: the values are whatever the directory holds.
    TDirectoryComputer computer = TDirectoryComputer::Make(FServerName, TDirectoryLookupState::dlsFound);
    computer.Description = QStringLiteral("<b>bold</b><img src=x>");
    computer.UserAccountControl = 0x1000;
    // Handed to the manager before the subject is set, so a single tick answers the page and no
    // task has to run.
    Manager().Supply(computer);
    FPage.SetSubject(FServer);
    FPage.tmrAskTimer();
    ASSERT_EQ(FPage.State(), TAdvancedPageState::apsAnswered);
    EXPECT_FALSE(Child<QAction>("actRefresh")->isEnabled()) << "handed-in answers cannot be asked again";
    TListTree* tree = FPage.Tree();
    // The DNS name was left empty and empty rows are dropped, which makes the description the
    // first row of the first section. The next check confirms it.
    TTreeNode* row = tree->Model()->RootNode()->Child(0)->Child(0);
    ASSERT_EQ(tree->Model()->Text(row, 1), computer.Description);
    const QRect cell = tree->CellRect(row, 1);
    // A tooltip event carries its position twice, local to the viewport and on the screen, and it
    // goes to the viewport because that is the widget the cells are drawn on.
    QHelpEvent help(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    // Qt would render tags in a tooltip as rich text, so they must arrive escaped: "<b>" becomes
    // "&lt;b&gt;" and is shown letter for letter.
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;&lt;img src=x&gt;")))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
}
