// The update-services database of the simulated farm (the ISqlClient facet).
//
// A connection string names a farm server ("Server=WSUS01\SQLEXPRESS", "tcp:" prefix, ",port" and
// the instance part ignored) and the database "SUSDB"; the server must hold the update-services
// role (SimServerRoles::UpdateServices). "." and "(local)" are this machine, which is no farm host.
// Its one table, tbComputerTarget (FullDomainName, IPAddress, LastSyncTime), answers the query the
// update-services discovery sends: "SELECT DISTINCT c.FullDomainName, c.IPAddress FROM
// tbComputerTarget c WHERE c.FullDomainName IS NOT NULL", optionally followed by
// " AND c.LastSyncTime >= DATEADD(day, -N, GETDATE())". Other statements fail.
// Faults: SqlConnect and SqlQuery; error 18456 is a failed login, 1460 a query time-out, any other
// code the server's unavailability.
#pragma once

#include "Platform.SqlClient.h"
#include "Sim.Farm.h"

#include <memory>

namespace platform::sim
{
class SimSqlClient : public ISqlClient
{
public:
    explicit SimSqlClient(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    bool Open(const std::u16string& connectionString, uint32_t commandTimeoutSeconds,
              std::shared_ptr<ISqlConnection>& connection, std::u16string& error) override;

private:
    std::shared_ptr<SimFarm> FFarm;
};
} // namespace platform::sim
