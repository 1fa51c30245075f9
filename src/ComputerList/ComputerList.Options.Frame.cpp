/*
 * Builds the settings page in code and carries values between its controls and a
 * TComputerListOptions record. LoadFromOptions fills the controls and SaveToOptions writes them
 * back; nothing reaches the record in between. Two conversions have to stay paired in these
 * methods: the row number of the caption box is the numeric value of the caption style, and the
 * interval is shown in seconds but stored in milliseconds.
 */
#include "ComputerList.Options.Frame.h"

#include "ComputerList.Utils.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace ComputerListOptionsFrame
{
// Assumes that the styles are numbered from 0 without gaps and end with csDescription; a style
// numbered after it would get no row in the box.
constexpr int CaptionStyleCount = static_cast<int>(TCaptionStyle::csDescription) + 1;
constexpr uint32_t MillisecondsPerSecond = 1000;
// The interval is stored in milliseconds as an unsigned 32-bit number: a larger count of seconds, or
// a negative one, would wrap into a different period.
constexpr int MaxIntervalSeconds = static_cast<int>(std::numeric_limits<uint32_t>::max() / MillisecondsPerSecond);

// Returns the control it names, so that creating, naming and storing fit in one expression.
template <typename TControl> TControl* ListFrameNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}
} // namespace ComputerListOptionsFrame

using namespace ComputerListOptionsFrame;

// Every widget is created with a parent, so Qt frees them together with the page and the pointers
// kept here own nothing.
TComputerListOptionsFrame::TComputerListOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ComputerListOptionsFrame"));

    // Captions are the English source texts; the hosting dialog translates the page.
    FDisplay = ListFrameNamed(new QGroupBox(QStringLiteral("Display"), this), "gbDisplay");
    auto* displayGrid = ListFrameNamed(new QWidget(FDisplay), "gpDisplay");
    FCaptionStyleLabel =
        ListFrameNamed(new QLabel(QStringLiteral("Show computer caption as"), displayGrid), "lblComputerCaptionStyle");
    FCaptionStyle = ListFrameNamed(new QComboBox(displayGrid), "cmbComputerCaptionStyle");
    FCaptionStyle->setEditable(false);
    FCaptionStyle->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FCaptionStyleLabel->setBuddy(FCaptionStyle);
    auto* gridLayout = new QGridLayout(displayGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(FCaptionStyleLabel, 0, 0);
    gridLayout->addWidget(FCaptionStyle, 0, 1);
    gridLayout->setColumnStretch(1, 1);
    FSortOnlineFirst = ListFrameNamed(
        new QCheckBox(QStringLiteral("Show online computers before offline ones"), FDisplay), "cbSortOnlineFirst");
    auto* displayLayout = new QVBoxLayout(FDisplay);
    displayLayout->addWidget(displayGrid);
    displayLayout->addWidget(FSortOnlineFirst);

    FAutoUpdate = ListFrameNamed(new QGroupBox(QStringLiteral("Auto update"), this), "gbAutoUpdate");
    FAutoUpdateEnabled = ListFrameNamed(
        new QCheckBox(QStringLiteral("Automatically update computer list"), FAutoUpdate), "cbAutoUpdateEnabled");
    FUpdateIntervalPanel = ListFrameNamed(new QWidget(FAutoUpdate), "pnlUpdateInterval");
    FAutoUpdateIntervalLabel = ListFrameNamed(
        new QLabel(QStringLiteral("Update interval in seconds"), FUpdateIntervalPanel), "lblAutoUpdateInterval");
    FAutoUpdateInterval = ListFrameNamed(new QSpinBox(FUpdateIntervalPanel), "edAutoUpdateInterval");
    // The upper bound is 4294967 seconds; times 1000 that is 4294967000, just below the unsigned
    // 32-bit limit of 4294967295.
    FAutoUpdateInterval->setRange(0, MaxIntervalSeconds);
    FAutoUpdateIntervalLabel->setBuddy(FAutoUpdateInterval);
    auto* intervalLayout = new QHBoxLayout(FUpdateIntervalPanel);
    intervalLayout->setContentsMargins(0, 0, 0, 0);
    intervalLayout->addWidget(FAutoUpdateIntervalLabel);
    intervalLayout->addWidget(FAutoUpdateInterval);
    intervalLayout->addStretch(1);
    auto* autoUpdateLayout = new QVBoxLayout(FAutoUpdate);
    autoUpdateLayout->addWidget(FAutoUpdateEnabled);
    autoUpdateLayout->addWidget(FUpdateIntervalPanel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FDisplay);
    layout->addWidget(FAutoUpdate);
    layout->addStretch(1);

    // toggled also fires when code changes the box, not only on a click.
    connect(FAutoUpdateEnabled, &QCheckBox::toggled, this, [this] { cbAutoUpdateEnabledClick(); });
    FillCaptionStyles();
    // A new check box is unchecked and has sent no signal yet, so the interval has to be disabled
    // here.
    cbAutoUpdateEnabledClick();
}

// Each row shows a sample caption made by FormatCaption from the translated words, so the user
// sees the form of a style rather than its name.
void TComputerListOptionsFrame::FillCaptionStyles()
{
    const QString name = TLangChanger::T(QStringLiteral("Computer name"));
    const QString description = TLangChanger::T(QStringLiteral("Description"));
    // Clearing first lets the method run again without doubling the rows. It also drops the
    // selection, which is why row 0 is chosen at the end.
    FCaptionStyle->clear();
    for (int i = 0; i < CaptionStyleCount; ++i)
        FCaptionStyle->addItem(FormatCaption(name, description, static_cast<TCaptionStyle>(i)));
    FCaptionStyle->setCurrentIndex(0);
}

void TComputerListOptionsFrame::LoadFromOptions(const TComputerListOptions& options)
{
    // Has to come before the style is selected, because refilling resets the selection to row 0.
    FillCaptionStyles();
    const int style = static_cast<int>(options.CaptionStyle);
    FCaptionStyle->setCurrentIndex(style >= 0 && style < FCaptionStyle->count() ? style : 0);
    FAutoUpdateEnabled->setChecked(options.AutoUpdateEnabled);
    // Integer division drops part seconds: a stored 1500 shows as 1 and is saved again as 1000.
    FAutoUpdateInterval->setValue(static_cast<int>(options.AutoUpdateInterval / MillisecondsPerSecond));
    FSortOnlineFirst->setChecked(options.SortOnlineFirst);
    // setChecked sends toggled only when the state changes, so the enabling is applied here in
    // either case.
    cbAutoUpdateEnabledClick();
}

void TComputerListOptionsFrame::SaveToOptions(TComputerListOptions& options) const
{
    // A combo box without a selection reports -1, which is saved as csNameDescription.
    const int style = FCaptionStyle->currentIndex();
    options.CaptionStyle = style >= 0 ? static_cast<TCaptionStyle>(style) : TCaptionStyle::csNameDescription;
    options.AutoUpdateEnabled = FAutoUpdateEnabled->isChecked();
    // The cast comes before the multiplication because 4294967 * 1000 does not fit a signed int.
    options.AutoUpdateInterval = static_cast<uint32_t>(FAutoUpdateInterval->value()) * MillisecondsPerSecond;
    options.SortOnlineFirst = FSortOnlineFirst->isChecked();
}

// Disabling the interval leaves its value in place, so it is still saved and returns when the box
// is checked again.
void TComputerListOptionsFrame::cbAutoUpdateEnabledClick()
{
    const bool enabled = FAutoUpdateEnabled->isChecked();
    FAutoUpdateInterval->setEnabled(enabled);
    FAutoUpdateIntervalLabel->setEnabled(enabled);
}

#include "moc_ComputerList.Options.Frame.cpp"
