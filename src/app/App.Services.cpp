/*
 * Runs the pushed steps latest first through one shared loop, after ending the services, either as
 * full releases or as the shorter steps before the process exits.
 */
#include "App.Services.h"

#include "Common.DebugOutput.h"
#include "Common.Exception.h"
#include "Common.Services.h"

#include <cstdio>
#include <unistd.h>

TServiceStack::~TServiceStack()
{
    ReleaseAll();
}

void TServiceStack::Push(std::function<void()> release, std::function<void()> atProcessEnd)
{
    FServices.push_back({std::move(release), std::move(atProcessEnd)});
}

void TServiceStack::ReleaseAll()
{
    if (FServices.empty())
        return;
    EndServices();
    Unwind(&TService::Release);
}

void TServiceStack::EndProcess(int exitCode)
{
    EndServices();
    Unwind(&TService::AtProcessEnd);
    // _exit doesn't flush the stdio buffers, so output still waiting there would be lost.
    std::fflush(nullptr);
    _exit(exitCode);
}

void TServiceStack::Unwind(std::function<void()> TService::*step)
{
    while (!FServices.empty())
    {
        const std::function<void()> run = std::move(FServices.back().*step);
        // Removed before it runs, so a step that throws is not run again.
        FServices.pop_back();
        if (!run)
            continue;
        try
        {
            run();
        }
        catch (...)
        {
            DebugOutput(QStringLiteral("Releasing a service failed: ") +
                        DescribeThrownObject(std::current_exception()).Message);
        }
    }
}
