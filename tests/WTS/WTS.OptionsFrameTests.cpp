// The live-view options as stored in "options.ini" and the Terminal Services page that edits them.
#include "Settings.Storage.h"
#include "WTS.Options.Frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace OptionsFrameTest
{
// The section shared by the loads and the saves here, so what one step writes the next one finds.
const QString Defaults = QStringLiteral("Defaults");

// Stores one key in an otherwise empty in-memory ini and loads the options from it. The other
// fields get their defaults, so a clamped value can come from that key alone.
TWTSOptions LoadedFrom(const QString& key, int32_t value)
{
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    storage.WriteInteger(Defaults, key, value);
    TWTSOptions options;
    options.LoadFromStorage(storage, Defaults);
    return options;
}

// Finds a widget by object name and class, at any depth below the parent. Renaming a widget on the
// page or changing its class therefore gives null here, and the failure prints the name that was
// looked for.
template <class T> T* Child(const QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
} // namespace OptionsFrameTest

using namespace OptionsFrameTest;

TEST(WTSOptions, StoredValuesAreClampedToTheirRanges)
{
    struct TCase
    {
        const char* Key;
        int32_t Stored;
        // Wide enough for signed and unsigned 32-bit fields alike, so one table serves them all
        // without a sign conversion in the comparison.
        int64_t Loaded;
        // A plain function pointer: the lambdas below convert to it because they capture nothing.
        int64_t (*Field)(const TWTSOptions&);
    };
    const auto interval = [](const TWTSOptions& o) { return int64_t(o.AutoRefreshInterval); };
    const auto timeout = [](const TWTSOptions& o) { return int64_t(o.OperationTimeout); };
    const auto threads = [](const TWTSOptions& o) { return int64_t(o.AutoRefreshThreadCount); };
    const auto idle = [](const TWTSOptions& o) { return int64_t(o.IdlePeriod); };
    const auto logOff = [](const TWTSOptions& o) { return int64_t(o.IdleTimeLogOff); };
    const auto disconnect = [](const TWTSOptions& o) { return int64_t(o.IdleTimeDisconnect); };
    // The interval is in milliseconds, so its range runs from one second to a day. Read as
    // unsigned, the stored -1 would end at the upper limit, 86400000, instead of at 1000. The 1500
    // row passes unchanged: the idle actions may go beyond the 1440 at which IdlePeriod stops.
    const TCase cases[] = {
        {"AutoUpdateServerListTimerInterval", 500, 1000, interval},
        {"AutoUpdateServerListTimerInterval", 100000000, 86400000, interval},
        {"AutoUpdateServerListTimerInterval", -1, 1000, interval}, // not read as 4294967295
        {"AutoUpdateServerListThreadCount", 65, 64, threads},
        {"OperationTimeout", 5, 10, timeout},
        {"OperationTimeout", 1000, 300, timeout},
        {"IdlePeriod", 0, 1, idle},
        {"IdlePeriod", 5000, 1440, idle},
        // The idle actions' defaults: never under a minute, never over what their dialog can show.
        {"DefIdleTimeLogOff", 0, 1, logOff},
        {"DefIdleTimeLogOff", -5, 1, logOff},
        {"DefIdleTimeLogOff", 1500, 1500, logOff},
        {"DefIdleTimeDisconnect", 2000000000, MaxIdleActionMinutes, disconnect},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Field(LoadedFrom(QString::fromLatin1(c.Key), c.Stored)), c.Loaded) << c.Key << " " << c.Stored;

    // Missing keys give the defaults; the twelve keys are written in order.
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    TWTSOptions options;
    options.LoadFromStorage(storage, Defaults);
    // Nothing has been written to the ini yet, so this load finds no key at all.
    EXPECT_EQ(options, TWTSOptions());
    options.SaveToStorage(storage, Defaults);
    QStringList keys;
    storage.ReadSectionKeys(Defaults, keys);
    // The list comparison also checks the order, so a key that moved fails just like one that is
    // missing. Options that still hold their defaults are written too.
    EXPECT_EQ(keys, (QStringList{"AutoUpdateServerListTimerInterval", "AutoUpdateServerListThreadCount",
                                 "OperationTimeout", "bConnectWithAdmin", "bConnectWithMultimon", "sConnectExtraParams",
                                 "sShadowExtraParams", "IdlePeriod", "DefIdleTimeDisconnect", "DefIdleTimeLogOff",
                                 "DefShadowControl", "DefShadowConsentPrompt"}));
}

// The steps build on one frame and one options object: load, refuse, limit, save, store and load
// again. Moving a step changes what the later ones start from.
TEST(WTSOptionsFrame, LoadsValidatesAndSavesThePage)
{
    TWTSOptionsFrame frame;
    EXPECT_EQ(Child<QTabWidget>(frame, "pcWTS")->currentWidget(), Child<QWidget>(frame, "tsGeneral"));
    TWTSOptions options;
    // These two values have no box on the page. They are set so that the save further down can
    // show that it leaves them alone.
    options.AutoRefreshThreadCount = 7;
    options.IdleTimeLogOff = 90;
    frame.LoadFromOptions(options);
    // The box counts seconds while the option holds milliseconds.
    EXPECT_EQ(Child<QSpinBox>(frame, "edAutoRefreshInterval")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>(frame, "edOperationTimeout")->value(), 30);
    EXPECT_TRUE(Child<QCheckBox>(frame, "cbConnectWithAdmin")->isChecked());

    QString message;
    EXPECT_TRUE(frame.Validate(message));
    EXPECT_TRUE(message.isEmpty());
    struct TCase
    {
        const char* Box;
        int Value;
        const char* Message;
    };
    // Both values survive setValue, so the box itself accepts zero and negative numbers and the
    // refusal has to come from Validate.
    const TCase refusals[] = {{"edAutoRefreshInterval", 0, "Enter a refresh interval greater than 0."},
                              {"edAutoRefreshInterval", -3, "Enter a refresh interval greater than 0."}};
    for (const TCase& c : refusals)
    {
        // Puts a valid interval back first, so that no case depends on the one before it.
        frame.LoadFromOptions(options);
        Child<QSpinBox>(frame, c.Box)->setValue(c.Value);
        EXPECT_FALSE(frame.Validate(message));
        EXPECT_EQ(message, QString::fromLatin1(c.Message));
    }
    // The time-out and the idle threshold boxes cannot go below their smallest valid value.
    Child<QSpinBox>(frame, "edOperationTimeout")->setValue(5);
    // QSpinBox moves a value outside its range to the nearest limit, so 5 becomes 10 and Validate
    // has nothing to refuse.
    EXPECT_EQ(Child<QSpinBox>(frame, "edOperationTimeout")->value(), 10);
    Child<QSpinBox>(frame, "edIdlePeriod")->setValue(0);
    EXPECT_EQ(Child<QSpinBox>(frame, "edIdlePeriod")->value(), 1);

    // 100000 seconds pass and are stored; the next load clamps them to a day.
    frame.LoadFromOptions(options);
    Child<QSpinBox>(frame, "edAutoRefreshInterval")->setValue(100000);
    // White space around the parameters is trimmed on saving. The tab here and the line break
    // below show that this means more than spaces.
    Child<QLineEdit>(frame, "edConnectExtraParams")->setText(QStringLiteral("  /f \t"));
    Child<QLineEdit>(frame, "edShadowExtraParams")->setText(QStringLiteral("\n/span "));
    Child<QCheckBox>(frame, "cbConnectWithMultimon")->setChecked(false);
    EXPECT_TRUE(frame.Validate(message));
    // Saves into the same object that was loaded, so fields without a box must keep their values.
    frame.SaveToOptions(options);
    // 100000 seconds times 1000. The page sets no upper limit at a day; that happens when the
    // options are loaded from storage.
    EXPECT_EQ(options.AutoRefreshInterval, 100000000u);
    EXPECT_EQ(options.ConnectExtraParams, QStringLiteral("/f"));
    EXPECT_EQ(options.ShadowExtraParams, QStringLiteral("/span"));
    EXPECT_FALSE(options.ConnectWithMultimon);
    EXPECT_EQ(options.AutoRefreshThreadCount, 7u); // not on the page
    EXPECT_EQ(options.IdleTimeLogOff, 90);
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    options.SaveToStorage(storage, Defaults);
    // A new object, so the values checked next can only have come through the storage.
    TWTSOptions reloaded;
    reloaded.LoadFromStorage(storage, Defaults);
    frame.LoadFromOptions(reloaded);
    // 86400000 ms, the upper limit, shown in seconds.
    EXPECT_EQ(Child<QSpinBox>(frame, "edAutoRefreshInterval")->value(), 86400);

    // The chart behaviour boxes.
    TWTSGraphOptions graph;
    graph.CollectUncheckedProcessData = true;
    graph.ShowSeriesIcon = false;
    frame.LoadFromOptions(graph);
    Child<QCheckBox>(frame, "chkAutoCheckUsers")->setChecked(true);
    // Starts from the defaults, so a non-default flag that the page dropped would show as a
    // difference.
    TWTSGraphOptions saved;
    frame.SaveToOptions(saved);
    // Makes the same change to the expected options as the ticked box made on the page.
    graph.AutoCheckUsers = true;
    EXPECT_EQ(saved, graph);
}
