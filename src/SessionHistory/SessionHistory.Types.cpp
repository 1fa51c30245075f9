/*
 * Names session states and events for display, owns the session records and computes the totals
 * over them. Records are added to the list empty and filled in place through the returned pointer;
 * the summary then walks the finished list once by index.
 */
#include "SessionHistory.Types.h"

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QSet>

// The switch has no default, so a value outside the enum, such as one cast from a number, reaches
// the "Unknown" at the end.
QString SessionStateName(TSessionState state)
{
    switch (state)
    {
    case TSessionState::ssActive:
        return QStringLiteral("Active");
    case TSessionState::ssDisconnected:
        return QStringLiteral("Disconnected");
    case TSessionState::ssCompleted:
        return QStringLiteral("Completed");
    case TSessionState::ssPartial:
        return QStringLiteral("Partial");
    }
    return QStringLiteral("Unknown");
}

// A value outside the enum falls back to the untranslated name.
QString SessionStateDisplayName(TSessionState state)
{
    switch (state)
    {
    case TSessionState::ssActive:
        return TLangChanger::T(QStringLiteral("Active"));
    case TSessionState::ssDisconnected:
        return TLangChanger::T(QStringLiteral("Disconnected"));
    case TSessionState::ssCompleted:
        return TLangChanger::T(QStringLiteral("Completed"));
    case TSessionState::ssPartial:
        return TLangChanger::T(QStringLiteral("Partial"));
    }
    return SessionStateName(state);
}

// Two sets of event numbers share the same names: 21 and 1101 both give the logon text. A number
// without a name is shown as it is, so 22 gives "22".
QString TSessionEvent::GetEventDisplayName() const
{
    switch (EventID)
    {
    case 21:
    case 1101:
        return TLangChanger::T(QStringLiteral("Logon"));
    case 23:
    case 1103:
        return TLangChanger::T(QStringLiteral("Logoff"));
    case 24:
    case 1104:
        return TLangChanger::T(QStringLiteral("Disconnected"));
    case 25:
    case 1105:
        return TLangChanger::T(QStringLiteral("Reconnected"));
    default:
        return QString::number(EventID);
    }
}

// The list holds pointers to records, so a returned address stays valid while the list grows. It
// ends with Clear or with the list itself.
PSessionRecord TSessionRecordList::Add()
{
    FItems.push_back(std::make_unique<TSessionRecord>());
    return FItems.back().get();
}

// With three records, 0 to 2 are accepted and 3 raises; an empty list raises for every index.
PSessionRecord TSessionRecordList::GetItem(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Index %d is outside the list of %d sessions"), {Index, Count()}));
    return FItems[size_t(Index)].get();
}

// Starts from a fresh summary, so calling it again does not add to older totals.
void TSessionSummary::Calculate(const TSessionRecordList& list)
{
    *this = TSessionSummary();
    TotalSessions = list.Count();
    TDateTime durationSum = 0;
    QSet<QString> users;
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        const TSessionRecord& record = *list.GetItem(i);
        TotalActiveDuration += record.ActiveDuration;
        switch (record.State)
        {
        case TSessionState::ssActive:
            ++ActiveSessions;
            break;
        case TSessionState::ssDisconnected:
            ++DisconnectedSessions;
            break;
        // Partial sessions count as completed here, although IsCompleted on a record is false for
        // them. Durations of 0.5 and 0.25 days, one completed and one partial, average 0.375;
        // active and disconnected sessions stay out of the average.
        case TSessionState::ssCompleted:
        case TSessionState::ssPartial:
            ++CompletedSessions;
            durationSum += record.Duration;
            break;
        }
        // Names are folded first, so "Admin" and "ADMIN" are one user. An empty name counts as a
        // user too.
        users.insert(LowerAscii(record.User));
    }
    UniqueUsers = int32_t(users.size());
    // The test avoids a division by zero when no session has ended.
    AvgDuration = CompletedSessions > 0 ? durationSum / CompletedSessions : 0;
}
