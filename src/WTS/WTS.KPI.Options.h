// The catalogue of summary cards: which cards exist, which lists offer and show them, their threshold
// bands, flags, overview sections, chart metrics and words; the verdict and excess rules that judge a
// value against a band; and the per-list card options with their options manager (sections
// "KPIServers", "KPIUsers", "KPIProcesses").
#pragma once

#include "Common.OptionsManager.h"
#include "Graph.KPI.Options.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

enum class TWTSKPIScope
{
    ksServers,
    ksUsers,
    ksProcesses
};
constexpr int KPIScopeCount = 3;
constexpr std::array<TWTSKPIScope, KPIScopeCount> KPIScopes = {TWTSKPIScope::ksServers, TWTSKPIScope::ksUsers,
                                                               TWTSKPIScope::ksProcesses};

enum class TWTSKPIDockSection
{
    kdsAttention,
    kdsServers,
    kdsSessions,
    kdsPressure,
    kdsQuality,
    kdsTotals,
    kdsNone
};

enum class TKPIVerdict
{
    kvUnjudged,
    kvOk,
    kvWarn,
    kvBad
};

// A set of lists: bit 0 servers, bit 1 user sessions, bit 2 processes.
using TWTSKPIScopes = uint8_t;
constexpr TWTSKPIScopes KPIScopeBit(TWTSKPIScope scope)
{
    return TWTSKPIScopes(1u << int(scope));
}

struct TWTSKPICardWords
{
    QString Caption;
    QString Note;
    QString Short;      // empty: Caption
    QString Pill;       // empty: Short, then Caption
    QString UnitSuffix; // written after the figure
};

// The English words of a card, translated when asked for.
struct TWTSKPIWordTexts
{
    const char* Caption;
    const char* Note;
    const char* Short;
    const char* Pill;
    const char* UnitSuffix;
    bool TranslateUnit;
};

struct TWTSKPICatalogEntry
{
    const char* Key;
    TWTSKPIScopes Scopes;
    TWTSKPIScopes DefaultOn;
    double BandMin;
    double BandMax;
    double WarnDefault;
    double BadDefault;
    bool HigherIsBetter;
    bool IsDuration;
    bool NoAlert;
    bool HideAtZero;
    TWTSKPIDockSection DockSection;
    std::array<const char*, KPIScopeCount> ChartMetric;
    const TWTSKPIWordTexts* Words;
};

constexpr int KPICardCount = 68;
extern const std::array<TWTSKPICatalogEntry, KPICardCount> KPICatalogue;

QString KPIScopeName(TWTSKPIScope scope);
QString KPIScopeSection(TWTSKPIScope scope);
QString KPIDockSectionName(TWTSKPIDockSection section);

// Index of the key compared without regard to ASCII case; EArgumentException "No KPI card is called %s".
int KPICardIndexOf(const QString& key);
QString KPICardKey(int index);
TWTSKPICardWords KPICardWords(int index);
QString KPICardShortCaption(int index);
QString KPICardPillCaption(int index);
bool KPICardInScope(int index, TWTSKPIScope scope);
bool KPICardOnByDefault(int index, TWTSKPIScope scope);
bool KPICardHasBand(int index);
void KPICardBandRange(int index, double& minimum, double& maximum);
void KPICardDefaultBand(int index, double& warn, double& bad);
bool KPICardHigherIsBetter(int index);
bool KPICardIsDuration(int index);
bool KPICardHidesAtZero(int index);
TWTSKPIDockSection KPICardDockSection(int index);
bool KPICardCanAlert(int index);
QString KPICardChartMetric(int index, TWTSKPIScope scope);
QList<int> KPICardsInScope(TWTSKPIScope scope);
QStringList KPICardKeys(const QList<int>& indexes);
TGraphKPICardDefs BuildKPICardDefs(TWTSKPIScope scope, const QList<int>& indexes, bool withWords);
// The list's cards with translated captions and notes.
TGraphKPICardDefs KPICardDefsForScope(TWTSKPIScope scope);
// The same without words (what loading and normalising the options need).
TGraphKPICardDefs KPIKeyDefsForScope(TWTSKPIScope scope);

// The bands in force of one list, indexed by catalogue index; cards the list does not offer stay unjudged.
using TWTSKPIBands = std::array<TGraphKPIBand, KPICardCount>;
TWTSKPIBands KPIBandsForScope(const TGraphKPIStripOptions& strip, TWTSKPIScope scope);
// Catalogue indexes of the list's cards in the user's order.
QList<int> KPICardOrderForScope(const TGraphKPIStripOptions& strip, TWTSKPIScope scope, bool includeHidden);
TKPIVerdict KPIVerdictOf(const TWTSKPIBands& bands, int index, double value);
// 0 at the warning threshold, 1 at the bad one, negative on the good side; 0 for an unjudged band.
double KPICardExcess(const TWTSKPIBands& bands, int index, double value);
QList<TWTSKPIDockSection> KPIDockSectionOrder(bool qualityFirst);
int32_t DefaultKPICardHeight();

// Throws EAssertionFailed with the first defect found in the rows.
void CheckKPICatalogueRows(std::span<const TWTSKPICatalogEntry> rows);
void CheckKPICatalogue();

struct TWTSKPIOptions
{
    std::array<TGraphKPIStripOptions, KPIScopeCount> Strips;

    TGraphKPIStripOptions& Strip(TWTSKPIScope scope) { return Strips[size_t(scope)]; }
    const TGraphKPIStripOptions& Strip(TWTSKPIScope scope) const { return Strips[size_t(scope)]; }

    void SetDefaults();
    void Normalize();
    void LoadFromStorage(ISettingsStorage& storage);
    void SaveToStorage(ISettingsStorage& storage) const;
};

class TWTSKPIOptionsManager : public TOptionsManager<TWTSKPIOptions, TWTSKPIOptionsManager>
{
protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TWTSKPIOptions& options) override;
};

TWTSKPIOptionsManager& KPIOptionsManagerInstance();
