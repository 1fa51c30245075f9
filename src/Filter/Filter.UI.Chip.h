// A filter chip: a small rounded label that stands for one condition, with a close glyph that removes it.
// Clicking elsewhere on the chip asks to edit the condition.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

enum class TChipState
{
    csNormal,
    csHover,
    csPressed,
};

class TModernFilterChip : public QWidget
{
    Q_OBJECT

public:
    explicit TModernFilterChip(QWidget* parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& value);
    bool ShowCloseButton() const { return FShowCloseButton; }
    void SetShowCloseButton(bool value);
    TChipState State() const { return FState; }
    // Where the close glyph was last drawn; empty when none is drawn.
    QRectF CloseButtonRect() const { return FCloseButtonRect; }
    bool CloseButtonHover() const { return FCloseButtonHover; }

    // 6 + text width + 16 with the close glyph + 6, design pixels scaled, rounded up.
    int CalculateWidth() const;
    void UpdateSize();

    // The owner's own number (the filter bar keeps the condition's index here).
    int Tag = 0;
    // Raised from inside the mouse event; a handler may delete the chip, which is not touched afterwards.
    std::function<void(TModernFilterChip*)> OnRemove;
    std::function<void(TModernFilterChip*)> OnChipClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont TextFont(double scale) const;
    QRectF CloseBox() const;
    bool OverClose(const QPointF& point) const;

    TChipState FState = TChipState::csNormal;
    QString FText;
    bool FShowCloseButton = true;
    QRectF FCloseButtonRect;
    bool FCloseButtonHover = false;
};
