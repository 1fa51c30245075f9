/*
 * Reads and writes the live view's options and the three list filters through ISettingsStorage.
 * Loading resets the struct to its defaults and then reads key by key, passing the current field
 * as the fallback and forcing numbers into their ranges. Saving writes the fields as they stand,
 * so the ranges are enforced on the way in. Both directions take the section from the caller and
 * share the key constants, which keeps them in step.
 */
#include "WTS.Options.h"

#include "Settings.Storage.h"

#include <algorithm>

namespace WTSOptionsKeys
{
// These texts are the names in the user's settings: changing one makes the value saved under the
// old name unreachable, and the option falls back to its default. Several differ from the field
// name, so the constant and its text must not be assumed equal.
const QString AutoRefreshInterval = QStringLiteral("AutoUpdateServerListTimerInterval");
const QString AutoRefreshThreadCount = QStringLiteral("AutoUpdateServerListThreadCount");
const QString OperationTimeout = QStringLiteral("OperationTimeout");
const QString ConnectWithAdmin = QStringLiteral("bConnectWithAdmin");
const QString ConnectWithMultimon = QStringLiteral("bConnectWithMultimon");
const QString ConnectExtraParams = QStringLiteral("sConnectExtraParams");
const QString ShadowExtraParams = QStringLiteral("sShadowExtraParams");
const QString IdlePeriod = QStringLiteral("IdlePeriod");
const QString IdleTimeDisconnect = QStringLiteral("DefIdleTimeDisconnect");
const QString IdleTimeLogOff = QStringLiteral("DefIdleTimeLogOff");
const QString ShadowControl = QStringLiteral("DefShadowControl");
const QString ShadowConsentPrompt = QStringLiteral("DefShadowConsentPrompt");

// Integers are stored signed; an unsigned option reads through int64 so that a stored negative
// number clamps to the lower bound instead of wrapping.
uint32_t ReadClampedUnsigned(ISettingsStorage& storage, const QString& section, const QString& key, uint32_t current,
                             int64_t low, int64_t high)
{
    // The storage works with signed 32-bit numbers, so the fallback is capped at INT32_MAX before
    // the cast; a larger one would turn negative.
    const int64_t value = storage.ReadInteger(section, key, int32_t(std::min<int64_t>(current, INT32_MAX)));
    // The clamp runs on the signed 64-bit value and only then comes the cast. With limits 10 to
    // 300, a stored -5 gives 10; cast first, it would be 4294967291 and give 300. The low limit
    // must not be negative or exceed the high one.
    return uint32_t(std::clamp(value, low, high));
}

// The signed counterpart, for fields that need no widening: with limits 1 to 1440, a stored 5000
// becomes 1440 and a stored 0 becomes 1.
int32_t ReadClamped(ISettingsStorage& storage, const QString& section, const QString& key, int32_t current, int32_t low,
                    int32_t high)
{
    return std::clamp(storage.ReadInteger(section, key, current), low, high);
}
} // namespace WTSOptionsKeys

// The defaults are the member initialisers in the struct, so a new field is covered here as soon
// as it is declared with one.
void TWTSOptions::SetDefaults()
{
    *this = TWTSOptions();
}

void TWTSOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    using namespace WTSOptionsKeys;
    // Without this reset, a key absent from the storage would keep whatever the object held
    // before, and loading twice could give different results.
    SetDefaults();
    // One second to one day. The lower limit also guarantees that GetIntervalSeconds returns at
    // least 1 after a load, which the options page needs to pass its check. The key needs its
    // namespace prefix because the field of the same name hides it inside the method.
    AutoRefreshInterval =
        ReadClampedUnsigned(storage, section, WTSOptionsKeys::AutoRefreshInterval, AutoRefreshInterval, 1000, 86400000);
    AutoRefreshThreadCount =
        ReadClampedUnsigned(storage, section, WTSOptionsKeys::AutoRefreshThreadCount, AutoRefreshThreadCount, 1, 64);
    OperationTimeout =
        ReadClampedUnsigned(storage, section, WTSOptionsKeys::OperationTimeout, OperationTimeout, 10, 300);
    ConnectWithAdmin = storage.ReadBool(section, WTSOptionsKeys::ConnectWithAdmin, ConnectWithAdmin);
    ConnectWithMultimon = storage.ReadBool(section, WTSOptionsKeys::ConnectWithMultimon, ConnectWithMultimon);
    ConnectExtraParams = storage.ReadString(section, WTSOptionsKeys::ConnectExtraParams, ConnectExtraParams);
    ShadowExtraParams = storage.ReadString(section, WTSOptionsKeys::ShadowExtraParams, ShadowExtraParams);
    IdlePeriod = ReadClamped(storage, section, WTSOptionsKeys::IdlePeriod, IdlePeriod, 1, 1440);
    // The idle actions log off or disconnect whoever is idle longer than this: a stored 0 or negative
    // value would be offered as the dialog's smallest value, so both keep at least one minute and at
    // most what the dialog can show.
    IdleTimeDisconnect =
        ReadClamped(storage, section, WTSOptionsKeys::IdleTimeDisconnect, IdleTimeDisconnect, 1, MaxIdleActionMinutes);
    IdleTimeLogOff =
        ReadClamped(storage, section, WTSOptionsKeys::IdleTimeLogOff, IdleTimeLogOff, 1, MaxIdleActionMinutes);
    ShadowControl = storage.ReadBool(section, WTSOptionsKeys::ShadowControl, ShadowControl);
    ShadowConsentPrompt = storage.ReadBool(section, WTSOptionsKeys::ShadowConsentPrompt, ShadowConsentPrompt);
}

// A key added here needs a matching read in LoadFromStorage, with the same constant and type.
void TWTSOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, WTSOptionsKeys::AutoRefreshInterval, int32_t(AutoRefreshInterval));
    storage.WriteInteger(section, WTSOptionsKeys::AutoRefreshThreadCount, int32_t(AutoRefreshThreadCount));
    storage.WriteInteger(section, WTSOptionsKeys::OperationTimeout, int32_t(OperationTimeout));
    storage.WriteBool(section, WTSOptionsKeys::ConnectWithAdmin, ConnectWithAdmin);
    storage.WriteBool(section, WTSOptionsKeys::ConnectWithMultimon, ConnectWithMultimon);
    storage.WriteString(section, WTSOptionsKeys::ConnectExtraParams, ConnectExtraParams);
    storage.WriteString(section, WTSOptionsKeys::ShadowExtraParams, ShadowExtraParams);
    storage.WriteInteger(section, WTSOptionsKeys::IdlePeriod, IdlePeriod);
    storage.WriteInteger(section, WTSOptionsKeys::IdleTimeDisconnect, IdleTimeDisconnect);
    storage.WriteInteger(section, WTSOptionsKeys::IdleTimeLogOff, IdleTimeLogOff);
    storage.WriteBool(section, WTSOptionsKeys::ShadowControl, ShadowControl);
    storage.WriteBool(section, WTSOptionsKeys::ShadowConsentPrompt, ShadowConsentPrompt);
}

// The three filter structs can share one section because each passes its own Prefix along. Load
// and save must use the same one, or a saved filter would not be found again.
void TProcessFilterOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    Filter.LoadFromStorage(storage, Prefix, section);
}

void TProcessFilterOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    Filter.SaveToStorage(storage, Prefix, section);
}

// Differs from the process filter only in its Prefix.
void TUserFilterOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    Filter.LoadFromStorage(storage, Prefix, section);
}

void TUserFilterOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    Filter.SaveToStorage(storage, Prefix, section);
}

// Same scheme again, for the server list.
void TServerFilterOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    Filter.LoadFromStorage(storage, Prefix, section);
}

void TServerFilterOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    Filter.SaveToStorage(storage, Prefix, section);
}
