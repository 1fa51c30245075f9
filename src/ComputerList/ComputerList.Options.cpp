/*
 * Moves the settings record to and from one section of a settings storage. Loading and saving
 * share the same key constants, and loading passes the record's initial values as defaults.
 */
#include "ComputerList.Options.h"

#include "Settings.Storage.h"

namespace ComputerListOptionsKeys
{
// These texts are the names used in the storage. After changing one, values saved under the old
// name are no longer found.
const QString CaptionStyle = QStringLiteral("ComputerCaptionStyle");
const QString DefaultHostsFile = QStringLiteral("DefaultHostsFile");
const QString AutoUpdate = QStringLiteral("AutoUpdateComputerList");
const QString Interval = QStringLiteral("IntervalUpdateComputerList");
const QString SortOnlineFirst = QStringLiteral("SortOnlineFirst");
} // namespace ComputerListOptionsKeys

// Assigning a fresh record takes the defaults from the member initializers, so they are kept in
// one place; DefaultHostsFile becomes empty too.
void TComputerListOptions::SetDefaults()
{
    *this = TComputerListOptions();
}

void TComputerListOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    const TComputerListOptions defaults;
    // Read as a plain integer and tested before the cast, so that CaptionStyle holds only known
    // styles.
    const int32_t style = storage.ReadInteger(section, ComputerListOptionsKeys::CaptionStyle,
                                              static_cast<int32_t>(defaults.CaptionStyle));
    CaptionStyle = style >= static_cast<int32_t>(TCaptionStyle::csNameDescription) &&
                           style <= static_cast<int32_t>(TCaptionStyle::csDescription)
                       ? static_cast<TCaptionStyle>(style)
                       : defaults.CaptionStyle;
    DefaultHostsFile =
        storage.ReadString(section, ComputerListOptionsKeys::DefaultHostsFile, defaults.DefaultHostsFile);
    AutoUpdateEnabled = storage.ReadBool(section, ComputerListOptionsKeys::AutoUpdate, defaults.AutoUpdateEnabled);
    AutoUpdateInterval = static_cast<uint32_t>(storage.ReadInteger(section, ComputerListOptionsKeys::Interval,
                                                                   static_cast<int32_t>(defaults.AutoUpdateInterval)));
    SortOnlineFirst = storage.ReadBool(section, ComputerListOptionsKeys::SortOnlineFirst, defaults.SortOnlineFirst);
}

void TComputerListOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteInteger(section, ComputerListOptionsKeys::CaptionStyle, static_cast<int32_t>(CaptionStyle));
    storage.WriteString(section, ComputerListOptionsKeys::DefaultHostsFile, DefaultHostsFile);
    storage.WriteBool(section, ComputerListOptionsKeys::AutoUpdate, AutoUpdateEnabled);
    // The storage takes signed numbers. An interval above 2147483647 is written as a negative one,
    // 4294967000 as -296, and the cast on loading restores it.
    storage.WriteInteger(section, ComputerListOptionsKeys::Interval, static_cast<int32_t>(AutoUpdateInterval));
    storage.WriteBool(section, ComputerListOptionsKeys::SortOnlineFirst, SortOnlineFirst);
}
