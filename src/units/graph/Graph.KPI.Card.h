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

    // A title too long for its room is cut at the end, or, kept its last word, before it: the strip asks for that
    // where cut at the end it would read like another card's title.
    void SetTitleKeepsLastWord(bool keep);
    bool TitleKeepsLastWord() const { return FTitleKeepsLastWord; }
    // The title as cut at the end for the card's size (whole when it fits; empty when there is no room for it).
    QString TitleCutAtEnd() const;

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
    // The width the title may take in a card of that rectangle; 0 when it is left out.
    double TitleRoom(const QRectF& r) const;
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
    bool FTitleKeepsLastWord = false;
};
