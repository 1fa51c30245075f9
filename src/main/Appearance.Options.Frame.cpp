/*
 * Builds a settings page from two group boxes and moves a TAppearanceSettings value in and out of
 * its controls. The constructor fills the two style lists once, with the styles the theme registry
 * reports as available at that moment. LoadFromOptions puts a value into the controls and keeps a
 * copy of it. SaveToOptions writes back what the controls show and takes the one field without a
 * control from that copy, so a page has to be loaded before it is saved.
 */
#include "Appearance.Options.Frame.h"

#include "Appearance.Theme.Registry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace AppearanceOptionsFrameUnit
{
// Returns the control with its concrete type, so that naming it fits into the assignment to the
// member.
template <typename TControl> TControl* AppearanceNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// The match is exact, including case. A name the list does not hold selects the first entry, and a
// later save then writes that entry's name instead. An empty list gets index -1, meaning no
// selection.
void SelectName(QComboBox* list, const QString& name)
{
    const int index = list->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
}
} // namespace AppearanceOptionsFrameUnit

using namespace AppearanceOptionsFrameUnit;

TAppearanceOptionsFrame::TAppearanceOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppearanceOptionsFrame"));
    // Captions are the English source texts; the hosting dialog translates the page.
    FMode = AppearanceNamed(new QGroupBox(QStringLiteral("Appearance mode"), this), "gbMode");
    FAutomatic =
        AppearanceNamed(new QRadioButton(QStringLiteral("Automatic (follow system settings)"), FMode), "rbAutomatic");
    FDarkMode = AppearanceNamed(new QRadioButton(QStringLiteral("Always dark"), FMode), "rbDarkMode");
    FLightMode = AppearanceNamed(new QRadioButton(QStringLiteral("Always light"), FMode), "rbLightMode");
    // Radio buttons with the same parent exclude each other, so checking one here ensures that
    // exactly one is checked from the start. GetSelectedMode relies on that.
    FAutomatic->setChecked(true);
    auto* modeLayout = new QVBoxLayout(FMode);
    modeLayout->addWidget(FAutomatic);
    modeLayout->addWidget(FDarkMode);
    modeLayout->addWidget(FLightMode);

    FThemes = AppearanceNamed(new QGroupBox(QStringLiteral("Theme selection"), this), "gbThemes");
    FLightThemeLabel = AppearanceNamed(new QLabel(QStringLiteral("Light theme"), FThemes), "lblLightTheme");
    FLightTheme = AppearanceNamed(new QComboBox(FThemes), "cmbLightTheme");
    FDarkThemeLabel = AppearanceNamed(new QLabel(QStringLiteral("Dark theme"), FThemes), "lblDarkTheme");
    FDarkTheme = AppearanceNamed(new QComboBox(FThemes), "cmbDarkTheme");
    // QFormLayout makes the buddy link itself only when it creates the label from a text; with
    // ready-made labels it has to be set by hand.
    FLightThemeLabel->setBuddy(FLightTheme);
    FDarkThemeLabel->setBuddy(FDarkTheme);
    auto* themesLayout = new QFormLayout(FThemes);
    themesLayout->addRow(FLightThemeLabel, FLightTheme);
    themesLayout->addRow(FDarkThemeLabel, FDarkTheme);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMode);
    layout->addWidget(FThemes);
    layout->addStretch(1);
    FillThemeLists();
}

void TAppearanceOptionsFrame::FillThemeLists()
{
    const TThemeRegistry& registry = TThemeRegistry::GetInstance();
    FLightTheme->clear();
    FLightTheme->addItems(registry.GetAvailableLightThemes());
    FLightTheme->setCurrentIndex(FLightTheme->count() > 0 ? 0 : -1);
    FDarkTheme->clear();
    FDarkTheme->addItems(registry.GetAvailableDarkThemes());
    FDarkTheme->setCurrentIndex(FDarkTheme->count() > 0 ? 0 : -1);
}

void TAppearanceOptionsFrame::LoadFromOptions(const TAppearanceSettings& settings)
{
    FSettings = settings;
    switch (settings.Mode)
    {
    case TAppearanceMode::amAutomatic:
        FAutomatic->setChecked(true);
        break;
    case TAppearanceMode::amDarkMode:
        FDarkMode->setChecked(true);
        break;
    // A mode other than the two above shows as light, just as GetSelectedMode reports light when
    // neither of the other buttons is checked.
    default:
        FLightMode->setChecked(true);
        break;
    }
    SelectName(FLightTheme, settings.LightThemeName);
    SelectName(FDarkTheme, settings.DarkThemeName);
}

void TAppearanceOptionsFrame::SaveToOptions(TAppearanceSettings& settings) const
{
    settings.Mode = GetSelectedMode();
    settings.LightThemeName = GetSelectedLightTheme();
    settings.DarkThemeName = GetSelectedDarkTheme();
    // Not editable on this page, so the loaded value is passed through. Without an earlier load it
    // is that of a default-constructed TAppearanceSettings.
    settings.AllowChooseThemes = FSettings.AllowChooseThemes;
}

TAppearanceMode TAppearanceOptionsFrame::GetSelectedMode() const
{
    return FAutomatic->isChecked()  ? TAppearanceMode::amAutomatic
           : FDarkMode->isChecked() ? TAppearanceMode::amDarkMode
                                    : TAppearanceMode::amLightMode;
}

// With index -1 the result is an empty name. Written to the storage, it comes back as the default
// style, because LoadFromStorage builds its value with CreateFromOptions.
QString TAppearanceOptionsFrame::GetSelectedLightTheme() const
{
    return FLightTheme->currentIndex() >= 0 ? FLightTheme->currentText() : QString();
}

QString TAppearanceOptionsFrame::GetSelectedDarkTheme() const
{
    return FDarkTheme->currentIndex() >= 0 ? FDarkTheme->currentText() : QString();
}

#include "moc_Appearance.Options.Frame.cpp"
