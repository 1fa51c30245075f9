/*
 * Checks the audit records that privileged actions leave in the log: their level, sentence and
 * data pairs, and the operator they name. Targets are built by the factory functions of
 * TAuditTarget, passed to WriteAuditRecord, and read back through a recording writer attached to
 * the global logger for the length of one call. The operator name is global state, so the fixture
 * replaces it before each of its tests and puts it back afterwards. The last test depends on that,
 * as it expects the default name to be in force.
 */
#include <gtest/gtest.h>

#include <array>

#include <pwd.h>
#include <unistd.h>

#include "Logging.Audit.h"
#include "TestSupport.h"

namespace
{
// Keeps a copy of every record, data pairs included.
class TAuditTestRecorder : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        // The array holds pointers, so the records are copied by value to stay readable after the
        // logger has finished with the batch. The lock is the one inherited from the writer base
        // class.
        std::lock_guard guard(FLock);
        for (const TLogRecord* record : records)
            Records.push_back(*record);
    }
    std::vector<TLogRecord> Records;
};

// The global logger at the given level with a recorder, and a fixed operator name.
class AuditTest : public ::testing::Test
{
protected:
    // SetAuditOperatorName returns the name it replaces, which is what makes the restore in
    // TearDown possible.
    void SetUp() override { FPreviousOperator = SetAuditOperatorName(QStringLiteral("CORP\\admin")); }
    void TearDown() override { SetAuditOperatorName(FPreviousOperator); }

    // Runs one audit call against a logger with the given minimum level and returns what reached
    // the recorder. The recorder is attached before the call, and Finish comes before the records
    // are read so that the list is complete. Shared ownership keeps the recorder alive here
    // whatever the logger does with its own reference.
    std::vector<TLogRecord> Run(const std::function<void()>& audit, TLogLevel minLevel = TLogLevel::llInfo)
    {
        TestSupport::TLogCapture capture(minLevel);
        auto recorder = std::make_shared<TAuditTestRecorder>();
        Logger()->AddWriter(recorder);
        audit();
        capture.Finish();
        return recorder->Records;
    }

    QString FPreviousOperator;
};

// Pins the wording for each kind of target. A session or process with a name leads with the name
// and puts the number in parentheses; without a name the number leads, as in "PID 42 on TS02". A
// detail goes last, in parentheses of its own.
TEST(AuditTarget, TextsByKind)
{
    struct TCase
    {
        TAuditTarget Target;
        const char* Text;
    };
    TAuditTarget withDetail = TAuditTarget::OfSession(QStringLiteral("TS01"), 3, QString());
    withDetail.Detail = QStringLiteral("console");
    // Two cases guard against conversions: PID 4000000000 is above 2147483647, so a signed 32-bit
    // number would print it as negative, and "100% load" must come through with its percent sign
    // untouched.
    const TCase cases[] = {
        {TAuditTarget::OfSession(QStringLiteral("TS01"), 3, QStringLiteral("alice")), "alice (session 3) on TS01"},
        {TAuditTarget::OfSession(QStringLiteral("TS01"), 3, QString()), "Session 3 on TS01"},
        {withDetail, "Session 3 on TS01 (console)"},
        {TAuditTarget::OfProcess(QStringLiteral("TS02"), 4000000000u, QStringLiteral("calc.exe")),
         "calc.exe (PID 4000000000) on TS02"},
        {TAuditTarget::OfProcess(QStringLiteral("TS02"), 42, QString()), "PID 42 on TS02"},
        {TAuditTarget::OfProfile(QStringLiteral("TS03"), QStringLiteral("bob")), "Profile of bob on TS03"},
        {TAuditTarget::OfServer(QStringLiteral("TS04")), "TS04"},
        {TAuditTarget::OfServer(QStringLiteral("TS04"), QStringLiteral("100% load")), "TS04 (100% load)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Target.ToText(), QString::fromUtf8(c.Text));
}

// Fields that a factory function does not take must hold their empty values: a profile has no
// number, so ID is 0. The test also covers captions, where a key that is not found is returned
// unchanged as its own caption.
TEST(AuditTarget, ConstructorsStartFromAnEmptyRecord)
{
    const TAuditTarget profile = TAuditTarget::OfProfile(QStringLiteral("TS03"), QStringLiteral("bob"));
    EXPECT_EQ(profile.Kind, TAuditTargetKind::atProfile);
    EXPECT_EQ(profile.ID, 0u);
    EXPECT_TRUE(profile.Detail.isEmpty());
    EXPECT_EQ(AuditActionCaption(QStringLiteral("shutdown-server")), QStringLiteral("Shut down server"));
    EXPECT_EQ(AuditActionCaption(QStringLiteral("run-command")), QStringLiteral("Run command"));
    // Keys compare exactly.
    EXPECT_EQ(AuditActionCaption(QStringLiteral("End-Task")), QStringLiteral("End-Task"));
}

TEST_F(AuditTest, FailedProcessActionIsAWarningWithProcessPairsAndNoDetail)
{
    const auto records = Run(
        []
        {
            WriteAuditRecord(QStringLiteral("end-task"),
                             TAuditTarget::OfProcess(QStringLiteral("TS01"), 42, QStringLiteral("calc.exe")),
                             TAuditResult::arFailed, 150);
        });
    // An assertion and not an expectation, because the next line indexes the list and would read
    // past its end if no record had arrived.
    ASSERT_EQ(records.size(), 1u);
    const TLogRecord& record = records[0];
    EXPECT_EQ(record.Level(), TLogLevel::llWarning);
    EXPECT_EQ(record.Category(), QStringLiteral("Audit"));
    EXPECT_EQ(record.Message(),
              QStringLiteral("Action failed: End task. Operator: CORP\\admin, Target: calc.exe (PID 42) on TS01"));
    // Five pairs are common to all targets, and a process adds pid and process, which makes seven.
    // The whole set is compared, so a stray empty detail pair would fail here.
    const TLogData expected{{QStringLiteral("operator"), QStringLiteral("CORP\\admin")},
                            {QStringLiteral("action"), QStringLiteral("end-task")},
                            {QStringLiteral("server"), QStringLiteral("TS01")},
                            {QStringLiteral("result"), QStringLiteral("failed")},
                            {QStringLiteral("duration_ms"), QStringLiteral("150")},
                            {QStringLiteral("pid"), QStringLiteral("42")},
                            {QStringLiteral("process"), QStringLiteral("calc.exe")}};
    EXPECT_EQ(record.Data(), expected);
}

// Each result decides three things together: the level, the opening of the sentence and the word
// stored under "result". Finding nothing to do counts as information, while a partial failure is
// already a warning.
TEST_F(AuditTest, ResultsChooseSentenceLevelAndWord)
{
    struct TCase
    {
        TAuditResult Result;
        TLogLevel Level;
        const char* Sentence;
        const char* Word;
    };
    // The last case casts 9, a value that none of the named results here stands for, and expects
    // it to be reported as a failure and not as a success.
    const TCase cases[] = {
        {TAuditResult::arSucceeded, TLogLevel::llInfo, "Action succeeded: ", "succeeded"},
        {TAuditResult::arPartlyFailed, TLogLevel::llWarning, "Action partly failed: ", "partly-failed"},
        {TAuditResult::arNothingToDo, TLogLevel::llInfo, "Action found nothing to do: ", "nothing-to-do"},
        {TAuditResult::arFailed, TLogLevel::llWarning, "Action failed: ", "failed"},
        {static_cast<TAuditResult>(9), TLogLevel::llWarning, "Action failed: ", "failed"},
    };
    for (const TCase& c : cases)
    {
        const auto records = Run(
            [&c] {
                WriteAuditRecord(QStringLiteral("logoff-idle"), TAuditTarget::OfServer(QStringLiteral("TS01")),
                                 c.Result, 0);
            });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Level(), c.Level) << c.Word;
        EXPECT_EQ(records[0].Message(), QString::fromUtf8(c.Sentence) +
                                            QStringLiteral("Log off idle users. Operator: CORP\\admin, Target: TS01"));
        EXPECT_EQ(records[0].GetData(QStringLiteral("result")), QString::fromUtf8(c.Word));
        // A server target adds no pair of its own.
        EXPECT_EQ(records[0].Data().size(), 5);
    }
}

// Covers the less usual inputs in one record: a key without a caption appears as itself, a
// duration of -1 is written as it is, and a session without a user still gets a user pair with an
// empty value. With the detail that makes eight pairs: five common ones, two for the session and
// one more.
TEST_F(AuditTest, SessionPairsDetailAndUnknownKey)
{
    TAuditTarget target = TAuditTarget::OfSession(QStringLiteral("TS01"), 7, QString());
    target.Detail = QStringLiteral("Backup 50%");
    const auto records = Run([&target] { WriteAuditRecord(QStringLiteral("custom-key"), target, true, -1); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Level(), TLogLevel::llInfo);
    EXPECT_EQ(records[0].Message(), QStringLiteral("Action succeeded: custom-key. Operator: CORP\\admin, "
                                                   "Target: Session 7 on TS01 (Backup 50%)"));
    const TLogData expected{{QStringLiteral("operator"), QStringLiteral("CORP\\admin")},
                            {QStringLiteral("action"), QStringLiteral("custom-key")},
                            {QStringLiteral("server"), QStringLiteral("TS01")},
                            {QStringLiteral("result"), QStringLiteral("succeeded")},
                            {QStringLiteral("duration_ms"), QStringLiteral("-1")},
                            {QStringLiteral("session_id"), QStringLiteral("7")},
                            {QStringLiteral("user"), QString()},
                            {QStringLiteral("detail"), QStringLiteral("Backup 50%")}};
    EXPECT_EQ(records[0].Data(), expected);
}

// The overload taking a bool maps false to the failed result and true to the succeeded one, so it
// follows the same rules for level and wording.
TEST_F(AuditTest, BooleanFormAndTheLoggersLevel)
{
    const TAuditTarget profile = TAuditTarget::OfProfile(QStringLiteral("TS03"), QStringLiteral("bob"));
    auto records = Run([&profile] { WriteAuditRecord(QStringLiteral("delete-profile"), profile, false, 0); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Level(), TLogLevel::llWarning);
    EXPECT_EQ(records[0].GetData(QStringLiteral("result")), QStringLiteral("failed"));
    EXPECT_EQ(records[0].GetData(QStringLiteral("profile")), QStringLiteral("bob"));

    // With the minimum at Warning, successes leave no record.
    records =
        Run([&profile] { WriteAuditRecord(QStringLiteral("delete-profile"), profile, true, 0); }, TLogLevel::llWarning);
    EXPECT_TRUE(records.empty());
}

TEST(AuditOperator, DefaultsToTheLoginNameOfTheProcessUser)
{
    passwd record{};
    passwd* entry = nullptr;
    // The strings of the user entry live in this buffer, so it has to outlast the last use of
    // pw_name below.
    std::array<char, 16384> buffer{};
    // A return value of 0 alone is not enough: getpwuid_r also returns 0 when the user does not
    // exist and then leaves entry null.
    if (getpwuid_r(geteuid(), &record, buffer.data(), buffer.size(), &entry) != 0 || !entry)
        GTEST_SKIP() << "the process's user has no entry in the user database";
    // The default can be observed through the return value, since the call hands back the name
    // that was in force before it.
    const QString previous = SetAuditOperatorName(QStringLiteral("someone"));
    EXPECT_EQ(previous, QString::fromLocal8Bit(entry->pw_name));
    SetAuditOperatorName(previous);
    EXPECT_EQ(AuditOperatorName(), QString::fromLocal8Bit(entry->pw_name));
}
} // namespace
