// The summary-card options as "options.ini" holds them: hidden cards, card order and moved thresholds of
// each list, read from the file, normalised, and used to order and judge the cards.
#include "Settings.IniFile.h"
#include "Settings.Storage.h"
#include "WTS.KPI.Options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input, split at its first two line breaks, is the three texts of one list.
    const QStringList parts = text.split(u'\n');
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    storage.WriteString(QStringLiteral("KPIServers"), QStringLiteral("KPIHiddenCards"), parts.value(0));
    storage.WriteString(QStringLiteral("KPIServers"), QStringLiteral("KPICardOrder"), parts.value(1));
    storage.WriteString(QStringLiteral("KPIServers"), QStringLiteral("KPICardBands"), parts.value(2));
    storage.WriteString(QStringLiteral("KPIUsers"), QStringLiteral("KPICardBands"), text);
    TWTSKPIOptions options;
    options.LoadFromStorage(storage);
    for (TWTSKPIScope scope : KPIScopes)
    {
        const TWTSKPIBands bands = KPIBandsForScope(options.Strip(scope), scope);
        for (int card : KPICardOrderForScope(options.Strip(scope), scope, false))
            (void)KPIVerdictOf(bands, card, 50);
    }
    // The raw texts without normalising first.
    TGraphKPIStripOptions raw;
    raw.Hidden = parts.value(0);
    raw.Order = parts.value(1);
    raw.Bands = text;
    (void)raw.BandsFor(KPIKeyDefsForScope(TWTSKPIScope::ksServers));
    (void)raw.OrderedIndexes({QStringLiteral("CPU"), QStringLiteral("Memory")});
    return 0;
}
