// The one way the program's services are created and ended: main creates them in order and pushes the
// release of each onto a stack, which releases them in reverse order when main's scope ends; before the
// first release it ends the services (Common.Services.h), so that nothing creates itself again while the
// rest goes.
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

    // Adds the release of a service that has just been created.
    void Push(std::function<void()> release);
    // Ends the services and releases them, the latest first. A release that throws is reported on the debug
    // output and the others still run.
    void ReleaseAll();

private:
    std::vector<std::function<void()>> FReleases;
};
