/*
 * Builds a three-tab settings page in code and moves option values between its controls and two
 * option structs, one for the live view and one for the charts. The constructor creates every
 * control the class points to, so the load, save and check methods use the pointers without null
 * tests. The intended order is load, user edits, Validate, then save; until a save, the edits
 * exist only in the controls. The settings storage is not touched here: the caller owns the
 * structs and decides when they are persisted.
 */
#include "WTS.Options.Frame.h"

#include "Common.StrUtils.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace WTSOptionsFrame
{
// The interval is kept in milliseconds as an unsigned 32-bit number: more seconds than this would
// wrap into a different period. Zero and negative numbers stay enterable so that Validate names them.
constexpr int MaxIntervalSeconds = int(std::numeric_limits<uint32_t>::max() / 1000);
// The upper limit works out to 4294967, since 4294967 * 1000 still fits in 32 bits while 4294968 *
// 1000 would wrap to 704 ms. The lower limit mirrors it only so that a negative number can be
// typed.
constexpr int MinIntervalSeconds = -MaxIntervalSeconds;

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// one expression. The object name is what findChild and style sheet selectors match, so renaming
// one can break a lookup elsewhere.
template <typename TControl> TControl* WTSFrameNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Setting the range also pulls the current value into it: a new spin box starts at 0, so one with
// the range 10 to 300 shows 10 before anything is loaded. Later setValue calls are held to the
// same range.
QSpinBox* CompactSpin(QWidget* parent, const char* name, int low, int high)
{
    auto* box = WTSFrameNamed(new QSpinBox(parent), name);
    box->setRange(low, high);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    box->setMaximumWidth(100);
    return box;
}

// Looks the text up at the moment of the call, so the result does not follow a later language
// change by itself. The source text must be Latin-1.
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}
} // namespace WTSOptionsFrame

using namespace WTSOptionsFrame;

// Each control gets a parent as it is made, and Qt deletes children with their parent, so the
// class needs no destructor and the member pointers stay valid as long as the frame does.
TWTSOptionsFrame::TWTSOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WTSOptionsFrame"));
    // Captions are the English source texts; the hosting dialog translates the page.
    FPages = WTSFrameNamed(new QTabWidget(this), "pcWTS");
    auto* general = WTSFrameNamed(new QWidget(FPages), "tsGeneral");
    auto* graphs = WTSFrameNamed(new QWidget(FPages), "tsGraphs");
    // Kept in a member, unlike the other two pages, because SummaryCardsSheet hands it out. It
    // gets no layout here, which leaves whoever fills it free to install one.
    FSummaryCards = WTSFrameNamed(new QWidget(FPages), "tsSummaryCards");
    FPages->addTab(general, Tr("General"));
    FPages->addTab(graphs, Tr("Charts"));
    FPages->addTab(FSummaryCards, Tr("Summary cards"));
    FPages->setCurrentIndex(0);

    // General: server refresh.
    auto* refresh = WTSFrameNamed(new QGroupBox(QStringLiteral("Server refresh"), general), "gbServerRefresh");
    FEdAutoRefreshInterval = CompactSpin(refresh, "edAutoRefreshInterval", MinIntervalSeconds, MaxIntervalSeconds);
    // These are the same limits, in seconds, that TWTSOptions::LoadFromStorage applies to the
    // timeout; if they differed, a stored value could change just by opening and saving the page.
    FEdOperationTimeout = CompactSpin(refresh, "edOperationTimeout", 10, 300);
    auto* refreshGrid = new QGridLayout(refresh);
    auto* intervalLabel = new QLabel(Tr("Automatically refresh server list every"), refresh);
    // The buddy link lets a mnemonic in the label's text move the focus to the spin box.
    intervalLabel->setBuddy(FEdAutoRefreshInterval);
    auto* timeoutLabel = new QLabel(Tr("Server response timeout"), refresh);
    timeoutLabel->setBuddy(FEdOperationTimeout);
    refreshGrid->addWidget(intervalLabel, 0, 0);
    refreshGrid->addWidget(FEdAutoRefreshInterval, 0, 1);
    refreshGrid->addWidget(new QLabel(Tr("sec"), refresh), 0, 2);
    refreshGrid->addWidget(timeoutLabel, 1, 0);
    refreshGrid->addWidget(FEdOperationTimeout, 1, 1);
    refreshGrid->addWidget(new QLabel(Tr("sec"), refresh), 1, 2);
    // Column 3 holds no widget. Giving it the stretch makes it absorb the spare width, so label,
    // number and unit stay together on the left.
    refreshGrid->setColumnStretch(3, 1);

    // General: connection options.
    auto* connection =
        WTSFrameNamed(new QGroupBox(QStringLiteral("Connection options"), general), "gbConnectionOptions");
    FCbConnectWithAdmin =
        WTSFrameNamed(new QCheckBox(QStringLiteral("Connect with /admin option"), connection), "cbConnectWithAdmin");
    FCbConnectWithMultimon = WTSFrameNamed(new QCheckBox(QStringLiteral("Connect with /multimon option"), connection),
                                           "cbConnectWithMultimon");
    FEdConnectExtraParams = WTSFrameNamed(new QLineEdit(connection), "edConnectExtraParams");
    FEdShadowExtraParams = WTSFrameNamed(new QLineEdit(connection), "edShadowExtraParams");
    auto* connectLabel = new QLabel(Tr("Additional mstsc parameters when connecting"), connection);
    connectLabel->setBuddy(FEdConnectExtraParams);
    auto* shadowLabel = new QLabel(Tr("Additional mstsc parameters when shadowing"), connection);
    shadowLabel->setBuddy(FEdShadowExtraParams);
    auto* connectionLayout = new QVBoxLayout(connection);
    // The element type is spelled out because the list mixes check boxes, labels and line edits,
    // from which no common pointer type could be deduced. The order in the list is the order on
    // the page, so each label must stand just before its field.
    for (QWidget* control : std::initializer_list<QWidget*>{FCbConnectWithAdmin, FCbConnectWithMultimon, connectLabel,
                                                            FEdConnectExtraParams, shadowLabel, FEdShadowExtraParams})
        connectionLayout->addWidget(control);

    // General: user activity.
    auto* activity = WTSFrameNamed(new QGroupBox(QStringLiteral("User activity"), general), "gbUserActivity");
    // Minutes, from 1 up to one day (1440), matching the limits used when the option is loaded.
    FEdIdlePeriod = CompactSpin(activity, "edIdlePeriod", 1, 1440);
    auto* idleLabel = new QLabel(Tr("Consider user idle after"), activity);
    idleLabel->setBuddy(FEdIdlePeriod);
    auto* activityGrid = new QGridLayout(activity);
    activityGrid->addWidget(idleLabel, 0, 0);
    activityGrid->addWidget(FEdIdlePeriod, 0, 1);
    activityGrid->addWidget(new QLabel(Tr("min"), activity), 0, 2);
    activityGrid->setColumnStretch(3, 1);

    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(refresh);
    generalLayout->addWidget(connection);
    generalLayout->addWidget(activity);
    // The stretch takes the spare height, which keeps the three groups at the top instead of
    // spreading them over the page.
    generalLayout->addStretch(1);

    // Charts: behaviour.
    auto* behavior = WTSFrameNamed(new QGroupBox(QStringLiteral("Behavior"), graphs), "gbBehavior");
    FChkAutoCheckUsers =
        WTSFrameNamed(new QCheckBox(QStringLiteral("Show all users on the chart"), behavior), "chkAutoCheckUsers");
    FChkCollectUncheckedUserData =
        WTSFrameNamed(new QCheckBox(QStringLiteral("Collect chart data for unchecked users"), behavior),
                      "chkCollectUncheckedUserData");
    FChkCollectUncheckedProcessData =
        WTSFrameNamed(new QCheckBox(QStringLiteral("Collect chart data for unchecked processes"), behavior),
                      "chkCollectUncheckedProcessData");
    FChkMultiRowTabs = WTSFrameNamed(new QCheckBox(QStringLiteral("Multi-row tabs"), behavior), "chkMultiRowTabs");
    FChkShowSeriesIcon = WTSFrameNamed(
        new QCheckBox(QStringLiteral("Show the chart line style before each name"), behavior), "chkShowSeriesIcon");
    auto* behaviorLayout = new QVBoxLayout(behavior);
    for (QWidget* control :
         std::initializer_list<QWidget*>{FChkAutoCheckUsers, FChkCollectUncheckedUserData,
                                         FChkCollectUncheckedProcessData, FChkMultiRowTabs, FChkShowSeriesIcon})
        behaviorLayout->addWidget(control);
    auto* graphsLayout = new QVBoxLayout(graphs);
    graphsLayout->addWidget(behavior);
    graphsLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    // Without margins the tabs reach the edges of the frame, leaving the spacing to the window
    // that hosts it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPages);
}

// The argument type selects between the two load overloads, and each fills only its own controls.
// Both must run before their save counterparts, or the save would write the controls' initial
// values.
void TWTSOptionsFrame::LoadFromOptions(const TWTSOptions& options)
{
    // The page works in whole seconds, so a remainder is dropped: 1500 ms shows as 1 and is saved
    // back as 1000 ms. The cap keeps the conversion to int within the spin box's range.
    FEdAutoRefreshInterval->setValue(int(std::min<uint32_t>(options.GetIntervalSeconds(), MaxIntervalSeconds)));
    FEdOperationTimeout->setValue(int(options.OperationTimeout));
    FCbConnectWithAdmin->setChecked(options.ConnectWithAdmin);
    FCbConnectWithMultimon->setChecked(options.ConnectWithMultimon);
    FEdConnectExtraParams->setText(options.ConnectExtraParams);
    FEdShadowExtraParams->setText(options.ShadowExtraParams);
    FEdIdlePeriod->setValue(options.IdlePeriod);
}

// Should a negative interval get this far, the lower limit of 0 applies before the cast; otherwise
// -1 would turn into 4294967295 seconds.
void TWTSOptionsFrame::SaveToOptions(TWTSOptions& options) const
{
    // Validate has refused a value of 0 or less before the page is read back.
    options.SetIntervalSeconds(uint32_t(std::max(FEdAutoRefreshInterval->value(), 0)));
    options.OperationTimeout = uint32_t(FEdOperationTimeout->value());
    options.ConnectWithAdmin = FCbConnectWithAdmin->isChecked();
    options.ConnectWithMultimon = FCbConnectWithMultimon->isChecked();
    // Blanks around the text are not stored. The toString call makes an owned string within the
    // same expression, while the temporary returned by text() still exists.
    options.ConnectExtraParams = TrimBlanks(FEdConnectExtraParams->text()).toString();
    options.ShadowExtraParams = TrimBlanks(FEdShadowExtraParams->text()).toString();
    options.IdlePeriod = FEdIdlePeriod->value();
}

void TWTSOptionsFrame::LoadFromOptions(const TWTSGraphOptions& options)
{
    FChkAutoCheckUsers->setChecked(options.AutoCheckUsers);
    FChkCollectUncheckedUserData->setChecked(options.CollectUncheckedUserData);
    FChkCollectUncheckedProcessData->setChecked(options.CollectUncheckedProcessData);
    FChkMultiRowTabs->setChecked(options.GraphTabsMultiLine);
    FChkShowSeriesIcon->setChecked(options.ShowSeriesIcon);
}

// Must stay the mirror of the chart overload of LoadFromOptions: a field handled in only one of
// the two would be lost or reset on a round trip through the page.
void TWTSOptionsFrame::SaveToOptions(TWTSGraphOptions& options) const
{
    options.AutoCheckUsers = FChkAutoCheckUsers->isChecked();
    options.CollectUncheckedUserData = FChkCollectUncheckedUserData->isChecked();
    options.CollectUncheckedProcessData = FChkCollectUncheckedProcessData->isChecked();
    options.GraphTabsMultiLine = FChkMultiRowTabs->isChecked();
    options.ShowSeriesIcon = FChkShowSeriesIcon->isChecked();
}

// Checks run in a fixed order and stop at the first failure, so the user sees one message at a
// time. The ranges of the timeout and idle boxes already enforce their minimums; the interval box
// is the one that accepts a value this method refuses.
bool TWTSOptionsFrame::Validate(QString& message) const
{
    // The result is read from the message, so text left over from an earlier call would count as a
    // failure. For the same reason a new check must set a non-empty text.
    message.clear();
    if (FEdAutoRefreshInterval->value() <= 0)
        message = Tr("Enter a refresh interval greater than 0.");
    else if (FEdOperationTimeout->value() < 10)
        message = Tr("Enter a server response timeout of at least 10 seconds.");
    else if (FEdIdlePeriod->value() <= 0)
        message = Tr("Enter an idle threshold greater than 0.");
    return message.isEmpty();
}

#include "moc_WTS.Options.Frame.cpp"
