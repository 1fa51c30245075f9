/*
 * Lets the user pick which kinds of server the network browse asks for and hands the choice to the
 * source. The constructor builds two radio buttons and a check box per kind, and UpdateTypeChecks
 * keeps the boxes enabled just while the narrower choice is active. ApplyToSource reads the
 * widgets back into a set of types; the frame keeps no copy of the choice besides the widgets.
 */
#include "ComputerList.Sources.Network.Frame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ComputerList.Sources.Network.h"
#include "LangChanger.Core.h"

TNetworkSourceFrame::TNetworkSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Browse Windows Network using NetBIOS. Works best with legacy "
                                             "protocols enabled."))
{
    setObjectName(QStringLiteral("NetworkSourceFrame"));
    FAllTypes = new QRadioButton(TLangChanger::T(QStringLiteral("All computer types")), this);
    FAllTypes->setObjectName(QStringLiteral("rbAllTypes"));
    // Both radio buttons share one parent, so Qt keeps them exclusive: checking one clears the
    // other.
    FAllTypes->setChecked(true);
    FOnlyTypes = new QRadioButton(TLangChanger::T(QStringLiteral("Only selected types")), this);
    FOnlyTypes->setObjectName(QStringLiteral("rbOnlyTypes"));
    Form()->addRow(FAllTypes);
    Form()->addRow(FOnlyTypes);
    FDomainControllers = AddCheck(QStringLiteral("Domain controllers"), QStringLiteral("chkDomainControllers"), true);
    FServers = AddCheck(QStringLiteral("Servers"), QStringLiteral("chkServers"), true);
    FTerminalServers = AddCheck(QStringLiteral("Terminal servers"), QStringLiteral("chkTerminalServers"), true);
    FSQLServers = AddCheck(QStringLiteral("SQL servers"), QStringLiteral("chkSQLServers"), true);
    FWorkstations = AddCheck(QStringLiteral("Workstations"), QStringLiteral("chkWorkstations"), true);
    for (QCheckBox* check : {FDomainControllers, FServers, FTerminalServers, FSQLServers, FWorkstations})
        check->setContentsMargins(20, 0, 0, 0);
    FrameLayout()->addStretch();
    connect(FAllTypes, &QRadioButton::clicked, this, [this] { UpdateTypeChecks(); });
    connect(FOnlyTypes, &QRadioButton::clicked, this, [this] { UpdateTypeChecks(); });
    // QRadioButton emits clicked for user action but not for setChecked, so the starting state
    // needs this direct call.
    UpdateTypeChecks();
}

void TNetworkSourceFrame::UpdateTypeChecks()
{
    // Disabling a box leaves its tick alone, so an earlier selection returns when the user goes
    // back to selected types.
    for (QCheckBox* check : {FDomainControllers, FServers, FTerminalServers, FSQLServers, FWorkstations})
        check->setEnabled(FOnlyTypes->isChecked());
}

void TNetworkSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    auto& network = SourceAs<TComputerSourceNetwork>(source);
    if (FAllTypes->isChecked())
    {
        network.SetServerTypes(TNetworkServerTypes::All());
        return;
    }
    // With no box ticked the set stays empty, which NetworkServerTypeMask turns into SV_TYPE_ALL.
    TNetworkServerTypes types;
    if (FDomainControllers->isChecked())
    {
        // One box stands for two types, as primary and backup controllers have separate bits in
        // the browse mask.
        types.Include(TNetworkServerType::nstDomainController);
        types.Include(TNetworkServerType::nstBackupDC);
    }
    if (FServers->isChecked())
        types.Include(TNetworkServerType::nstServer);
    if (FTerminalServers->isChecked())
        types.Include(TNetworkServerType::nstTerminalServer);
    if (FSQLServers->isChecked())
        types.Include(TNetworkServerType::nstSQLServer);
    if (FWorkstations->isChecked())
        types.Include(TNetworkServerType::nstWorkstation);
    network.SetServerTypes(types);
}

#include "moc_ComputerList.Sources.Network.Frame.cpp"
