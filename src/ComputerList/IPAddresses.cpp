/*
 * Collects the machine's IPv4 addresses and derives network and broadcast addresses from them.
 * GetLocalIPAddresses creates an enumerator and runs Enumerate, which replaces the list with
 * entries taken from GetLocalHostInfo; until then the list is empty. TIPAddressInfo keeps address
 * and mask as text and parses them anew for each question, so a mask that does not parse is
 * noticed only when IsValid or a derived address is asked for.
 */
#include "IPAddresses.h"

#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.LocalHost.h"
#include "NetworkUtils.Winsock.h"

#include <QSet>

namespace IPAddressesUnit
{
const QString LogCategory = QStringLiteral("IPAddresses");
constexpr int MaxAdapterNameLength = 132;

// Four dot-separated integers of 0 to 255, the most significant first.
bool ParseAddress(const QString& text, uint32_t& value)
{
    // On failure value is left untouched, which is why the callers start it at 0.
    if (!IsValidIPv4(text))
        return false;
    value = IPv4ToCardinal(text);
    return true;
}
} // namespace IPAddressesUnit

using namespace IPAddressesUnit;

bool TIPAddressInfo::IsValid() const
{
    uint32_t address = 0;
    uint32_t mask = 0;
    if (!ParseAddress(IPAddress, address) || !ParseAddress(IPMask, mask) || mask == 0)
        return false;
    const uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

QString TIPAddressInfo::ToString() const
{
    if (AdapterName.isEmpty())
        return IPAddress + u'/' + IPMask;
    return IPAddress + u'/' + IPMask + QStringLiteral(" (") + AdapterName + u')';
}

QString TIPAddressInfo::GetNetworkAddress() const
{
    uint32_t address = 0;
    uint32_t mask = 0;
    // Parsing is enough here; IsValid is not asked, so a mask with gaps still gives a result.
    if (!ParseAddress(IPAddress, address) || !ParseAddress(IPMask, mask))
        return {};
    return CardinalToIPv4(address & mask);
}

QString TIPAddressInfo::GetBroadcastAddress() const
{
    uint32_t address = 0;
    uint32_t mask = 0;
    if (!ParseAddress(IPAddress, address) || !ParseAddress(IPMask, mask))
        return {};
    return CardinalToIPv4(address | ~mask);
}

void TIPAddressEnumerator::Enumerate()
{
    LogDebug(LogCategory, QStringLiteral("Enumerating network adapters..."));
    // Emptied before the system is asked, so a failure or an empty answer leaves no old addresses
    // behind.
    Clear();
    // The local-host picture already leaves out loopback, empty and 0.0.0.0 addresses.
    const TLocalHostInfo host = GetLocalHostInfo();
    if (host.Interfaces.isEmpty())
    {
        LogDebug(LogCategory, QStringLiteral("No network adapters found"));
        return;
    }
    QSet<QString> adapters;
    QString abandonedAdapter;
    bool abandoned = false;
    for (const TNetworkInterface& item : host.Interfaces)
    {
        // Counted before any entry is skipped, so the logged number includes adapters that
        // contribute no address.
        adapters.insert(item.AdapterName);
        // An address that does not parse ends the walk through that adapter's addresses.
        if (abandoned && item.AdapterName == abandonedAdapter)
            continue;
        uint32_t value = 0;
        if (!TryParseIPv4(item.IP, value))
        {
            abandoned = true;
            // Remembering one name is enough while an adapter's entries stand next to each other.
            // Addresses already taken from that adapter stay in the list.
            abandonedAdapter = item.AdapterName;
            continue;
        }
        if (value == 0)
            continue;
        TIPAddressInfo info;
        info.AdapterName = item.AdapterName.left(MaxAdapterNameLength);
        info.IPAddress = item.IP;
        // Copied without parsing; only the address was checked above.
        info.IPMask = item.Mask;
        FAddresses.append(info);
    }
    LogDebug(LogCategory, QStringLiteral("Found %d adapters with %d IP addresses"),
             {static_cast<int>(adapters.size()), static_cast<int>(FAddresses.size())});
}

void TIPAddressEnumerator::Clear()
{
    FAddresses.clear();
}

int TIPAddressEnumerator::Count() const
{
    return static_cast<int>(FAddresses.size());
}

bool TIPAddressEnumerator::IsEmpty() const
{
    return FAddresses.isEmpty();
}

const TIPAddressInfo& TIPAddressEnumerator::GetItem(int index) const
{
    if (index < 0 || index >= FAddresses.size())
        throw EArgumentOutOfRangeException(
            QStringLiteral("Address index %1 is outside the list of %2").arg(index).arg(FAddresses.size()));
    return FAddresses.at(index);
}

std::unique_ptr<TIPAddressEnumerator> GetLocalIPAddresses()
{
    try
    {
        auto enumerator = std::make_unique<TIPAddressEnumerator>();
        enumerator->Enumerate();
        LogDebug(LogCategory, QStringLiteral("Enumerated %d local IP addresses"), {enumerator->Count()});
        return enumerator;
    }
    catch (const Exception& error)
    {
        LogError(LogCategory, TLangChanger::T(QStringLiteral("Couldn't enumerate local IP addresses: %s")),
                 {error.Message()});
        // A bare throw passes on the original exception object, so callers can still catch its
        // derived type.
        throw;
    }
}
