/*
 * Collects site server, site code and the inactive-client option, and writes them to a
 * TComputerSourceSCCM when ApplyToSource is called.
 */
#include "ComputerList.Sources.SCCM.Frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ComputerList.Sources.SCCM.h"

TSCCMSourceFrame::TSCCMSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Query SCCM/MECM database via WMI. Requires access to site server."))
{
    setObjectName(QStringLiteral("SCCMSourceFrame"));
    FServer = AddEdit(QStringLiteral("Server"), QStringLiteral("edtServer"), QStringLiteral("localhost"));
    FSiteCode = AddEdit(QStringLiteral("Site code"), QStringLiteral("edtSiteCode"), QStringLiteral("PS1"));
    FIncludeInactive =
        AddCheck(QStringLiteral("Include inactive clients"), QStringLiteral("chkIncludeInactive"), false);
    FrameLayout()->addStretch();
}

void TSCCMSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    auto& sccm = SourceAs<TComputerSourceSCCM>(source);
    // Server and site code go over as typed, even when empty; the defaults for empty values are
    // filled in by the source in StartDiscovery, so they need no handling here.
    sccm.SetServer(FServer->text());
    sccm.SetSiteCode(FSiteCode->text());
    sccm.SetIncludeInactive(FIncludeInactive->isChecked());
}

#include "moc_ComputerList.Sources.SCCM.Frame.cpp"
