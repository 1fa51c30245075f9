// The control that shows one summary card: title, big figure, change and subject texts, a sparkline or a
// progress bar with the active threshold marked and, in the large size, a Min / Avg / Max row. It draws
// the snapshot it is given and knows nothing of where the figures come from.
#pragma once

#include "Graph.KPI.Sparkline.h"

#include <QFont>
#include <QWidget>

class TGraphKPICard : public QWidget
{
    Q_OBJECT

public:
    explicit TGraphKPICard(QWidget* owner = nullptr);

    void SetSnapshot(const TGraphKPICardSnapshot& snapshot);
    const TGraphKPICardSnapshot& Snapshot() const { return FSnapshot; }

    // Paints the card into a painter at a size (tests and exports draw without a window).
    void PaintCard(QPainter& painter, const QRectF& rect) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Which texts the last paint had to shorten or leave out.
    struct TCutTexts
    {
        bool Title = false;
        bool Value = false;
    };
    void PaintCardTo(QPainter& painter, const QRectF& r, TCutTexts* cut) const;
    void PaintSmall(QPainter& painter, const QRectF& r, const QColor& figure, const QColor& muted,
                    TCutTexts& cut) const;
    void UpdateHint();
    void PaintStats(QPainter& painter, const QRectF& r, const QColor& text, const QColor& muted) const;
    void PaintSparkline(QPainter& painter, const QRectF& box, const QColor& surface) const;

    TGraphKPICardSnapshot FSnapshot;
    QFont FFontEyebrow;
    QFont FFontValue;
    QFont FFontValueCompact;
    QFont FFontValueSmall;
    QFont FFontDelta;
    QFont FFontStat;
    QFont FFontMarker;
    bool FValueCut = false;
};
