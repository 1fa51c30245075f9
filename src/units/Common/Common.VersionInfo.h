// The program's version block (product, company, internal name, version numbers, build kind) and
// the texts made from it. The running program's block is compiled in from Korvane.Version.h; any
// other file has none and reads as zeros and empty texts.
#pragma once

#include <QString>

#include <cstdint>

// Flags of the fixed block, as the build kind reads them.
constexpr uint32_t VersionFlagDebug = 0x01;
constexpr uint32_t VersionFlagPrerelease = 0x02;
constexpr uint32_t VersionFlagPrivateBuild = 0x08;
constexpr uint32_t VersionFlagsMask = 0x3F;

// The fixed version block of a file.
struct TFixedFileInfo
{
    uint32_t FileVersionMS = 0; // major << 16 | minor
    uint32_t FileVersionLS = 0; // release << 16 | build
    uint32_t ProductVersionMS = 0;
    uint32_t ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0;
    uint32_t FileType = 0;
    uint32_t FileSubtype = 0;
    uint32_t FileDateMS = 0; // FILETIME of the build date, high and low halves
    uint32_t FileDateLS = 0;
};

// An empty file name means the running program.
TFixedFileInfo ReadFixedFileInfo(const QString& fileName = QString());
// A text of the version block ("ProductName", "CompanyName", "InternalName", "FileVersion",
// "ProductVersion"); empty when missing.
QString ReadVersionString(const QString& valueName, const QString& fileName = QString());
QString GetProductName(const QString& fileName = QString());
QString GetCompanyName(const QString& fileName = QString());
// The internal name in lower case.
QString GetInternalName(const QString& fileName = QString());
// "05.03", "05.03.2" or "05.03.0.117".
QString GetFileVersionString(const QString& fileName = QString());
// "05.03.0.0"; empty when all four numbers are 0.
QString GetFullFileVersionString(const QString& fileName = QString());
// "Debug", "Beta", "Private" or empty.
QString GetBuildKind(const QString& fileName = QString());
QString GetBuildKind(const TFixedFileInfo& info);
// Product name, a blank and the full or the short version text.
QString GetProductTitle(bool full, const QString& fileName = QString());

struct TProgramVersionInfo
{
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
    QString FullVersion;
    QString ReleaseFlag;

    static TProgramVersionInfo GetFromFile(const QString& fileName);
    // The running program's record, read once.
    static const TProgramVersionInfo& GetCurrent();

    // "%.2d.%.2d.%d.%d" of the four numbers.
    QString ToFullString() const;
    // The short text, by the rule of GetFileVersionString.
    QString ToString() const;
};
