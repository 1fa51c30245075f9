/*
 * Finds directory bases and runs LDAP searches through platform::DirectoryApi, with the results of
 * slow binds kept in one process-wide state. A look-up normally runs inside RunGuardedLookup, gets
 * its search base from ResolveBase or FindGlobalCatalog, passes that to RunDirectorySearch, and
 * turns each row into values with the Read...Column functions inside the row callback. Bases and
 * failed binds are shared between threads under one lock, which is released before any directory
 * call. Cancellation is checked around the blocking calls and travels as an exception, while other
 * failures come back as false and a debug line.
 */
#include "Directory.Search.h"

#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.TimeUtils.h"
#include "Common.UnicodeText.h"
#include "Directory.Types.h"
#include "Logging.Logger.h"
#include "NetworkUtils.AD.h"

#include <QElapsedTimer>
#include <QHash>

#include <atomic>
#include <mutex>

namespace DirectorySearch
{
const QString Category = QStringLiteral("Directory.Search");
// Shares the Bases table with the domain names. ResolveBase cannot overwrite this entry, because
// the colon makes the name fail IsValidDirectoryDomainName before anything is stored.
const QString CatalogKey = QStringLiteral("gc:");
// Divided by 86400 where it is added to a TDateTime, which counts in days, and by 60 for the log,
// which then says 15 minutes.
constexpr int32_t BindFailureSeconds = 900;

// Lock guards the two tables only. The two atomics are read and written without it, so a look-up
// can enter and leave the guard without waiting for a thread that is using the tables.
struct ModuleState
{
    std::mutex Lock;
    // Lower-case domain name to search base, with the empty name for this machine's own domain.
    // Entries do not expire; only ResetDirectorySearchState removes them.
    QHash<QString, QString> Bases;
    // Lower-case domain name to the moment the bar ends, not the moment of the failure.
    QHash<QString, TDateTime> BindFailures;
    std::atomic<int32_t> InFlight{0};
    std::atomic<bool> Closing{false};
};

// Never destroyed: a look-up still running while the process ends may reach it.
ModuleState& State()
{
    // A local static is initialised once even when several threads make the first call together,
    // so no caller needs to set the module up.
    static auto* const state = new ModuleState();
    return *state;
}

bool Debugging()
{
    return GetLogLevel() == TLogLevel::llDebug;
}

void Debug(const QString& format, const TFormatArgs& args)
{
    LogDebug(Category, format, args);
}

std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

QString Q(const std::u16string& text)
{
    return Utf16Text(text);
}

bool ColumnOf(const platform::DirectoryRow& row, const QString& name, platform::DirectoryColumn& column)
{
    return platform::ReadDirectoryColumn(row, U16(name), column);
}

// Depends on the numeric values of the enumeration: the five text types must stay 1 to 5, in one
// run.
bool IsStringType(platform::AdsType type)
{
    return uint32_t(type) >= 1 && uint32_t(type) <= 5;
}

QString SingleLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = u'?';
    return text;
}
} // namespace DirectorySearch

using namespace DirectorySearch;

QString SearchScopeName(int32_t scope)
{
    switch (scope)
    {
    case 0:
        return QStringLiteral("base");
    case 1:
        return QStringLiteral("one level");
    // Any number other than 0 and 1 is named a subtree, not just 2.
    default:
        return QStringLiteral("subtree");
    }
}

QString DirectoryLogValue(const QString& value)
{
    QString text = SingleLine(value);
    // Exactly 200 characters pass uncut. With 201, the first 200 are followed by "... (201
    // chars)"; the count is that of the whole value, so the reader of the log can see how much is
    // gone.
    if (text.size() > 200)
        return text.left(200) + Format(QStringLiteral("... (%d chars)"), {int32_t(value.size())});
    return text;
}

// The type decides which member of the value is read; the others are ignored. A new type needs a
// case here, or the log shows just its number.
QString DirectoryColumnLogValue(platform::AdsType type, const platform::DirectoryValue& value)
{
    QString text;
    switch (type)
    {
    case platform::AdsType::DnString:
    case platform::AdsType::CaseExactString:
    case platform::AdsType::CaseIgnoreString:
    case platform::AdsType::PrintableString:
    case platform::AdsType::NumericString:
        text = Q(value.Text);
        break;
    case platform::AdsType::Boolean:
        text = value.Flag ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case platform::AdsType::Integer:
    case platform::AdsType::LargeInteger:
        text = QString::number(value.Number);
        break;
    case platform::AdsType::OctetString:
        text = Format(QStringLiteral("<%d bytes>"), {int32_t(value.Bytes.size())});
        break;
    case platform::AdsType::UtcTime:
        // The precision pads with zeros, so year 2024, month 3, day 7 gives 2024-03-07. The time
        // stays in UTC here, whereas ReadUtcTimeColumn converts it to local time.
        text = Format(
            QStringLiteral("%.4d-%.2d-%.2d %.2d:%.2d:%.2d UTC"),
            {value.Time.Year, value.Time.Month, value.Time.Day, value.Time.Hour, value.Time.Minute, value.Time.Second});
        break;
    default:
        text = Format(QStringLiteral("<type %d>"), {int32_t(type)});
        break;
    }
    return DirectoryLogValue(text);
}

QString DirectoryColumnLogText(const platform::DirectoryColumn& column)
{
    const QString name = Q(column.Name);
    // Only a single value gets the short form; a column without values would read "name(0)=[]".
    // The 200-character limit applies to each value, so a column with many values can still make a
    // long line.
    if (column.Values.size() == 1)
        return name + u'=' + DirectoryColumnLogValue(column.Type, column.Values.front());
    QStringList values;
    values.reserve(qsizetype(column.Values.size()));
    for (const platform::DirectoryValue& value : column.Values)
        values.append(DirectoryColumnLogValue(column.Type, value));
    return name +
           Format(QStringLiteral("(%d)=[%s]"), {int32_t(column.Values.size()), values.join(QStringLiteral("; "))});
}

// Walks the requested names and not the row, so an attribute that is missing from the row still
// shows up, in the second list. Asking for cn and mail where only cn has a value gives "Row 1:
// cn=PC1; empty: mail".
QString DirectoryRowLogText(int32_t rowNumber, const platform::DirectoryRow& row, const QStringList& attributes)
{
    QStringList present;
    QStringList empty;
    for (const QString& name : attributes)
    {
        // Each attribute is typed as the column readers type it; one whose values all fail their type has none.
        platform::DirectoryColumn column;
        if (ColumnOf(row, name, column) && !column.Values.empty())
        {
            column.Name = U16(name); // written as asked, as the names of the empty ones are
            present.append(DirectoryColumnLogText(column));
        }
        else
            empty.append(name);
    }
    return Format(QStringLiteral("Row %d: %s; empty: %s"),
                  {rowNumber, present.join(QStringLiteral(", ")), empty.join(QStringLiteral(", "))});
}

// Belongs directly after the failed call, because it also asks for the last provider error, which
// a further directory call may replace. The code is padded to eight hexadecimal digits.
QString DescribeDirectoryError(platform::HResult result)
{
    QString text = QString::number(result, 16).toUpper().rightJustified(8, u'0') + QStringLiteral(": ") +
                   QString::fromStdString(platform::DirectoryResultMessage(result)).trimmed();
    uint32_t code = 0;
    std::u16string providerText;
    std::u16string provider;
    // A provider code of 0 means there is no further detail, so the text then ends with the system
    // message. The provider's own text is limited to 512 characters.
    if (platform::DirectoryApi()->LastProviderError(code, providerText, provider) && code != 0)
        text +=
            Format(QStringLiteral(" (%s %d: %s)"), {Q(provider), int32_t(code), Q(providerText).left(512).trimmed()});
    return text;
}

QString SearchServerName(platform::IDirectorySearch& search)
{
    const QString name = Q(search.ServerName());
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

// Lets a caller tell "it is not there" from "the directory could not be asked". A malformed path
// or name counts as not there too.
bool IsNoSuchObjectError(platform::HResult result)
{
    return result == platform::E_ADS_BAD_PATHNAME || result == platform::E_ADS_UNKNOWN_OBJECT ||
           result == platform::E_DS_NO_SUCH_OBJECT || result == platform::E_DS_INVALID_DN_SYNTAX;
}

bool ResolveNamingContext(const QString& prefix, const TDirectoryToken& token, QString& base)
{
    base.clear();
    const QString path = prefix + QStringLiteral("RootDSE");
    QElapsedTimer timer;
    timer.start();
    platform::DirectoryRow root;
    const platform::HResult hr =
        platform::DirectoryApi()->GetObject(U16(path), {u"defaultNamingContext", u"dnsHostName"}, root);
    // Checked before the result is looked at. The exception leaves ResolveBase before it can
    // record a failure, so a cancelled look-up does not bar the domain.
    TokenOrNone(token)->ThrowIfCancelled();
    if (hr != platform::S_OK)
    {
        Debug(QStringLiteral("Can't bind %s after %d ms: %s"),
              {path, int32_t(timer.elapsed()), DescribeDirectoryError(hr)});
        return false;
    }
    const QString context = ReadStringColumn(root, QStringLiteral("defaultNamingContext"));
    // ReadStringColumn gives an empty text both for a missing attribute and for an empty one. Find
    // separates the two, so only the missing one is logged as not found; the empty one is refused
    // further down.
    if (context.isEmpty() && !root.Find(u"defaultNamingContext"))
    {
        Debug(QStringLiteral("No naming context at %s: %s: %s"),
              {path, QStringLiteral("EADsPropertyNotFound"),
               QString::fromStdString(platform::DirectoryResultMessage(platform::E_ADS_PROPERTY_NOT_FOUND))});
        return false;
    }
    QString server = ReadStringColumn(root, QStringLiteral("dnsHostName"));
    if (server.isEmpty())
        server = QStringLiteral("unknown");
    Debug(QStringLiteral("Naming context at %s: \"%s\", served by %s, in %d ms"),
          {path, context, server, int32_t(timer.elapsed())});
    // The prefix alone would not name a place to search, so an empty context counts as no answer.
    if (context.isEmpty())
        return false;
    base = prefix + context;
    return true;
}

// Tries the cheapest source first: the cache, then a bind to the named domain unless it failed
// recently, then a serverless bind if the domain is this machine's own. Only the last two reach
// the network.
bool ResolveBase(const QString& domain, const TDirectoryToken& token, QString& base)
{
    base.clear();
    TokenOrNone(token)->ThrowIfCancelled();
    ModuleState& state = State();
    // Lower case makes "CORP" and "corp" share one cache entry and one failure entry.
    // ForgetBindFailure builds its key in the same way and must keep doing so.
    const QString key = domain.toLower();
    {
        // Held just long enough to copy the text out. Two threads may therefore resolve the same
        // domain at the same time; both then store under the same key and the later one stays.
        std::lock_guard lock(state.Lock);
        const auto known = state.Bases.constFind(key);
        if (known != state.Bases.constEnd())
            base = *known;
    }
    if (!base.isEmpty())
    {
        Debug(QStringLiteral("Base of %s from the cache: %s"), {domain, base});
        return true;
    }
    QString found;
    if (!domain.isEmpty())
    {
        // A domain name from a server or the computer list becomes a bind target: only a valid one.
        if (!IsValidDirectoryDomainName(domain))
        {
            Debug(QStringLiteral("Not binding %s: not a domain name"), {DirectoryLogValue(domain)});
            return false;
        }
        bool barred = false;
        {
            std::lock_guard lock(state.Lock);
            const auto failed = state.BindFailures.find(key);
            if (failed != state.BindFailures.end())
            {
                // A domain that failed at 10:00 is barred until 10:15. The first call after that
                // removes the entry and tries the bind again.
                if (*failed > Now())
                    barred = true;
                else
                    state.BindFailures.erase(failed);
            }
        }
        // The bar was decided under the lock, but logging and binding happen after its release, so
        // a slow controller does not hold up other threads.
        if (barred)
            Debug(QStringLiteral("Not binding %s again yet: it failed within %d minutes"),
                  {domain, BindFailureSeconds / 60});
        else if (!ResolveNamingContext(QStringLiteral("LDAP://") + domain + u'/', token, found))
        {
            // Reached for every false answer, so a controller that replied without a usable naming
            // context is barred like one that could not be bound. The bar ends 900 / 86400 of a
            // day from now.
            std::lock_guard lock(state.Lock);
            state.BindFailures.insert(key, Now() + BindFailureSeconds / 86400.0);
        }
    }
    // Also runs when the named bind has just failed or is barred, so the machine's own domain can
    // still get a base. The return value is not needed, because found stays empty on failure. A
    // failure here is not recorded, so the next call tries the serverless bind again.
    if (found.isEmpty() && (domain.isEmpty() || IsLocalDomainName(domain)))
        ResolveNamingContext(QStringLiteral("LDAP://"), token, found);
    if (found.isEmpty())
    {
        Debug(QStringLiteral("No base for %s: no controller gave a naming context"), {domain});
        return false;
    }
    {
        // Only a base that was found is stored; a failed attempt leaves nothing in Bases that
        // could be taken for an answer.
        std::lock_guard lock(state.Lock);
        state.Bases.insert(key, found);
    }
    base = found;
    return true;
}

// Keeps the path for later calls but does not remember a failure, so each call after an
// unsuccessful one asks the directory again. The path is empty whenever the answer is false.
bool FindGlobalCatalog(const TDirectoryToken& token, QString& path)
{
    path.clear();
    TokenOrNone(token)->ThrowIfCancelled();
    ModuleState& state = State();
    {
        std::lock_guard lock(state.Lock);
        path = state.Bases.value(CatalogKey);
    }
    if (!path.isEmpty())
    {
        Debug(QStringLiteral("Global catalog from the cache: %s"), {path});
        return true;
    }
    std::vector<std::u16string> catalogs;
    platform::GlobalCatalogStep step = platform::GlobalCatalogStep::Fetch;
    const platform::HResult hr = platform::DirectoryApi()->EnumerateGlobalCatalogs(catalogs, step);
    // The step tells how far the enumeration got and picks the log text. A failure at the fetch
    // step goes on to the check of the count below.
    if (hr != platform::S_OK && step == platform::GlobalCatalogStep::Bind)
    {
        Debug(QStringLiteral("Can't bind GC: %s"), {DescribeDirectoryError(hr)});
        return false;
    }
    if (hr != platform::S_OK && step == platform::GlobalCatalogStep::Enumerate)
    {
        Debug(QStringLiteral("Can't enumerate GC: %s"), {DescribeDirectoryError(hr)});
        return false;
    }
    TokenOrNone(token)->ThrowIfCancelled();
    // Exactly one catalog path is accepted. If the call itself succeeded but the count differs
    // from one, the code for "no more rows" is put in the log in place of S_OK.
    if (hr != platform::S_OK || catalogs.size() != 1)
    {
        Debug(QStringLiteral("GC: has no catalog under it: %s"),
              {DescribeDirectoryError(hr != platform::S_OK ? hr : platform::S_ADS_NOMORE_ROWS)});
        return false;
    }
    path = Q(catalogs.front());
    if (path.isEmpty())
        return false;
    Debug(QStringLiteral("Global catalog at %s"), {path});
    std::lock_guard lock(state.Lock);
    state.Bases.insert(CatalogKey, path);
    return true;
}

void ForgetBindFailure(const QString& domain)
{
    ModuleState& state = State();
    std::lock_guard lock(state.Lock);
    // The empty name is free to mean "all", because ResolveBase records failures only for named
    // domains. Cached bases are left alone.
    if (domain.isEmpty())
        state.BindFailures.clear();
    else
        state.BindFailures.remove(domain.toLower());
}

// On false, search is null and result is never S_OK, so a caller may rely on either. On true, the
// preferences are set and the search is ready for ExecuteSearch.
bool OpenDirectorySearch(const QString& path, int32_t scope, std::shared_ptr<platform::IDirectorySearch>& search,
                         platform::HResult& result)
{
    search.reset();
    result = platform::DirectoryApi()->OpenSearch(U16(path), search);
    if (result != platform::S_OK || !search)
    {
        search.reset();
        // Success without a search object would look like a good result to the caller, so it is
        // turned into a general failure.
        if (result == platform::S_OK)
            result = platform::E_FAIL;
        return false;
    }
    platform::DirectorySearchPreferences preferences;
    preferences.Scope = scope;
    // Paging lets a search return more rows than the server would give in a single answer;
    // GetNextRow still hands them out one by one.
    preferences.PageSize = 100;
    // The time limit is for the server's work, the timeout for the client's wait.
    preferences.TimeLimitSeconds = 5;
    preferences.TimeoutSeconds = 5;
    // The search stays with the server it was opened on; parts of the tree held by other servers
    // are not followed.
    preferences.ChaseReferrals = false;
    search->SetPreferences(preferences);
    return true;
}

bool RunDirectorySearch(const QString& path, int32_t scope, const QString& filter, const QStringList& attributes,
                        const TDirectoryToken& token, const TDirectoryRowCallback& onRow, bool logRows,
                        platform::HResult& result)
{
    result = platform::S_OK;
    // The result is still S_OK here, which sets this case apart from a bind or a search that
    // failed.
    if (path.isEmpty())
        return false;
    const std::shared_ptr<ICancellationToken> cancel = TokenOrNone(token);
    // Read once, so a change of log level in the middle of a search cannot lead to lines with an
    // empty description.
    const bool debugging = Debugging();
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<platform::IDirectorySearch> search;
    platform::HResult bindResult = platform::S_OK;
    if (!OpenDirectorySearch(path, scope, search, bindResult))
    {
        // Cancellation takes precedence over the failure: the caller gets the exception and not a
        // bind error that the cancelling may have brought about.
        cancel->ThrowIfCancelled();
        result = bindResult;
        if (debugging)
            Debug(QStringLiteral("Can't bind %s after %d ms: %s"),
                  {path, int32_t(timer.elapsed()), DescribeDirectoryError(bindResult)});
        return false;
    }
    cancel->ThrowIfCancelled();
    QString description;
    // Asking for the server name and joining the attributes is work for the log alone, so it is
    // skipped at other log levels.
    if (debugging)
        description = Format(QStringLiteral("%s search at %s via %s, filter %s, attributes %s"),
                             {SearchScopeName(scope), path, SearchServerName(*search), DirectoryLogValue(filter),
                              attributes.join(QStringLiteral(", "))});
    std::vector<std::u16string> names;
    for (const QString& attribute : attributes)
        names.push_back(U16(attribute));
    const platform::HResult executed = search->ExecuteSearch(U16(filter), names);
    if (executed != platform::S_OK)
    {
        cancel->ThrowIfCancelled();
        result = executed;
        if (debugging)
            Debug(QStringLiteral("%s: failed after %d ms, taken as no answer: %s"),
                  {description, int32_t(timer.elapsed()), DescribeDirectoryError(executed)});
        return false;
    }
    // Closes the search on every way out from here, including an exception from the callback or a
    // cancellation. It is set up after the check of ExecuteSearch, so CloseSearch is called only
    // for a search that started. The search pointer is declared earlier and so outlives the guard.
    struct CloseGuard
    {
        platform::IDirectorySearch& Search;
        ~CloseGuard() { Search.CloseSearch(); }
    } closeGuard{*search};
    cancel->ThrowIfCancelled();
    int32_t rows = 0;
    // The same object is passed to each fetch, so a callback must copy what it wants to keep
    // beyond its own call.
    platform::DirectoryRow row;
    platform::HResult fetched = search->GetNextRow(row);
    cancel->ThrowIfCancelled();
    while (fetched == platform::S_OK)
    {
        ++rows;
        if (logRows && debugging)
            Debug(QStringLiteral("%s"), {DirectoryRowLogText(rows, row, attributes)});
        // The callback may be empty; the rows are then only counted and, if asked for, logged. It
        // runs on the calling thread, and the next row is not fetched until it returns.
        if (onRow)
            onRow(row);
        fetched = search->GetNextRow(row);
        // Checked after each fetch and before the row is used, so a row that arrives after
        // cancellation is not handed to the callback.
        cancel->ThrowIfCancelled();
    }
    if (debugging)
    {
        // The normal end is a success code other than S_OK. A failure in the middle shows only in
        // the log: the rows already delivered stand, the function still returns true and result
        // stays S_OK.
        if (platform::Succeeded(fetched))
            Debug(QStringLiteral("%s: %d row(s) in %d ms"), {description, rows, int32_t(timer.elapsed())});
        else
            Debug(QStringLiteral("%s: %d row(s) in %d ms, then stopped: %s"),
                  {description, rows, int32_t(timer.elapsed()), DescribeDirectoryError(fetched)});
    }
    return true;
}

bool RunGuardedLookup(const QString& name, const std::function<void()>& body)
{
    ModuleState& state = State();
    // Counted before Closing is read. In the other order a look-up could pass the check and not
    // yet be counted, and a thread that had set Closing and then saw a count of zero would wrongly
    // take the module for idle.
    state.InFlight.fetch_add(1);
    struct CountGuard
    {
        // Lowers the count on each way out: the refusal just below, a normal return, a logged
        // failure and a cancellation that passes through.
        ModuleState& S;
        ~CountGuard() { S.InFlight.fetch_sub(1); }
    } countGuard{state};
    if (state.Closing.load())
        return false;
    // The directory client needs no per-thread initialisation here (the platform's COM apartment).
    try
    {
        body();
        return true;
    }
    catch (const EOperationCancelledException&)
    {
        // Must stay ahead of the general handlers, which would otherwise turn a cancellation into
        // "no answer".
        throw;
    }
    catch (const std::exception& e)
    {
        Debug(QStringLiteral("%s failed, taken as no answer: %s: %s"), {name, ClassNameOf(e), ExceptionMessage(e)});
    }
    catch (...)
    {
        // For thrown objects that are not a std::exception and so have no class name or message to
        // show.
        Debug(QStringLiteral("%s failed, taken as no answer: %s: %s"),
              {name, QStringLiteral("unknown"), QStringLiteral("unknown error")});
    }
    return false;
}

// Gives the first value only. A missing attribute and one of a non-text type both give an empty
// text; numbers are not converted here, though ReadStringsColumn does convert them.
QString ReadStringColumn(const platform::DirectoryRow& row, const QString& name)
{
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column) || !IsStringType(column.Type))
        return QString();
    return Q(column.Values.front().Text);
}

QStringList ReadStringsColumn(const platform::DirectoryRow& row, const QString& name)
{
    QStringList values;
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column))
        return values;
    // Keeps the order of the values. Octet strings are read as UTF-8 text, and values of types not
    // handled here, such as Boolean, are left out, so the list can be shorter than the column.
    for (const platform::DirectoryValue& value : column.Values)
    {
        if (IsStringType(column.Type))
            values.append(Q(value.Text));
        else if (column.Type == platform::AdsType::Integer || column.Type == platform::AdsType::LargeInteger)
            values.append(QString::number(value.Number));
        else if (column.Type == platform::AdsType::OctetString)
            values.append(
                QString::fromUtf8(reinterpret_cast<const char*>(value.Bytes.data()), qsizetype(value.Bytes.size())));
    }
    return values;
}

// A missing attribute and a stored 0 look the same to the caller; ReadLargeColumn tells them
// apart.
uint32_t ReadIntegerColumn(const platform::DirectoryRow& row, const QString& name)
{
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column) || column.Type != platform::AdsType::Integer)
        return 0;
    // The conversion keeps the low 32 bits, so a set of flags stored as the negative number
    // -2147483646 comes back as 2147483650 with its top bit set.
    return uint32_t(column.Values.front().Number);
}

bool ReadLargeColumn(const platform::DirectoryRow& row, const QString& name, int64_t& value)
{
    value = 0;
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column))
        return false;
    // Either integer width is accepted, whereas ReadIntegerColumn takes only the narrower type.
    if (column.Type != platform::AdsType::Integer && column.Type != platform::AdsType::LargeInteger)
        return false;
    value = column.Values.front().Number;
    return true;
}

TDateTime ReadTimeColumn(const platform::DirectoryRow& row, const QString& name)
{
    int64_t value = 0;
    // The result is 0 for a missing attribute and for the values DirectoryTimeToLocal treats as no
    // time.
    return ReadLargeColumn(row, name, value) ? DirectoryTimeToLocal(value) : 0;
}

QByteArray ReadBytesColumn(const platform::DirectoryRow& row, const QString& name)
{
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column) || column.Type != platform::AdsType::OctetString)
        return QByteArray();
    const std::vector<uint8_t>& bytes = column.Values.front().Bytes;
    // This constructor copies the bytes, which is needed because the column they come from ends
    // with the function.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QString ReadSidColumn(const platform::DirectoryRow& row, const QString& name)
{
    // A missing attribute passes through as empty bytes and ends as an empty text, with no check
    // needed here.
    return SidBytesToString(ReadBytesColumn(row, name));
}

QString ReadGuidColumn(const platform::DirectoryRow& row, const QString& name)
{
    return GuidBytesToString(ReadBytesColumn(row, name));
}

TDateTime ReadUtcTimeColumn(const platform::DirectoryRow& row, const QString& name)
{
    platform::DirectoryColumn column;
    if (!ColumnOf(row, name, column) || column.Type != platform::AdsType::UtcTime)
        return 0;
    const platform::DirectoryTime& t = column.Values.front().Time;
    const QDate date(t.Year, t.Month, t.Day);
    // QTime accepts seconds only up to 59, so a leap second such as 23:59:60 is taken as 23:59:59
    // instead of losing the whole time.
    const QTime time(t.Hour, t.Minute, std::min(t.Second, 59));
    // Fields that form no real date, or a year outside 1601 to 9999, give 0, the same as a missing
    // attribute.
    if (!date.isValid() || !time.isValid() || t.Year < 1601 || t.Year > 9999)
        return 0;
    return QDateTimeToDateTime(QDateTime(date, time, Qt::UTC).toLocalTime());
}

void EndDirectorySearch()
{
    // Only sets the flag: it neither cancels nor waits for look-ups already running.
    // DirectoryLookupsInFlight shows when they have finished.
    State().Closing.store(true);
}

void ResetDirectorySearchState()
{
    // The count of running look-ups is not reset, because each of them still lowers it when it
    // leaves the guard.
    ModuleState& state = State();
    std::lock_guard lock(state.Lock);
    state.Bases.clear();
    state.BindFailures.clear();
    state.Closing.store(false);
}

int32_t DirectoryLookupsInFlight()
{
    // May briefly include a call that is about to be refused, since the guard counts first and
    // checks afterwards.
    return State().InFlight.load();
}
