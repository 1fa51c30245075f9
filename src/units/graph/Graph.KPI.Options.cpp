/*
 * Keeps a card strip's choices as three comma-separated texts (hidden cards, order, thresholds)
 * and works out the answers from them on each call. Reading is lenient: unknown keys and
 * unreadable entries are passed over, and cards the texts don't mention take their defaults.
 * Normalize rewrites the texts against the definitions, which drops such leftovers and brings
 * heights and thresholds into range. The functions at the end check the definitions and convert
 * between card sizes, card heights and the height of the whole strip.
 */
#include "Graph.KPI.Options.h"

#include "Common.AsciiText.h"
#include "Common.Dialogs.TaskPrompt.h"
#include "LangChanger.Core.h"
#include "Settings.Storage.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace
{
// Loading and saving share these names; a value stored under a changed name would no longer be
// found.
const QString KeyVisible = QStringLiteral("KPIStripVisible");
const QString KeyHidden = QStringLiteral("KPIHiddenCards");
const QString KeyHeight = QStringLiteral("KPICardHeight");
const QString KeyOrder = QStringLiteral("KPICardOrder");
const QString KeyBands = QStringLiteral("KPICardBands");
constexpr int32_t SizeHeights[3] = {36, 86, 138};
constexpr int32_t CardGap = 8;
constexpr int32_t StripInset = 8;

// Leading and trailing blanks and control characters go.
QString TrimItem(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

QStringList SplitList(const QString& text)
{
    // Empty text gives one empty item, not an empty list, so callers test for empty text first or
    // drop empty items.
    return text.split(u',');
}

bool ParseInvariant(const QString& text, double& value)
{
    bool ok = false;
    // The C locale keeps the decimal sign a point on every system; a decimal comma would clash
    // with the list separator. Text such as "inf" or "nan" can convert, hence the finite test.
    value = QLocale::c().toDouble(TrimItem(text), &ok);
    return ok && std::isfinite(value);
}

QString InvariantNumber(double value)
{
    // Fifteen significant digits without trailing zeros: 80.0 becomes "80" and 0.1 stays "0.1".
    return QString::number(value, 'g', 15);
}

bool SameNumber(double a, double b)
{
    // The tolerance grows with the numbers but has a floor, so values near zero can still match.
    // Around 80 it is 8e-11, enough to absorb the rounding of a trip through text.
    const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= tolerance;
}

[[noreturn]] void FailCheck(const QString& text)
{
    throw EAssertionFailed(text);
}
} // namespace

TGraphKPICardDef TGraphKPICardDef::Plain(const QString& key, const QString& caption, bool onByDefault,
                                         const QString& note)
{
    TGraphKPICardDef d;
    d.Key = key;
    d.Caption = caption;
    d.OnByDefault = onByDefault;
    d.Note = note;
    return d;
}

TGraphKPICardDef TGraphKPICardDef::Banded(const QString& key, const QString& bandKey, const QString& caption,
                                          bool onByDefault, const QString& note, double bandMin, double bandMax,
                                          double warnDefault, double badDefault, bool descends, int32_t decimals)
{
    TGraphKPICardDef d = Plain(key, caption, onByDefault, note);
    d.HasBand = true;
    d.BandKey = bandKey;
    d.BandMin = bandMin;
    d.BandMax = bandMax;
    d.WarnDefault = warnDefault;
    d.BadDefault = badDefault;
    d.Descends = descends;
    d.Decimals = decimals;
    return d;
}

QString KPIBandKeyOf(const TGraphKPICardDef& definition)
{
    return definition.BandKey.isEmpty() ? definition.Key : definition.BandKey;
}

bool ParseKPIBandEntry(const QString& text, TKPIBandEntry& entry)
{
    // Empty parts are kept by the split, so "a::5" has three parts and fails at the number
    // instead. "cpu:80:95" gives key cpu, warn 80 and bad 95.
    const QStringList parts = text.split(u':');
    if (parts.size() != 3)
        return false;
    const QString key = TrimItem(parts[0]);
    if (key.isEmpty())
        return false;
    double warn = 0;
    double bad = 0;
    if (!ParseInvariant(parts[1], warn) || !ParseInvariant(parts[2], bad))
        return false;
    // The entry is written only once all three parts are good; on failure the caller's entry is
    // unchanged.
    entry = {key, warn, bad};
    return true;
}

QString KPIBandEntryText(const QString& key, double warn, double bad)
{
    return key + u':' + InvariantNumber(warn) + u':' + InvariantNumber(bad);
}

void TGraphKPIStripOptions::SetDefaults(const TGraphKPICardDefs& definitions, int32_t cardHeight)
{
    Visible = true;
    SetCardDefaults(definitions, cardHeight);
}

void TGraphKPIStripOptions::SetCardDefaults(const TGraphKPICardDefs& definitions, int32_t cardHeight)
{
    // The hidden list has to be empty before the loop, which adds to it the cards that are off by
    // default.
    Hidden.clear();
    Order.clear();
    Bands.clear();
    CardHeight = cardHeight;
    for (const TGraphKPICardDef& d : definitions)
        if (!d.OnByDefault)
            SetCardVisible(d.Key, false);
}

bool TGraphKPIStripOptions::IsCardVisible(const QString& key) const
{
    // Hidden cards are listed, not shown ones, so a card the stored text doesn't know is visible.
    if (Hidden.isEmpty())
        return true;
    for (const QString& item : SplitList(Hidden))
        if (SameTextAscii(TrimItem(item), key))
            return false;
    return true;
}

void TGraphKPIStripOptions::SetCardVisible(const QString& key, bool visible)
{
    // Returning when nothing changes also keeps a key from being added to the list twice.
    if (IsCardVisible(key) == visible)
        return;
    if (!visible)
    {
        Hidden += Hidden.isEmpty() ? key : u',' + key;
        return;
    }
    // Showing a card rebuilds the list without any item that matches it, so repeated entries go
    // together; blank items are dropped too.
    QStringList kept;
    for (const QString& item : SplitList(Hidden))
    {
        const QString trimmed = TrimItem(item);
        if (!trimmed.isEmpty() && !SameTextAscii(trimmed, key))
            kept << trimmed;
    }
    Hidden = kept.join(u',');
}

int TGraphKPIStripOptions::VisibleCount(const TGraphKPICardDefs& definitions) const
{
    return int(std::count_if(definitions.begin(), definitions.end(),
                             [this](const TGraphKPICardDef& d) { return IsCardVisible(d.Key); }));
}

QList<int> TGraphKPIStripOptions::OrderedIndexes(const QStringList& keys) const
{
    const int n = int(keys.size());
    QList<int> result;
    result.reserve(n);
    // Marks the positions already placed. With keys A, B, C, D and the stored order "C,A" the
    // result is 2, 0, 1, 3; with "C,A,C" the repeat discards the stored order and the result is 0,
    // 1, 2, 3.
    QList<bool> seen(n, false);
    if (!Order.isEmpty())
    {
        for (const QString& item : SplitList(Order))
        {
            const QString trimmed = TrimItem(item);
            const auto it =
                std::find_if(keys.begin(), keys.end(), [&](const QString& key) { return SameTextAscii(key, trimmed); });
            // A key that no card has is skipped without spoiling the rest of the order.
            if (it == keys.end())
                continue;
            const int position = int(it - keys.begin());
            if (seen[position])
            {
                // A card named twice: the stored order is damaged and counts for nothing.
                result.clear();
                seen.fill(false);
                break;
            }
            seen[position] = true;
            result << position;
        }
    }
    // Cards the stored order doesn't name follow in natural order; after a damaged order that is
    // all of them.
    for (int i = 0; i < n; ++i)
        if (!seen[i])
            result << i;
    return result;
}

QStringList TGraphKPIStripOptions::OrderedKeys(const QStringList& keys) const
{
    QStringList result;
    for (int i : OrderedIndexes(keys))
        result << keys[i];
    return result;
}

void TGraphKPIStripOptions::SetOrder(const QStringList& keys)
{
    Order = keys.join(u',');
}

QList<int> TGraphKPIStripOptions::DrawnIndexes(const QStringList& keys, bool includeHidden) const
{
    QList<int> result = OrderedIndexes(keys);
    if (includeHidden || Hidden.isEmpty())
        return result;
    // The numbers left are still positions in the full key list, not in the shortened one.
    result.removeIf([&](int i) { return !IsCardVisible(keys[i]); });
    return result;
}

QStringList TGraphKPIStripOptions::DrawnKeys(const QStringList& keys, bool includeHidden) const
{
    QStringList result;
    for (int i : DrawnIndexes(keys, includeHidden))
        result << keys[i];
    return result;
}

QList<TGraphKPIBand> TGraphKPIStripOptions::BandsFor(const TGraphKPICardDefs& definitions) const
{
    QList<TGraphKPIBand> bands;
    bands.reserve(definitions.size());
    // The result runs parallel to the definitions, one band for each card, and starts from the
    // defaults. Cards without a band get a place too, so that one index serves both lists.
    for (const TGraphKPICardDef& d : definitions)
        bands.append({d.HasBand, false, d.Descends, d.WarnDefault, d.BadDefault});
    if (Bands.isEmpty())
        return bands;
    for (const QString& item : SplitList(Bands))
    {
        TKPIBandEntry entry;
        if (!ParseKPIBandEntry(item, entry))
            continue;
        const auto it =
            std::find_if(definitions.begin(), definitions.end(),
                         [&](const TGraphKPICardDef& d) { return SameTextAscii(KPIBandKeyOf(d), entry.Key); });
        if (it == definitions.end())
            continue;
        TGraphKPIBand& band = bands[it - definitions.begin()];
        if (!band.Judged)
            continue;
        // A later entry for the same key overwrites an earlier one. The thresholds are taken as
        // stored; bringing them into range is left to Normalize.
        band.Moved = true;
        band.Warn = entry.Warn;
        band.Bad = entry.Bad;
    }
    return bands;
}

bool TGraphKPIStripOptions::BandFor(const TGraphKPICardDef& definition, double& warn, double& bad) const
{
    if (!definition.HasBand)
        return false;
    // A list of one definition gives exactly one band, so taking the first is valid. For a card
    // without a band, warn and bad were left untouched above.
    const TGraphKPIBand band = BandsFor({definition}).constFirst();
    warn = band.Warn;
    bad = band.Bad;
    return true;
}

void TGraphKPIStripOptions::SetBandFor(const TGraphKPICardDef& definition, double warn, double bad)
{
    if (!definition.HasBand)
        return;
    const QString bandKey = KPIBandKeyOf(definition);
    QStringList kept;
    if (!Bands.isEmpty())
        for (const QString& item : SplitList(Bands))
        {
            TKPIBandEntry entry;
            // Drops this card's old entry and any that don't parse; the other cards' entries keep
            // their text apart from outer blanks.
            if (ParseKPIBandEntry(item, entry) && !SameTextAscii(entry.Key, bandKey))
                kept << TrimItem(item);
        }
    // With defaults 80 and 95, setting 80 and 90 stores an entry, while setting 80 and 95 stores
    // none, so the card goes on following its defaults.
    if (!SameNumber(warn, definition.WarnDefault) || !SameNumber(bad, definition.BadDefault))
        kept << KPIBandEntryText(bandKey, warn, bad);
    Bands = kept.join(u',');
}

void TGraphKPIStripOptions::Normalize(const TGraphKPICardDefs& definitions)
{
    CardHeight = std::clamp(CardHeight, MinCardHeight, MaxCardHeight);
    QStringList keys;
    for (const TGraphKPICardDef& d : definitions)
        keys << d.Key;
    // The order is written out in full, even when it was empty or damaged, and unknown keys fall
    // away.
    Order = OrderedKeys(keys).join(u',');
    if (!Hidden.isEmpty())
    {
        // Built from the definitions, so the hidden keys come out once each, in natural order and
        // in the definitions' spelling.
        QStringList hidden;
        for (const QString& key : keys)
            if (!IsCardVisible(key))
                hidden << key;
        Hidden = hidden.join(u',');
    }
    if (!Bands.isEmpty())
    {
        const QList<TGraphKPIBand> bands = BandsFor(definitions);
        QStringList entries;
        for (int i = 0; i < definitions.size(); ++i)
        {
            const TGraphKPIBand& band = bands[i];
            if (!band.Judged || !band.Moved)
                continue;
            const TGraphKPICardDef& d = definitions[i];
            // Clamping needs BandMin not above BandMax. With a range of 0 to 100, a rising band
            // stored as warn 120 and bad 90 first gets warn 100, then 90 from the step below.
            double warn = std::clamp(band.Warn, d.BandMin, d.BandMax);
            const double bad = std::clamp(band.Bad, d.BandMin, d.BandMax);
            // The warning threshold never lies beyond the bad one.
            warn = d.Descends ? std::max(warn, bad) : std::min(warn, bad);
            entries << KPIBandEntryText(KPIBandKeyOf(d), warn, bad);
        }
        Bands = entries.join(u',');
    }
}

bool TGraphKPIStripOptions::SameCards(const TGraphKPIStripOptions& other) const
{
    // The texts are compared as they stand: an empty order and the natural order written out count
    // as different, though they draw the same.
    return Visible == other.Visible && Hidden == other.Hidden && Order == other.Order && Bands == other.Bands;
}

void TGraphKPIStripOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    // Each read is given the field's current value as its default, so set the defaults before
    // loading. Nothing is checked here; Normalize does that once the definitions are at hand.
    Visible = storage.ReadBool(section, KeyVisible, Visible);
    Hidden = storage.ReadString(section, KeyHidden, Hidden);
    CardHeight = storage.ReadInteger(section, KeyHeight, CardHeight);
    Order = storage.ReadString(section, KeyOrder, Order);
    Bands = storage.ReadString(section, KeyBands, Bands);
}

void TGraphKPIStripOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    storage.WriteBool(section, KeyVisible, Visible);
    storage.WriteString(section, KeyHidden, Hidden);
    storage.WriteInteger(section, KeyHeight, CardHeight);
    storage.WriteString(section, KeyOrder, Order);
    storage.WriteString(section, KeyBands, Bands);
}

bool AnyKPICardHasBand(const TGraphKPICardDefs& definitions)
{
    return std::any_of(definitions.begin(), definitions.end(), [](const TGraphKPICardDef& d) { return d.HasBand; });
}

void CheckKPICardDefs(const TGraphKPICardDefs& definitions)
{
    for (int i = 0; i < definitions.size(); ++i)
    {
        const TGraphKPICardDef& d = definitions[i];
        // A comma would split the key in the hidden and order texts. A colon matters only in a
        // band key, which is tested below.
        if (d.Key.contains(u','))
            FailCheck(QStringLiteral("KPI card key carries a list separator: ") + d.Key);
        if (!d.HasBand)
            continue;
        const QString bandKey = KPIBandKeyOf(d);
        if (bandKey.contains(u',') || bandKey.contains(u':'))
            FailCheck(QStringLiteral("KPI band key carries a list separator: ") + bandKey);
        // Looking back at earlier cards compares each pair once. Two cards with one band key would
        // overwrite each other's thresholds.
        for (int j = 0; j < i; ++j)
            if (definitions[j].HasBand && SameTextAscii(KPIBandKeyOf(definitions[j]), bandKey))
                FailCheck(QStringLiteral("two KPI cards store one band pair under ") + bandKey);
    }
}

int32_t KPICardSizeHeight(int32_t sizeIndex)
{
    // An index out of range takes the nearest size, so -1, a combo box without a selection, gives
    // the small height.
    return SizeHeights[std::clamp(sizeIndex, 0, 2)];
}

int32_t KPICardSizeIndex(int32_t cardHeight)
{
    // A height between two sizes counts as the smaller one: 100 is normal, 85 is small. Each of
    // the three standard heights maps back to its own index.
    if (cardHeight >= SizeHeights[2])
        return 2;
    return cardHeight >= SizeHeights[1] ? 1 : 0;
}

QString KPICardSizeName(int32_t sizeIndex)
{
    switch (std::clamp(sizeIndex, 0, 2))
    {
    case 0:
        return TLangChanger::T(QStringLiteral("Small"));
    case 1:
        return TLangChanger::T(QStringLiteral("Normal"));
    default:
        return TLangChanger::T(QStringLiteral("Large"));
    }
}

int32_t KPIBandContentHeight(int32_t cardHeight, int32_t rows)
{
    rows = std::max(rows, 1);
    // Gaps lie between the rows and the inset above and below them: two rows of 86 need 172 + 8 +
    // 16 = 196.
    return cardHeight * rows + CardGap * (rows - 1) + 2 * StripInset;
}

int32_t KPICardHeightForBand(int32_t contentHeight, int32_t rows)
{
    rows = std::max(rows, 1);
    // Undoes KPIBandContentHeight: 196 for two rows gives (196 - 16 - 8) / 2 = 86. The short form
    // holds because CardGap and StripInset are equal; if one changes, this formula must change
    // too. The division drops any remainder, and the result is not held to the allowed card
    // heights.
    return (contentHeight - CardGap * rows - CardGap) / rows;
}
