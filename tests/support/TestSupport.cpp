#include "TestSupport.h"

#include "sim/Sim.Farm.h"

#include "Common.CommandLine.h"
#include "Common.Defaults.h"

#include "Common.WorkerPools.h"
#include "LangChanger.Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <condition_variable>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TestSupport
{
// The folders are redirected before the pools are created, so work on the pools already sees the
// private home.
void TEnvironment::SetUp()
{
    FHome = std::make_unique<QTemporaryDir>();
    const QString home = FHome->path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DATA_DIRS", (home + QStringLiteral("/common")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/common"));
    // The pools the program creates at start, for the whole run.
    CreateWorkerPools();
}

void TEnvironment::TearDown()
{
    // The pools go first, while the home folder their work may use still exists.
    ReleaseWorkerPools();
    FHome.reset();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // time-out of 0, and one met during the last turn still counts.
    while (!done())
    {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Events are handled as they come; the short turn only bounds how long a check waits for none.
        QEventLoop turn;
        // Without this timer exec() would not return, as nothing else quits the loop. Handlers run
        // nested inside the caller here.
        QTimer::singleShot(10, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return true;
}

class TRecordedProgressWindow : public IProgressWindow
{
public:
    explicit TRecordedProgressWindow(std::shared_ptr<TRecordedProgressWindows::TState> state) : FState(std::move(state))
    {
        // Shown only grows while Open falls again in the destructor: two windows with one closed
        // give Shown 2 and Open 1.
        ++FState->Shown;
        ++FState->Open;
    }
    ~TRecordedProgressWindow() override { --FState->Open; }
    void SetProgress(int done, int total) override
    {
        FState->Waiting = false;
        FState->LastDone = done;
        FState->LastTotal = total;
    }
    void SetWaiting() override { FState->Waiting = true; }

private:
    std::shared_ptr<TRecordedProgressWindows::TState> FState;
};

TRecordedProgressWindows::TRecordedProgressWindows()
{
    // The factory captures the shared state and not this, so a window that outlives the fixture
    // still writes to valid memory. Each new window replaces the stored Cancel.
    FPrevious = SetProgressWindowFactory(
        [state = FState](const QString&, std::function<void()> onCancel) -> std::unique_ptr<IProgressWindow>
        {
            state->Cancel = std::move(onCancel);
            state->Waiting = false;
            return std::make_unique<TRecordedProgressWindow>(state);
        });
}

TRecordedProgressWindows::~TRecordedProgressWindows()
{
    SetProgressWindowFactory(std::move(FPrevious));
}

void TRecordedProgressWindows::Cancel()
{
    // The callback is taken out before it runs, so a second call does nothing and a window opened
    // by the callback keeps its own Cancel.
    if (const std::function<void()> cancel = std::exchange(FState->Cancel, nullptr))
        cancel();
}

TScriptedPrompts::TScriptedPrompts()
{
    // The handler holds this, so the object must stay in place until the destructor has put the
    // former handler back.
    FPrevious = TPromptService::SetHandler([this](const TPromptRequest& r) { return Handle(r); });
}

TScriptedPrompts::~TScriptedPrompts()
{
    TPromptService::SetHandler(std::move(FPrevious));
}

void TScriptedPrompts::Answer(int modalResult)
{
    TPromptResult result;
    result.ModalResult = modalResult;
    Answer(result);
}

void TScriptedPrompts::Answer(const TPromptResult& result)
{
    FAnswers.push_back([result](const TPromptRequest&) { return result; });
}

void TScriptedPrompts::Answer(std::function<TPromptResult(const TPromptRequest&)> answer)
{
    FAnswers.push_back(std::move(answer));
}

TPromptResult TScriptedPrompts::Handle(const TPromptRequest& request)
{
    // Recorded before the queue is checked, so Requests() also lists prompts nobody expected.
    FRequests.append(request);
    if (FAnswers.empty())
    {
        ADD_FAILURE() << "Unexpected prompt: " << request.Caption.toStdString() << ": " << request.Text.toStdString();
        TPromptResult cancel;
        cancel.ModalResult = mrCancel;
        return cancel;
    }
    // The answer leaves the queue before it is called, so it may raise a further prompt, which
    // gets the next entry, or queue more answers.
    auto answer = std::move(FAnswers.front());
    FAnswers.pop_front();
    return answer(request);
}

TCapturedDebugOutput::TCapturedDebugOutput()
{
    FPrevious = SetDebugOutputSink(
        [this](const QString& line)
        {
            std::lock_guard guard(FLock);
            FLines.append(line);
        });
}

TCapturedDebugOutput::~TCapturedDebugOutput()
{
    SetDebugOutputSink(std::move(FPrevious));
}

QStringList TCapturedDebugOutput::Lines() const
{
    std::lock_guard guard(FLock);
    return FLines;
}
// Keeps the records as text lines and wakes a waiting test after each batch. TLogCapture shares
// ownership, so the lines remain readable once the logger is gone.
class TLogCapture::TWriter : public TLogWriter
{
public:
    void Write(const TLogRecordArray& records) override
    {
        {
            std::lock_guard guard(FLock);
            for (const TLogRecord* record : records)
                Lines.append(LogLevelName(record->Level()) + u' ' + record->Category() + u' ' + record->Message());
        }
        FWritten.notify_all();
    }
    bool WaitForLine(const QString& line, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(FLock);
        // The predicate looks through everything written so far, so a line logged before the wait
        // is found at once. The whole line must match, level and category included.
        return FWritten.wait_for(lock, limit, [&] { return Lines.contains(line); });
    }
    QStringList Lines;

private:
    std::condition_variable FWritten;
};

TLogCapture::TLogCapture(TLogLevel minLevel) : FWriter(std::make_shared<TWriter>())
{
    // Ends a logger left from before, so the short time-out applies to a new one.
    FinalizeLogging();
    TLoggerTimings fast;
    fast.PopTimeout = std::chrono::milliseconds(10);
    InitializeLogging(fast);
    SetLogLevel(minLevel);
    Logger()->AddWriter(FWriter);
}

TLogCapture::~TLogCapture()
{
    FinalizeLogging();
}

bool TLogCapture::WaitForLine(const QString& line, std::chrono::milliseconds limit)
{
    return FWriter->WaitForLine(line, limit);
}

QStringList TLogCapture::Finish()
{
    FinalizeLogging();
    // Read without the lock, which relies on FinalizeLogging() having ended all writing.
    return FWriter->Lines;
}
TReadOnlyFolder::TReadOnlyFolder(const QString& path) : FPath(path)
{
    // The execute bits stay so that the folder can still be entered.
    QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (::geteuid() == 0)
        FImmutable = SetImmutable(FPath, true);
    QTemporaryFile probe(FPath + QStringLiteral("/probe-XXXXXX"));
    // Tests the real effect instead of trusting the steps above: if the probe can be created, the
    // folder is still writable and Active() is false. QTemporaryFile removes the probe itself.
    FActive = !probe.open();
}

TReadOnlyFolder::~TReadOnlyFolder()
{
    // The mark has to go first, since an immutable folder refuses a change of mode. It is cleared
    // only if this object set it.
    if (FImmutable)
        SetImmutable(FPath, false);
    QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool SetImmutable(const QString& path, bool on)
{
    // Opening read-only works for folders too, and O_NONBLOCK keeps a FIFO from blocking the call.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        // Starts from the flags just read, so the other attributes of the file survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// The initializers save the old values before the body changes anything. The order in FSaved must
// match the indexes 0 to 4 in the destructor.
TProgramFolders::TProgramFolders(const QString& dataHome)
    : FSavedDataHome(qgetenv("XDG_DATA_HOME")), FSaved{ProgramDir, DefaultDir, AppDataDir, DatabasePath, LanguagesDir}
{
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    SetCommandLineArguments(QStringList{QStringLiteral("korvane")});
}

TProgramFolders::~TProgramFolders()
{
    SetCommandLineArguments(std::nullopt);
    qputenv("XDG_DATA_HOME", FSavedDataHome);
    ProgramDir = FSaved[0];
    DefaultDir = FSaved[1];
    AppDataDir = FSaved[2];
    DatabasePath = FSaved[3];
    LanguagesDir = FSaved[4];
}

void AddStillServers(platform::sim::SimFarm& farm, std::initializer_list<const char16_t*> names, uint32_t users)
{
    for (const char16_t* name : names)
    {
        platform::sim::SimServer server;
        server.Name = name;
        // Set before the server is filled and handed over, since the farm takes it by move.
        server.Dynamic = false;
        farm.PopulateServer(server, users);
        farm.AddServer(std::move(server));
    }
}
uint32_t RandomSeed(uint32_t fixed)
{
    bool ok = false;
    const uint32_t given = qEnvironmentVariable("KORVANE_TEST_SEED").toUInt(&ok);
    // An unset variable or one that is no whole unsigned number, such as "12x", gives the fixed
    // seed; "0" counts as given.
    return ok ? given : fixed;
}

std::string SeedTrace(uint32_t seed)
{
    return "random seed " + std::to_string(seed) + " (replay with KORVANE_TEST_SEED=" + std::to_string(seed) + ")";
}
TGermanInUse::TGermanInUse()
{
    // Found from this source file's own path, two folders up, so the working directory does not
    // matter.
    const QString folder =
        QDir(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../../languages"))
            .canonicalPath();
    // Drops an instance an earlier test may have set up, so that Initialize() runs on a new one.
    TLanguageManager::ReleaseInstance();
    LanguageManager().Initialize(folder + u'/');
    LanguageManager().ApplyOptions({QStringLiteral("German"), {}});
}

TGermanInUse::~TGermanInUse()
{
    TLanguageManager::ReleaseInstance();
    TLangChanger::Instance().SetLangFile(QString());
}
} // namespace TestSupport
