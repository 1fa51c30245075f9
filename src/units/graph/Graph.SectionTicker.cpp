/*
 * Steps a list of charts from one shared timer. Changes to the list, the speed or the active state
 * end in UpdateTimer, which alone starts the timer and lets it run while the ticker is active and
 * has a chart.
 */
#include "Graph.SectionTicker.h"

#include "Graph.Time.h"

#include <QTimer>

TGraphSectionTicker::TGraphSectionTicker(QObject* parent) : QObject(parent), FTimer(new QTimer(this))
{
    connect(FTimer, &QTimer::timeout, this, &TGraphSectionTicker::OnTimer);
}

TGraphSectionTicker::~TGraphSectionTicker()
{
    // The handlers of the charts use FCharts, so they are cut off before the members go.
    FTimer->stop();
    for (TGraphTime* chart : FCharts)
        disconnect(chart, nullptr, this, nullptr);
}

void TGraphSectionTicker::Add(TGraphTime* chart)
{
    if (!chart || FCharts.contains(chart))
        return;
    FCharts.append(chart);
    // A chart that is freed leaves the list by itself.
    connect(chart, &QObject::destroyed, this,
            [this, chart]
            {
                FCharts.removeAll(chart);
                UpdateTimer();
            });
    chart->SuspendInternalAutoSlide();
    UpdateTimer();
}

void TGraphSectionTicker::Remove(TGraphTime* chart)
{
    if (!FCharts.contains(chart))
        return;
    FCharts.removeAll(chart);
    // Drops the handler set by Add, so that adding the chart again leaves a single one.
    disconnect(chart, &QObject::destroyed, this, nullptr);
    UpdateTimer();
}

void TGraphSectionTicker::Configure(TGraphRefreshSpeed speed)
{
    if (speed == FSpeed)
        return;
    FSpeed = speed;
    UpdateTimer();
}

void TGraphSectionTicker::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    UpdateTimer();
}

void TGraphSectionTicker::UpdateTimer()
{
    const bool enabled = FActive && !FCharts.isEmpty();
    if (!enabled)
    {
        FTimer->stop();
        return;
    }
    const int interval = RefreshSpeedInterval(FSpeed);
    // Setting the interval of a running QTimer restarts its wait, so an unchanged one is left
    // alone.
    if (FTimer->interval() != interval)
        FTimer->setInterval(interval);
    if (!FTimer->isActive())
        FTimer->start();
}

void TGraphSectionTicker::OnTimer()
{
    // The loop runs over a copy, so a chart added during a step is first stepped at the next tick.
    for (TGraphTime* chart : QList<TGraphTime*>(FCharts))
        chart->PerformAutoSlideStep();
    if (OnTick)
        OnTick(this);
}

#include "moc_Graph.SectionTicker.cpp"
