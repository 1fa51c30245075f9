// Control-level helpers of the main window and its frames: the scroll corner of a list, sizing controls
// to their captions, muted hint labels, the icon colour following the style, and stacking panels
// upward from the bottom of a host (the bottom panes and card bands).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QAbstractScrollArea;
class QLabel;
class TSVGIconImageCollection;

// An opaque square in the style's button-face colour; mouse input falls through it.
class TScrollCornerWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TScrollCornerWindow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps a corner window in the square between the two scroll bars of a list, shown only while both bars
// are (the list's own corner widget would also show beside a lone bar and shorten it). Owned by the list;
// the window is made when first needed, and one freed elsewhere is forgotten and made anew.
class TScrollCornerSync : public QObject
{
    Q_OBJECT

public:
    explicit TScrollCornerSync(QAbstractScrollArea* control);
    TScrollCornerWindow* Corner() const { return FCorner; }
    // The square where the shown bars cross, in the list's coordinates; empty unless both show.
    QRect CornerRect() const;
    void UpdateCorner();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* FControl;
    QPointer<TScrollCornerWindow> FCorner;
    QRect FLast;
};

TScrollCornerSync* AttachScrollCorner(QAbstractScrollArea* tree);

// Sets the caption only when it differs (no repaint otherwise).
void SetButtonTextIfChanged(QAbstractButton* button, const QString& text);
// Marks a custom-drawn control as painting every pixel itself.
void MakePaintBoxOpaque(QWidget* paintBox);
// The collection's colour follows the palette's window-text colour; nothing for none.
void SyncSvgCollectionColor(TSVGIconImageCollection* collection);
// Width := extra + the caption's width in the control's font (labels and buttons).
void FitControlWidthToText(QWidget* control, int extra);
// The muted text colour (window text blended towards the button face); with fit, the width follows the text.
void StyleHintLabel(QLabel* label, int extra, bool fit);
// Width := the larger of the minimum width and the caption's width plus extra (a design length).
void FitButtonWidthToText(QAbstractButton* button, int extra);

// Places the visible controls upward from the host's bottom, the first lowest, keeping their heights.
void StackFromBottom(QWidget* host, const QList<QWidget*>& controls);
// When different, sets the height keeping the bottom edge.
void SetHeightKeepBottom(QWidget* control, int height);
// From the area's top to the highest top among the visible controls; the area's height when none shows.
int SpaceAboveControls(QWidget* area, const QList<QWidget*>& controls);
// Shrinks the visible controls that are not splitters, in order and never below their minimum heights,
// until the area has its minimum height again.
void ShrinkStackToFit(QWidget* host, QWidget* area, const QList<QWidget*>& controls);
