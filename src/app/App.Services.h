// The one way the program's services are created and ended: main creates them in order and pushes the
// release of each onto a stack, which releases them in reverse order when main's scope ends; before the
// first release it ends the services (Common.Services.h), so that nothing creates itself again while the
// rest goes.
//
// The program's own end (EndProcess) runs only what must reach the disk or a server: a service's step at the
// process's end when it has one (the log's last lines written, the running commands waited for), and then ends
// the process without releasing the rest. What is left is memory and idle threads: joining some sixty pool
// threads one after the other and freeing what the services hold took a few tenths of a second of a large farm's
// exit under load, which the process's end does at once.
#pragma once

#include <functional>
#include <vector>

class TServiceStack
{
public:
    TServiceStack() = default;
    // Releases what is still on the stack.
    ~TServiceStack();
    TServiceStack(const TServiceStack&) = delete;
    TServiceStack& operator=(const TServiceStack&) = delete;

    // Adds the release of a service that has just been created, and what EndProcess runs for it instead
    // (nothing when empty: the service holds only memory and threads).
    void Push(std::function<void()> release, std::function<void()> atProcessEnd = {});
    // Ends the services and releases them, the latest first. A release that throws is reported on the debug
    // output and the others still run.
    void ReleaseAll();
    // Ends the services, runs the steps at the process's end, the latest first, flushes the standard streams and
    // ends the process with exitCode, leaving the rest to it.
    [[noreturn]] void EndProcess(int exitCode);

private:
    struct TService
    {
        std::function<void()> Release;
        std::function<void()> AtProcessEnd;
    };

    // Runs each step of the stack the latest first, emptying it; a step that throws is reported.
    void Unwind(std::function<void()> TService::*step);

    std::vector<TService> FServices;
};
