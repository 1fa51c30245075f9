/*
 * Checks the process-wide directory manager against a simulated domain, with each look-up held
 * back until a test lets it run. The fixture hands the manager a task runner that only queues, so
 * a test can look at the decision made at request time, at the pending state, and then at the
 * filed answer after RunTasks. Requests never return an answer: a test requests, runs the queue,
 * and reads with the TryGet methods. Because the manager outlives each test, the fixture clears it
 * on both sides of a test, and LastDecision gives the reason for what was or was not queued.
 */
#include "Directory.Manager.h"

#include "Directory.TestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using namespace DirectoryTest;

namespace
{
// The manager's tasks wait in a queue until the test runs them.
class DirectoryManagerTest : public ::testing::Test
{
protected:
    // The members are built before the body runs, so the simulated domain is in place and FTasks
    // exists before the manager can queue into it. The options are read, changed and applied as a
    // whole, which leaves the other settings as they were.
    DirectoryManagerTest() : FScope(platform::sim::NewSimDirectoryApi(BuildTestDomain()))
    {
        Manager().SetTaskRunner([this](std::function<void()> task) { FTasks.push_back(std::move(task)); });
        TDirectoryOptions options = Manager().GetOptions();
        options.Enabled = true;
        Manager().ApplyOptions(options);
        Manager().Clear();
    }
    // The runner holds a pointer to this fixture, so it has to be taken out before FTasks is
    // destroyed; otherwise a later request would push into a dead queue.
    ~DirectoryManagerTest() override
    {
        Manager().Clear();
        Manager().SetTaskRunner(nullptr);
    }

    static TDirectoryManager& Manager() { return GetDirectoryManager(); }

    // Runs until the queue is empty, including tasks that are queued by a running task, and
    // returns how many ran. Tests use the count to prove that repeated requests did not add a
    // look-up.
    int RunTasks()
    {
        int count = 0;
        while (!FTasks.empty())
        {
            // The task is moved out and popped before the call, so the queue is already consistent
            // if the task adds another one.
            auto task = std::move(FTasks.front());
            FTasks.pop_front();
            task();
            ++count;
        }
        return count;
    }

    TDirectoryScope FScope;
    TestSupport::TLogCapture FLog{TLogLevel::llDebug};
    std::deque<std::function<void()>> FTasks;
};

TEST_F(DirectoryManagerTest, SwitchedOffItAnswersNothingAndAsksNothing)
{
    TDirectoryOptions options = Manager().GetOptions();
    options.Enabled = false;
    Manager().ApplyOptions(options);
    Manager().Request(QStringLiteral("ad.test"), QStringLiteral("jdoe"));
    Manager().RequestAdvanced(QStringLiteral("ad.test"), QStringLiteral("jdoe"));
    Manager().RequestComputer(QStringLiteral("rdsh01"));
    EXPECT_TRUE(FTasks.empty());
    TDirectoryUser user;
    // No entry was filed by the dropped requests: the read reports false and the user keeps its
    // unknown state, which differs from a filed missing or failed answer.
    EXPECT_FALSE(Manager().TryGet(QStringLiteral("ad.test"), QStringLiteral("jdoe"), user));
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsUnknown);
    EXPECT_EQ(Manager().CheckDomain(QStringLiteral("ad.test")), TDirectoryManager::dcSwitchedOff);
    EXPECT_FALSE(Manager().Ready());
    options.Enabled = true;
    Manager().ApplyOptions(options);
    EXPECT_TRUE(Manager().Ready());
}

TEST_F(DirectoryManagerTest, WhichDomainsAreAsked)
{
    EXPECT_FALSE(Manager().WillAnswer(QStringLiteral("builtin")));
    EXPECT_EQ(Manager().CheckDomain(QStringLiteral("builtin")), TDirectoryManager::dcPseudoDomain);
    EXPECT_EQ(Manager().CheckDomain(QString()), TDirectoryManager::dcNoDomain);
    EXPECT_EQ(Manager().WhyNotAsking(QStringLiteral("NT Authority")),
              QStringLiteral("not asking, NT Authority is not a domain"));
    // A local account of a server: its domain is the server's own name.
    EXPECT_EQ(Manager().CheckDomain(QStringLiteral("RDSH07"), QStringLiteral("rdsh07.ad.test")),
              TDirectoryManager::dcOwnName);
    EXPECT_FALSE(Manager().WillAnswer(QStringLiteral("RDSH07"), QStringLiteral("rdsh07.ad.test")));
    // Without the server's name there is nothing to compare RDSH07 with, so the same text passes
    // as a possible domain. With rdsh07.ad.test given, its first label matches regardless of case.
    EXPECT_TRUE(Manager().WillAnswer(QStringLiteral("RDSH07")));
    EXPECT_TRUE(Manager().WillAnswer(QStringLiteral("ad.test")));
}

TEST_F(DirectoryManagerTest, DetailsWaitForTheAccountThenAreAskedOnce)
{
    const QString domain = QStringLiteral("ad.test");
    const QString jdoe = QStringLiteral("JDoe");
    const QString label = QStringLiteral("details of ad.test\\jdoe");
    // Details need the account first, so this one call records two decisions: the details wait,
    // and the account look-up is queued. The labels are in lower case although the account was
    // asked as JDoe.
    Manager().RequestAdvanced(domain, jdoe);
    EXPECT_EQ(Manager().LastDecision(label), QStringLiteral("waiting for the account itself"));
    EXPECT_EQ(Manager().LastDecision(QStringLiteral("ad.test\\jdoe")), QStringLiteral("asking"));
    Manager().RequestAdvanced(domain, jdoe);
    Manager().Request(domain, jdoe); // within 300 s: no second look-up
    EXPECT_EQ(Manager().LastDecision(label), QStringLiteral("waiting for the account lookup in flight"));
    // Three requests so far, but a single task: the later two found the account look-up already in
    // flight.
    EXPECT_EQ(RunTasks(), 1);
    TDirectoryUser user;
    ASSERT_TRUE(Manager().TryGet(domain, jdoe, user));
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsFound);

    // The finished account look-up does not start the details by itself; they have to be requested
    // again.
    Manager().RequestAdvanced(domain, jdoe);
    EXPECT_EQ(Manager().LastDecision(label), QStringLiteral("asking"));
    TDirectoryAdvanced details;
    // A look-up in flight already has an entry, so the read succeeds and the caller must check the
    // state before using the details.
    ASSERT_TRUE(Manager().TryGetAdvanced(domain, jdoe, details));
    EXPECT_EQ(details.State, TDirectoryLookupState::dlsPending);
    Manager().RequestAdvanced(domain, jdoe);
    EXPECT_EQ(Manager().LastDecision(label), QStringLiteral("a lookup is already in flight"));
    EXPECT_EQ(RunTasks(), 1);
    ASSERT_TRUE(Manager().TryGetAdvanced(domain, jdoe, details));
    EXPECT_EQ(details.State, TDirectoryLookupState::dlsFound);
    // Outer is reached only through Inner, so the effective groups include nested membership.
    EXPECT_EQ(details.EffectiveGroups, (QStringList{QStringLiteral("Inner"), QStringLiteral("Outer")}));
    Manager().RequestAdvanced(domain, jdoe);
    EXPECT_EQ(Manager().LastDecision(label), QStringLiteral("answered from the cache: found"));
    EXPECT_TRUE(FTasks.empty());

    // An account that is not there: its details are filed as not found without asking.
    Manager().RequestAdvanced(domain, QStringLiteral("nobody"));
    // This run files the account as missing, which is what lets the next request settle the
    // details without a task.
    RunTasks();
    Manager().RequestAdvanced(domain, QStringLiteral("nobody"));
    EXPECT_TRUE(FTasks.empty());
    ASSERT_TRUE(Manager().TryGetAdvanced(domain, QStringLiteral("nobody"), details));
    EXPECT_EQ(details.State, TDirectoryLookupState::dlsMissing);
}

TEST_F(DirectoryManagerTest, ADampedDomainIsAnsweredWithFailuresWithoutAsking)
{
    const QString far = QStringLiteral("far.away");
    Manager().Request(far, QStringLiteral("x"));
    EXPECT_EQ(RunTasks(), 1);
    // One failed look-up is enough to damp the whole domain, not just the account that was asked.
    EXPECT_EQ(Manager().CheckDomain(far), TDirectoryManager::dcDamped);
    // Damped still counts as answering, because requests get a filed failure at once instead of
    // staying without an entry.
    EXPECT_TRUE(Manager().WillAnswer(far));
    Manager().RequestAdvanced(far, QStringLiteral("y"));
    EXPECT_TRUE(FTasks.empty());
    TDirectoryAdvanced details;
    ASSERT_TRUE(Manager().TryGetAdvanced(far, QStringLiteral("y"), details));
    EXPECT_EQ(details.State, TDirectoryLookupState::dlsFailed);
    EXPECT_EQ(Manager().LastDecision(QStringLiteral("details of far.away\\y")),
              QStringLiteral("not asking, far.away is damped after a failure"));
    // Asking again lifts the damping and the bind memory.
    Manager().RetryAdvanced(far, QStringLiteral("y"));
    // Checked before the queue runs, since the look-up that follows goes to the same unreachable
    // domain and can fail again.
    EXPECT_EQ(Manager().CheckDomain(far), TDirectoryManager::dcAsk);
    EXPECT_EQ(RunTasks(), 1);
}

TEST_F(DirectoryManagerTest, ClearCancelsWhatRunsAndTheNextRequestAsksAgain)
{
    const QString domain = QStringLiteral("ad.test");
    Manager().Request(domain, QStringLiteral("u001"));
    ASSERT_EQ(FTasks.size(), 1u);
    Manager().Clear();
    // The task was queued before Clear and is still run here; its answer must not be filed, or a
    // cleared cache would fill with old results.
    RunTasks();
    TDirectoryUser user;
    EXPECT_FALSE(Manager().TryGet(domain, QStringLiteral("u001"), user));
    Manager().Request(domain, QStringLiteral("u001"));
    // Clear also dropped the pending mark, otherwise this request would be held back as already in
    // flight.
    EXPECT_EQ(RunTasks(), 1);
    ASSERT_TRUE(Manager().TryGet(domain, QStringLiteral("u001"), user));
    EXPECT_EQ(user.State, TDirectoryLookupState::dlsFound);
}

TEST_F(DirectoryManagerTest, ComputersByNameAndHandedInAnswers)
{
    EXPECT_TRUE(Manager().WillAnswerAbout(QStringLiteral("rdsh01")));
    Manager().RequestComputer(QStringLiteral("RDSH01"));
    EXPECT_EQ(Manager().LastDecision(QStringLiteral("host rdsh01")), QStringLiteral("asking in ad.test"));
    EXPECT_EQ(RunTasks(), 1);
    TDirectoryComputer computer;
    ASSERT_TRUE(Manager().TryGetComputer(QStringLiteral("rdsh01"), computer));
    EXPECT_EQ(computer.State, TDirectoryLookupState::dlsFound);
    // Entries are found regardless of case, while HostName keeps the spelling of the request that
    // created the entry.
    EXPECT_EQ(computer.HostName, QStringLiteral("RDSH01"));
    Manager().RetryComputer(QStringLiteral("rdsh01"));
    // The retry queues a task although a found answer is cached, which an ordinary request would
    // have returned.
    EXPECT_EQ(RunTasks(), 1);

    TDirectoryUser handed =
        TDirectoryUser::Make(QStringLiteral("X"), QStringLiteral("y"), TDirectoryLookupState::dlsFound);
    Manager().Supply(handed);
    // A handed-in answer marks its domain as supplied: the entry can be read in any case, and
    // other accounts of that domain, such as z, are not looked up.
    EXPECT_EQ(Manager().CheckDomain(QStringLiteral("X")), TDirectoryManager::dcSupplied);
    EXPECT_FALSE(Manager().CanRetry());
    TDirectoryUser read;
    EXPECT_TRUE(Manager().TryGet(QStringLiteral("x"), QStringLiteral("Y"), read));
    Manager().Request(QStringLiteral("X"), QStringLiteral("z"));
    EXPECT_TRUE(FTasks.empty());
}

TEST_F(DirectoryManagerTest, AnAddressIsResolvedFirstAndStaysTheKey)
{
    const QString address = QStringLiteral("127.0.0.1");
    Manager().RequestComputer(address);
    EXPECT_EQ(Manager().LastDecision(QStringLiteral("host 127.0.0.1")),
              QStringLiteral("waiting for the name of the address"));
    RunTasks();
    if (Manager().AddressUnresolved(address))
        GTEST_SKIP() << "this machine gives 127.0.0.1 no name";
    Manager().RequestComputer(address);
    RunTasks();
    TDirectoryComputer computer;
    ASSERT_TRUE(Manager().TryGetComputer(address, computer));
    EXPECT_EQ(computer.HostName, address);
    // Only the end of the look-up is checked, as the name this machine gives the address need not
    // be a computer in the test domain.
    EXPECT_NE(computer.State, TDirectoryLookupState::dlsPending);
    // Asking again forgets the resolved name too.
    Manager().RetryComputer(address);
    EXPECT_EQ(Manager().LastDecision(QStringLiteral("host 127.0.0.1")),
              QStringLiteral("waiting for the name of the address"));
    RunTasks();
}
} // namespace
