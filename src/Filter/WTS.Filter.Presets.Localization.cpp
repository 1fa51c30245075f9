#include "WTS.Filter.Presets.Localization.h"

#include "Filter.Presets.Manager.h"
#include "LangChanger.Core.h"

#include <QHash>

namespace WTSFilterPresetsLocalization
{
struct TTextKey
{
    const char* Stored;
    const char* Key; // the translation key; the stored title-case names become sentence case in English
};

const TTextKey Texts[] = {
    {"High CPU (>50%)", "High CPU (>50%)"},
    {"High Memory (>100MB)", "High memory (>100 MB)"},
    {"High Memory (>500MB)", "High memory (>500 MB)"},
    {"User Processes", "User processes"},
    {"System Processes", "System processes"},
    {"Many Handles (>1000)", "Many handles (>1000)"},
    {"Many Threads (>50)", "Many threads (>50)"},
    {"Current User", "Current user"},
    {"Active Processes", "Active processes"},
    {"Processes using more than 50% CPU", "Processes using more than 50% CPU"},
    {"Processes using more than 100MB of memory", "Processes using more than 100 MB of memory"},
    {"Processes using more than 500MB of memory", "Processes using more than 500 MB of memory"},
    {"Processes running in user sessions", "Processes running in user sessions"},
    {"Processes running in session 0", "Processes running in session 0"},
    {"Processes with more than 1000 handles", "Processes with more than 1000 handles"},
    {"Processes with more than 50 threads", "Processes with more than 50 threads"},
    {"Processes of current user", "Processes of current user"},
    {"Processes currently using CPU", "Processes currently using CPU"},
    {"Active Users", "Active users"},
    {"Disconnected Users", "Disconnected users"},
    {"Idle Users", "Idle users"},
    {"Poor Connection (<25%)", "Poor connection (<25%)"},
    {"Degraded Connection (<50%)", "Degraded connection (<50%)"},
    {"Packet Loss (>1%)", "Packet loss (>1%)"},
    {"Network Trouble", "Network trouble"},
    {"Locked Sessions", "Locked sessions"},
    {"Not Locked", "Not locked"},
    {"Users with active sessions", "Users with active sessions"},
    {"Users with disconnected sessions", "Users with disconnected sessions"},
    {"Sessions of current user", "Sessions of current user"},
    {"Users using more than 50% CPU", "Users using more than 50% CPU"},
    {"Users using more than 100MB of memory", "Users using more than 100 MB of memory"},
    {"Users idle for more than 5 minutes", "Users idle for more than 5 minutes"},
    {"Sessions with poor connection quality", "Sessions with poor connection quality"},
    {"Sessions with fair or poor connection quality", "Sessions with fair or poor connection quality"},
    {"Sessions with packet loss above 1%", "Sessions with packet loss above 1%"},
    {"Sessions with packet loss or high retransmission", "Sessions with packet loss or high retransmission"},
    {"Sessions locked at the workstation", "Sessions locked at the workstation"},
    {"Sessions that are not locked", "Sessions that are not locked"},
    {"High CPU (>80%)", "High CPU (>80%)"},
    {"High Memory (>80%)", "High memory (>80%)"},
    {"Many Users (>10)", "Many users (>10)"},
    {"Overloaded (>90%)", "Overloaded (>90%)"},
    {"Poor Connection (<50%)", "Poor connection (<50%)"},
    {"Servers using more than 80% CPU", "Servers using more than 80% CPU"},
    {"Servers using more than 80% memory", "Servers using more than 80% memory"},
    {"Servers with more than 10 users", "Servers with more than 10 users"},
    {"Servers with CPU or memory above 90%", "Servers with CPU or memory above 90%"},
    {"Servers with median connection quality below 50%", "Servers with median connection quality below 50%"},
};

const QHash<QString, QString>& KeysByText()
{
    static const QHash<QString, QString> keys = []
    {
        QHash<QString, QString> map;
        for (const TTextKey& row : Texts)
            map.insert(QString::fromUtf8(row.Stored), QString::fromUtf8(row.Key));
        return map;
    }();
    return keys;
}
} // namespace WTSFilterPresetsLocalization

QString LocalizeWTSPresetText(const QString& text)
{
    const auto& keys = WTSFilterPresetsLocalization::KeysByText();
    const auto it = keys.constFind(text);
    return it == keys.cend() ? text : TLangChanger::T(it.value());
}

void InstallWTSPresetLocalization()
{
    SetPresetTextLocalizer(&LocalizeWTSPresetText);
}
