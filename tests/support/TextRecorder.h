// A paint device that keeps the texts painted on it, each with the rectangle it covers (in logical pixels of
// what was rendered), for tests that check what a widget or chart wrote and whether it fits.
#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <climits>

namespace TestSupport
{
struct TDrawnText
{
    QString Text;
    QRectF Rect; // in logical pixels of the rendered widget
};

// A paint device that keeps the texts painted on it, with the rectangle each one covers.
class TTextRecorder : public QPaintDevice
{
public:
    explicit TTextRecorder(QSize size, qreal scale = 1) : FSize(size), FScale(scale), FEngine(this) {}
    QPaintEngine* paintEngine() const override { return const_cast<TRecordingEngine*>(&FEngine); }
    const QList<TDrawnText>& Texts() const { return FTexts; }
    // The texts alone, in the order they were drawn.
    QStringList Strings() const
    {
        QStringList strings;
        for (const TDrawnText& text : FTexts)
            strings << text.Text;
        return strings;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric)
        {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return int(FScale);
        case PdmDevicePixelRatioScaled:
            return int(FScale * devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class TRecordingEngine : public QPaintEngine
    {
    public:
        explicit TRecordingEngine(TTextRecorder* owner) : QPaintEngine(AllFeatures), FOwner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QFontMetricsF metrics(item.font());
            const QRectF local(p.x(), p.y() - metrics.ascent(), item.width(), metrics.height());
            FOwner->FTexts.append({item.text(), painter()->transform().mapRect(local)});
        }
        Type type() const override { return User; }

    private:
        TTextRecorder* FOwner;
    };
    QSize FSize;
    qreal FScale;
    TRecordingEngine FEngine;
    QList<TDrawnText> FTexts;
};
} // namespace TestSupport
