// The roles of farm servers as the discovery reads them: WMI classes with a condition, the
// update-services database and its connection strings.
#include <gtest/gtest.h>

#include "Platform.SqlClient.h"
#include "Platform.Wmi.h"
#include "Serializers.FarmFile.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

using namespace platform;
using namespace platform::sim;

namespace
{
std::shared_ptr<SimFarm> RolesFarm()
{
    std::string error;
    // The data is shaped for the queries below: a.corp appears twice so that DISTINCT has
    // something to merge, and b.corp has no address and last synchronised 2880 minutes, two days,
    // ago.
    auto farm = FarmFile::ParseFarm(R"({ "servers": [ { "name": "HV01", "users": 0, "dynamic": false,
        "roles": { "hyperV": [ { "name": "VM1" }, { "name": "VM2", "enabledState": 3 } ],
                   "updateServices": [ { "fullDomainName": "a.corp", "ipAddress": "10.0.0.1" },
                                       { "fullDomainName": "a.corp", "ipAddress": "10.0.0.1" },
                                       { "fullDomainName": "b.corp", "lastSyncMinutesAgo": 2880 } ] } } ] })",
                                    error);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(farm) << error;
    return farm;
}
} // namespace

TEST(SimRoles, ConnectionStringsSplitIntoTrimmedLowerCaseKeys)
{
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    // A separator inside quotes does not split, and a doubled quote stands for one: 'a;b''c' gives
    // a;b'c. Parts without an equals sign or without a key are dropped.
    const std::pair<std::u16string, Pairs> cases[] = {
        {u"Provider=SQLOLEDB; Server=.\\SQLEXPRESS ;Database=SUSDB",
         {{u"provider", u"SQLOLEDB"}, {u"server", u".\\SQLEXPRESS"}, {u"database", u"SUSDB"}}},
        {u"Password='a;b''c'; User ID = u ", {{u"password", u"a;b'c"}, {u"user id", u"u"}}},
        {u"junk; =x; Data Source=\"h\"\"1\"", {{u"data source", u"h\"1"}}},
        {u"", {}},
    };
    for (const auto& [text, pairs] : cases)
        EXPECT_EQ(ParseConnectionString(text), pairs);
}

TEST(SimRoles, WmiConditionSelectsObjectsAndRolesDecideTheNamespaces)
{
    SimFarmInstallation install(RolesFarm());
    std::shared_ptr<IWmiServices> services;
    ASSERT_EQ(WmiApi()->ConnectServer({u"HV01", u"root\\virtualization\\v2", {}, {}}, services), S_OK);
    std::vector<WmiObject> objects;
    ASSERT_EQ(
        services->ExecQuery(u"SELECT ElementName FROM Msvm_ComputerSystem WHERE Caption = 'virtual machine'", objects),
        S_OK);
    ASSERT_EQ(objects.size(), 2u);
    // Property names are found whatever their case: the query asked for ElementName.
    EXPECT_EQ(std::get<std::u16string>(*objects[1].Property(u"elementname")), u"VM2");
    // Uses the same vector again, so a count of 3 also shows that a query replaces earlier results
    // instead of adding to them.
    ASSERT_EQ(services->ExecQuery(u"SELECT * FROM Msvm_ComputerSystem", objects), S_OK);
    EXPECT_EQ(objects.size(), 3u); // the host itself too
    // An open quote, an unknown property and a condition without a comparison are errors, not
    // empty results.
    for (const char16_t* bad :
         {u"SELECT * FROM Msvm_ComputerSystem WHERE Caption = 'x",
          u"SELECT * FROM Msvm_ComputerSystem WHERE Nope = 'x'", u"SELECT * FROM Msvm_ComputerSystem WHERE Caption"})
        EXPECT_EQ(services->ExecQuery(bad, objects), WBEM_E_INVALID_QUERY) << FromU16(bad);
    // The server has no role that would bring this namespace, so connecting to it fails.
    EXPECT_EQ(WmiApi()->ConnectServer({u"HV01", u"root\\cimv2\\rdms", {}, {}}, services), WBEM_E_INVALID_NAMESPACE);
}

TEST(SimRoles, UpdateServicesDatabaseAnswersTheComputerQueryOnly)
{
    SimFarmInstallation install(RolesFarm());
    std::shared_ptr<ISqlConnection> connection;
    std::u16string error;
    EXPECT_FALSE(SqlClientApi()->Open(u"Server=.\\SQLEXPRESS;Database=SUSDB", 5, connection, error));
    EXPECT_FALSE(SqlClientApi()->Open(u"Server=NOSUCH;Database=SUSDB", 5, connection, error));
    // The protocol prefix, the instance and the port are set aside to find the host hv01, and the
    // case of the database name does not matter.
    ASSERT_TRUE(SqlClientApi()->Open(u"Server=tcp:hv01\\WSUS,1433;Database=susdb", 5, connection, error))
        << FromU16(error);
    SqlResult result;
    // The double space and the line break show that spacing does not decide whether the query is
    // recognised.
    ASSERT_TRUE(connection->Query(u"SELECT  DISTINCT c.FullDomainName, c.IPAddress FROM tbComputerTarget c\n"
                                  u"WHERE c.FullDomainName IS NOT NULL",
                                  result, error));
    ASSERT_EQ(result.Rows.size(), 2u); // the repeated row once
    // The second row is b.corp, whose missing address comes back as a null value.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result.Rows[1][1]));
    ASSERT_TRUE(connection->Query(u"SELECT DISTINCT c.FullDomainName, c.IPAddress FROM tbComputerTarget c WHERE "
                                  u"c.FullDomainName IS NOT NULL AND c.LastSyncTime >= DATEADD(day, -1, GETDATE())",
                                  result, error));
    // Two days is outside the one-day limit, so b.corp drops out; a.corp, given without a time,
    // counts as recent.
    EXPECT_EQ(result.Rows.size(), 1u);
    EXPECT_FALSE(connection->Query(u"DELETE FROM tbComputerTarget", result, error));
    EXPECT_FALSE(error.empty());
}
