#include "Common.PlatformSetup.h"

#include "Common.HostNames.h"
#include "Directory.Search.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.AD.h"
#include "NetworkUtils.FarmResponder.h"
#include "Platform.Directory.Ldap.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QDir>
#include <QFileInfo>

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
    if (!FFarm->Directory())
    {
        FPreviousDirectory = platform::SetDirectoryApi(platform::NewLdapDirectory(platform::LdapDirectoryConfig()));
        FDirectoryInstalled = true;
    }
    // The join information depends on the facets just installed; directory bases are found again.
    ForgetJoinInformation();
    ResetDirectorySearchState();
    SetDirectorySearch(&CommonPlatformSetup::SearchFirstValue);
}

TProgramPlatform::~TProgramPlatform()
{
    // No directory look-up starts any more; those running end with their searches.
    EndDirectorySearch();
    SetDirectorySearch(nullptr);
    if (FDirectoryInstalled)
        platform::SetDirectoryApi(std::move(FPreviousDirectory));
    SetProbeResponder(std::move(FPreviousResponder));
    FInstallation.reset();
    platform::SetTimeSource(std::move(FPreviousTime));
}
