// The two charts of the HTML status report as inline SVG text: horizontal bars, one row per
// item, and a donut with a legend. Numbers are written with "." whatever the user's locale.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

struct TReportSlice
{
    QString Caption;
    int32_t Value = 0;
    QString Color; // any SVG colour text
};

using TReportSlices = QList<TReportSlice>;

// Empty text without slices. A zero or negative value still gets a 1-pixel bar and its number.
QString SvgHBarChart(const TReportSlices& slices, int width, int height);
// Empty text when the values add up to 0. Zero-value slices get neither a wedge nor a legend row.
QString SvgDonutChart(const TReportSlices& slices, const QString& centerLabel, int width, int height);
