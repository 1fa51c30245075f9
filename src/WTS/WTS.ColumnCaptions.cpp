#include "WTS.ColumnCaptions.h"

#include <QStringList>

#include "LangChanger.Core.h"

namespace WTSColumnCaptions
{
// Each caption is translated on its own, so a language file needs one entry per caption.
QString Translated(const char* captions)
{
    QStringList items = QString::fromLatin1(captions).split(u',');
    for (QString& item : items)
        item = TLangChanger::T(item);
    return items.join(u',');
}

QList<int> Range(int first, int last)
{
    QList<int> result;
    for (int i = first; i <= last; ++i)
        result.append(i);
    return result;
}
} // namespace WTSColumnCaptions

QString DefaultServerColumns()
{
    return WTSColumnCaptions::Translated(
        "Server,CPU usage,Memory usage,Memory usage %,Available memory,Processes,Users,Active users,Idle users,"
        "Disconnected users,Remote Desktop received,Remote Desktop sent,Sessions,Disk free %,Disk free,"
        "Disk read speed,Disk write speed,Network received,Network sent,System uptime,Disk busy %,"
        "Disk queue length,Pagefile usage %,Avg TCP RTT,Avg output FPS,Avg input FPS,Avg frame quality,"
        "Connection quality");
}

QString DefaultUserColumns()
{
    return WTSColumnCaptions::Translated(
        "User,Domain,Processes,CPU usage,Memory usage,Memory usage %,Session ID,Session,State,Server,Host,Farm,"
        "Logon time,Connect time,Disconnect time,Last input time,Idle time,Remote Desktop received,"
        "Remote Desktop sent,Client name,Client address,Client type,Client display,Client directory,"
        "Work directory,Initial program,TCP RTT,TCP bandwidth,Output FPS,Input FPS,Frame quality,Loss rate,"
        "Retransmission rate,FEC rate,Frames skipped (client),Frames skipped (network),Frames skipped (server),"
        "Encoding time,Handles,Threads,Session duration,Connected time,Connection quality,Locked");
}

QString DefaultProcessColumns()
{
    return WTSColumnCaptions::Translated(
        "Process name,PID,Server,Session ID,User,User SID,CPU usage,CPU time,Memory usage,Memory usage %,"
        "Peak memory usage,Pagefile usage,Peak pagefile usage,Threads,Handles");
}

TColumnListTable ServerColumnTable()
{
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Servers.Columns"), DefaultServerColumns, 28, Range(1, 26),
            QList<int>{2, 4, 8, 9, 12, 14, 19, 20, 21, 22, 23, 24, 25, 26}};
}

TColumnListTable UserColumnTable()
{
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Users.Columns"), DefaultUserColumns, 44,
            QList<int>{2, 3, 4, 5, 6} + Range(12, 18) + QList<int>{21} + Range(26, 39),
            QList<int>{1, 6, 7, 10, 11, 13, 14, 15, 22, 23, 24, 25, 29, 30} + Range(32, 37)};
}

TColumnListTable ProcessColumnTable()
{
    using WTSColumnCaptions::Range;
    return {QStringLiteral("Main.Processes.Columns"), DefaultProcessColumns, 15, QList<int>{1, 3} + Range(6, 14),
            QList<int>{5, 7, 10, 12}};
}

TColumnListTable LogColumnTable()
{
    return {QStringLiteral("Main.Log.Columns"), LogColumnCaptions, 4, {}, {}};
}

QString LogColumnCaptions()
{
    return TLangChanger::T(QStringLiteral("Time,Level,Category,Message"));
}
