// Discovery through the network browse list: the visible domains and workgroups first, then the
// servers of the selected kinds in each of them, proposed with their domain as the group.
#pragma once

#include "ComputerList.Sources.Base.h"

#include <cstdint>

enum class TNetworkServerType
{
    nstWorkstation,
    nstServer,
    nstSQLServer,
    nstDomainController,
    nstBackupDC,
    nstTerminalServer,
};

// A set of server types.
class TNetworkServerTypes
{
public:
    TNetworkServerTypes() = default;
    TNetworkServerTypes(std::initializer_list<TNetworkServerType> types)
    {
        for (TNetworkServerType type : types)
            Include(type);
    }
    static TNetworkServerTypes All();

    void Include(TNetworkServerType type) { FBits |= Bit(type); }
    bool Contains(TNetworkServerType type) const { return (FBits & Bit(type)) != 0; }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TNetworkServerTypes& other) const = default;

private:
    static uint32_t Bit(TNetworkServerType type) { return 1u << static_cast<uint32_t>(type); }
    uint32_t FBits = 0;
};

// The browse-list type mask of a set: the bits of its members, every type for the empty set.
uint32_t NetworkServerTypeMask(const TNetworkServerTypes& types);

class TComputerSourceNetwork : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidNetwork; }
    static QString GetDisplayName();
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;

    const TNetworkServerTypes& ServerTypes() const { return FServerTypes; }
    void SetServerTypes(const TNetworkServerTypes& value) { FServerTypes = value; }

private:
    TNetworkServerTypes FServerTypes = TNetworkServerTypes::All();
};
