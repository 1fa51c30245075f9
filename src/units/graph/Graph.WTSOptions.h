// The chart behaviour options of the live lists that the live view and its options page use.
#pragma once

struct TWTSGraphOptions
{
    bool AutoCheckUsers = false;              // new session rows are checked
    bool CollectUncheckedUserData = false;    // unchecked sessions record their series too
    bool CollectUncheckedProcessData = false; // unchecked processes too
    bool GraphTabsMultiLine = false;
    bool ShowSeriesIcon = true;

    void SetDefaults() { *this = TWTSGraphOptions(); }
    bool operator==(const TWTSGraphOptions&) const = default;
};
