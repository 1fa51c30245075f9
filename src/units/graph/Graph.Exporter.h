// Offscreen pixels of a chart: a paint callback rendered into an image for the clipboard or a PNG
// file; and the cached series layer of a scrolling time chart.
#pragma once

#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// Paints the whole chart into the rectangle.
using TGraphPaintCallback = std::function<void(QPainter& painter, const QRectF& rect)>;

class TGraphExporter
{
public:
    static void CopyToClipboard(int32_t width, int32_t height, const TGraphPaintCallback& paint);
    // Throws Exception with the reason; a failed write leaves no file behind.
    static void ExportToFile(const QString& fileName, int32_t width, int32_t height, const TGraphPaintCallback& paint);
    // Asks for a file name through the prompt service, then exports; cancelling does nothing. The file
    // written, empty when cancelled (a failed write throws).
    static QString ExportWithDialog(const QString& defaultName, int32_t width, int32_t height,
                                    const TGraphPaintCallback& paint);
};
