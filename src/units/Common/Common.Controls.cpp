/*
 * Sizes, places and colours widgets for the main window and its frames. The scroll corner is
 * event-driven: TScrollCornerSync filters events of the list, its bars and their containers,
 * recomputes the square and moves or hides its window. The stacking functions work together on
 * plain geometry: one measures the space left over an area, one shortens panels to regain it, and
 * one places panels upward from the bottom. They take positions as they stand, so the controls and
 * the area need a common parent.
 */
#include "Common.Controls.h"

#include "Common.DpiUtils.h"
#include "Common.Graphics.h"
#include "SVGIconImageCollection.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>

#include <algorithm>
#include <climits>

TScrollCornerWindow::TScrollCornerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScrollCorner"));
    // Qt does not clear the background first with this attribute, so paintEvent has to fill the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TScrollCornerWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
}

TScrollCornerSync::TScrollCornerSync(QAbstractScrollArea* control) : QObject(control), FControl(control)
{
    // The bars sit in containers of the list that are shown, hidden and placed as the list lays itself out.
    control->installEventFilter(this);
    for (QScrollBar* bar : {control->verticalScrollBar(), control->horizontalScrollBar()})
    {
        bar->installEventFilter(this);
        if (QWidget* container = bar->parentWidget(); container && container != control)
            container->installEventFilter(this);
    }
    UpdateCorner();
}

QRect TScrollCornerSync::CornerRect() const
{
    if (!FControl->isVisible())
        return {};
    const QScrollBar* vertical = FControl->verticalScrollBar();
    const QScrollBar* horizontal = FControl->horizontalScrollBar();
    if (!vertical->isVisible() || !horizontal->isVisible())
        return {};
    // The bars sit inside containers, so their own positions are relative to those; mapping brings
    // both into the list's coordinates before x is taken from one and y from the other.
    const QPoint v = vertical->mapTo(FControl, QPoint());
    const QPoint h = horizontal->mapTo(FControl, QPoint());
    const QRect corner(v.x(), h.y(), vertical->width(), horizontal->height());
    return corner.width() > 0 && corner.height() > 0 ? corner : QRect();
}

void TScrollCornerSync::UpdateCorner()
{
    const QRect corner = CornerRect();
    if (corner.isEmpty())
    {
        if (FCorner)
            FCorner->hide();
        // Forgetting the last square makes the next appearance count as a change, so it is
        // repainted even at the same place.
        FLast = QRect();
        return;
    }
    // The pointer turns null by itself when the window is deleted elsewhere, so this test also
    // covers making it anew.
    if (!FCorner)
        FCorner = new TScrollCornerWindow(FControl);
    FCorner->setGeometry(corner);
    // Raised on each update, so that sibling widgets of the list do not cover it.
    FCorner->raise();
    FCorner->show();
    if (corner != FLast)
    {
        FLast = corner;
        FCorner->update();
    }
}

bool TScrollCornerSync::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // Nothing while the list goes: once its own destructor has run, its children are taken apart
        // under a plain widget, which the cast tells.
        if (dynamic_cast<QAbstractScrollArea*>(static_cast<QWidget*>(FControl)))
            UpdateCorner();
        break;
    default:
        break;
    }
    // The base filter returns false, so the watched widget still receives the event.
    return QObject::eventFilter(watched, event);
}

TScrollCornerSync* AttachScrollCorner(QAbstractScrollArea* tree)
{
    return tree ? new TScrollCornerSync(tree) : nullptr;
}

void SetButtonTextIfChanged(QAbstractButton* button, const QString& text)
{
    if (button && button->text() != text)
        button->setText(text);
}

void MakePaintBoxOpaque(QWidget* paintBox)
{
    if (paintBox)
        paintBox->setAttribute(Qt::WA_OpaquePaintEvent);
}

void SyncSvgCollectionColor(TSVGIconImageCollection* collection)
{
    if (!collection)
        return;
    const QColor text = QPalette().color(QPalette::Active, QPalette::WindowText);
    if (collection->FixedColor() != text)
        collection->SetFixedColor(text);
}

namespace CommonControlsUnit
{
// Labels and buttons give their text; other widgets fall back to the window title.
QString CaptionOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return control->windowTitle();
}

bool IsSplitter(const QWidget* control)
{
    return qobject_cast<const QSplitter*>(control) || qobject_cast<const QSplitterHandle*>(control);
}
} // namespace CommonControlsUnit

using namespace CommonControlsUnit;

void FitControlWidthToText(QWidget* control, int extra)
{
    if (control)
        control->resize(extra + control->fontMetrics().horizontalAdvance(CaptionOf(control)), control->height());
}

void StyleHintLabel(QLabel* label, int extra, bool fit)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MutedTextColor(palette.color(QPalette::Button)));
    label->setPalette(palette);
    if (fit)
        FitControlWidthToText(label, extra);
}

void FitButtonWidthToText(QAbstractButton* button, int extra)
{
    if (!button)
        return;
    // Here the extra is scaled from design units to the button's DPI, whereas
    // FitControlWidthToText adds it as it is.
    const int wanted =
        button->fontMetrics().horizontalAdvance(button->text()) + ScaleFromDesign(extra, button->logicalDpiX());
    button->resize(std::max(button->minimumWidth(), wanted), button->height());
}

void StackFromBottom(QWidget* host, const QList<QWidget*>& controls)
{
    if (!host)
        return;
    // QRect::bottom() is the last row inside the rectangle, hence the 1. With a contents height of
    // 100 from 0, y starts at 100; controls 20 and 30 high then land at 80 and 50.
    int y = host->contentsRect().bottom() + 1;
    for (QWidget* control : controls)
    {
        // isHidden() tells only whether the control itself is hidden, so controls of a host that
        // is not on screen yet are still placed.
        if (!control || control->isHidden())
            continue;
        control->setGeometry(control->x(), y - control->height(), control->width(), control->height());
        y = control->y();
    }
}

void SetHeightKeepBottom(QWidget* control, int height)
{
    if (!control || control->height() == height)
        return;
    // The top moves by the difference in height: from y 100 and height 50 to height 30 gives y
    // 120, and the bottom edge stays at 150.
    control->setGeometry(control->x(), control->y() + control->height() - height, control->width(), height);
}

int SpaceAboveControls(QWidget* area, const QList<QWidget*>& controls)
{
    if (!area)
        return 0;
    int top = INT_MAX;
    for (const QWidget* control : controls)
        if (control && !control->isHidden())
            top = std::min(top, control->y());
    // Negative when a control starts higher than the area does, which makes ShrinkStackToFit ask
    // for more than the minimum height.
    return top == INT_MAX ? area->height() : top - area->y();
}

void ShrinkStackToFit(QWidget* host, QWidget* area, const QList<QWidget*>& controls)
{
    if (!host || !area)
        return;
    // The height still missing. With a minimum of 100 and 60 free, need is 40; a first panel of
    // height 80 and minimum 50 gives 30, and the next one the remaining 10 if it can.
    int need = area->minimumHeight() - SpaceAboveControls(area, controls);
    for (QWidget* control : controls)
    {
        if (need <= 0)
            break;
        if (!control || control->isHidden() || IsSplitter(control))
            continue;
        const int cut = std::min(need, control->height() - control->minimumHeight());
        if (cut > 0)
        {
            // Bottom edges stay put, so a gap can open over a shortened panel until
            // StackFromBottom places the panels again.
            SetHeightKeepBottom(control, control->height() - cut);
            need -= cut;
        }
    }
}

#include "moc_Common.Controls.cpp"
