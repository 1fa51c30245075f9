/*
 * Translates the names and descriptions of known presets when they are asked for, leaving the
 * stored text as it is. A constant table pairs each stored text with a translation key; a hash
 * built from it on first use finds the key, and the translator turns the key into the current
 * text. The presets manager reaches this through a function pointer, so
 * InstallWTSPresetLocalization has to run before the translation can take effect there.
 */
#include "WTS.Filter.Presets.Localization.h"

#include "Filter.Presets.Manager.h"
#include "LangChanger.Core.h"

#include <QHash>

namespace WTSFilterPresetsLocalization
{
struct TTextKey
{
    // Has to match the preset's text exactly, including case and spaces. Changing it here cuts the
    // link to presets already stored with the old wording.
    const char* Stored;
    const char* Key; // the translation key; the stored title-case names become sentence case in English
};

// Short names and full-sentence descriptions share this table, since the lookup does not know
// which of the two it is given. "High Memory (>100MB)" leads to the key "High memory (>100 MB)",
// while "High CPU (>50%)" is its own key. The row order does not matter, as the rows go into a
// hash.
const TTextKey Texts[] = {
    {"High CPU (>50%)", LANG_TEXT("High CPU (>50%)")},
    {"High Memory (>100MB)", LANG_TEXT("High memory (>100 MB)")},
    {"High Memory (>500MB)", LANG_TEXT("High memory (>500 MB)")},
    {"User Processes", LANG_TEXT("User processes")},
    {"System Processes", LANG_TEXT("System processes")},
    {"Many Handles (>1000)", LANG_TEXT("Many handles (>1000)")},
    {"Many Threads (>50)", LANG_TEXT("Many threads (>50)")},
    {"Current User", LANG_TEXT("Current user")},
    {"Active Processes", LANG_TEXT("Active processes")},
    {"Processes using more than 50% CPU", LANG_TEXT("Processes using more than 50% CPU")},
    {"Processes using more than 100MB of memory", LANG_TEXT("Processes using more than 100 MB of memory")},
    {"Processes using more than 500MB of memory", LANG_TEXT("Processes using more than 500 MB of memory")},
    {"Processes running in user sessions", LANG_TEXT("Processes running in user sessions")},
    {"Processes running in session 0", LANG_TEXT("Processes running in session 0")},
    {"Processes with more than 1000 handles", LANG_TEXT("Processes with more than 1000 handles")},
    {"Processes with more than 50 threads", LANG_TEXT("Processes with more than 50 threads")},
    {"Processes of current user", LANG_TEXT("Processes of current user")},
    {"Processes currently using CPU", LANG_TEXT("Processes currently using CPU")},
    {"Active Users", LANG_TEXT("Active users")},
    {"Disconnected Users", LANG_TEXT("Disconnected users")},
    {"Idle Users", LANG_TEXT("Idle users")},
    {"Poor Connection (<25%)", LANG_TEXT("Poor connection (<25%)")},
    {"Degraded Connection (<50%)", LANG_TEXT("Degraded connection (<50%)")},
    {"Packet Loss (>1%)", LANG_TEXT("Packet loss (>1%)")},
    {"Network Trouble", LANG_TEXT("Network trouble")},
    {"Locked Sessions", LANG_TEXT("Locked sessions")},
    {"Not Locked", LANG_TEXT("Not locked")},
    {"Users with active sessions", LANG_TEXT("Users with active sessions")},
    {"Users with disconnected sessions", LANG_TEXT("Users with disconnected sessions")},
    {"Sessions of current user", LANG_TEXT("Sessions of current user")},
    {"Users using more than 50% CPU", LANG_TEXT("Users using more than 50% CPU")},
    {"Users using more than 100MB of memory", LANG_TEXT("Users using more than 100 MB of memory")},
    {"Users idle for more than 5 minutes", LANG_TEXT("Users idle for more than 5 minutes")},
    {"Sessions with poor connection quality", LANG_TEXT("Sessions with poor connection quality")},
    {"Sessions with fair or poor connection quality", LANG_TEXT("Sessions with fair or poor connection quality")},
    {"Sessions with packet loss above 1%", LANG_TEXT("Sessions with packet loss above 1%")},
    {"Sessions with packet loss or high retransmission", LANG_TEXT("Sessions with packet loss or high retransmission")},
    {"Sessions locked at the workstation", LANG_TEXT("Sessions locked at the workstation")},
    {"Sessions that are not locked", LANG_TEXT("Sessions that are not locked")},
    {"High CPU (>80%)", LANG_TEXT("High CPU (>80%)")},
    {"High Memory (>80%)", LANG_TEXT("High memory (>80%)")},
    {"Many Users (>10)", LANG_TEXT("Many users (>10)")},
    {"Overloaded (>90%)", LANG_TEXT("Overloaded (>90%)")},
    {"Poor Connection (<50%)", LANG_TEXT("Poor connection (<50%)")},
    {"Servers using more than 80% CPU", LANG_TEXT("Servers using more than 80% CPU")},
    {"Servers using more than 80% memory", LANG_TEXT("Servers using more than 80% memory")},
    {"Servers with more than 10 users", LANG_TEXT("Servers with more than 10 users")},
    {"Servers with CPU or memory above 90%", LANG_TEXT("Servers with CPU or memory above 90%")},
    {"Servers with median connection quality below 50%", LANG_TEXT("Servers with median connection quality below 50%")},
};

// Returns one shared map that lives until the program ends, so callers may hold the reference.
const QHash<QString, QString>& KeysByText()
{
    // The lambda runs once, on the first call; C++ guarantees that this holds even when threads
    // arrive together. Only keys are kept, not translations, so the map stays right when the
    // language changes.
    static const QHash<QString, QString> keys = []
    {
        // Were a stored text listed twice, insert would replace the earlier key and the last row
        // would win.
        QHash<QString, QString> map;
        for (const TTextKey& row : Texts)
            map.insert(QString::fromUtf8(row.Stored), QString::fromUtf8(row.Key));
        return map;
    }();
    return keys;
}
} // namespace WTSFilterPresetsLocalization

// Goes by the text alone: a preset the user names exactly "Active Users" is translated as well,
// while "active users" is not found and comes back unchanged.
QString LocalizeWTSPresetText(const QString& text)
{
    const auto& keys = WTSFilterPresetsLocalization::KeysByText();
    const auto it = keys.constFind(text);
    // Text without a row, such as a user's own preset name, is returned as it came and never
    // reaches the translator.
    return it == keys.cend() ? text : TLangChanger::T(it.value());
}

void InstallWTSPresetLocalization()
{
    // Passes the function itself, not a result, so each text is looked up at the time it is
    // needed.
    SetPresetTextLocalizer(&LocalizeWTSPresetText);
}
