/*
 * Checks the last-resort handlers that log a failure before the program shows it or ends: the hook
 * for uncaught C++ exceptions, the hook for hardware faults and the one for exceptions that reach
 * the application object. Some tests call a hook directly and compare the logged text. Others
 * cause a real fault, throw or click and check that the handler installed earlier still runs after
 * the record is written. Cases that end the process run as death tests in a child, whose stderr
 * carries the log. Signal actions and application events are process-wide, so tests that change
 * them in the parent put them back.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <thread>

#include "Common.CancellationToken.h"
#include "Common.RunOnMain.h"
#include "Logging.ApplicationExceptionHandler.h"
#include "Logging.Logger.h"
#include "Logging.RuntimeErrorHandler.h"
#include "Logging.UnhandledExceptionHandler.h"
#include "TestSupport.h"

// Outside the anonymous namespace: their names are part of the logged texts.
struct HooksTestToken
{
};
KORVANE_DECLARE_EXCEPTION(EHooksTestButtonError, Exception)

namespace
{
// Gives a record the form the expected texts use, such as "FATAL RuntimeError Stack overflow at
// address ...", so the death tests can match it on stderr.
QString HooksLine(const TLogRecord& record)
{
    return LogLevelName(record.Level()) + u' ' + record.Category() + u' ' + record.Message();
}

// Keeps the application hook installed for one scope, however the test ends.
struct THooksApplicationHandlerScope
{
    THooksApplicationHandlerScope() { InitializeApplicationExceptionHandler(); }
    ~THooksApplicationHandlerScope() { FinalizeApplicationExceptionHandler(); }
};

// A fixed value that is only printed and never dereferenced. The texts pad it to 16 hexadecimal
// digits, hence $00000000DEADBEEF.
const void* const HooksAddress = reinterpret_cast<const void*>(uintptr_t(0xDEADBEEF));

// The hardware fault itself is the point here, so the sanitizer's own check must not turn it into a report.
#if defined(__clang__)
__attribute__((no_sanitize("integer-divide-by-zero")))
#endif
void DivideByZeroForTheHook()
{
    // Volatile keeps the compiler from working out or dropping the division. Integer division by
    // zero traps on x86; on a processor that simply returns a value, control comes back and the
    // caller reports a failure.
    volatile int zero = 0;
    volatile int quotient = 7 / zero;
    (void)quotient;
}

// The text depends on what was thrown: an exception gives its type and message, another object its
// type and a fixed sentence, and a null pointer the type Unknown. The message "bad %z" must pass
// through as plain text, although %z looks like a format placeholder.
TEST(ExceptionHooks, UnhandledExceptionTextsByKindOfThrownObject)
{
    TestSupport::TLogCapture log;
    UnhandledExceptionHook(std::make_exception_ptr(std::runtime_error("disk gone")), HooksAddress);
    UnhandledExceptionHook(std::make_exception_ptr(EFormatError(QStringLiteral("bad %z"))), HooksAddress);
    UnhandledExceptionHook(std::make_exception_ptr(HooksTestToken{}), HooksAddress);
    UnhandledExceptionHook(std::make_exception_ptr(42), nullptr);
    UnhandledExceptionHook(nullptr, nullptr);
    EXPECT_EQ(log.Finish(),
              (QStringList{
                  QStringLiteral("FATAL UnhandledException std::runtime_error: disk gone at address $00000000DEADBEEF"),
                  QStringLiteral("FATAL UnhandledException EFormatError: bad %z at address $00000000DEADBEEF"),
                  QStringLiteral("FATAL UnhandledException HooksTestToken: Non-exception object raised at address "
                                 "$00000000DEADBEEF"),
                  QStringLiteral("FATAL UnhandledException int: Non-exception object raised at address "
                                 "$0000000000000000"),
                  QStringLiteral("FATAL UnhandledException Unknown: Nil exception object at address $0000000000000000"),
              }));
}

// Mixes codes that have a text with codes next to them that do not, up to 255, the largest a
// uint8_t holds. A code without a text keeps its number in the message. The address has 11 digits,
// so five zeros are expected in front of it.
TEST(ExceptionHooks, RuntimeErrorTextsByCode)
{
    struct TCase
    {
        uint8_t Code;
        const char* Text;
    };
    const TCase cases[] = {
        {1, "Out of memory"},
        {6, "Invalid floating point operation"},
        {7, "Unknown runtime error 7"},
        {10, "Unknown runtime error 10"},
        {199, "Unknown runtime error 199"},
        {200, "Division by zero"},
        {202, "Stack overflow"},
        {216, "Access violation"},
        {218, "Privileged instruction"},
        {226, "Unknown runtime error 226"},
        {232, "Threads not supported"},
        {255, "Unknown runtime error 255"},
    };
    TestSupport::TLogCapture log;
    QStringList expected;
    for (const TCase& c : cases)
    {
        RuntimeErrorHook(c.Code, reinterpret_cast<const void*>(uintptr_t(0xABCDEF01234)));
        expected << QStringLiteral("FATAL RuntimeError %1 at address $00000ABCDEF01234").arg(QLatin1String(c.Text));
    }
    EXPECT_EQ(log.Finish(), expected);
}

TEST(ExceptionHooks, HooksWithoutLoggerOnlyPassOn)
{
    // This test needs the state without a logger, so it creates no capture, and it stops here if
    // an earlier test left a logger behind.
    ASSERT_FALSE(Logger());
    EXPECT_NO_THROW(UnhandledExceptionHook(std::make_exception_ptr(std::runtime_error("x")), nullptr));
    EXPECT_NO_THROW(RuntimeErrorHook(216, nullptr));
    EXPECT_EQ(RuntimeErrorCodeOfSignal(SIGFPE), 200);
    EXPECT_EQ(RuntimeErrorCodeOfSignal(SIGBUS), 216);
    EXPECT_EQ(RuntimeErrorCodeOfSignal(SIGSEGV), 216);
    EXPECT_EQ(RuntimeErrorCodeOfSignal(SIGILL), 218);
    // A signal that is not a runtime error maps to 0.
    EXPECT_EQ(RuntimeErrorCodeOfSignal(SIGTERM), 0);
}

// The disposition the runtime-error hook finds installed: jumps back into the test while armed.
sigjmp_buf HooksJump;
// Read inside a signal handler, hence volatile sig_atomic_t. It is nonzero only while a jump
// target in HooksJump is valid.
volatile sig_atomic_t HooksArmed = 0;
void* volatile HooksSeenAddress = nullptr;
// Volatile so that the compiler cannot see the constant address and treat the write as impossible.
// Nothing is normally mapped this close to zero.
volatile uintptr_t HooksFaultAddress = 0x10;

// While armed, it notes the fault address and jumps out, because returning would run the faulting
// instruction again. Otherwise the fault is a real one, and the default action is restored and the
// signal raised again so that the process still dies of it.
void HooksPreviousSignalHandler(int signal, siginfo_t* info, void*)
{
    if (HooksArmed)
    {
        HooksSeenAddress = info->si_addr;
        siglongjmp(HooksJump, 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The test's own handler is installed before the hook, so the hook finds it as the previous one
// and has to pass the signal on to it with the original arguments. Each fault therefore leaves one
// log record and one jump back into the test.
TEST(ExceptionHooks, SignalledRuntimeErrorsAreLoggedThenPassedToThePreviousHandler)
{
    struct sigaction previous = {};
    previous.sa_sigaction = HooksPreviousSignalHandler;
    previous.sa_flags = SA_SIGINFO;
    sigemptyset(&previous.sa_mask);
    struct sigaction original[2] = {};
    sigaction(SIGSEGV, &previous, &original[0]);
    sigaction(SIGFPE, &previous, &original[1]);
    InitializeRuntimeErrorHandler();
    InitializeRuntimeErrorHandler(); // once only: a second install would chain the hook to itself

    TestSupport::TLogCapture log;
    HooksArmed = 1;
    void* faultAddress = nullptr;
    void* divisionAddress = nullptr;
    // The first return is 0 and enters the block; the jump returns 1 and skips it. The second
    // argument saves the signal mask, without which the handled signal would stay blocked after
    // the jump.
    if (sigsetjmp(HooksJump, 1) == 0)
    {
        *reinterpret_cast<volatile int*>(HooksFaultAddress) = 1;
        ADD_FAILURE() << "no access violation";
    }
    // Copied now because the second fault overwrites HooksSeenAddress. The local keeps its value
    // across the next jump, as it is not changed between that sigsetjmp and the jump.
    faultAddress = HooksSeenAddress;
    if (sigsetjmp(HooksJump, 1) == 0)
    {
        DivideByZeroForTheHook();
        ADD_FAILURE() << "no division fault";
    }
    divisionAddress = HooksSeenAddress;
    HooksArmed = 0;
    // Counted like the installation; the last call puts back the test's own handler, then the original.
    FinalizeRuntimeErrorHandler();
    FinalizeRuntimeErrorHandler();
    struct sigaction left = {};
    // With a null new action, sigaction only reports the current one, which shows whether the hook
    // gave its place back.
    sigaction(SIGSEGV, nullptr, &left);
    EXPECT_EQ(left.sa_sigaction, &HooksPreviousSignalHandler);
    sigaction(SIGSEGV, &original[0], nullptr);
    sigaction(SIGFPE, &original[1], nullptr);

    EXPECT_EQ(faultAddress, reinterpret_cast<void*>(uintptr_t(0x10))); // same arguments as the hook got
    // The address of the division is that of the instruction, which is not known beforehand, so
    // the expected line is formatted from what the handler saw.
    EXPECT_EQ(log.Finish(),
              (QStringList{QStringLiteral("FATAL RuntimeError Access violation at address $0000000000000010"),
                           Format(QStringLiteral("FATAL RuntimeError Division by zero at address $%p"),
                                  {static_cast<const void*>(divisionAddress)})}));
}

// Writes records to stderr at once, so a death test's child shows them before it ends.
class THooksStderrWriter : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        for (const TLogRecord* record : records)
            std::fprintf(stderr, "%s\n", HooksLine(*record).toUtf8().constData());
    }
};

// In a death test's child: an exception that nothing catches ends in the hook, then in the handler
// installed before it, which drains the logger and exits with 7.
[[noreturn]] void HooksRunUncaught(void (*raise)())
{
    TLoggerTimings fast;
    fast.PopTimeout = std::chrono::milliseconds(10);
    InitializeLogging(fast);
    Logger()->AddWriter(std::make_shared<THooksStderrWriter>());
    // Has to be set before the hook is installed, so that the hook finds it as the previous
    // handler. FinalizeLogging comes before _Exit, which ends the process without any cleanup of
    // its own.
    std::set_terminate(
        []
        {
            FinalizeLogging();
            std::_Exit(7);
        });
    InitializeUnhandledExceptionHandler();
    InitializeUnhandledExceptionHandler();
    // An exception that leaves a thread's function calls std::terminate, which no catch in the
    // test framework can intercept. The exit with 0 is reached only if nothing was thrown, and
    // then the expected code 7 does not match.
    std::thread(raise).join();
    std::_Exit(0);
}

TEST(ExceptionHooksDeathTest, UncaughtExceptionIsLoggedThenThePreviousHandlerRuns)
{
    // In this style the child starts the test program afresh and runs just this test, so it does
    // not inherit the threads or the logger state of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern asks for at least one nonzero digit, so an all-zero address fails for a standard
    // exception. The pattern for HooksTestToken accepts any 16 digits.
    EXPECT_EXIT(HooksRunUncaught([] { throw std::runtime_error("nobody caught me"); }), testing::ExitedWithCode(7),
                "FATAL UnhandledException std::runtime_error: nobody caught me at address \\$0*[1-9A-F][0-9A-F]*\n");
    EXPECT_EXIT(HooksRunUncaught([] { throw HooksTestToken{}; }), testing::ExitedWithCode(7),
                "FATAL UnhandledException HooksTestToken: Non-exception object raised at address \\$[0-9A-F]{16}\n");
}

TEST(ExceptionHooksDeathTest, RuntimeErrorWithDefaultDispositionStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Once the hook is done, the process must die of the signal itself and not exit with a code,
    // so that whoever started it still sees a crash. The empty pattern puts no condition on the
    // output.
    EXPECT_EXIT(
        {
            // The default disposition, whatever the run installed (the address sanitizer has a handler).
            std::signal(SIGSEGV, SIG_DFL);
            InitializeRuntimeErrorHandler();
            *reinterpret_cast<volatile int*>(HooksFaultAddress) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
}

// Tells a stack overflow from other access violations by how far the address lies from the lowest
// address of the stack. At 1 MiB below it the fault still counts as an overflow, at 2 MiB it no
// longer does; the cases leave the exact limit between the two open. A stack address of 0 means
// unknown and never gives 202.
TEST(ExceptionHooks, AFaultJustBelowTheStackIsAStackOverflow)
{
    // A made-up address: the function only compares numbers, so no such stack has to exist.
    const uintptr_t low = uintptr_t(0x7f0000000000);
    struct TCase
    {
        int Signal;
        uintptr_t Address;
        uintptr_t StackLow;
        uint8_t Code;
    } cases[] = {
        {SIGSEGV, low - 16, low, 202},        // the frame that overflowed
        {SIGSEGV, low - (1 << 20), low, 202}, // the far end of the kernel's gap
        {SIGSEGV, low + 100, low, 202},       // a push that faults on the stack's last page
        {SIGSEGV, low - (2 << 20), low, 216}, // below the gap: an access violation
        {SIGSEGV, 0x10, low, 216},            // a null pointer
        {SIGSEGV, low - 16, 0, 216},          // the stack is unknown
        {SIGBUS, low - 16, low, 216},         // only a segmentation fault can be an overflow
        {SIGFPE, low - 16, low, 200},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RuntimeErrorCodeOfFault(c.Signal, reinterpret_cast<const void*>(c.Address), c.StackLow), c.Code)
            << c.Signal << " at " << std::hex << c.Address;
}

// Depth starts at 0 and counts up, so -1 is not met before the stack runs out. Volatile hides this
// from the compiler, which could otherwise assume that the recursion ends or remove it.
volatile int HooksRecursionStop = -1;

int HooksRecurse(int depth)
{
    // Uses at least 4 KiB of stack per call, so a stack of 8 MiB, for example, is used up after at
    // most 2048 calls.
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth == HooksRecursionStop)
        return 0;
    // Adding frame[0] after the call keeps it from being a tail call, which could be turned into a
    // loop that needs no more stack.
    return HooksRecurse(depth + 1) + frame[0];
}

// After an overflow there is no room left for a handler on the normal stack, so exit code 9
// together with the logged line shows that the hook ran on another one.
TEST(ExceptionHooksDeathTest, AStackOverflowIsLoggedOnTheAlternateStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TLoggerTimings fast;
            fast.PopTimeout = std::chrono::milliseconds(10);
            InitializeLogging(fast);
            Logger()->AddWriter(std::make_shared<THooksStderrWriter>());
            // The handler found installed drains the log; it can only run if the hook's did, on a stack of
            // its own.
            struct sigaction previous = {};
            previous.sa_handler = [](int)
            {
                FinalizeLogging();
                std::_Exit(9);
            };
            sigemptyset(&previous.sa_mask);
            sigaction(SIGSEGV, &previous, nullptr);
            InitializeRuntimeErrorHandler();
            std::_Exit(HooksRecurse(0));
        },
        testing::ExitedWithCode(9), "FATAL RuntimeError Stack overflow at address \\$[0-9A-F]{16}\n");
}

TEST(ApplicationExceptionHandler, ExceptionFromAButtonIsLoggedThenShown)
{
    ASSERT_TRUE(TKorvaneApplication::Instance());
    TestSupport::TLogCapture log;
    TestSupport::TScriptedPrompts prompts;
    // Starts at -1 so that a prompt that never came differs from one shown before anything was
    // logged, which would give 0.
    int64_t fatalAtPrompt = -1;
    // Answers in place of a dialog. The count of fatal records is taken at that very moment, which
    // is what proves the order of logging and showing.
    prompts.Answer(
        [&](const TPromptRequest&)
        {
            fatalAtPrompt = Logger()->GetMessageCount(TLogLevel::llFatal);
            TPromptResult ok;
            ok.ModalResult = mrOk;
            return ok;
        });
    // Declared after the capture and the prompts, so it is destroyed first and the hook is gone
    // before they are.
    THooksApplicationHandlerScope hook;

    QPushButton button(QStringLiteral("Fail"));
    button.setObjectName(QStringLiteral("btnFail"));
    QObject::connect(&button, &QPushButton::clicked,
                     [] { throw EHooksTestButtonError(QStringLiteral("Button failed")); });
    button.show();
    // The click is sent only once the window is on screen, and the test stops here if that does
    // not happen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);

    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Button failed"));
    EXPECT_EQ(fatalAtPrompt, 1); // logged before it was shown
    EXPECT_EQ(log.Finish(),
              QStringList{QStringLiteral("FATAL UnhandledException Unhandled EHooksTestButtonError: Button failed")});
}

TEST(ApplicationExceptionHandler, PreviousEventRunsAfterTheLogAndIsPutBackAtFinalisation)
{
    TKorvaneApplication* app = TKorvaneApplication::Instance();
    ASSERT_TRUE(app);
    QObject context;
    QList<QObject*> senders;
    QStringList messages;
    // Set before the hook is installed, so that the hook takes it over as the previous event and
    // calls it after logging.
    app->OnException = [&](QObject* sender, const std::exception_ptr& exception)
    {
        senders << sender;
        messages << DescribeThrownObject(exception).Message;
    };
    // Through the program's queued calls, whose boundary hands the exception to the application.
    auto throwQueued = [&](const std::function<void()>& raise)
    {
        RunOnMain(&context, raise);
        DrainMainCalls(&context);
    };

    TestSupport::TLogCapture log;
    InitializeApplicationExceptionHandler();
    InitializeApplicationExceptionHandler(); // counted: one finalisation leaves the hook in place
    throwQueued([] { throw std::logic_error("queued failure"); });
    // A cancellation is neither logged nor passed to the event, which is why four throws give only
    // three senders.
    throwQueued([] { throw EOperationCancelledException(); }); // only ends the handler
    FinalizeApplicationExceptionHandler();
    throwQueued([] { throw HooksTestToken{}; });
    FinalizeApplicationExceptionHandler();
    // The event still receives this one, but with the hook gone nothing is logged: three messages
    // in all against two records.
    throwQueued([] { throw std::logic_error("after finalisation"); });
    // The event refers to local variables of this test, so it has to be cleared before they go out
    // of scope.
    app->OnException = nullptr;

    EXPECT_EQ(senders, (QList<QObject*>{&context, &context, &context}));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("queued failure"), QStringLiteral("Non-exception object raised"),
                                     QStringLiteral("after finalisation")}));
    EXPECT_EQ(log.Finish(),
              (QStringList{QStringLiteral("FATAL UnhandledException Unhandled std::logic_error: queued failure"),
                           QStringLiteral("FATAL UnhandledException Unhandled HooksTestToken: Non-exception object "
                                          "raised")}));
}
} // namespace
