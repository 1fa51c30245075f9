// The General page of the Preferences dialog: behaviour switches and the size and speed formats.
#pragma once

#include "General.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class TGeneralOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TGeneralOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TGeneralOptions& options);
    // Writes the controls into the record; fields without a control keep their values.
    void SaveToOptions(TGeneralOptions& options) const;

private:
    QGroupBox* FBehavior;
    QCheckBox* FDontShowAskWizardIfEmpty;
    QCheckBox* FConfirmOnExit;
    QGroupBox* FDisplay;
    QLabel* FSizeFormatLabel;
    QComboBox* FSizeFormat;
    QLabel* FSpeedFormatLabel;
    QComboBox* FSpeedFormat;
    QLabel* FSpeedUnitLabel;
    QComboBox* FSpeedUnit;
};
