/*
 * Passes the seven discovery source classes to TSourceRegistry, each described by SourceClassOf,
 * so that the registry can offer them.
 */
#include "ComputerList.Sources.Registration.h"

#include "ComputerList.Sources.ActiveDirectory.h"
#include "ComputerList.Sources.HyperV.h"
#include "ComputerList.Sources.IPRange.h"
#include "ComputerList.Sources.Network.h"
#include "ComputerList.Sources.RDS.h"
#include "ComputerList.Sources.SCCM.h"
#include "ComputerList.Sources.WSUS.h"

void RegisterComputerSources()
{
    // A new source needs its header above and a line here; where the line stands decides its place
    // in the wizard.
    TSourceRegistry::Register(SourceClassOf<TComputerSourceNetwork>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceActiveDirectory>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceIPRange>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceHyperV>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceRDS>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceSCCM>());
    TSourceRegistry::Register(SourceClassOf<TComputerSourceWSUS>());
}
