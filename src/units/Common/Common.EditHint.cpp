/*
 * Shows a hint or note inside empty edits by laying a transparent child widget over them.
 * SetEditHint and ApplyEditTextHint attach one hook to an edit; the hook listens to its text
 * changes and events, and each of them leads to Update, which shows or hides the overlay.
 * TextToShow alone decides what appears, for Update as well as for painting. The overlay takes
 * font, colours and text rectangle from the edit while it paints, so it stores no copies of them.
 */
#include "Common.EditHint.h"
#include "Common.Graphics.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>

#include "Common.Math.h"

// Draws the cue over the edit's text area; mouse input passes through to the edit.
class TEditHintOverlay : public QWidget
{
public:
    TEditHintOverlay(TEditHintHook* hook, QWidget* parent) : QWidget(parent), FHook(hook)
    {
        setObjectName(QStringLiteral("EditHintOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The overlay paints nothing but the text, so the edit's own background stays visible
        // behind it.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QString text = FHook->TextToShow();
        if (text.isEmpty())
            return;
        const QWidget* edit = FHook->Edit();
        const QPalette& palette = edit->palette();
        // Usable without conversion, because Update makes the overlay cover its host from the top
        // left corner, so both share the same coordinates.
        const QRect area = FHook->FormattingRect();
        QPainter painter(this);
        painter.setFont(edit->font());
        const QColor ink = palette.color(QPalette::Text), base = palette.color(QPalette::Base);
        painter.setPen(ReadableTextColor(BlendColors(ink, base, FHook->Fade()), ink, base));
        if (FHook->EditIsMultiLine())
        {
            painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            return;
        }
        // A single line cannot wrap, so a text that is too long ends in an ellipsis at the right
        // edge of the area.
        const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }

private:
    TEditHintHook* FHook;
};

namespace CommonEditHint
{
// QLineEdit keeps these fixed margins around its text inside the contents rectangle.
constexpr int LineEditHorizontalMargin = 2;
constexpr int LineEditVerticalMargin = 1;
} // namespace CommonEditHint

// The host is the widget the text is painted on: the edit itself for a QLineEdit, the viewport for
// the two scrolling editors. The overlay becomes the host's child so that it lies over the text.
TEditHintHook::TEditHintHook(QWidget* edit, float fade) : QObject(edit), FEdit(edit), FFade(fade)
{
    setObjectName(QStringLiteral("EditHintHook"));
    QWidget* host = edit;
    if (auto* line = qobject_cast<QLineEdit*>(edit))
    {
        // Qt's own placeholder is cleared, otherwise both texts would be drawn on top of each
        // other.
        line->setPlaceholderText(QString());
        connect(line, &QLineEdit::textChanged, this, &TEditHintHook::Update);
    }
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
    {
        plain->setPlaceholderText(QString());
        connect(plain, &QPlainTextEdit::textChanged, this, &TEditHintHook::Update);
        host = plain->viewport();
    }
    else if (auto* rich = qobject_cast<QTextEdit*>(edit))
    {
        rich->setPlaceholderText(QString());
        connect(rich, &QTextEdit::textChanged, this, &TEditHintHook::Update);
        host = rich->viewport();
    }
    FOverlay = new TEditHintOverlay(this, host);
    FOverlay->hide();
    // Focus and enabled changes are watched on the edit, while the size the overlay must follow is
    // the host's, so a separate viewport is watched too.
    edit->installEventFilter(this);
    if (host != edit)
        host->installEventFilter(this);
    Update();
}

TEditHintHook::~TEditHintHook()
{
    FEdit->removeEventFilter(this);
    // The overlay is owned by its host, which may already have deleted it. The QPointer is null in
    // that case and the delete does nothing.
    delete FOverlay;
}

void TEditHintHook::SetHint(const QString& text)
{
    FHint = text;
    Update();
}

void TEditHintHook::SetNote(const QString& text)
{
    FNote = text;
    Update();
}

bool TEditHintHook::EditIsEmpty() const
{
    // Asking the document avoids building the whole text of a large editor on each change. A
    // widget of another type counts as empty.
    if (auto* line = qobject_cast<const QLineEdit*>(FEdit))
        return line->text().isEmpty();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(FEdit))
        return plain->document()->isEmpty();
    if (auto* rich = qobject_cast<const QTextEdit*>(FEdit))
        return rich->document()->isEmpty();
    return true;
}

bool TEditHintHook::EditIsMultiLine() const
{
    return qobject_cast<const QLineEdit*>(FEdit) == nullptr;
}

// The checks run in order of priority. Any content hides the cue; a disabled edit shows its note,
// even if that is empty, and not the hint; a focused edit shows nothing; what remains is the hint.
QString TEditHintHook::TextToShow() const
{
    if (!EditIsEmpty())
        return QString();
    if (!FEdit->isEnabled())
        return FNote;
    if (FEdit->hasFocus())
        return QString();
    return FHint;
}

QWidget* TEditHintHook::Overlay() const
{
    return FOverlay;
}

// The rectangle in which the edit lays out its own text, so that the cue sits where typed text
// would. For the multi-line editors it is the viewport less the document margin.
QRect TEditHintHook::FormattingRect() const
{
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(FEdit))
    {
        const int margin = int(plain->document()->documentMargin());
        return plain->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    }
    if (auto* rich = qobject_cast<const QTextEdit*>(FEdit))
    {
        const int margin = int(rich->document()->documentMargin());
        return rich->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    }
    // The unchecked cast relies on the constructor's rule that an edit is one of three types, two
    // of which have returned above.
    auto* line = static_cast<const QLineEdit*>(FEdit);
    // QLineEdit keeps its own initStyleOption protected, so the option is filled in by hand to ask
    // the style for the contents rectangle.
    QStyleOptionFrame option;
    option.initFrom(line);
    option.rect = line->rect();
    option.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    QRect area = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
    area = area.marginsRemoved(line->textMargins());
    // Icons of the edit's actions sit inside the contents; the text starts beside them.
    for (const QWidget* child : line->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        // The overlay is a child of the edit as well and covers all of it, so counting it as an
        // icon would squeeze the area.
        if (child == FOverlay || child->isHidden())
            continue;
        const QRect box = child->geometry();
        // The half of the edit that holds the icon's centre decides which side shrinks. In an edit
        // 200 wide, an icon from 176 to 195 has its centre at 185, so the text area ends at 175 or
        // earlier.
        if (box.center().x() < line->width() / 2)
            area.setLeft(qMax(area.left(), box.right() + 1));
        else
            area.setRight(qMin(area.right(), box.left() - 1));
    }
    return area.adjusted(CommonEditHint::LineEditHorizontalMargin, CommonEditHint::LineEditVerticalMargin,
                         -CommonEditHint::LineEditHorizontalMargin, -CommonEditHint::LineEditVerticalMargin);
}

void TEditHintHook::Update()
{
    // Null once the host has deleted the overlay; late signals and events are then ignored.
    if (!FOverlay)
        return;
    // The overlay covers its host; the text rectangle is taken at paint time, when side icons of the
    // edit have found their places.
    const bool show = !TextToShow().isEmpty();
    if (show)
    {
        FOverlay->setGeometry(FOverlay->parentWidget()->rect());
        // Children added to the host later, such as action icons, would otherwise lie above the
        // overlay.
        FOverlay->raise();
        FOverlay->update();
    }
    FOverlay->setVisible(show);
}

// Listens to events that can change whether the cue shows, its place or its look. It only
// observes: the base class returns false, so the edit still receives the event.
bool TEditHintHook::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        Update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TEditHintHook* FindEditHintHook(const QWidget* edit)
{
    if (!edit)
        return nullptr;
    // Direct children only, so a container is not mistaken for having the hook of an edit inside
    // it.
    return edit->findChild<TEditHintHook*>(QString(), Qt::FindDirectChildrenOnly);
}

void SetEditHint(QWidget* edit, const QString& text, float fade)
{
    if (!edit)
        return;
    TEditHintHook* hook = FindEditHintHook(edit);
    if (!hook)
        hook = new TEditHintHook(edit, fade);
    hook->SetHint(text);
}

// The placeholder must be read before SetEditHint, because creating the hook clears it. A second
// call therefore finds it empty and leaves the hint alone; a null edit fails all the casts and
// ends the same way.
void ApplyEditTextHint(QWidget* edit, float fade)
{
    QString designed;
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        designed = line->placeholderText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        designed = plain->placeholderText();
    else if (auto* rich = qobject_cast<QTextEdit*>(edit))
        designed = rich->placeholderText();
    if (!designed.isEmpty())
        SetEditHint(edit, designed, fade);
}

#include "moc_Common.EditHint.cpp"
