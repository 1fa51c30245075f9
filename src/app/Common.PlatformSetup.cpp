#include "Common.PlatformSetup.h"

#include "Common.HostNames.h"
#include "Common.RunOnMain.h"
#include "Common.WorkerPools.h"
#include "Directory.Search.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Platform.Directory.Ldap.h"
#include "Platform.Provider.h"
#include "Serializers.FarmFile.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace CommonPlatformSetup
{
const QString Category = QStringLiteral("Platform");
const QString FarmFileName = QStringLiteral("farm.json");

// The computer look-ups of the name resolver: the first value of the first attribute of the first entry,
// taken only when it is a host name (directory answers are outside input).
QString SearchFirstValue(const QString& base, const QString& filter, const QString& attributes)
{
    const QStringList names = attributes.split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return QString();
    QString value;
    RunGuardedLookup(QStringLiteral("Computer search"),
                     [&]
                     {
                         // The naming context this machine's domain gives, else the base built from the
                         // joined domain's name.
                         QString path;
                         if (!ResolveBase(QString(), nullptr, path))
                             path = QStringLiteral("LDAP://") + base;
                         platform::HResult result = platform::S_OK;
                         RunDirectorySearch(
                             path, 2, filter, names, nullptr,
                             [&](const platform::DirectoryRow& row)
                             {
                                 if (value.isEmpty())
                                     value = ReadStringColumn(row, names.front().trimmed());
                             },
                             false, result);
                     });
    return IsValidHostName(value) ? value : QString();
}

// Stands in for the farm's responder while the farm loads: a probe waits for the farm, then asks the
// responder installed by then.
class TPendingFarmResponder : public IProbeResponder
{
public:
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        platform::WaitForRemoteProviders();
        return TryAnswerProbe(host, answer);
    }
};
} // namespace CommonPlatformSetup

std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir, const std::atomic<bool>* stop)
{
    using namespace CommonPlatformSetup;
    const QString path = QDir(dataDir).filePath(FarmFileName);
    if (QFileInfo::exists(path))
    {
        std::string error;
        auto farm = FarmFile::LoadFarmFile(QDir::toNativeSeparators(path).toStdString(), error, nullptr, stop);
        if (!farm && stop && stop->load())
            return std::make_shared<platform::sim::SimFarm>();
        if (farm)
        {
            LogInfo(Category, TLangChanger::T(QStringLiteral("Loaded the farm file %s")), {path});
            return farm;
        }
        LogWarning(Category,
                   TLangChanger::T(QStringLiteral("Couldn't load the farm file %s: %s. Using the demo farm.")),
                   {path, QString::fromStdString(error)});
    }
    return platform::sim::DemoFarm();
}

TProgramPlatform::TProgramPlatform(const QString& dataDir)
    : FPreviousTime(platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>()))
{
    // Held until the farm's facets are in place; the loader always lets go, whatever the file holds.
    FNotifier = std::make_unique<QObject>();
    platform::HoldRemoteProviders();
    FPreviousResponder = SetProbeResponder(std::make_shared<CommonPlatformSetup::TPendingFarmResponder>());
    SetDirectorySearch(&CommonPlatformSetup::SearchFirstValue);
    // The join information and the directory bases depend on the facets: what was read of the previous ones
    // goes now, and read again, it waits for the farm.
    ForgetJoinInformation();
    ResetDirectorySearchState();
    FLoader = std::thread([this, dataDir] { Load(dataDir); });
}

void TProgramPlatform::Load(const QString& dataDir)
{
    std::shared_ptr<platform::sim::SimFarm> farm;
    try
    {
        farm = LoadProgramFarm(dataDir, &FStopLoading);
    }
    catch (...)
    {
        farm = FStopLoading ? std::make_shared<platform::sim::SimFarm>() : platform::sim::DemoFarm();
    }
    FFarm = farm;
    FInstallation = std::make_unique<platform::sim::SimFarmInstallation>(farm);
    // Farm servers resolve and answer reachability probes through the farm, not the network.
    SetProbeResponder(std::make_shared<TFarmProbeResponder>(farm));
    // A stopped reading leaves the directory as it was: the program is closing and looks nothing up any more.
    if (!farm->Directory() && !FStopLoading)
    {
        FPreviousDirectory = platform::SetDirectoryApi(platform::NewLdapDirectory(platform::LdapDirectoryConfig()));
        FDirectoryInstalled = true;
    }
    // The join information and the directory bases were forgotten before: read since, they waited for these
    // facets (forgetting them here would wait for a reader holding its lock while it waits for the farm).
    {
        std::lock_guard guard(FLoadLock);
        FLoaded = true;
    }
    FLoadEnded.notify_all();
    platform::ReleaseRemoteProviders();
    // The contexts are looked at on their own thread only: one may go while the farm loads.
    RunOnMain(FNotifier.get(), [this] { RunWhenLoaded(); });
}

void TProgramPlatform::RunWhenLoaded()
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    {
        std::lock_guard guard(FLoadLock);
        waiting = std::exchange(FWhenLoaded, {});
    }
    // The start-up's steps that waited for the farm do not run into the close.
    if (FStopLoading)
        return;
    for (auto& [context, done] : waiting)
        if (context)
            done();
}

const std::shared_ptr<platform::sim::SimFarm>& TProgramPlatform::Farm() const
{
    std::unique_lock guard(FLoadLock);
    FLoadEnded.wait(guard, [this] { return FLoaded; });
    return FFarm;
}

bool TProgramPlatform::Loaded() const
{
    std::lock_guard guard(FLoadLock);
    return FLoaded;
}

void TProgramPlatform::WhenLoaded(QObject* context, std::function<void()> done)
{
    if (FStopLoading)
        return;
    {
        std::lock_guard guard(FLoadLock);
        if (!FLoaded)
        {
            FWhenLoaded.emplace_back(context, std::move(done));
            return;
        }
    }
    RunOnMain(context, std::move(done));
}

void TProgramPlatform::StopLoading()
{
    FStopLoading.store(true);
}

TProgramPlatform::~TProgramPlatform()
{
    StopLoading();
    if (FLoader.joinable())
        FLoader.join();
    // No directory look-up starts any more; those running end with their searches.
    EndDirectorySearch();
    SetDirectorySearch(nullptr);
    if (FDirectoryInstalled)
        platform::SetDirectoryApi(std::move(FPreviousDirectory));
    SetProbeResponder(std::move(FPreviousResponder));
    // The counters every refresh opened (the refreshes' collectors are left too, so none was removed), and the
    // sessions' and processes' API over the farm (freeing a thousand servers' of it held the window's thread).
    if (FLeaveFarm && FInstallation)
    {
        KeepUntilProcessEnd(FInstallation->Counters());
        KeepUntilProcessEnd(FInstallation->Wts());
    }
    FInstallation.reset();
    platform::SetTimeSource(std::move(FPreviousTime));
    if (FLeaveFarm && FFarm)
        KeepUntilProcessEnd(std::move(FFarm));
}
