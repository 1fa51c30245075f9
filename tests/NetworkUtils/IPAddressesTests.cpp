/*
 * Checks the arithmetic on a single IPv4 address and mask, and the listing of the local machine's
 * addresses. The listing tests replace the local host source with a fake one, describe its
 * adapters and then enumerate, so the results do not depend on the machine running them. The
 * source is shared by the whole process, which is why the fixture puts the previous one back after
 * each test.
 */
#include <gtest/gtest.h>

#include "IPAddresses.h"
#include "NetworkUtils.LocalHost.h"
#include "TestSupport.h"

class TIPAddressesFakeHost : public ILocalHostSource
{
public:
    QList<TAdapterAddress> Adapters;
    TLocalHostNames ReadNames() override { return {}; }
    QList<TAdapterAddress> ReadAdapterAddresses() override { return Adapters; }
};

class LocalIPAddresses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHost = std::make_shared<TIPAddressesFakeHost>();
        FPrevious = SetLocalHostSource(FHost);
    }
    void TearDown() override { SetLocalHostSource(FPrevious); }

    // The local host information is cached, so it has to be invalidated after the adapters change;
    // otherwise the enumeration could still see the picture read earlier.
    void Describe(QList<TAdapterAddress> adapters)
    {
        FHost->Adapters = std::move(adapters);
        InvalidateLocalHostInfo();
    }

    std::shared_ptr<TIPAddressesFakeHost> FHost;
    std::shared_ptr<ILocalHostSource> FPrevious;
};

namespace
{
// The structure's fields start with the adapter, while this helper takes the address first and
// lets the adapter default to an empty name.
TIPAddressInfo AddressInfo(const char* address, const char* mask, const char* adapter = "")
{
    return {QString::fromLatin1(adapter), QString::fromLatin1(address), QString::fromLatin1(mask), 0};
}
} // namespace

TEST(IPAddressInfo, ValidityNetworkAndBroadcast)
{
    struct TCase
    {
        const char* Address;
        const char* Mask;
        bool Valid;
        const char* Network;
        const char* Broadcast;
    };
    const TCase cases[] = {
        {"192.168.1.23", "255.255.255.0", true, "192.168.1.0", "192.168.1.255"},
        {"10.20.30.40", "255.255.240.0", true, "10.20.16.0", "10.20.31.255"},
        {"172.16.4.2", "255.255.255.255", true, "172.16.4.2", "172.16.4.2"},
        {"10.1.2.3", "255.0.255.0", false, "10.0.2.0", "10.255.2.255"}, // holes in the mask
        {"10.1.2.3", "0.0.0.0", false, "0.0.0.0", "255.255.255.255"},
        {"10.1.2.256", "255.255.255.0", false, "", ""},
        {"10.1.2", "255.255.255.0", false, "", ""},
        {"10.1.2.3", "255.255.255.x", false, "", ""},
        {"", "255.255.255.0", false, "", ""},
    };
    for (const TCase& c : cases)
    {
        const TIPAddressInfo info = AddressInfo(c.Address, c.Mask);
        EXPECT_EQ(info.IsValid(), c.Valid) << c.Address << "/" << c.Mask;
        EXPECT_EQ(info.GetNetworkAddress(), QString::fromLatin1(c.Network)) << c.Address << "/" << c.Mask;
        EXPECT_EQ(info.GetBroadcastAddress(), QString::fromLatin1(c.Broadcast)) << c.Address << "/" << c.Mask;
    }
}

TEST(IPAddressInfo, ToStringNamesTheAdapterOnlyWhenKnown)
{
    EXPECT_EQ(AddressInfo("10.0.0.5", "255.0.0.0", "eth0").ToString(), QStringLiteral("10.0.0.5/255.0.0.0 (eth0)"));
    EXPECT_EQ(AddressInfo("10.0.0.5", "255.0.0.0").ToString(), QStringLiteral("10.0.0.5/255.0.0.0"));
}

TEST_F(LocalIPAddresses, EnumeratesTheLocalPictureInAdapterOrder)
{
    // Neighbouring rows with the same name form one adapter. tun0 shows that several addresses are
    // kept, and wlan0 that a bad first address also drops the good one after it.
    Describe({{QStringLiteral("192.168.1.23"), QStringLiteral("255.255.255.0"), QStringLiteral("eth0")},
              {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), QStringLiteral("eth1")},
              {QStringLiteral("10.8.0.1"), QStringLiteral("255.255.0.0"), QStringLiteral("tun0")},
              {QStringLiteral("10.9.0.1"), QStringLiteral("255.255.0.0"), QStringLiteral("tun0")},
              {QStringLiteral("bogus"), QStringLiteral("255.0.0.0"), QStringLiteral("wlan0")},
              {QStringLiteral("10.10.0.1"), QStringLiteral("255.0.0.0"), QStringLiteral("wlan0")},
              {QStringLiteral("172.16.4.2"), QStringLiteral("255.255.0.0"), QString(140, u'n')}});
    // Capturing starts before the enumeration and at debug level, because the lines checked below
    // are debug messages.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    const std::unique_ptr<TIPAddressEnumerator> addresses = GetLocalIPAddresses();
    QStringList listed;
    // Only the first four letters of the adapter name are compared, which keeps the 140-letter
    // name readable as "nnnn"; its length is checked separately.
    for (const TIPAddressInfo& info : *addresses)
        listed << info.IPAddress + u' ' + info.IPMask + u' ' + info.AdapterName.left(4);
    EXPECT_EQ(
        listed,
        QStringList({QStringLiteral("192.168.1.23 255.255.255.0 eth0"), QStringLiteral("10.8.0.1 255.255.0.0 tun0"),
                     QStringLiteral("10.9.0.1 255.255.0.0 tun0"), QStringLiteral("172.16.4.2 255.255.0.0 nnnn")}))
        << "0.0.0.0 is skipped; an address that does not parse ends its adapter's list";
    // The 140-letter name comes back cut to 132 characters.
    EXPECT_EQ(addresses->GetItem(3).AdapterName.size(), 132);
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG IPAddresses Found 4 adapters with 4 IP addresses")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG IPAddresses Enumerated 4 local IP addresses")));

    EXPECT_EQ(addresses->Count(), 4);
    // Valid indexes run from 0 to Count() - 1, so with four items both 4 and -1 must throw rather
    // than return an item.
    EXPECT_THROW(addresses->GetItem(4), EArgumentOutOfRangeException);
    EXPECT_THROW(addresses->GetItem(-1), EArgumentOutOfRangeException);
    addresses->Clear();
    EXPECT_TRUE(addresses->IsEmpty());
}

TEST_F(LocalIPAddresses, NoAdaptersGivesAnEmptyList)
{
    Describe({});
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TIPAddressEnumerator addresses;
    addresses.Enumerate();
    EXPECT_TRUE(addresses.IsEmpty());
    EXPECT_TRUE(log.Finish().contains(QStringLiteral("DEBUG IPAddresses No network adapters found")));
}
