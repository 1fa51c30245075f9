// The computer-list page of the Preferences dialog: caption style, sort order and the periodic
// reachability refresh.
#pragma once

#include "ComputerList.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

class TComputerListOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TComputerListOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TComputerListOptions& options);
    // Writes the controls into the record; DefaultHostsFile has no control and keeps its value.
    void SaveToOptions(TComputerListOptions& options) const;

    // Re-applies the enabling of the interval to the check box.
    void cbAutoUpdateEnabledClick();

private:
    void FillCaptionStyles();

    QGroupBox* FDisplay;
    QLabel* FCaptionStyleLabel;
    QComboBox* FCaptionStyle;
    QCheckBox* FSortOnlineFirst;
    QGroupBox* FAutoUpdate;
    QCheckBox* FAutoUpdateEnabled;
    QWidget* FUpdateIntervalPanel;
    QLabel* FAutoUpdateIntervalLabel;
    QSpinBox* FAutoUpdateInterval;
};
