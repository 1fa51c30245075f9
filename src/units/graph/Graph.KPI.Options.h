// The list-independent data of a strip of summary cards: the card definition a strip is built from,
// the threshold band, the card sizes, and the per-list option record (band shown, hidden cards, card
// height, the user's card order and moved thresholds) with its text encodings and storage keys.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class ISettingsStorage;

enum class TGraphKPICardSize
{
    kcsSmall,
    kcsNormal,
    kcsLarge
};

struct TGraphKPICardDef
{
    QString Key;
    QString BandKey; // empty: the band is stored under Key
    QString Caption;
    bool OnByDefault = false;
    QString Note;
    bool HasBand = false;
    double BandMin = 0;
    double BandMax = 0;
    double WarnDefault = 0;
    double BadDefault = 0;
    bool Descends = false; // higher is better: bad lies below warn
    int32_t Decimals = 0;

    static TGraphKPICardDef Plain(const QString& key, const QString& caption, bool onByDefault, const QString& note);
    static TGraphKPICardDef Banded(const QString& key, const QString& bandKey, const QString& caption, bool onByDefault,
                                   const QString& note, double bandMin, double bandMax, double warnDefault,
                                   double badDefault, bool descends, int32_t decimals);
};
using TGraphKPICardDefs = QList<TGraphKPICardDef>;

// BandKey, or Key when BandKey is empty.
QString KPIBandKeyOf(const TGraphKPICardDef& definition);

struct TGraphKPIBand
{
    bool Judged = false; // the card has a band and can be judged
    bool Moved = false;  // the user's thresholds replace the defaults
    bool Descends = false;
    double Warn = 0;
    double Bad = 0;
};

struct TGraphKPIStripOptions
{
    bool Visible = true;
    QString Hidden; // keys separated by ","
    int32_t CardHeight = 138;
    QString Order; // keys separated by ","; empty: natural order
    QString Bands; // "key:warn:bad" entries separated by ","

    static constexpr int32_t MinCardHeight = 34;
    static constexpr int32_t MaxCardHeight = 284;

    void SetDefaults(const TGraphKPICardDefs& definitions, int32_t cardHeight);
    // Shows only the cards on by default, in natural order, with default thresholds; Visible stays.
    void SetCardDefaults(const TGraphKPICardDefs& definitions, int32_t cardHeight);
    bool IsCardVisible(const QString& key) const;
    void SetCardVisible(const QString& key, bool visible);
    int VisibleCount(const TGraphKPICardDefs& definitions) const;
    // Every position into keys exactly once, the user's order first.
    QList<int> OrderedIndexes(const QStringList& keys) const;
    QStringList OrderedKeys(const QStringList& keys) const;
    void SetOrder(const QStringList& keys);
    QList<int> DrawnIndexes(const QStringList& keys, bool includeHidden) const;
    QStringList DrawnKeys(const QStringList& keys, bool includeHidden) const;
    QList<TGraphKPIBand> BandsFor(const TGraphKPICardDefs& definitions) const;
    // False for a card without band; else the stored thresholds of its band key, or its defaults.
    bool BandFor(const TGraphKPICardDef& definition, double& warn, double& bad) const;
    // Stores thresholds that differ from the defaults; thresholds at the defaults remove the entry.
    void SetBandFor(const TGraphKPICardDef& definition, double warn, double bad);
    void Normalize(const TGraphKPICardDefs& definitions);
    // Visible, Hidden, Order and Bands equal; CardHeight is not compared.
    bool SameCards(const TGraphKPIStripOptions& other) const;
    void LoadFromStorage(ISettingsStorage& storage, const QString& section);
    void SaveToStorage(ISettingsStorage& storage, const QString& section) const;
};

// One band entry of the Bands text.
struct TKPIBandEntry
{
    QString Key;
    double Warn = 0;
    double Bad = 0;
};
// False for an entry without exactly three parts, with an empty key or a number that does not parse.
bool ParseKPIBandEntry(const QString& text, TKPIBandEntry& entry);
// "key:warn:bad" with the numbers in the invariant shortest form.
QString KPIBandEntryText(const QString& key, double warn, double bad);

bool AnyKPICardHasBand(const TGraphKPICardDefs& definitions);
// Throws EAssertionFailed for a key with ",", a band key with "," or ":", or two banded cards sharing a
// band key.
void CheckKPICardDefs(const TGraphKPICardDefs& definitions);

int32_t KPICardSizeHeight(int32_t sizeIndex);
int32_t KPICardSizeIndex(int32_t cardHeight);
QString KPICardSizeName(int32_t sizeIndex);
int32_t KPIBandContentHeight(int32_t cardHeight, int32_t rows);
int32_t KPICardHeightForBand(int32_t contentHeight, int32_t rows);
