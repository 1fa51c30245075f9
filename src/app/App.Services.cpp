#include "App.Services.h"

#include "Common.DebugOutput.h"
#include "Common.Exception.h"
#include "Common.Services.h"

TServiceStack::~TServiceStack()
{
    ReleaseAll();
}

void TServiceStack::Push(std::function<void()> release)
{
    FReleases.push_back(std::move(release));
}

void TServiceStack::ReleaseAll()
{
    if (FReleases.empty())
        return;
    EndServices();
    while (!FReleases.empty())
    {
        const std::function<void()> release = std::move(FReleases.back());
        FReleases.pop_back();
        try
        {
            release();
        }
        catch (...)
        {
            DebugOutput(QStringLiteral("Releasing a service failed: ") +
                        DescribeThrownObject(std::current_exception()).Message);
        }
    }
}
