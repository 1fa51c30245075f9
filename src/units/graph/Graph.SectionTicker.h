// One timer that scrolls several time charts: each tick steps every listed chart in list order.
#pragma once

#include "Graph.Options.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class TGraphTime;

// Inactive after construction: ticks need both SetActive(true) and a listed chart. The order of
// these calls does not matter.
class TGraphSectionTicker : public QObject
{
    Q_OBJECT

public:
    explicit TGraphSectionTicker(QObject* parent = nullptr);
    ~TGraphSectionTicker() override;

    void Add(TGraphTime* chart);
    void Remove(TGraphTime* chart);
    void Configure(TGraphRefreshSpeed speed);
    void SetActive(bool active);
    TGraphRefreshSpeed Speed() const { return FSpeed; }
    bool Active() const { return FActive; }
    int32_t ChartCount() const { return int32_t(FCharts.size()); }
    QTimer* Timer() const { return FTimer; }
    void OnTimer();

    // Called after the charts of the tick have been stepped; may be empty.
    std::function<void(TGraphSectionTicker* sender)> OnTick;

private:
    void UpdateTimer();

    QTimer* FTimer;
    // Not owned. Holds no null and no duplicates, as Add rejects both.
    QList<TGraphTime*> FCharts;
    TGraphRefreshSpeed FSpeed = TGraphRefreshSpeed::grsNormal;
    bool FActive = false;
};
