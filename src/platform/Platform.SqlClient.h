// Database client facet: a connection opened from an OLE DB style connection string
// ("Provider=...; Server=...; Database=...; Trusted_Connection=Yes") and queries that answer rows.
// Built like the other facets (Platform.Wts.h): a process-wide slot holds the implementation.
//
// - Calls answer true or false; a failure leaves the provider's message in the error text. The
//   message never holds the connection string (it may carry a password).
// - While nothing is installed, a fallback fails every open with the provider-missing message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform
{
// A column value; std::monostate is NULL.
using SqlValue = std::variant<std::monostate, int64_t, double, std::u16string>;

struct SqlResult
{
    std::vector<std::u16string> Columns;
    std::vector<std::vector<SqlValue>> Rows; // values in column order
};

class ISqlConnection
{
public:
    virtual ~ISqlConnection() = default;
    virtual bool Query(const std::u16string& sql, SqlResult& result, std::u16string& error) = 0;
};

class ISqlClient
{
public:
    virtual ~ISqlClient() = default;
    // commandTimeoutSeconds bounds each query (0: no limit).
    virtual bool Open(const std::u16string& connectionString, uint32_t commandTimeoutSeconds,
                      std::shared_ptr<ISqlConnection>& connection, std::u16string& error) = 0;
};

// The key=value pairs of a connection string, keys in lower case and both sides trimmed; a value may
// be quoted with ' or " (a doubled quote inside stands for one). Pairs without "=" are skipped.
std::vector<std::pair<std::u16string, std::u16string>> ParseConnectionString(const std::u16string& text);

std::shared_ptr<ISqlClient> SqlClientApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<ISqlClient> SetSqlClientApi(std::shared_ptr<ISqlClient> api);
} // namespace platform
