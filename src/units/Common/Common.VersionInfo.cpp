/*
 * Builds the running program's version block from compiled-in constants and derives the version,
 * build kind and title texts from it. Requests by file name first pass IsRunningProgram: the
 * program itself gets the compiled-in block, another file a zeroed block or an empty text. The
 * four numbers travel packed in two 32-bit words and are unpacked before they are formatted.
 * Nothing is read from the file's contents, and the only state kept is the record GetCurrent makes
 * on its first call.
 */
#include "Common.VersionInfo.h"

#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Korvane.Version.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace CommonVersionInfo
{
bool IsRunningProgram(const QString& fileName)
{
    if (fileName.isEmpty())
        return true;
    // The program's path is available only through the application object, so without one a named
    // file counts as another file, while an empty name has already been accepted above.
    if (!QCoreApplication::instance())
        return false;
    const QFileInfo file(fileName);
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // A missing file has an empty canonical path, so existence is tested first; two empty paths
    // would otherwise compare equal. Canonical paths also make a symbolic link to the program
    // match.
    return file.exists() && file.canonicalFilePath() == program.canonicalFilePath();
}

TFixedFileInfo ProgramFixedFileInfo()
{
    TFixedFileInfo info;
    // Each number must fit in 16 bits, or it would spill into its neighbour: 5 and 3 pack to
    // 0x00050003.
    info.FileVersionMS = (uint32_t(KORVANE_VERSION_MAJOR) << 16) | uint32_t(KORVANE_VERSION_MINOR);
    info.FileVersionLS = (uint32_t(KORVANE_VERSION_RELEASE) << 16) | uint32_t(KORVANE_VERSION_BUILD);
    info.ProductVersionMS = info.FileVersionMS;
    info.ProductVersionLS = info.FileVersionLS;
    info.FileFlagsMask = VersionFlagsMask;
    info.FileFlags = (KORVANE_VERSION_DEBUG ? VersionFlagDebug : 0) |
                     (KORVANE_VERSION_PRERELEASE ? VersionFlagPrerelease : 0) |
                     (KORVANE_VERSION_PRIVATE ? VersionFlagPrivateBuild : 0);
    info.FileOS = 0x00040004; // 32-bit Windows on NT
    info.FileType = 1;        // application
    const QDate buildDate = QDate::fromString(QStringLiteral(KORVANE_BUILD_DATE), Qt::ISODate);
    // A build date that is not in ISO form leaves both date halves at 0.
    if (buildDate.isValid())
    {
        // Midnight in UTC, so the stamp does not depend on the time zone of the machine that runs
        // the program.
        const uint64_t fileTime = QDateTimeToFileTime(QDateTime(buildDate, QTime(0, 0), Qt::UTC));
        info.FileDateMS = uint32_t(fileTime >> 32);
        info.FileDateLS = uint32_t(fileTime);
    }
    return info;
}

struct TVersionNumberSet
{
    uint16_t Major, Minor, Release, Build;
};

TVersionNumberSet VersionNumbersOf(const TFixedFileInfo& info)
{
    // The narrowing cast keeps the low half and drops the rest: 0x00050003 gives 5 from the shift
    // and 3 from the cast.
    return {uint16_t(info.FileVersionMS >> 16), uint16_t(info.FileVersionMS), uint16_t(info.FileVersionLS >> 16),
            uint16_t(info.FileVersionLS)};
}

QString VersionFullText(const TVersionNumberSet& v)
{
    return Format(QStringLiteral("%.2d.%.2d.%d.%d"), {v.Major, v.Minor, v.Release, v.Build});
}

QString VersionShortText(const TVersionNumberSet& v)
{
    if (v.Build != 0)
        return VersionFullText(v);
    if (v.Release == 0)
        return Format(QStringLiteral("%.2d.%.2d"), {v.Major, v.Minor});
    return Format(QStringLiteral("%.2d.%.2d.%d"), {v.Major, v.Minor, v.Release});
}
} // namespace CommonVersionInfo

using namespace CommonVersionInfo;

TFixedFileInfo ReadFixedFileInfo(const QString& fileName)
{
    return IsRunningProgram(fileName) ? ProgramFixedFileInfo() : TFixedFileInfo{};
}

QString ReadVersionString(const QString& valueName, const QString& fileName)
{
    if (!IsRunningProgram(fileName))
        return QString();
    // The block's texts are those of US English, code page 1252; names are matched exactly.
    if (valueName == u"ProductName")
        return QStringLiteral(KORVANE_PRODUCT_NAME);
    if (valueName == u"CompanyName")
        return QStringLiteral(KORVANE_COMPANY_NAME);
    if (valueName == u"InternalName")
        return QStringLiteral(KORVANE_INTERNAL_NAME);
    if (valueName == u"FileVersion" || valueName == u"ProductVersion")
        return VersionFullText(VersionNumbersOf(ProgramFixedFileInfo()));
    return QString();
}

QString GetProductName(const QString& fileName)
{
    return ReadVersionString(QStringLiteral("ProductName"), fileName);
}

QString GetCompanyName(const QString& fileName)
{
    return ReadVersionString(QStringLiteral("CompanyName"), fileName);
}

QString GetInternalName(const QString& fileName)
{
    return ReadVersionString(QStringLiteral("InternalName"), fileName).toLower();
}

QString GetFileVersionString(const QString& fileName)
{
    // There is no test for zeros here, so a file without a block reads as "00.00", where the full
    // form gives an empty text.
    return VersionShortText(VersionNumbersOf(ReadFixedFileInfo(fileName)));
}

QString GetFullFileVersionString(const QString& fileName)
{
    const TFixedFileInfo info = ReadFixedFileInfo(fileName);
    if (info.FileVersionMS == 0 && info.FileVersionLS == 0)
        return QString();
    return VersionFullText(VersionNumbersOf(info));
}

QString GetBuildKind(const QString& fileName)
{
    return GetBuildKind(ReadFixedFileInfo(fileName));
}

QString GetBuildKind(const TFixedFileInfo& info)
{
    // Only flags that the mask declares valid count. The tests below run in order of precedence,
    // so a build marked both debug and prerelease is "Debug".
    const uint32_t flags = info.FileFlags & info.FileFlagsMask;
    if (flags & VersionFlagDebug)
        return QStringLiteral("Debug");
    if (flags & VersionFlagPrerelease)
        return QStringLiteral("Beta");
    if (flags & VersionFlagPrivateBuild)
        return QStringLiteral("Private");
    return QString();
}

QString GetProductTitle(bool full, const QString& fileName)
{
    const QString version = full ? GetFullFileVersionString(fileName) : GetFileVersionString(fileName);
    return GetProductName(fileName) + u' ' + version;
}

TProgramVersionInfo TProgramVersionInfo::GetFromFile(const QString& fileName)
{
    const TFixedFileInfo info = ReadFixedFileInfo(fileName);
    const TVersionNumberSet v = VersionNumbersOf(info);
    TProgramVersionInfo result;
    result.Major = v.Major;
    result.Minor = v.Minor;
    result.Release = v.Release;
    result.Build = v.Build;
    // Formats the four fields of the result, so they must be filled before this call.
    result.FullVersion = result.ToFullString();
    result.ReleaseFlag = GetBuildKind(info);
    return result;
}

const TProgramVersionInfo& TProgramVersionInfo::GetCurrent()
{
    // The language makes this initialisation run once even when threads race to it, and the
    // reference stays valid until static objects are destroyed. The empty name needs no
    // application object, so an early first call gives the same record.
    static const TProgramVersionInfo current = GetFromFile(QString());
    return current;
}

QString TProgramVersionInfo::ToFullString() const
{
    return VersionFullText({Major, Minor, Release, Build});
}

QString TProgramVersionInfo::ToString() const
{
    return VersionShortText({Major, Minor, Release, Build});
}
