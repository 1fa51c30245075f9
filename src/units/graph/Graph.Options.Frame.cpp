/*
 * Builds the chart options page and moves values between its controls and a TGraphOptionsTime
 * record. The constructor creates and fills the controls, LoadFromOptions shows a record in them,
 * and SaveToOptions writes them back into a record the caller passes in. Combo box indexes double
 * as stored enum or mode values, so the order of the items is part of the data contract.
 * RestoreDefaults goes through LoadFromOptions as well, so it changes controls only, and a caller
 * sees the result at its next SaveToOptions.
 */
#include "Graph.Options.Frame.h"

#include "Graph.TimeWindowCombo.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace GraphOptionsFrame
{
// Looks the caption up through TLangChanger at the moment of the call, so the constructor's
// captions have the language in force when the page is built. Source texts must stay within
// Latin-1 because of the conversion.
QString t(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Returns the widget with its own type, so that creating, naming and storing or nesting it fit in
// one expression.
template <class TWidget> TWidget* Named(TWidget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace GraphOptionsFrame

using namespace GraphOptionsFrame;

// Lays out four group boxes and a button row from top to bottom, then fills the combo boxes. The
// check boxes start unchecked: they show real settings only after LoadFromOptions or
// RestoreDefaults.
TGraphOptionsFrame::TGraphOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GraphOptionsFrame"));
    auto* layout = new QVBoxLayout(this);

    auto* time = Named(new QGroupBox(t("Time and refresh"), this), "grpTime");
    auto* timeForm = new QFormLayout(time);
    cmbTimeWindow = Named(new QComboBox(time), "cmbTimeWindow");
    cmbRefreshSpeed = Named(new QComboBox(time), "cmbRefreshSpeed");
    timeForm->addRow(Named(new QLabel(t("Time window"), time), "lblDefaultTimeWindow"), cmbTimeWindow);
    timeForm->addRow(Named(new QLabel(t("Chart scrolling"), time), "lblRefreshSpeed"), cmbRefreshSpeed);
    layout->addWidget(time);

    auto* tooltip = Named(new QGroupBox(t("Tooltip"), this), "grpTooltip");
    auto* tooltipForm = new QFormLayout(tooltip);
    cmbTooltipMode = Named(new QComboBox(tooltip), "cmbTooltipMode");
    tooltipForm->addRow(Named(new QLabel(t("Mode"), tooltip), "lblTooltipMode"), cmbTooltipMode);
    layout->addWidget(tooltip);

    auto* grid = Named(new QGroupBox(t("Grid, axes and series"), this), "grpGrid");
    auto* gridLayout = new QGridLayout(grid);
    // The boxes get the group as their parent, which therefore owns them; the layout only places
    // them.
    const auto check = [grid](const char* caption, const char* name)
    { return Named(new QCheckBox(t(caption), grid), name); };
    chkShowXGrid = check("Show X axis grid", "chkShowXGrid");
    chkShowYGrid = check("Show Y axis grid", "chkShowYGrid");
    chkShowXAxisName = check("Show X axis label", "chkShowXAxisName");
    chkShowYAxisName = check("Show Y axis label", "chkShowYAxisName");
    chkShowSeriesMarkers = check("Show series markers", "chkShowSeriesMarkers");
    chkShowSeriesFill = check("Show series fill", "chkShowSeriesFill");
    chkAutoscale = check("Autoscale", "chkAutoscale");
    chkShowAllLabels = check("Show all labels", "chkShowAllLabels");
    // The order here sets the place on the page, left to right and then down, independent of the
    // order of creation above.
    const QCheckBox* boxes[] = {chkShowXGrid,         chkShowYGrid,      chkShowXAxisName, chkShowYAxisName,
                                chkShowSeriesMarkers, chkShowSeriesFill, chkAutoscale,     chkShowAllLabels};
    // Two boxes per row: index 5, chkShowSeriesFill, lands in row 2, column 1. The bound 8 must
    // follow the length of the array, or boxes are left out of the layout or read past its end.
    for (int i = 0; i < 8; ++i)
        gridLayout->addWidget(const_cast<QCheckBox*>(boxes[i]), i / 2, i % 2);
    layout->addWidget(grid);

    auto* legend = Named(new QGroupBox(t("Legend"), this), "grpLegend");
    auto* legendForm = new QFormLayout(legend);
    cmbLegendPosition = Named(new QComboBox(legend), "cmbLegendPosition");
    legendForm->addRow(Named(new QLabel(t("Position"), legend), "lblLegendPosition"), cmbLegendPosition);
    // Created without a parent; addRow below hands it to the form layout, which then owns it.
    auto* values = new QHBoxLayout;
    chkLegendShowCurrent = Named(new QCheckBox(t("Current value"), legend), "chkLegendShowCurrent");
    chkLegendShowMin = Named(new QCheckBox(t("Min"), legend), "chkLegendShowMin");
    chkLegendShowMax = Named(new QCheckBox(t("Max"), legend), "chkLegendShowMax");
    chkLegendShowAvg = Named(new QCheckBox(t("Average"), legend), "chkLegendShowAvg");
    for (QCheckBox* box : {chkLegendShowCurrent, chkLegendShowMin, chkLegendShowMax, chkLegendShowAvg})
        values->addWidget(box);
    values->addStretch(1);
    legendForm->addRow(Named(new QLabel(t("Show in legend"), legend), "lblLegendShow"), values);
    layout->addWidget(legend);

    auto* buttons = new QHBoxLayout;
    btnRestore = Named(new QPushButton(t("Restore defaults"), this), "btnRestore");
    buttons->addWidget(btnRestore);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The stretch takes the spare height, so the groups stay together at the top of a tall page.
    layout->addStretch(1);
    // The lambda drops the button's checked argument, and passing this as context ends the
    // connection with the page.
    connect(btnRestore, &QPushButton::clicked, this, [this] { RestoreDefaults(); });

    // The items must follow TLegendPosition, lpNone = 0 to lpBottom = 4, because the index is cast
    // to the enum and back: "Top" is index 3, lpTop.
    for (const char* caption : {"None", "Right", "Left", "Top", "Bottom"})
        cmbLegendPosition->addItem(t(caption));
    cmbLegendPosition->setCurrentIndex(int(TLegendPosition::lpRight));
    // "Session" has no length for a chart and does not survive the options' 1..60 minute read rule, so
    // the chart page offers the eight windows only.
    FillTimeWindowCombo(cmbTimeWindow, {}, false);
    // The index is stored unchanged as TooltipMode, so "None" is 0, "All series" 1 and "Nearest
    // point" 2; a new mode also needs the clamp in LoadFromOptions widened.
    for (const char* caption : {"None", "All series", "Nearest point"})
        cmbTooltipMode->addItem(t(caption));
    cmbTooltipMode->setCurrentIndex(int(TTooltipMode::tmAllSeries));
    FillRefreshSpeedCombo(cmbRefreshSpeed);
    // The speed list follows the same rule: its index is cast to TGraphRefreshSpeed when saving.
    cmbRefreshSpeed->setCurrentIndex(int(TGraphRefreshSpeed::grsNormal));
}

// Overwrites whatever the user has set in the controls. The combo boxes must be filled already,
// since items are selected by index or value.
void TGraphOptionsFrame::LoadFromOptions(const TGraphOptionsTime& options)
{
    const TGraphOptionsBase& base = options.Base;
    chkShowXGrid->setChecked(base.ShowXGrid);
    chkShowYGrid->setChecked(base.ShowYGrid);
    chkShowXAxisName->setChecked(base.ShowXAxisName);
    chkShowYAxisName->setChecked(base.ShowYAxisName);
    chkShowSeriesMarkers->setChecked(base.ShowSeriesMarkers);
    chkShowSeriesFill->setChecked(base.ShowSeriesFill);
    chkAutoscale->setChecked(base.Autoscale);
    chkShowAllLabels->setChecked(base.ShowAllLabels);
    chkLegendShowCurrent->setChecked(base.LegendShowCurrent);
    chkLegendShowMin->setChecked(base.LegendShowMin);
    chkLegendShowMax->setChecked(base.LegendShowMax);
    chkLegendShowAvg->setChecked(base.LegendShowAvg);
    // A stored position outside the list selects nothing rather than something else.
    cmbLegendPosition->setCurrentIndex(int(base.LegendPosition) < cmbLegendPosition->count() ? int(base.LegendPosition)
                                                                                             : -1);
    SelectComboValue(cmbTimeWindow, options.TimeWindowMinutes, 5);
    // Unlike the legend position, a mode out of range moves to the nearest item: 7 selects index
    // 2, -3 selects index 0.
    cmbTooltipMode->setCurrentIndex(std::clamp(options.TooltipMode, 0, 2));
    cmbRefreshSpeed->setCurrentIndex(int(options.RefreshSpeed));
}

// Updates the given record in place, so the caller should pass the current options: fields without
// a control here, and combo boxes with no selection, keep the values they came with.
void TGraphOptionsFrame::SaveToOptions(TGraphOptionsTime& options) const
{
    TGraphOptionsBase& base = options.Base;
    base.ShowXGrid = chkShowXGrid->isChecked();
    base.ShowYGrid = chkShowYGrid->isChecked();
    base.ShowXAxisName = chkShowXAxisName->isChecked();
    base.ShowYAxisName = chkShowYAxisName->isChecked();
    base.ShowSeriesMarkers = chkShowSeriesMarkers->isChecked();
    base.ShowSeriesFill = chkShowSeriesFill->isChecked();
    base.Autoscale = chkAutoscale->isChecked();
    base.ShowAllLabels = chkShowAllLabels->isChecked();
    base.LegendShowCurrent = chkLegendShowCurrent->isChecked();
    base.LegendShowMin = chkLegendShowMin->isChecked();
    base.LegendShowMax = chkLegendShowMax->isChecked();
    base.LegendShowAvg = chkLegendShowAvg->isChecked();
    // Index -1 means nothing is selected, as after loading an unknown position. The record then
    // keeps its own value instead of receiving -1 cast to the enum.
    if (cmbLegendPosition->currentIndex() >= 0)
        base.LegendPosition = TLegendPosition(cmbLegendPosition->currentIndex());
    options.TimeWindowMinutes = SelectedTimeWindow(cmbTimeWindow, 5);
    if (cmbTooltipMode->currentIndex() >= 0)
        options.TooltipMode = cmbTooltipMode->currentIndex();
    if (cmbRefreshSpeed->currentIndex() >= 0)
        options.RefreshSpeed = TGraphRefreshSpeed(cmbRefreshSpeed->currentIndex());
}

// Keeps a copy and leaves the controls alone; the values appear only when RestoreDefaults runs.
void TGraphOptionsFrame::SetShippedOptions(const TGraphOptionsTime& options)
{
    FShipped = options;
    FHasShipped = true;
}

void TGraphOptionsFrame::RestoreDefaults()
{
    // The conditional yields a temporary record in either case, which lives until LoadFromOptions
    // returns.
    LoadFromOptions(FHasShipped ? FShipped : TGraphOptionsTime());
}
