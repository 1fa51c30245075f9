/*
 * Collects what the About box shows, in two independent halves. The product half copies the
 * program's version block, build date and home page into a TProductInfo. The system half reads the
 * distribution's name from an os-release file and the machine's architecture from uname, each
 * falling back to the value's default when its source gives nothing. The two parsing steps are
 * static and take plain strings, so they work without touching the system.
 */
#include "AboutBox.Providers.h"

#include "Common.VersionInfo.h"
#include "Korvane.Version.h"

#include <QFile>
#include <QStringList>

#include <sys/utsname.h>

namespace AboutBoxProviders
{
// The release file of the distribution, and the one systemd falls back to.
const char* const OsReleaseFiles[] = {"/etc/os-release", "/usr/lib/os-release"};

// Strips one pair of matching quotes and then turns \" into ". A lone quote character stays,
// because a pair needs two characters.
QString Unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
}
} // namespace AboutBoxProviders

using namespace AboutBoxProviders;

QString VendorWebsiteAddress()
{
    return QStringLiteral("https://korvane.example");
}

QString VendorWebsiteName()
{
    return QStringLiteral("korvane.example");
}

TProductInfo TDefaultProductProvider::GetProductInfo()
{
    TProductInfo info = TProductInfo::Create();
    info.Name = GetProductName();
    info.ShortName = GetInternalName();
    info.Version = GetFileVersionString();
    info.ReleaseFlag = GetBuildKind();
    const QDate built = QDate::fromString(QStringLiteral(KORVANE_BUILD_DATE), Qt::ISODate);
    // A build date that isn't in ISO form gives 0 instead of a date.
    info.BuildDate = built.isValid() ? QDateTimeToDateTime(built.startOfDay()) : 0;
    info.CompanyName = GetCompanyName();
    info.WebsiteURL = VendorWebsiteAddress() + QStringLiteral("/action/home/");
    return info;
}

QString TDefaultSystemProvider::OSNameFromOsRelease(const QString& text)
{
    QString pretty;
    QString name;
    QString version;
    for (const QString& line : text.split(u'\n'))
    {
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without "=" and lines that begin with it, which have no key.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first "=" splits the line, so a value may contain more of them.
        const QString value = Unquote(line.mid(equals + 1));
        if (key == u"PRETTY_NAME")
            pretty = value;
        else if (key == u"NAME")
            name = value;
        else if (key == u"VERSION")
            version = value;
    }
    if (!pretty.isEmpty())
        return pretty;
    // NAME "Debian GNU/Linux" with VERSION "12 (bookworm)" gives "Debian GNU/Linux 12 (bookworm)".
    // The trim drops the leading blank when only VERSION is there.
    return version.isEmpty() ? name : QString(name + u' ' + version).trimmed();
}

TSystemArchitecture TDefaultSystemProvider::ArchitectureFromMachine(const QString& machine)
{
    if (machine == u"x86_64" || machine == u"amd64")
        return TSystemArchitecture::sa64Bit;
    if (machine == u"i386" || machine == u"i486" || machine == u"i586" || machine == u"i686" || machine == u"x86")
        return TSystemArchitecture::sa32Bit;
    if (machine == u"aarch64" || machine == u"arm64")
        return TSystemArchitecture::saARM64;
    // Has to follow the ARM64 test, since "arm64" starts with "arm" too; "armv7l" ends here.
    if (machine.startsWith(QStringLiteral("arm")))
        return TSystemArchitecture::saARM;
    return TSystemArchitecture::saUnknown;
}

TAboutSystemInfo TDefaultSystemProvider::GetSystemInfo()
{
    TAboutSystemInfo info = TAboutSystemInfo::Create();
    for (const char* path : OsReleaseFiles)
    {
        QFile file(QString::fromLatin1(path));
        // A small text file; more than 64 KiB of it is not read.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that opens but holds no name doesn't end the search; the next path is tried, and
        // after the last one OSName keeps its default.
        const QString name = OSNameFromOsRelease(QString::fromUtf8(file.read(64 * 1024)));
        if (!name.isEmpty())
        {
            info.OSName = name;
            break;
        }
    }
    utsname system{};
    if (uname(&system) == 0)
        info.Architecture = ArchitectureFromMachine(QString::fromLatin1(system.machine));
    return info;
}

std::shared_ptr<IProductProvider> CreateDefaultProductProvider()
{
    return std::make_shared<TDefaultProductProvider>();
}

std::shared_ptr<ISystemProvider> CreateDefaultSystemProvider()
{
    return std::make_shared<TDefaultSystemProvider>();
}
