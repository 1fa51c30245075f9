/*
 * Replaces placeholders such as %user_name% in message texts with values from registered provider
 * functions. All public functions work on one process-wide TState and hold its lock for their
 * whole run, so calls from several threads take turns. ParseVariables asks the provider of each
 * variable found in the text, or uses the value kept from an earlier call if caching allows it.
 * The built-in variables are registered when the state is first used.
 */
#include "SendMessage.VariableParser.h"

#include "Common.AsciiText.h"
#include "Common.DateTime.h"
#include "Common.Exception.h"
#include "LangChanger.Core.h"
#include "NetworkUtils.LocalHost.h"

#include <QDateTime>
#include <QLocale>

#include <mutex>
#include <optional>
#include <vector>

namespace MessageVariables
{
struct TVariable
{
    QString Name;
    TVariableProviderFunc Provider;
    // No value counts as cacheable.
    std::optional<bool> Cacheable;
    std::optional<QString> CachedValue;
};

struct TState
{
    // Recursive because SetCacheEnabled calls ClearCache with the lock held, and a provider may
    // call the parser again from within ParseVariables on the same thread.
    std::recursive_mutex Lock;
    std::vector<TVariable> Variables; // registration order
    bool CacheEnabled = true;

    // Compares names under ASCII case folding. The pointer leads into the vector, so it holds only
    // under the lock and until a variable is added or removed.
    TVariable* Find(const QString& name)
    {
        for (TVariable& variable : Variables)
            if (SameTextAscii(variable.Name, name))
                return &variable;
        return nullptr;
    }
};

void Register(TState& state, const QString& name, TVariableProviderFunc provider, bool useCaching)
{
    if (TVariable* existing = state.Find(name))
    {
        // Registering a known name again keeps its place and its original spelling. The old cached
        // value must go, or the new provider would not be asked while that value lasts.
        existing->Provider = std::move(provider);
        existing->Cacheable = useCaching;
        existing->CachedValue.reset();
        return;
    }
    state.Variables.push_back({name, std::move(provider), useCaching, std::nullopt});
}

void RegisterBuiltIns(TState& state)
{
    // The computer and user name are cached after the first use. The date and time variables are
    // not, so each parse that contains them reads the clock again.
    Register(
        state, QStringLiteral("%computer_name%"), [] { return GetLocalComputerName(); }, true);
    Register(
        state, QStringLiteral("%user_name%"), [] { return GetLocalUserName(); }, true);
    Register(
        state, QStringLiteral("%time_now%"),
        []
        {
            const QDateTime now = LocalNow();
            const QLocale locale = QLocale::system();
            return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                   locale.toString(now.time(), QLocale::LongFormat);
        },
        false);
    Register(
        state, QStringLiteral("%time%"),
        [] { return QLocale::system().toString(LocalNow().time(), QLocale::LongFormat); }, false);
    Register(
        state, QStringLiteral("%date%"),
        [] { return QLocale::system().toString(LocalNow().date(), QLocale::ShortFormat); }, false);
}

// Created with the built-in variables on first use and kept for the life of the process: pool tasks may parse
// until the very end.
TState& State()
{
    // The pointer is static but the object is not deleted, so no destructor runs at exit while a
    // task still parses. The language makes the first initialisation thread-safe.
    static TState* state = []
    {
        auto* created = new TState;
        RegisterBuiltIns(*created);
        return created;
    }();
    return *state;
}

QString ResolveVariable(TState& state, TVariable& variable)
{
    const bool cacheable = variable.Cacheable.value_or(true);
    // Switching the cache off, globally or for this variable, bypasses a stored value and also
    // prevents a new one from being stored below.
    if (state.CacheEnabled && cacheable && variable.CachedValue)
        return *variable.CachedValue;
    QString value;
    if (variable.Provider)
    {
        value = variable.Provider();
        if (state.CacheEnabled && cacheable)
            variable.CachedValue = value;
    }
    return value;
}
} // namespace MessageVariables

QString TMessageVariableParser::ParseVariables(const QString& text)
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    QString result = text;
    // Variables are handled in registration order on the growing result, so a value containing the
    // name of a later variable is expanded as well. Providers run under the lock and must not
    // register or remove variables, which would invalidate this loop. Each provider is asked at
    // most once per pass, and all occurrences get the same value.
    for (TVariable& variable : state.Variables)
        if (result.contains(variable.Name, Qt::CaseInsensitive))
            result.replace(variable.Name, ResolveVariable(state, variable), Qt::CaseInsensitive);
    return result;
}

void TMessageVariableParser::RegisterVariable(const QString& variableName, TVariableProviderFunc provider,
                                              bool useCaching)
{
    using namespace MessageVariables;
    // An empty name would be found in every text, so it is refused.
    if (variableName.isEmpty())
        throw Exception(TLangChanger::T(QStringLiteral("Variable name can't be empty")));
    if (!provider)
        throw Exception(TLangChanger::T(QStringLiteral("Variable provider function cannot be nil")));
    TState& state = State();
    std::lock_guard lock(state.Lock);
    Register(state, variableName, std::move(provider), useCaching);
}

void TMessageVariableParser::UnregisterVariable(const QString& variableName)
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    // An unknown name is ignored. Built-in variables can be removed in the same way.
    std::erase_if(state.Variables, [&](const TVariable& v) { return SameTextAscii(v.Name, variableName); });
}

bool TMessageVariableParser::IsVariableRegistered(const QString& variableName)
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    return state.Find(variableName) != nullptr;
}

bool TMessageVariableParser::IsVariableCacheable(const QString& variableName)
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    const TVariable* variable = state.Find(variableName);
    // An unknown name reports true, the same default as for a variable without a setting.
    return !variable || variable->Cacheable.value_or(true);
}

QStringList TMessageVariableParser::GetRegisteredVariables()
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    QStringList names;
    for (const TVariable& variable : state.Variables)
        names << variable.Name;
    return names;
}

void TMessageVariableParser::ClearCache()
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    for (TVariable& variable : state.Variables)
        variable.CachedValue.reset();
}

void TMessageVariableParser::SetCacheEnabled(bool enabled)
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    state.CacheEnabled = enabled;
    // Dropped now so that switching the cache on again starts with fresh values.
    if (!enabled)
        ClearCache();
}

int TMessageVariableParser::GetVariableCount()
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    return int(state.Variables.size());
}

int TMessageVariableParser::GetCachedCount()
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    // Counts values held at the moment, not the variables that may be cached.
    return int(std::count_if(state.Variables.begin(), state.Variables.end(),
                             [](const TVariable& v) { return v.CachedValue.has_value(); }));
}

void TMessageVariableParser::InitializeVariables()
{
    using namespace MessageVariables;
    TState& state = State();
    std::lock_guard lock(state.Lock);
    // Puts the built-in providers back and forgets their cached values. Other variables stay, and
    // a built-in that was removed returns at the end of the order.
    RegisterBuiltIns(state);
}
