// Registers the discovery sources with TSourceRegistry. Called once at start-up rather than from each
// source unit's static initialisation, which the linker may drop from a static library.
#pragma once

// Registers in the order the discovery wizard lists the sources: Network, Active Directory, IP Range,
// Hyper-V, RDS, SCCM, WSUS (those that exist). Calling it again changes nothing.
void RegisterComputerSources();
