// Shared test fixtures: a private data home for the whole run, temporary folders, scripted prompts
// and captured debug output.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "Common.DebugOutput.h"
#include "Common.ProgressWindow.h"
#include "Common.Prompts.h"
#include "Logging.Logger.h"

namespace platform::sim
{
class SimFarm;
}

namespace TestSupport
{
// Points HOME and the XDG folders at a temporary folder, so no test touches the user's files, and creates
// the worker pools as the program does at start.
class TEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QTemporaryDir> FHome;
};

// Answers prompts from a queue and records every request. An unexpected prompt fails the test
// and is answered with mrCancel.
class TScriptedPrompts
{
public:
    TScriptedPrompts();
    ~TScriptedPrompts();

    void Answer(int modalResult);
    void Answer(const TPromptResult& result);
    void Answer(std::function<TPromptResult(const TPromptRequest&)> answer);

    const QList<TPromptRequest>& Requests() const { return FRequests; }
    int Pending() const { return int(FAnswers.size()); }

private:
    TPromptResult Handle(const TPromptRequest& request);

    std::deque<std::function<TPromptResult(const TPromptRequest&)>> FAnswers;
    QList<TPromptRequest> FRequests;
    TPromptHandler FPrevious;
};

// Runs the event loop until done() answers true or timeoutMs passed; whether done() did.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Stands in for the progress windows of work on a worker while alive: records what the windows were told, and
// cancels the latest one as its user would. A window may outlive the record (its owner ends later).
class TRecordedProgressWindows
{
public:
    struct TState
    {
        int Shown = 0;
        int Open = 0; // not closed yet
        bool Waiting = false;
        int LastDone = -1;
        int LastTotal = -1;
        std::function<void()> Cancel;
    };

    TRecordedProgressWindows();
    ~TRecordedProgressWindows();

    const TState& State() const { return *FState; }
    // The latest window's Cancel.
    void Cancel();

private:
    std::shared_ptr<TState> FState = std::make_shared<TState>();
    TProgressWindowFactory FPrevious;
};

// Collects DebugOutput lines while alive (thread-safe).
class TCapturedDebugOutput
{
public:
    TCapturedDebugOutput();
    ~TCapturedDebugOutput();
    QStringList Lines() const;

private:
    mutable std::mutex FLock;
    QStringList FLines;
    TDebugOutputSink FPrevious;
};
// The global logger while a test runs (short time-outs), collecting "LEVEL Category Message" lines.
// Finish() frees the logger, which drains its queue, and returns the lines.
class TLogCapture
{
public:
    explicit TLogCapture(TLogLevel minLevel = TLogLevel::llInfo);
    ~TLogCapture();
    // True once the line was written, waiting at most `limit` for it.
    bool WaitForLine(const QString& line, std::chrono::milliseconds limit);
    QStringList Finish();

private:
    class TWriter;
    std::shared_ptr<TWriter> FWriter;
};
// A program run's folders for a test: XDG_DATA_HOME set to dataHome, the command line "korvane", and the
// folder globals (ProgramDir, DefaultDir, AppDataDir, DatabasePath, LanguagesDir) as they were, all put back
// when it goes.
class TProgramFolders
{
public:
    explicit TProgramFolders(const QString& dataHome);
    ~TProgramFolders();
    TProgramFolders(const TProgramFolders&) = delete;
    TProgramFolders& operator=(const TProgramFolders&) = delete;

private:
    QByteArray FSavedDataHome;
    QStringList FSaved;
};

// Sets or clears the immutable mark of a file or folder (which stops even the superuser from changing it);
// false where the file system or the caller's rights do not allow it.
bool SetImmutable(const QString& path, bool on);

// Makes a folder read-only while alive: its mode loses the write bits and, for the superuser (whom the mode
// does not stop), the folder is marked immutable. Active() is false when neither stops a new file there.
class TReadOnlyFolder
{
public:
    explicit TReadOnlyFolder(const QString& path);
    ~TReadOnlyFolder();
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    bool Active() const { return FActive; }

private:
    QString FPath;
    bool FImmutable = false;
    bool FActive = false;
};

// The shipped German texts for the time of a test (they run longer than the English ones, and a text left out of
// the language file shows in English); English again when it goes.
class TGermanInUse
{
public:
    TGermanInUse();
    ~TGermanInUse();
    TGermanInUse(const TGermanInUse&) = delete;
    TGermanInUse& operator=(const TGermanInUse&) = delete;
};

// Adds a farm server of each name that stands still (its data changes only through actions), each with
// the given number of users and their programs.
void AddStillServers(platform::sim::SimFarm& farm, std::initializer_list<const char16_t*> names, uint32_t users);

// The seed of a random test: KORVANE_TEST_SEED when set (to replay a failure), else the test's own fixed
// seed. A random test names it in its failures (SCOPED_TRACE(SeedTrace(seed))).
uint32_t RandomSeed(uint32_t fixed);
std::string SeedTrace(uint32_t seed);
} // namespace TestSupport
