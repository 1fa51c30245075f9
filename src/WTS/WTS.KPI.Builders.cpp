// The builders of the summary cards: one per catalogue card, registered once, each reading its figure
// out of the newest sample and composing its texts before the shared card and reading steps.
#include "WTS.KPI.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"

namespace WTSKPIBuildersUnit
{
// Fills a table of closures, one slot per card index, and holds the methods those closures run to
// turn the current sample into a card. RegisterBuilders must come first, as it sizes the table and
// binds each key to a sample field and a way of showing it. A closure takes a card index, reads
// FSample at the time it runs, composes the value and delta texts, then passes one snapshot and
// verdict through BuildCard and on to AddReading. The share, of-servers and in-sessions forms only
// prepare a delta and a band value and end in BuildCount. A negative figure stands for "no figure"
// throughout.
constexpr double KB = 1024.0;
// These go along as the scale of a field and must match the unit the field is kept in: MB for
// NetworkMBs, GB for MemoryUsedGB, KB for MinBandwidthKBs.
constexpr double MB = 1048576.0;
constexpr double GB = 1073741824.0;
using Q = TWTSKPIQuantity;
using S = TWTSKPISample;
} // namespace WTSKPIBuildersUnit

using namespace WTSKPIBuildersUnit;

// Stores the closure in the slot of the card the key names, replacing what was there. The index is
// used as it comes back, so the key has to be one of the catalogue's and FBuilders must already
// have its full size.
void TWTSKPIAdapter::Register(const char* key, TWTSKPICardBuild builder)
{
    FBuilders[size_t(KPICardIndexOf(QString::fromLatin1(key)))] = std::move(builder);
}

void TWTSKPIAdapter::RegPercent(const char* key, const TWTSKPISampleField& field)
{
    // The field is captured by copy because the closure outlives this call, while the adapter is
    // captured by pointer and must outlive its table. Plain figures other than percentages come
    // this way too, such as DiskQueue and MinUptimeDays; the unit is taken from the snapshot, not
    // from here.
    Register(key, [this, field](int card) { BuildQuantity(card, field, Q::kqPlain, 1); });
}

void TWTSKPIAdapter::RegQuantity(const char* key, const TWTSKPISampleField& field, TWTSKPIQuantity quantity,
                                 double scale)
{
    Register(key, [this, field, quantity, scale](int card) { BuildQuantity(card, field, quantity, scale); });
}

void TWTSKPIAdapter::RegDuration(const char* key, const TWTSKPISampleField& field)
{
    Register(key, [this, field](int card) { BuildDuration(card, field); });
}

void TWTSKPIAdapter::RegOfSessions(const char* key, const TWTSKPISampleField& field)
{
    Register(key, [this, field](int card) { BuildInSessions(card, field); });
}

void TWTSKPIAdapter::RegCount(const char* key, const TWTSKPISampleField& field)
{
    // A count registered this way passes 0 as its band value, so the count itself is not what gets
    // judged. Cards judged on their count call BuildCount directly.
    Register(key, [this, field](int card) { BuildCount(card, field, 0, QString()); });
}

void TWTSKPIAdapter::RegPair(const char* key, const TWTSKPISampleField& first, const TWTSKPISampleField& second,
                             TWTSKPIQuantity quantity, double scale)
{
    Register(key,
             [this, first, second, quantity, scale](int card) { BuildPair(card, first, second, quantity, scale); });
}

void TWTSKPIAdapter::BuildQuantity(int card, const TWTSKPISampleField& field, TWTSKPIQuantity quantity, double scale)
{
    const double figure = field(FSample);
    // A negative companion means there is no byte count to show beside the figure; 0 is a real
    // size and still gets its text.
    const int64_t companion = FCompanion[size_t(card)];
    const QString delta = companion >= 0 ? Parenthesized(FGeneral.SizeText(double(companion), 0, false)) : QString();
    const TWTSKPISeries series = CardHistory(field);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, figure, series, FormatKPIQuantity(FGeneral, figure, quantity, scale), delta, figure,
              verdict, quantity, scale);
    // The unit can only be added after BuildCard, which settles ValueText and UnitSuffix, and
    // before AddReading takes the snapshot. A percent sign joins the number directly, "42%", while
    // other units get a space, "42 ms"; the "-" placeholder stays bare.
    if (figure >= 0 && snapshot.ValueText != u"-" && !snapshot.UnitSuffix.isEmpty())
        snapshot.ValueText += snapshot.UnitSuffix == u"%" ? snapshot.UnitSuffix : u' ' + snapshot.UnitSuffix;
    AddReading(card, figure, figure, snapshot, verdict);
}

void TWTSKPIAdapter::BuildCount(int card, const TWTSKPISampleField& field, double bandValue, const QString& deltaText)
{
    // Rounding goes half to even, so 2.5 becomes 2 and 3.5 becomes 4. The rounded number serves as
    // both the figure and its text, which keeps them in step, while bandValue travels separately
    // and may be a share or another count.
    const double n = double(RoundHalfEven(field(FSample)));
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, n, CardHistory(field), QString::number(int64_t(n)), deltaText, bandValue, verdict,
              Q::kqPlain, 1);
    AddReading(card, n, bandValue, snapshot, verdict);
}

void TWTSKPIAdapter::BuildShare(int card, const TWTSKPISampleField& field, int32_t total, const QString& format)
{
    const int64_t n = RoundHalfEven(field(FSample));
    // Without a total there is nothing to divide by, so the count is shown with no delta and a
    // band value of -1.
    if (total <= 0)
    {
        BuildCount(card, field, -1, QString());
        return;
    }
    // The card shows the count but is judged on the share: 3 of 12 sessions shows 3 and is judged
    // on 25. A count of 0 drops the delta, yet its share of 0 is still handed on as the band
    // value.
    const double share = PercentOf(int32_t(n), total);
    const QString delta = n > 0 ? Parenthesized(Format(TLangChanger::T(format), {share})) : QString();
    BuildCount(card, field, share, delta);
}

void TWTSKPIAdapter::BuildOfServers(int card, const TWTSKPISampleField& field, int32_t count)
{
    // The count decides two things here: whether "of N" appears, and the value the card is judged
    // on. With 18 servers online of 20 and 2 missing, the card reads 18 with "of 20" beside it and
    // is judged on 2; with none missing the delta is empty.
    const QString delta =
        count > 0 ? Parenthesized(Format(TLangChanger::T(QStringLiteral("of %d")), {FSample.Servers})) : QString();
    BuildCount(card, field, count, delta);
}

void TWTSKPIAdapter::BuildInSessions(int card, const TWTSKPISampleField& field)
{
    const QString delta =
        FSample.SessionsTotal > 0
            ? Parenthesized(Format(TLangChanger::T(QStringLiteral("in %d sessions")), {FSample.SessionsTotal}))
            : QString();
    BuildCount(card, field, 0, delta);
}

void TWTSKPIAdapter::BuildPair(int card, const TWTSKPISampleField& first, const TWTSKPISampleField& second,
                               TWTSKPIQuantity quantity, double scale)
{
    // The first figure drives the card, its history and its reading. The second appears only in
    // the text and as the second history line, and a negative one is written as "-".
    const double a = first(FSample);
    const double b = second(FSample);
    const QString secondText = b < 0 ? QStringLiteral("-") : FormatKPIQuantity(FGeneral, b, quantity, scale);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, a, CardHistory(first),
              FormatKPIQuantity(FGeneral, a, quantity, scale) + QStringLiteral(" / ") + secondText, QString(), 0,
              verdict, quantity, scale);
    // The suffix is added once, after both numbers, so it serves the pair as a whole.
    if (a >= 0 && snapshot.ValueText != u"-" && !snapshot.UnitSuffix.isEmpty())
        snapshot.ValueText += u' ' + snapshot.UnitSuffix;
    // Only the values of the second series are kept, and they must be in the snapshot before
    // AddReading receives it.
    snapshot.History2 = CardHistory(second).Values;
    AddReading(card, a, 0, snapshot, verdict);
}

void TWTSKPIAdapter::BuildDuration(int card, const TWTSKPISampleField& field)
{
    const double figure = field(FSample);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    // The duration text is complete as formatted, so no unit suffix is added afterwards as it is
    // for quantities.
    BuildCard(snapshot, card, figure, CardHistory(field), FormatKPIDuration(figure), QString(), figure, verdict,
              Q::kqPlain, 1);
    AddReading(card, figure, figure, snapshot, verdict);
}

void TWTSKPIAdapter::RegisterBuilders()
{
    // Has to precede the first Register, which indexes into this table. Emptying each slot also
    // lets the check at the end find cards that got no builder.
    FBuilders.assign(KPICardCount, nullptr);
    // The share formats are kept untranslated; BuildShare looks up the translation each time a
    // card is built.
    const QString plainShare = QString::fromLatin1(LANG_TEXT("%.0f%%"));
    const QString measuredShare = QString::fromLatin1(LANG_TEXT("%.0f%% of measured"));
    const QString connectedShare = QString::fromLatin1(LANG_TEXT("%.0f%% of connected"));
    const auto intShare = [this](const char* key, int32_t S::*count, int32_t S::*total, const QString& format)
    {
        // The total is read through its member pointer when the card is built, not now, so count
        // and total come from the same sample.
        Register(key,
                 [this, count, total, format](int card)
                 {
                     BuildShare(
                         card, [count](const S& s) { return double(s.*count); }, FSample.*total, format);
                 });
    };
    // These two turn a member pointer into a function of the sample, the whole-number one widening
    // to double, so that one field type serves both the current figure and the history.
    const auto f = [](double S::*member) { return [member](const S& s) { return s.*member; }; };
    const auto i = [](int32_t S::*member) { return [member](const S& s) { return double(s.*member); }; };

    intShare("ActiveSessions", &S::SessionsActive, &S::SessionsTotal, plainShare);
    intShare("IdleSessions", &S::SessionsIdle, &S::SessionsTotal, plainShare);
    intShare("DisconnectedSessions", &S::SessionsDisconnected, &S::SessionsTotal, plainShare);
    // Registered directly because the total is also the band value, where RegCount would pass 0.
    Register("TotalSessions",
             [this, i](int card) { BuildCount(card, i(&S::SessionsTotal), FSample.SessionsTotal, {}); });
    Register("ServersOnline",
             [this](int card)
             {
                 // No figure while every server of the list is still waiting for its first answer.
                 const auto online = [](const S& s)
                 { return s.Servers > 0 && s.ServersPending == s.Servers ? -1.0 : double(s.ServersReachable); };
                 BuildOfServers(card, online, FSample.ServersMissing);
             });
    Register("ServersFailing",
             [this, i](int card) { BuildOfServers(card, i(&S::ServersFailing), FSample.ServersFailing); });
    RegPercent("CPU", f(&S::CPUPercent));
    RegPercent("Memory", f(&S::MemoryPercent));
    RegPercent("DiskFree", f(&S::DiskFreePercent));
    RegPercent("ConnectionQuality", f(&S::ConnectionQuality));
    RegCount("Processes", i(&S::Processes));
    RegPercent("DiskBusy", f(&S::DiskBusyPercent));
    RegPercent("DiskQueue", f(&S::DiskQueue));
    RegPercent("Pagefile", f(&S::PagefilePercent));
    RegQuantity("DiskSpeed", f(&S::DiskSpeedMBs), Q::kqSpeed, MB);
    RegQuantity("NetworkTraffic", f(&S::NetworkMBs), Q::kqSpeed, MB);
    RegPercent("MinUptime", f(&S::MinUptimeDays));
    RegQuantity("MemoryHeadroom", f(&S::MemoryHeadroomGB), Q::kqSize, GB);
    RegDuration("LongestIdle", f(&S::LongestIdleMin));
    RegPercent("AvgSessionDuration", f(&S::AvgSessionHours));
    // The share is taken of the sessions whose quality is known, not of all sessions: 2 poor ones
    // among 8 measured give 25%, even with 20 sessions in total.
    intShare("PoorQualitySessions", &S::PoorQualitySessions, &S::SessionsQualityKnown, measuredShare);
    RegPercent("WorstFrameQuality", f(&S::WorstFrameQuality));
    RegPercent("MinOutputFps", f(&S::MinOutputFps));
    intShare("LossySessions", &S::LossySessions, &S::SessionsQualityKnown, measuredShare);
    RegDuration("LongestDisconnected", f(&S::LongestDisconnectedMin));
    RegOfSessions("ClientAddresses", i(&S::ClientAddresses));
    RegPercent("WorstEncodingTime", f(&S::WorstEncodingMs));
    RegPercent("FramesDropped", f(&S::FramesDropped));
    RegOfSessions("UniqueUsers", i(&S::UniqueUsers));
    RegPercent("BusiestSessionCPU", f(&S::BusiestSessionCPU));
    RegPercent("BusiestSessionMemory", f(&S::BusiestSessionMemory));
    RegQuantity("ProcessMemory", f(&S::ProcessMemoryGB), Q::kqSize, GB);
    RegQuantity("ProcessPagefile", f(&S::ProcessPagefileGB), Q::kqSize, GB);
    RegPercent("PeakProcessMemory", f(&S::PeakProcessMemory));
    RegPercent("HeaviestProcessCPU", f(&S::HeaviestProcessCPU));
    RegPercent("HeaviestProcessMemory", f(&S::HeaviestProcessMemory));
    RegCount("DistinctImages", i(&S::DistinctImages));
    RegPercent("Threads", f(&S::Threads));
    RegPercent("Handles", f(&S::Handles));
    RegCount("SessionsRepresented", i(&S::SessionsRepresented));
    RegCount("UsersRepresented", i(&S::UsersRepresented));
    RegQuantity("RDPTraffic", f(&S::ServerRDPTrafficMBs), Q::kqSpeed, MB);
    // Without sessions the figure is -1 rather than a division by zero. The cast comes before the
    // division to keep the fraction: 340 processes in 8 sessions give 42.5.
    RegPercent("ProcessesPerSession",
               [](const S& s) { return s.SessionsTotal == 0 ? -1.0 : double(s.Processes) / s.SessionsTotal; });
    RegPair("TrafficPair", f(&S::NetworkMBs), f(&S::ServerRDPTrafficMBs), Q::kqSpeed, MB);
    RegPair("DiskReadWrite", f(&S::DiskReadMBs), f(&S::DiskWriteMBs), Q::kqSpeed, MB);
    RegPair("MemoryUsedFree", f(&S::MemoryUsedGB), f(&S::MemoryFreeGB), Q::kqSize, GB);
    RegPair("ProcessMemoryPeak", f(&S::ProcessMemoryGB), f(&S::PeakProcessMemoryGB), Q::kqSize, GB);
    RegPair("ProcessUserKernel", f(&S::ProcessUserShare), f(&S::ProcessKernelShare), Q::kqPlain, 1);
    RegPercent("BusiestServerCPU", f(&S::BusiestServerCPU));
    RegPercent("BusiestServerMemory", f(&S::BusiestServerMemory));
    RegQuantity("DiskRead", f(&S::DiskReadMBs), Q::kqSpeed, MB);
    RegQuantity("DiskWrite", f(&S::DiskWriteMBs), Q::kqSpeed, MB);
    RegQuantity("MemoryUsed", f(&S::MemoryUsedGB), Q::kqSize, GB);
    RegQuantity("MemoryFree", f(&S::MemoryFreeGB), Q::kqSize, GB);
    RegQuantity("DiskFreeSpace", f(&S::DiskFreeGB), Q::kqSize, GB);
    RegPercent("WorstLatency", f(&S::WorstRttMs));
    RegCount("SessionsPerServer", f(&S::MostSessionsOnServer));
    // Not an intShare, since the count itself must become -1 when no session's lock state is
    // known. The total is below 1 in that same case, so BuildShare returns before it works out a
    // percentage from -1.
    Register("LockedSessions",
             [this, connectedShare](int card)
             {
                 const auto locked = [](const S& s)
                 { return s.SessionsLockKnown < 1 ? -1.0 : double(s.LockedSessions); };
                 BuildShare(card, locked, FSample.SessionsLockKnown, connectedShare);
             });
    RegPercent("SessionLatency", f(&S::WorstSessionRttMs));
    RegQuantity("LowestBandwidth", f(&S::MinBandwidthKBs), Q::kqSpeed, KB);
    intShare("RetransmittingSessions", &S::RetransmittingSessions, &S::SessionsQualityKnown, measuredShare);
    RegPercent("MaxUptime", f(&S::MaxUptimeDays));
    RegQuantity("SessionRDPTraffic", f(&S::RDPTrafficKBs), Q::kqSpeed, KB);
    RegDuration("LongestSession", f(&S::LongestSessionMin));
    RegCount("MostProcessesInSession", f(&S::MostProcessesInSession));
    // Judged on the handle count itself, unlike the two counts registered after it.
    Register("MostHandlesInProcess",
             [this, f](int card) { BuildCount(card, f(&S::MostHandlesInProcess), FSample.MostHandlesInProcess, {}); });
    RegCount("MostThreadsInProcess", f(&S::MostThreadsInProcess));
    RegCount("MostProcessesOnServer", f(&S::MostProcessesOnServer));

    // Fails at registration, naming the first card of a scope left without a builder, instead of
    // when that card is first built. A new card in a scope therefore needs its registration above.
    for (TWTSKPIScope scope : KPIScopes)
        for (int card : KPICardsInScope(scope))
            if (!FBuilders[size_t(card)])
                throw EAssertionFailed(QStringLiteral("no KPI builder for ") + KPICardKey(card));
}
