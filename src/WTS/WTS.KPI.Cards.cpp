// The card builders: a row of the card table shown out of the newest sample, its texts composed before the
// shared card and reading steps.
#include "WTS.KPI.Cards.h"

#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"

namespace WTSKPICardsUnit
{
using Q = TWTSKPIQuantity;

// A size or speed written for a narrow card: its number and unit.
QString ShortFigure(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    QString unit;
    // The call returns the number and leaves its unit in the last argument. The two are joined
    // with a space whatever the unit is, which suits sizes and speeds; plain figures do not come
    // here.
    const QString number = ShortKPIQuantity(options, value, quantity, scale, -1, &unit);
    return number + u' ' + unit;
}
} // namespace WTSKPICardsUnit

using namespace WTSKPICardsUnit;

void TWTSKPIAdapter::BuildQuantity(int card, const TKPIField& field, TWTSKPIQuantity quantity, double scale)
{
    const double figure = field.Get(FSample);
    const int64_t companion = FCompanion[size_t(card)];
    const QString delta = companion >= 0 ? Parenthesized(FGeneral.SizeText(double(companion), 0, false)) : QString();
    const TWTSKPISeries series = CardHistory(field);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, figure, series, FormatKPIQuantity(FGeneral, figure, quantity, scale), delta, figure,
              verdict, quantity, scale);
    // Runs after BuildCard, which supplies the suffix, and before the short text is compared,
    // since that one carries its unit as well.
    if (figure >= 0 && snapshot.ValueText != u"-" && !snapshot.UnitSuffix.isEmpty())
        snapshot.ValueText += snapshot.UnitSuffix == u"%" ? snapshot.UnitSuffix : u' ' + snapshot.UnitSuffix;
    // The short text is set only when it differs from the full one, so an unset ValueShortText
    // means that the full text has no shorter form. Plain figures and the "-" placeholder get
    // none.
    if (quantity != Q::kqPlain && snapshot.ValueText != u"-")
        if (const QString shorter = ShortFigure(FGeneral, figure, quantity, scale); shorter != snapshot.ValueText)
            snapshot.ValueShortText = shorter;
    AddReading(card, figure, figure, snapshot, verdict);
}

void TWTSKPIAdapter::BuildCount(int card, const TKPIField& field, double bandValue, const QString& deltaText)
{
    // A fractional field is rounded half to even for display, so 2.5 shows as 2. The band value is
    // not rounded here, which lets a caller judge the card on the exact figure.
    const double n = double(RoundHalfEven(field.Get(FSample)));
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, n, CardHistory(field), QString::number(int64_t(n)), deltaText, bandValue, verdict,
              Q::kqPlain, 1);
    AddReading(card, n, bandValue, snapshot, verdict);
}

void TWTSKPIAdapter::BuildShare(int card, const TKPIField& field, int32_t total, const QString& format)
{
    const int64_t n = RoundHalfEven(field.Get(FSample));
    // A total of 0 or less, which includes the -1 of an unset field, leaves the count without a
    // share and with -1 as its band value.
    if (total <= 0)
    {
        BuildCount(card, field, -1, QString());
        return;
    }
    const double share = PercentOf(int32_t(n), total);
    const QString delta = n > 0 ? Parenthesized(Format(TLangChanger::T(format), {share})) : QString();
    BuildCount(card, field, share, delta);
}

void TWTSKPIAdapter::BuildOfServers(int card, const TKPIField& field, int32_t count)
{
    // The count is the judged number, not the one displayed; "of N" is left out when it is 0.
    const QString delta =
        count > 0 ? Parenthesized(Format(TLangChanger::T(QStringLiteral("of %d")), {FSample.Servers})) : QString();
    BuildCount(card, field, count, delta);
}

void TWTSKPIAdapter::BuildInSessions(int card, const TKPIField& field)
{
    const QString delta =
        FSample.SessionsTotal > 0
            ? Parenthesized(Format(TLangChanger::T(QStringLiteral("in %d sessions")), {FSample.SessionsTotal}))
            : QString();
    BuildCount(card, field, 0, delta);
}

void TWTSKPIAdapter::BuildPair(int card, const TKPIField& first, const TKPIField& second, TWTSKPIQuantity quantity,
                               double scale)
{
    const double a = first.Get(FSample);
    const double b = second.Get(FSample);
    const QString secondText = b < 0 ? QStringLiteral("-") : FormatKPIQuantity(FGeneral, b, quantity, scale);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    // The card is built on the first figure alone, with 0 as the band value; the second one only
    // joins the text here.
    BuildCard(snapshot, card, a, CardHistory(first),
              FormatKPIQuantity(FGeneral, a, quantity, scale) + QStringLiteral(" / ") + secondText, QString(), 0,
              verdict, quantity, scale);
    if (a >= 0 && snapshot.ValueText != u"-" && !snapshot.UnitSuffix.isEmpty())
        snapshot.ValueText += u' ' + snapshot.UnitSuffix;
    if (quantity != Q::kqPlain && snapshot.ValueText != u"-")
    {
        // "11.3 / 61.9 Gbps": the unit once when both figures share it.
        QString firstUnit, secondUnit;
        const QString firstNumber = ShortKPIQuantity(FGeneral, a, quantity, scale, -1, &firstUnit);
        const QString secondNumber =
            b < 0 ? QString() : ShortKPIQuantity(FGeneral, b, quantity, scale, -1, &secondUnit);
        QString shorter;
        // Must be tested before the units are compared: a missing second figure leaves
        // secondNumber and secondUnit empty, and the last branch would then end in a bare slash.
        // The unit moves to the first number, as in "11.3 Gbps / -".
        if (b < 0)
            shorter = firstNumber + u' ' + firstUnit + QStringLiteral(" / -");
        else if (firstUnit == secondUnit)
            shorter = firstNumber + QStringLiteral(" / ") + secondNumber + u' ' + firstUnit;
        else
            shorter = firstNumber + u' ' + firstUnit + QStringLiteral(" / ") + secondNumber + u' ' + secondUnit;
        if (shorter != snapshot.ValueText)
            snapshot.ValueShortText = shorter;
    }
    snapshot.History2 = CardHistory(second).Values;
    AddReading(card, a, 0, snapshot, verdict);
}

void TWTSKPIAdapter::BuildDuration(int card, const TKPIField& field)
{
    const double figure = field.Get(FSample);
    TGraphKPICardSnapshot snapshot;
    TKPIVerdict verdict;
    BuildCard(snapshot, card, figure, CardHistory(field), FormatKPIDuration(figure), QString(), figure, verdict,
              Q::kqPlain, 1);
    AddReading(card, figure, figure, snapshot, verdict);
}

void TWTSKPIAdapter::BuildRow(int card, const TKPICardRow& row)
{
    // A row may show something other than what it folds. ProcessMemoryPeak folds into the peak
    // field but puts the current memory first, and LockedSessions shows a worked figure that can
    // be -1.
    const TKPIField& figure = row.Figure.IsSet() ? row.Figure : row.Field;
    switch (row.Show)
    {
    case TKPIShow::ksFigure:
        BuildQuantity(card, figure, row.Quantity, row.Scale);
        break;
    case TKPIShow::ksDuration:
        BuildDuration(card, figure);
        break;
    case TKPIShow::ksCount:
        BuildCount(card, figure, 0, QString());
        break;
    case TKPIShow::ksBandedCount:
        // Hands on the figure before BuildCount rounds it, so the card is judged on the exact
        // value while it shows the whole number.
        BuildCount(card, figure, figure.Get(FSample), QString());
        break;
    case TKPIShow::ksShare:
        // Other is the total here and the row must bring a Format. The total is read from the same
        // sample as the count.
        BuildShare(card, figure, int32_t(row.Other.Get(FSample)), QString::fromLatin1(row.Format));
        break;
    case TKPIShow::ksOfServers:
        // Other is the judged count here: the missing servers for ServersOnline, and the failing
        // ones themselves for ServersFailing.
        BuildOfServers(card, figure, int32_t(row.Other.Get(FSample)));
        break;
    case TKPIShow::ksInSessions:
        BuildInSessions(card, figure);
        break;
    case TKPIShow::ksPair:
        // One quantity and one scale cover both figures, so a pair's two fields must be kept in
        // the same unit.
        BuildPair(card, figure, row.Other, row.Quantity, row.Scale);
        break;
    }
}
