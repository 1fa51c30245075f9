#include "Common.Notice.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace CommonNotice
{
const char* const NoticeLineProperty = "korvaneNoticeLine";

QLabel* NoticeLineOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (window->property(NoticeLineProperty).toBool())
        return qobject_cast<QLabel*>(window);
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->property(NoticeLineProperty).toBool() && label->window() == window)
            return label;
    return nullptr;
}

QLabel* NoticeLineFor(QWidget* origin)
{
    if (origin)
        if (QLabel* line = NoticeLineOf(origin->window()))
            return line;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!top->isHidden())
            if (QLabel* line = NoticeLineOf(top))
                return line;
    return nullptr;
}
} // namespace CommonNotice

TNoticeLine::TNoticeLine(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblNotice"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    MarkNoticeLine(this);
}

QSize TNoticeLine::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize TNoticeLine::sizeHint() const
{
    return QSize(0, QLabel::sizeHint().height());
}

void TNoticeLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), option.palette, isEnabled(), shown, foregroundRole());
    // The whole text is a hover away when it does not fit.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
}

void MarkNoticeLine(QLabel* label)
{
    if (label)
        label->setProperty(CommonNotice::NoticeLineProperty, true);
}

void ShowNotice(QWidget* origin, const QString& text)
{
    if (QLabel* line = CommonNotice::NoticeLineFor(origin))
    {
        line->setText(text);
        line->update();
    }
}

QString NoticeText(QWidget* origin)
{
    const QLabel* line = CommonNotice::NoticeLineFor(origin);
    return line ? line->text() : QString();
}
