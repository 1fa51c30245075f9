// The remote registry of the simulated farm's servers (the IRegistryApi facet).
//
// Each server's HKEY_LOCAL_MACHINE holds the key "HARDWARE\RESOURCEMAP\System Resources\Physical
// Memory" (and the keys above it) with the value ".Translated": a REG_RESOURCE_LIST generated from
// the server's physical memory. An unknown, down or unreachable server answers 53; failures (2, 5,
// 53, ...) are injected with the RegistryConnect, RegistryOpenKey and RegistryQueryValue calls.
// This machine's hive (no machine name, or the predefined HKEY_LOCAL_MACHINE) is LocalRegistryApi's.
#pragma once

#include "Platform.Registry.h"
#include "Sim.Farm.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sim
{
// A resource list of one full descriptor whose memory descriptors add up to bytes: ranges below
// 4 GiB as memory (type 3), the rest as large memory (type 7) in units of 2^32, 2^16 or 2^8 bytes
// (flags 0x800, 0x400, 0x200) and, for what is left, in bytes.
std::vector<uint8_t> PhysicalMemoryResourceList(uint64_t bytes);

class SimRegistryApi : public LocalRegistryApi
{
public:
    explicit SimRegistryApi(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    uint32_t ConnectRegistry(const std::u16string& machine, RegKey hive, RegKey& key) override;
    uint32_t OpenKey(RegKey parent, const std::u16string& subKey, uint32_t access, RegKey& key) override;
    uint32_t QueryValue(RegKey key, const std::u16string& valueName, uint32_t& type, std::vector<uint8_t>* data,
                        uint32_t& size) override;
    uint32_t CloseKey(RegKey key) override;

    size_t OpenKeyCount() const;

private:
    struct RemoteKey
    {
        std::u16string Server;
        std::u16string Path; // below HKEY_LOCAL_MACHINE, folded; empty for the root
    };
    bool Find(RegKey key, RemoteKey& remote) const;

    std::shared_ptr<SimFarm> FFarm;
    mutable std::mutex FLock;
    std::map<RegKey, RemoteKey> FKeys;
};
} // namespace platform::sim
