/*
 * Turns session states into texts through one table indexed by state number, and binary SIDs into
 * account names through a shared cache. A name request converts the SID to its text, which is the
 * cache key, asks SidCache, and on a miss queries the system and stores what it found. The cache
 * takes its own lock inside each method, so callers need none, and the slow system query runs with
 * no lock held. Failures end as empty texts and are not stored.
 */
#include "Common.SidCache.h"

#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Platform.Security.h"

namespace CommonSidCache
{
struct TStateTexts
{
    const char16_t* Name;
    const char16_t* Letter;
    const char* Display;
};

// The row index is the state number, so rows must keep their order: IsActiveState and
// IsDisconnectedState test for 0 and 4, the Active and Disconnected rows here.
const TStateTexts StateTexts[] = {{u"Active", u"A", LANG_TEXT("Active")},
                                  {u"Connected", u"C", LANG_TEXT("Connected")},
                                  {u"ConnectQuery", u"Q", LANG_TEXT("Connecting")},
                                  {u"Shadow", u"S", LANG_TEXT("Shadowing")},
                                  {u"Disconnected", u"D", LANG_TEXT("Disconnected")},
                                  {u"Idle", u"I", LANG_TEXT("Idle")},
                                  {u"Listen", u"L", LANG_TEXT("Listen")},
                                  {u"Reset", u"R", LANG_TEXT("Reset")},
                                  {u"Down", u"X", LANG_TEXT("Down")},
                                  {u"Init", u"N", LANG_TEXT("Initializing")}};

constexpr size_t SmallBuffer = 256;
constexpr size_t LargeBuffer = 1024;

QString FromU16(const std::u16string& text)
{
    return Utf16Text(text);
}

// With both parts empty the result is empty too, which LookupAccountName takes as not found.
QString JoinAccount(const std::u16string& domain, const std::u16string& name)
{
    return domain.empty() ? FromU16(name) : FromU16(domain) + u'\\' + FromU16(name);
}

// The account of a SID on this machine: first with buffers of 256 characters for a valid SID, then,
// when that gave nothing, with buffers of 1024 characters and a name required.
QString LookupAccountName(const TSidBytes& sid)
{
    auto api = platform::SecurityApi();
    QString result;
    if (platform::IsValidSid(sid))
    {
        std::u16string name;
        std::u16string domain;
        platform::SidNameUse use{};
        if (api->LookupAccountSid(sid, SmallBuffer, SmallBuffer, name, domain, use))
            result = JoinAccount(domain, name);
    }
    if (!result.isEmpty())
        return result;
    // This second pass also runs for a SID that failed IsValidSid. Whatever it throws counts as
    // not found.
    try
    {
        std::u16string name;
        std::u16string domain;
        platform::SidNameUse use{};
        if (api->LookupAccountSid(sid, LargeBuffer, LargeBuffer, name, domain, use) && !name.empty())
            return JoinAccount(domain, name);
    }
    catch (...)
    {
    }
    return {};
}
} // namespace CommonSidCache

QString ConnectStateToStr(uint32_t state, bool oneLetter)
{
    // The table ends at state 9, so a state of 10 or more must be answered before the array is
    // read.
    if (state >= std::size(CommonSidCache::StateTexts))
        return oneLetter ? QStringLiteral("?") : UnknownStateText();
    const auto& texts = CommonSidCache::StateTexts[state];
    return Utf16Text(oneLetter ? texts.Letter : texts.Name);
}

QString ConnectStateName(uint32_t state)
{
    return ConnectStateToStr(state, false);
}

QString ConnectStateToDisplayText(uint32_t state)
{
    if (state >= std::size(CommonSidCache::StateTexts))
        return TLangChanger::T(QStringLiteral("Unknown"));
    // The translation is asked for on each call; the table holds only the source text.
    return TLangChanger::T(QString::fromLatin1(CommonSidCache::StateTexts[state].Display));
}

QString UnknownStateText()
{
    return QStringLiteral("Unknown");
}

bool IsActiveState(uint32_t state)
{
    return state == 0;
}

bool IsDisconnectedState(uint32_t state)
{
    return state == 4;
}

uint32_t GetCurrentSessionId()
{
    auto api = platform::SecurityApi();
    uint32_t sessionId = 0;
    // Session 0 is a real session, so a failure needs a value of its own.
    return api->ProcessIdToSessionId(api->GetCurrentProcessId(), sessionId) ? sessionId : 0xFFFFFFFFu;
}

QString SidToString(const TSidBytes& sid)
{
    std::u16string text;
    if (sid.empty() || !platform::ConvertSidToStringSid(sid, text))
        return {};
    return Utf16Text(text);
}

QString CachedAccountName(const QString& sidString)
{
    // TryGetValue clears the name first, so a miss or an expired entry comes back as an empty
    // text.
    QString name;
    SidCache().TryGetValue(sidString, name);
    return name;
}

QString SidToAccountName(const TSidBytes& sid)
{
    return sid.empty() ? QString() : SidToAccountName(sid, SidToString(sid));
}

QString SidToAccountName(const TSidBytes& sid, const QString& sidString)
{
    // Without a text there is no cache key, so a SID that could not be converted is not looked up
    // at all.
    if (sid.empty() || sidString.isEmpty())
        return {};
    QString name;
    if (SidCache().TryGetValue(sidString, name))
        return name;
    try
    {
        // Two threads that miss the same SID at once may both get here; the later AddOrUpdate
        // simply replaces the earlier entry.
        name = CommonSidCache::LookupAccountName(sid);
        // A failed look-up is not cached, so the next call tries again.
        if (!name.isEmpty())
            SidCache().AddOrUpdate(sidString, name);
        return name;
    }
    catch (...)
    {
        return {};
    }
}

// Ages are measured on the clock's tick count: reading the local time takes a process-wide lock,
// and every process of every refresh asks here.
bool TSidCache::IsExpired(const TSidCacheEntry& entry, uint64_t now) const
{
    // The caller reads the tick count before it takes the lock, so another thread may have
    // inserted a later tick meanwhile; the test keeps the unsigned subtraction from wrapping to a
    // huge age. Whole seconds are compared: with a lifetime of 3600, an age of 3,600,999 ms still
    // counts as 3600 and is valid, and 3,601,000 ms is expired.
    const int64_t seconds = now >= entry.Inserted ? int64_t((now - entry.Inserted) / 1000) : 0;
    return seconds > FCacheLifetime;
}

bool TSidCache::TryGetValue(const QString& sidString, QString& userName)
{
    userName.clear();
    if (sidString.isEmpty())
        return false;
    const uint64_t now = TickCount();
    std::lock_guard guard(FLock);
    auto found = FCache.find(sidString);
    if (found == FCache.end())
        return false;
    if (IsExpired(found.value(), now))
    {
        FCache.erase(found);
        return false;
    }
    userName = found.value().UserName;
    return true;
}

void TSidCache::AddOrUpdate(const QString& sidString, const QString& userName)
{
    if (sidString.isEmpty() || userName.isEmpty())
        return;
    const uint64_t now = TickCount();
    std::lock_guard guard(FLock);
    FCache.insert(sidString, TSidCacheEntry{userName, now});
}

void TSidCache::Clear()
{
    std::lock_guard guard(FLock);
    FCache.clear();
}

void TSidCache::RemoveExpired()
{
    const uint64_t now = TickCount();
    std::lock_guard guard(FLock);
    // erase returns the following entry, so the iterator must not be advanced again after a
    // removal.
    for (auto it = FCache.begin(); it != FCache.end();)
        it = IsExpired(it.value(), now) ? FCache.erase(it) : std::next(it);
}

// Expired entries count until a look-up of their key or RemoveExpired takes them out.
int32_t TSidCache::Count() const
{
    std::lock_guard guard(FLock);
    return int32_t(FCache.size());
}

int32_t TSidCache::CacheLifetime() const
{
    std::lock_guard guard(FLock);
    return FCacheLifetime;
}

void TSidCache::SetCacheLifetime(int32_t seconds)
{
    std::lock_guard guard(FLock);
    // Entries store their insertion tick, not an end time, so a new lifetime also applies to those
    // already held.
    FCacheLifetime = seconds;
}

// C++ initialises a local static once even when threads race here, so all callers share one cache.
TSidCache& SidCache()
{
    // Never destroyed: a counter set-up left running at exit may still look a name up.
    static auto* const cache = new TSidCache();
    return *cache;
}
