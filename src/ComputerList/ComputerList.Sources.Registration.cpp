#include "ComputerList.Sources.Registration.h"

#include "ComputerList.Sources.IPRange.h"

void RegisterComputerSources()
{
    TSourceRegistry::Register(SourceClassOf<TComputerSourceIPRange>());
}
