// The command palette's memory as "options.ini" holds it: the "Used" line ("key=count|..."), the hidden and
// recent keys. Whatever the file says, the counts stay parallel to their keys, within their limits, and
// survive a save and a load unchanged.
#include "Commands.Palette.Options.h"
#include "Settings.IniFile.h"
#include "Settings.Storage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parts = text.split(u'\n');
    const QString section = QStringLiteral("CommandPalette");
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    storage.WriteString(section, QStringLiteral("Used"), parts.value(0));
    storage.WriteString(section, QStringLiteral("Hidden"), parts.value(1));
    storage.WriteString(section, QStringLiteral("Recent"), parts.value(2));
    storage.WriteString(section, QStringLiteral("VisibleRows"), parts.value(3));

    TPaletteOptions options;
    options.LoadFromStorage(storage);
    auto sound = [](const TPaletteOptions& o)
    {
        return static_cast<size_t>(o.UsedKeys.size()) == o.UsedCounts.size() &&
               o.UsedKeys.size() <= TPaletteOptions::MaxUsedKeys &&
               o.HiddenKeys.size() <= TPaletteOptions::MaxHiddenKeys && o.Recent.size() <= TPaletteOptions::MaxRecent &&
               o.VisibleRows >= TPaletteOptions::MinVisibleRows && o.VisibleRows <= TPaletteOptions::MaxVisibleRows;
    };
    if (!sound(options))
        __builtin_trap();
    for (const QString& key : options.UsedKeys)
        if (options.UseCount(key) <= 0)
            __builtin_trap();

    options.RecordUse(parts.value(4).left(64).remove(u'|'));
    if (!sound(options))
        __builtin_trap();
    TMemIniFile saved;
    TIniSettingsStorage savedStorage(&saved);
    options.SaveToStorage(savedStorage);
    TPaletteOptions reloaded;
    reloaded.LoadFromStorage(savedStorage);
    // Keys the file could hold are saved and read back as they were.
    for (const QString& key : options.UsedKeys)
        if (!key.contains(u'|') && !key.isEmpty() && key.trimmed() == key &&
            reloaded.UseCount(key) != options.UseCount(key))
            __builtin_trap();
    return 0;
}
