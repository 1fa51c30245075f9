/*
 * Builds the General page and moves values between its controls and a TGeneralOptions record. The
 * constructor leaves the three lists empty; LoadFromOptions fills them and selects the current
 * values, and SaveToOptions reads them back. A list's row number is the enum's ordinal, so rows
 * have to follow the enum's order. Load has to come before save: the lists keep the record's
 * values while empty, but the check boxes would be written as unchecked.
 */
#include "General.Options.Frame.h"

#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace GeneralOptionsFrame
{
// Returns the control it was given, so a control can be created, named and stored in one
// expression.
template <typename TControl> TControl* FrameNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Emptied first, so loading the page again does not double the rows. The captions are translated
// at each fill.
void FrameFillPresets(QComboBox* list, TDisplayFormatPreset selected)
{
    list->clear();
    for (int i = 0; i < DisplayFormatPresetCount; ++i)
        list->addItem(PresetDisplayName(static_cast<TDisplayFormatPreset>(i)));
    list->setCurrentIndex(static_cast<int>(selected));
}

// The list's selection when there is one, else the current value.
template <typename TEnum> TEnum FrameSelectedOrdinal(const QComboBox* list, TEnum current)
{
    // An empty list has index -1, which is no enum value.
    return list->currentIndex() >= 0 ? static_cast<TEnum>(list->currentIndex()) : current;
}
} // namespace GeneralOptionsFrame

using namespace GeneralOptionsFrame;

TGeneralOptionsFrame::TGeneralOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GeneralOptionsFrame"));

    // Captions are the English source texts; the hosting dialog translates the page.
    FBehavior = FrameNamed(new QGroupBox(QStringLiteral("Behavior"), this), "gbBehavior");
    FDontShowAskWizardIfEmpty = FrameNamed(
        new QCheckBox(QStringLiteral("Don't show Add computers from... if the computer list is empty"), FBehavior),
        "cbDontShowAskWizardIfEmpty");
    FConfirmOnExit = FrameNamed(new QCheckBox(QStringLiteral("Confirm on exit"), FBehavior), "cbConfirmOnExit");
    auto* behaviorLayout = new QVBoxLayout(FBehavior);
    behaviorLayout->addWidget(FDontShowAskWizardIfEmpty);
    behaviorLayout->addWidget(FConfirmOnExit);

    FDisplay = FrameNamed(new QGroupBox(QStringLiteral("Display"), this), "gbDisplay");
    FSizeFormatLabel = FrameNamed(new QLabel(QStringLiteral("Size format"), FDisplay), "lblSizeFormat");
    FSizeFormat = FrameNamed(new QComboBox(FDisplay), "cbSizeFormat");
    FSpeedFormatLabel = FrameNamed(new QLabel(QStringLiteral("Speed format"), FDisplay), "lblSpeedFormat");
    FSpeedFormat = FrameNamed(new QComboBox(FDisplay), "cbSpeedFormat");
    FSpeedUnitLabel = FrameNamed(new QLabel(QStringLiteral("Speed unit"), FDisplay), "lblSpeedUnit");
    FSpeedUnit = FrameNamed(new QComboBox(FDisplay), "cbSpeedUnit");
    // addRow sets a buddy only for a label it creates from a text; these labels are ready-made, so
    // they are tied to their lists here.
    FSizeFormatLabel->setBuddy(FSizeFormat);
    FSpeedFormatLabel->setBuddy(FSpeedFormat);
    FSpeedUnitLabel->setBuddy(FSpeedUnit);
    auto* displayLayout = new QFormLayout(FDisplay);
    displayLayout->addRow(FSizeFormatLabel, FSizeFormat);
    displayLayout->addRow(FSpeedFormatLabel, FSpeedFormat);
    displayLayout->addRow(FSpeedUnitLabel, FSpeedUnit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FBehavior);
    layout->addWidget(FDisplay);
    // Takes up the spare height, so the groups stay at the top at their natural size.
    layout->addStretch(1);
}

void TGeneralOptionsFrame::LoadFromOptions(const TGeneralOptions& options)
{
    // The box says "don't show" while the record says "show", so the value is turned round here
    // and again in SaveToOptions.
    FDontShowAskWizardIfEmpty->setChecked(!options.ShowWizardIfEmpty);
    FConfirmOnExit->setChecked(options.ConfirmOnExit);
    FrameFillPresets(FSizeFormat, options.SizeFormat);
    FrameFillPresets(FSpeedFormat, options.SpeedFormat);
    FSpeedUnit->clear();
    // Row 0 is bytes and row 1 is bits; the row number is cast straight to and from TSpeedUnit.
    FSpeedUnit->addItem(TLangChanger::T(QStringLiteral("Bytes per second (B/s, KB/s, MB/s)")));
    FSpeedUnit->addItem(TLangChanger::T(QStringLiteral("Bits per second (bps, Kbps, Mbps)")));
    FSpeedUnit->setCurrentIndex(static_cast<int>(options.SpeedUnit));
}

void TGeneralOptionsFrame::SaveToOptions(TGeneralOptions& options) const
{
    options.ShowWizardIfEmpty = !FDontShowAskWizardIfEmpty->isChecked();
    options.ConfirmOnExit = FConfirmOnExit->isChecked();
    options.SizeFormat = FrameSelectedOrdinal(FSizeFormat, options.SizeFormat);
    options.SpeedFormat = FrameSelectedOrdinal(FSpeedFormat, options.SpeedFormat);
    options.SpeedUnit = FrameSelectedOrdinal(FSpeedUnit, options.SpeedUnit);
}

#include "moc_General.Options.Frame.cpp"
