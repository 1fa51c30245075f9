/*
 * Shows texts in labels and makes them again after a language switch. ShowLangText keeps two
 * properties on the label, the TLangText and the words it made; ShownLangText and
 * RetranslateShownTexts use the first only while the second still equals the label's text.
 * ShowNotice finds a marked label and writes through ShowLangText. The language must be switched
 * before RetranslateShownTexts runs, since it makes the words in the language of the moment.
 */
#include "Common.Notice.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace CommonNotice
{
const char* const NoticeLineProperty = "korvaneNoticeLine";
// The TLangText a label was given and the words it made then.
const char* const LangTextProperty = "korvaneLangText";
const char* const LangTextShownProperty = "korvaneLangTextShown";

QLabel* NoticeLineOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (window->property(NoticeLineProperty).toBool())
        return qobject_cast<QLabel*>(window);
    // findChildren also reaches labels inside dialogs parented to this window; comparing window()
    // leaves those out.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->property(NoticeLineProperty).toBool() && label->window() == window)
            return label;
    return nullptr;
}

QLabel* NoticeLineFor(QWidget* origin)
{
    // The origin's own window comes first, then the first top-level window not hidden that has a
    // line. With neither, ShowNotice shows nothing.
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
    // With this policy and the zero width in both size hints, a long notice does not widen the
    // window.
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
    // Shortened only for drawing, so text() keeps the whole notice for NoticeText and for the
    // comparison with the kept words.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), option.palette, isEnabled(), shown, foregroundRole());
    // The whole text is a hover away when it does not fit.
    const QString tip = shown == text() ? QString() : text();
    // Set only on a change, since this runs at each repaint.
    if (toolTip() != tip)
        setToolTip(tip);
}

void MarkNoticeLine(QLabel* label)
{
    if (label)
        label->setProperty(CommonNotice::NoticeLineProperty, true);
}

void ShowNotice(QWidget* origin, const TLangText& text)
{
    if (QLabel* line = CommonNotice::NoticeLineFor(origin))
        ShowLangText(line, text);
}

void ShowLangText(QLabel* label, const TLangText& text)
{
    if (!label)
        return;
    const QString shown = text.Text();
    label->setProperty(CommonNotice::LangTextProperty, QVariant::fromValue(text));
    label->setProperty(CommonNotice::LangTextShownProperty, shown);
    label->setText(shown);
    label->update();
}

TLangText ShownLangText(const QLabel* label)
{
    if (!label)
        return TLangText();
    const QVariant kept = label->property(CommonNotice::LangTextProperty);
    // When other code has changed the label, its present words are returned as a plain text, which
    // is not translated.
    if (kept.isValid() && label->property(CommonNotice::LangTextShownProperty).toString() == label->text())
        return kept.value<TLangText>();
    return TLangText::Plain(label->text());
}

void RetranslateShownTexts()
{
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        QList<QLabel*> labels = top->findChildren<QLabel*>();
        // findChildren leaves out the widget itself, and a label can be a top-level window.
        if (auto* self = qobject_cast<QLabel*>(top))
            labels.prepend(self);
        for (QLabel* label : labels)
        {
            const QVariant kept = label->property(CommonNotice::LangTextProperty);
            if (!kept.isValid())
                continue;
            // Another text was written into the label since: that one is not ours to change.
            if (label->property(CommonNotice::LangTextShownProperty).toString() != label->text())
            {
                // Both are cleared, so the old text does not come back if the label later happens
                // to show the same words.
                label->setProperty(CommonNotice::LangTextProperty, QVariant());
                label->setProperty(CommonNotice::LangTextShownProperty, QVariant());
                continue;
            }
            ShowLangText(label, kept.value<TLangText>());
        }
    }
}

QString NoticeText(QWidget* origin)
{
    const QLabel* line = CommonNotice::NoticeLineFor(origin);
    return line ? line->text() : QString();
}
