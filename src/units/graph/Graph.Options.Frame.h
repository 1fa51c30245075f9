// The Charts page of Preferences: time window, scrolling, tooltip, grid, axes, series and legend of
// every time chart. It changes nothing outside itself until the dialog's OK.
#pragma once

#include "Graph.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

class TGraphOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TGraphOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TGraphOptionsTime& options);
    // The base copy of the tooltip mode is left as it was.
    void SaveToOptions(TGraphOptionsTime& options) const;
    bool Validate(QString& message) const
    {
        message.clear();
        return true;
    }
    // "Restore defaults" loads these instead of the record's defaults.
    void SetShippedOptions(const TGraphOptionsTime& options);
    void RestoreDefaults();

    QComboBox* cmbTimeWindow;
    QComboBox* cmbRefreshSpeed;
    QComboBox* cmbTooltipMode;
    QComboBox* cmbLegendPosition;
    QCheckBox* chkShowXGrid;
    QCheckBox* chkShowYGrid;
    QCheckBox* chkShowXAxisName;
    QCheckBox* chkShowYAxisName;
    QCheckBox* chkShowSeriesMarkers;
    QCheckBox* chkShowSeriesFill;
    QCheckBox* chkAutoscale;
    QCheckBox* chkShowAllLabels;
    QCheckBox* chkLegendShowCurrent;
    QCheckBox* chkLegendShowMin;
    QCheckBox* chkLegendShowMax;
    QCheckBox* chkLegendShowAvg;
    QPushButton* btnRestore;

private:
    TGraphOptionsTime FShipped;
    bool FHasShipped = false;
};
