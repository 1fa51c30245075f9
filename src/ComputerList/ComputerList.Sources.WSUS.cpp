/*
 * Reads computer names and addresses from a WSUS database and reports them to a discovery run.
 * StartDiscovery copies its settings, opens a connection with a limited number of attempts, runs
 * the statement from WSUSComputerQuery and turns each usable row into a discovered computer under
 * its short name. Cancellation is tested before each connection attempt and each row, and it also
 * cuts short the pause between attempts. Failures to connect, to query or to find a column leave
 * the run's function as exceptions.
 */
#include "ComputerList.Sources.WSUS.h"

#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.SqlClient.h"

namespace ComputerListSourcesWSUS
{
const QString Category = QStringLiteral("Discovery");
constexpr int32_t MaxAttempts = 3;
constexpr uint64_t RetryDelayMs = 1000;

// Waits out the pause between two connection attempts on the program's clock; a cancelled token
// ends the wait at once.
void PauseBeforeRetry(const std::shared_ptr<ICancellationToken>& token)
{
    const std::shared_ptr<TClockSignal> signal = TClockSignal::Create();
    // The callback holds the signal weakly because the token can outlive this pause; a
    // cancellation after the function has returned then finds nothing to wake. The wait tests the
    // token itself, so a wake-up only prompts another look at it.
    token->RegisterCallback(
        [weak = std::weak_ptr<TClockSignal>(signal)]
        {
            if (const auto s = weak.lock())
                s->WakeAll();
        });
    signal->WaitUntil([&token] { return token->IsCancelled(); }, TickCount() + RetryDelayMs);
}

// Any other kind of value gives empty text, which in the name column makes StartDiscovery skip the
// row.
QString SqlText(const platform::SqlValue& value)
{
    if (const auto* text = std::get_if<std::u16string>(&value))
        return Utf16Text(*text);
    if (const auto* i = std::get_if<int64_t>(&value))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value))
        return QString::number(*d);
    return QString();
}

// Matches regardless of case. StartDiscovery looks the columns up before its row loop, so a
// missing one raises even when the result has no rows.
int ColumnIndex(const platform::SqlResult& result, const char16_t* name)
{
    for (size_t i = 0; i < result.Columns.size(); ++i)
        if (Utf16Text(result.Columns[i]).compare(Utf16Text(name), Qt::CaseInsensitive) == 0)
            return int(i);
    throw EDiscoveryException(QStringLiteral("Field '%s' not found"), {Utf16Text(name)});
}
} // namespace ComputerListSourcesWSUS

using namespace ComputerListSourcesWSUS;

QString WSUSComputerQuery(int32_t lastContactDays)
{
    QString sql = QStringLiteral("SELECT DISTINCT c.FullDomainName, c.IPAddress FROM tbComputerTarget c "
                                 "WHERE c.FullDomainName IS NOT NULL");
    // With 30, only computers whose LastSyncTime lies within 30 days of the database server's
    // current time remain; 0 or a negative number leaves the statement without an age condition.
    if (lastContactDays > 0)
        sql += Format(QStringLiteral(" AND c.LastSyncTime >= DATEADD(day, -%d, GETDATE())"), {lastContactDays});
    return sql;
}

QString WSUSShortName(const QString& fullDomainName)
{
    const qsizetype dot = fullDomainName.indexOf(u'.');
    // "pc01.corp.example" gives "pc01" and "pc01" stays as it is; a name that starts with a dot
    // gives empty text.
    return dot < 0 ? fullDomainName : fullDomainName.left(dot);
}

void TComputerSourceWSUS::StartDiscovery()
{
    // The run works on these copies, so a setter called after the start does not change a
    // discovery under way.
    const QString connectionString = FSQLConnectionString;
    const int32_t lastContactDays = FLastContactDays;
    if (connectionString.isEmpty())
    {
        DoComplete(0, TLangChanger::T(QStringLiteral("Connection string required")));
        return;
    }
    // Whole seconds, rounded down: 5000 ms gives 5 and 999 ms gives 0. The clamp comes before the
    // cast, as a negative number would wrap to a huge unsigned one.
    const uint32_t commandTimeout = uint32_t(std::max(0, Timeouts().ConnectTimeout / 1000));
    ExecuteDiscovery(
        [connectionString, lastContactDays, commandTimeout](TDiscoveryRun& run)
        {
            const std::shared_ptr<ICancellationToken>& token = run.Token();
            RunWithCOM(
                [&]
                {
                    const std::shared_ptr<platform::ISqlClient> client = platform::SqlClientApi();
                    std::shared_ptr<platform::ISqlConnection> connection;
                    int32_t attempt = 0;
                    while (!connection && attempt < MaxAttempts)
                    {
                        // Also ends the run when a cancellation cut the previous pause short,
                        // before another connection is tried.
                        token->ThrowIfCancelled();
                        run.LogProgress(Format(QStringLiteral("Connecting to WSUS database (attempt %d/%d)..."),
                                               {attempt + 1, MaxAttempts}));
                        std::u16string error;
                        if (client->Open(connectionString.toStdU16String(), commandTimeout, connection, error) &&
                            connection)
                        {
                            LogDebug(Category, QStringLiteral("WSUS database connection established"));
                            break;
                        }
                        connection.reset();
                        ++attempt;
                        const QString message = Utf16Text(error);
                        // The third failure raises at once with the provider's text, so there are
                        // at most two pauses.
                        if (attempt >= MaxAttempts)
                            throw EDiscoveryNetworkException(QStringLiteral("WSUS"), message, 0);
                        LogDebug(Category, QStringLiteral("Connection failed (attempt %d): %s, retrying..."),
                                 {attempt, message});
                        PauseBeforeRetry(token);
                    }

                    const QString sql = WSUSComputerQuery(lastContactDays);
                    LogDebug(Category, QStringLiteral("WSUS query: %s"), {sql});
                    platform::SqlResult result;
                    std::u16string error;
                    if (!connection->Query(sql.toStdU16String(), result, error))
                        throw EDiscoveryException(Utf16Text(error));
                    run.LogProgress(QStringLiteral("Enumerating WSUS managed computers..."));
                    const int nameColumn = ColumnIndex(result, u"FullDomainName");
                    const int addressColumn = ColumnIndex(result, u"IPAddress");
                    // The smallest row that holds both columns: with indexes 0 and 1 the width is
                    // 2, and a row of one value is skipped below.
                    const size_t width = size_t(std::max(nameColumn, addressColumn)) + 1;
                    for (const auto& row : result.Rows)
                    {
                        token->ThrowIfCancelled();
                        if (row.size() < width)
                            continue; // a short row from the provider has nothing to read
                        const QString address = SqlText(row[size_t(addressColumn)]);
                        const QString name = WSUSShortName(SqlText(row[size_t(nameColumn)]));
                        // Tested after shortening, so a name with nothing before its first dot is
                        // dropped as well.
                        if (name.isEmpty())
                            continue;
                        TDiscoveredComputer computer =
                            TDiscoveredComputer::Create(name, address, QStringLiteral("WSUS"));
                        computer.IPAddress = address;
                        run.ComputerDiscovered(computer);
                    }
                });
        });
}
