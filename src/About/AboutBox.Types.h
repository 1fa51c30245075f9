// The About box's values: the product's version information and a one-line description of the system.
#pragma once

#include "Common.DateTime.h"

#include <QString>

#include <cstdint>

struct TProductInfo
{
    QString Name;
    QString ShortName; // lower-case internal name, the product key of the product page
    QString Version;
    QString ReleaseFlag; // "Debug", "Beta", "Private" or empty
    TDateTime BuildDate = 0;
    QString CompanyName;
    QString WebsiteURL; // base address of the product page

    static TProductInfo Create() { return TProductInfo(); }
    // Version, then a blank and the release flag when there is one.
    QString GetVersionString() const;
    // "© <current year> <company>".
    QString GetCopyright() const;
    // "<website>?product=<short name>&version=<version>", values as they stand.
    QString GetProductPageURL() const;
};

enum class TSystemArchitecture : uint8_t
{
    saUnknown,
    sa32Bit,
    sa64Bit,
    saARM,
    saARM64
};

// "32-bit", "64-bit", "ARM", "ARM64"; "Unknown" for anything else.
QString ArchitectureName(TSystemArchitecture architecture);

struct TAboutSystemInfo
{
    QString OSName = QStringLiteral("Linux");
    uint32_t BuildNumber = 0; // 0 when unavailable
    TSystemArchitecture Architecture = TSystemArchitecture::saUnknown;

    static TAboutSystemInfo Create() { return TAboutSystemInfo(); }
    // "Debian GNU/Linux 12 (bookworm) · 64-bit", with " (Build n)" after the name when the build is known.
    QString ToString() const;
};
