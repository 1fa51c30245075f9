// The machine's IPv4 addresses per network adapter, as the discovery of address ranges offers them.
#pragma once

#include "Common.Exception.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

struct TIPAddressInfo
{
    QString AdapterName; // the adapter's description, at most 132 characters
    QString IPAddress;
    QString IPMask;
    uint32_t Context = 0; // the system's context value of the address entry (0 where the system has none)

    // Address and mask parse, and the mask is non-zero with its one-bits contiguous from the top.
    bool IsValid() const;
    // "address/mask (adapter)", or "address/mask" without an adapter name.
    QString ToString() const;
    // Address AND mask; empty when either does not parse.
    QString GetNetworkAddress() const;
    // Address OR NOT mask; empty when either does not parse.
    QString GetBroadcastAddress() const;
};

class TIPAddressEnumerator
{
public:
    using TAddressList = QList<TIPAddressInfo>;

    // Refills the list from the local-host picture, in adapter order.
    void Enumerate();
    void Clear();
    int Count() const;
    bool IsEmpty() const;
    // Throws EArgumentOutOfRangeException for an index outside the list.
    const TIPAddressInfo& GetItem(int index) const;
    const TAddressList& Addresses() const { return FAddresses; }
    TAddressList::const_iterator begin() const { return FAddresses.cbegin(); }
    TAddressList::const_iterator end() const { return FAddresses.cend(); }

private:
    TAddressList FAddresses;
};

// Enumerates the local addresses into a new enumerator owned by the caller; logs and rethrows a failure.
std::unique_ptr<TIPAddressEnumerator> GetLocalIPAddresses();
