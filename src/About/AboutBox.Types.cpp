/*
 * Joins the About box's stored values into the strings it displays, built anew at each call.
 */
#include "AboutBox.Types.h"

#include "Common.Format.h"

QString TProductInfo::GetVersionString() const
{
    // Version "1.2" with flag "Beta" gives "1.2 Beta"; without a flag there is no trailing blank.
    return ReleaseFlag.isEmpty() ? Version : Version + u' ' + ReleaseFlag;
}

QString TProductInfo::GetCopyright() const
{
    // The year is read from the local clock at the call, not from BuildDate.
    return Format(QStringLiteral("%s %d %s"), {QStringLiteral("\u00A9"), LocalNow().date().year(), CompanyName});
}

QString TProductInfo::GetProductPageURL() const
{
    return Format(QStringLiteral("%s?product=%s&version=%s"), {WebsiteURL, ShortName, Version});
}

QString ArchitectureName(TSystemArchitecture architecture)
{
    switch (architecture)
    {
    case TSystemArchitecture::sa32Bit:
        return QStringLiteral("32-bit");
    case TSystemArchitecture::sa64Bit:
        return QStringLiteral("64-bit");
    case TSystemArchitecture::saARM:
        return QStringLiteral("ARM");
    case TSystemArchitecture::saARM64:
        return QStringLiteral("ARM64");
    default:
        return QStringLiteral("Unknown");
    }
}

QString TAboutSystemInfo::ToString() const
{
    QString text = OSName;
    // A build number of 0 adds nothing, so the name is followed directly by the dot and the
    // architecture.
    if (BuildNumber != 0)
        text += Format(QStringLiteral(" (Build %d)"), {BuildNumber});
    return text + QStringLiteral(" \u00B7 ") + ArchitectureName(Architecture);
}
