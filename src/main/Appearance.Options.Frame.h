// The Theme tab of the Appearance page: the appearance mode and the preferred light and dark styles
// (only styles the style manager can show are offered).
#pragma once

#include "Appearance.Types.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

class TAppearanceOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TAppearanceOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TAppearanceSettings& settings);
    void SaveToOptions(TAppearanceSettings& settings) const;
    TAppearanceMode GetSelectedMode() const;
    // Empty when nothing is selected.
    QString GetSelectedLightTheme() const;
    QString GetSelectedDarkTheme() const;

private:
    void FillThemeLists();

    TAppearanceSettings FSettings;
    QGroupBox* FMode;
    QRadioButton* FAutomatic;
    QRadioButton* FDarkMode;
    QRadioButton* FLightMode;
    QGroupBox* FThemes;
    QLabel* FLightThemeLabel;
    QComboBox* FLightTheme;
    QLabel* FDarkThemeLabel;
    QComboBox* FDarkTheme;
};
