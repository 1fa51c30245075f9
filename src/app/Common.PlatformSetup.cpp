#include "Common.PlatformSetup.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.FarmResponder.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QDir>
#include <QFileInfo>

namespace CommonPlatformSetup
{
const QString Category = QStringLiteral("Platform");
const QString FarmFileName = QStringLiteral("farm.json");
} // namespace CommonPlatformSetup

std::shared_ptr<platform::sim::SimFarm> LoadProgramFarm(const QString& dataDir)
{
    using namespace CommonPlatformSetup;
    const QString path = QDir(dataDir).filePath(FarmFileName);
    if (QFileInfo::exists(path))
    {
        std::string error;
        auto farm = platform::sim::LoadFarmFile(QDir::toNativeSeparators(path).toStdString(), error);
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
    : FPreviousTime(platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>())),
      FFarm(LoadProgramFarm(dataDir)), FInstallation(std::make_unique<platform::sim::SimFarmInstallation>(FFarm)),
      // Farm servers resolve and answer reachability probes through the farm, not the network.
      FPreviousResponder(SetProbeResponder(std::make_shared<TFarmProbeResponder>(FFarm)))
{
}

TProgramPlatform::~TProgramPlatform()
{
    SetProbeResponder(std::move(FPreviousResponder));
    FInstallation.reset();
    platform::SetTimeSource(std::move(FPreviousTime));
}
