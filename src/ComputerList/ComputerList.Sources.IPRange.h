// Discovery of the live addresses of an IPv4 range, probed in parallel on the thread pool.
#pragma once

#include "ComputerList.Sources.Base.h"

enum class TIPRangeGroupNaming
{
    gnNone,
    gnRange,
    gnSubnet,
};

enum class TIPRangeSubnetMask
{
    smClass24,
    smClass16,
    smClass8,
};

enum class TIPRangeSubnetFormat
{
    sfWildcard,
    sfCIDR,
};

class TComputerSourceIPRange : public TComputerSourceBase
{
public:
    static TSourceID GetSourceID() { return TSourceID::sidIPRange; }
    static QString GetDisplayName();
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override;
    // Under the loopback rule (KORVANE_NETWORK=loopback) a range with addresses outside 127.0.0.0/8 is told as one
    // this run cannot reach.
    QString ReachNote() const override;

    const QString& StartIP() const { return FStartIP; }
    void SetStartIP(const QString& value) { FStartIP = value; }
    const QString& StopIP() const { return FStopIP; }
    void SetStopIP(const QString& value) { FStopIP = value; }
    bool ResolveNames() const { return FResolveNames; }
    void SetResolveNames(bool value) { FResolveNames = value; }
    bool OnlyLive() const { return FOnlyLive; }
    void SetOnlyLive(bool value) { FOnlyLive = value; }
    TIPRangeGroupNaming GroupNaming() const { return FGroupNaming; }
    void SetGroupNaming(TIPRangeGroupNaming value) { FGroupNaming = value; }
    TIPRangeSubnetMask SubnetMask() const { return FSubnetMask; }
    void SetSubnetMask(TIPRangeSubnetMask value) { FSubnetMask = value; }
    TIPRangeSubnetFormat SubnetFormat() const { return FSubnetFormat; }
    void SetSubnetFormat(TIPRangeSubnetFormat value) { FSubnetFormat = value; }

private:
    QString FStartIP;
    QString FStopIP;
    bool FResolveNames = true;
    bool FOnlyLive = true;
    TIPRangeGroupNaming FGroupNaming = TIPRangeGroupNaming::gnSubnet;
    TIPRangeSubnetMask FSubnetMask = TIPRangeSubnetMask::smClass24;
    TIPRangeSubnetFormat FSubnetFormat = TIPRangeSubnetFormat::sfWildcard;
};

// The group an address is proposed under: none, the range as typed, or the address's subnet.
QString IPRangeGroupName(const QString& address, const QString& startText, const QString& stopText,
                         TIPRangeGroupNaming naming, TIPRangeSubnetMask mask, TIPRangeSubnetFormat format);
