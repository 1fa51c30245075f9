/*
 * Asks the user to confirm an action in one modal dialog whose mode decides which extra controls
 * it holds. The generic Confirm functions get a dialog from Make, add the target's names, fill in
 * the start values, run it, and write the choices back to their reference arguments after an
 * accept. Positions are design pixels scaled by S(); longer texts and target lines then push the
 * controls, the panel's lower edge and the buttons down together. Order matters: texts first, then
 * the checkbox caption, then the target, because each step measures what the earlier ones left.
 */
#include "WTSActions.Dialogs.Action.h"

#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "WTS.Options.h"
#include "WTSActions.Action.Base.h"
#include "Winapi.CredentialManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace ActionDialog
{
// Design pixels, before S() scales them.
struct TModeLayout
{
    int PanelHeight;
    int ButtonTop;
    int ClientHeight;
};

// In each row the buttons start 15 below the panel, and the window ends 33 below their top: 25 for
// the button and 8 of margin. So a panel of 97 gives 112 and 145. The default row serves dmSimple
// and dmCheckbox.
TModeLayout LayoutOf(TDialogMode mode)
{
    switch (mode)
    {
    case TDialogMode::dmIdleTime:
        return {97, 112, 145};
    case TDialogMode::dmShadow:
        return {113, 128, 161};
    case TDialogMode::dmPassword:
        return {105, 120, 153};
    default:
        return {81, 96, 129};
    }
}

// A target with 8 names shows 5 of them and then "and 3 more".
constexpr int MaxTargetLines = 5;
constexpr int MinutesPerHour = 60;
constexpr int MinutesPerDay = 1440;

// An eye outline in a 20 by 20 view box; the struck-through form for "hidden".
const char* const EyeOutline =
    "<path d='M1.5 10C3.6 5.9 6.6 4 10 4s6.4 1.9 8.5 6c-2.1 4.1-5.1 6-8.5 6s-6.4-1.9-8.5-6z' "
    "fill='none' stroke='currentColor' stroke-width='1.5'/>"
    "<circle cx='10' cy='10' r='2.6' fill='none' stroke='currentColor' stroke-width='1.5'/>";
const char* const StrikeThrough = "<path d='M3 17L17 3' stroke='currentColor' stroke-width='1.5'/>";

// Draws the icon from SVG text. The colour replaces currentColor before the text is parsed, and
// the finished pixmap no longer follows the palette, so a new colour needs a new icon.
QIcon EyeIcon(bool struck, const QColor& color)
{
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'>") +
                  QString::fromLatin1(EyeOutline) + (struck ? QString::fromLatin1(StrikeThrough) : QString()) +
                  QStringLiteral("</svg>");
    svg.replace(QStringLiteral("currentColor"), color.name());
    QSvgRenderer renderer(svg.toUtf8());
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return QIcon(pixmap);
}

// The active window, which also becomes the dialog's owner, decides the scale; without one it is
// the primary screen, and without a screen 96.
int DialogPixelsPerInch()
{
    if (QWidget* active = QApplication::activeWindow())
        return active->logicalDpiY();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return int(screen->logicalDotsPerInchY());
    return 96;
}

// Returned by reference so that SetActionDialogHook can replace it. While the hook is empty, Run
// shows the dialog for real.
TActionDialogHook& Hook()
{
    static TActionDialogHook hook;
    return hook;
}

// Shows the dialog modally (or hands it to the test hook) and answers whether it was confirmed.
bool Run(TActionDialog& dialog)
{
    // Escape or closing the window ends exec() with Rejected, so both count as a no.
    const int result = Hook() ? Hook()(dialog) : dialog.exec();
    return result == QDialog::Accepted;
}

std::unique_ptr<TActionDialog> Make(TDialogMode mode, const QString& title, const QString& message,
                                    const QString& buttonCaption)
{
    // The unique_ptr deletes the dialog when the Confirm function returns. That also takes it off
    // its parent's list of children, so the parent doesn't delete it a second time.
    auto dialog = std::make_unique<TActionDialog>(QApplication::activeWindow(), mode);
    dialog->SetTexts(title, message, buttonCaption);
    return dialog;
}
} // namespace ActionDialog

// FDpi must be set before BuildControls, which scales through S(). A Qt window doesn't take over
// its parent's font by itself, so the font is copied, and before the controls are made so that
// they start with it.
TActionDialog::TActionDialog(QWidget* owner, TDialogMode mode) : QDialog(owner), FMode(mode)
{
    setObjectName(QStringLiteral("ActionDialog"));
    FDpi = ActionDialog::DialogPixelsPerInch();
    if (owner)
        setFont(owner->font());
    BuildControls();
}

// This body runs while the child widgets still exist; QWidget's destructor deletes them later.
// Modes without a password box have nothing to clear.
TActionDialog::~TActionDialog()
{
    if (FEdPassword)
    {
        // Leave no copy of the password in the edit's buffer.
        QString typed = FEdPassword->text();
        FEdPassword->setText(QString(typed.size(), QChar(0)));
        FEdPassword->clear();
        WipeString(typed);
    }
}

int TActionDialog::S(int designPixels) const
{
    return ScaleFromDesign(designPixels, FDpi);
}

// Creates the controls of FMode; a null pointer marks a control this mode lacks, and the accessors
// test for that. Across, the design is 361 wide with margins of 8: the message spans 8 to 353, the
// buttons 198 to 273 and 278 to 353.
void TActionDialog::BuildControls()
{
    const ActionDialog::TModeLayout layout = ActionDialog::LayoutOf(FMode);
    setFixedSize(S(361), S(layout.ClientHeight));

    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("Panel"));
    FPanel->setAutoFillBackground(true);
    FPanel->setBackgroundRole(QPalette::Base);
    FPanel->setGeometry(0, 0, S(361), S(layout.PanelHeight));

    // The labels here show names from servers: plain text, never markup.
    FLblInfo = new QLabel(FPanel);
    FLblInfo->setObjectName(QStringLiteral("LblInfo"));
    FLblInfo->setTextFormat(Qt::PlainText);
    FLblInfo->setWordWrap(true);
    FLblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // In checkbox mode the box at 32 leaves room for one line. Elsewhere the 57 can reach past the
    // next control: with idle time the number box starts at 56, just 48 below the label's top.
    // FitMessage works with that smaller room.
    FLblInfo->setGeometry(S(8), S(8), S(345), S(FMode == TDialogMode::dmCheckbox ? 17 : 57));

    switch (FMode)
    {
    case TDialogMode::dmCheckbox:
        FCheckBox = new QCheckBox(FPanel);
        FCheckBox->setObjectName(QStringLiteral("CheckBox"));
        FCheckBox->setGeometry(S(16), S(32), S(337), S(17));
        break;
    case TDialogMode::dmIdleTime:
        FLblIdleTime = new QLabel(TrAction("Idle time"), FPanel);
        FLblIdleTime->setGeometry(S(8), S(59), S(60), S(15));
        FEdIdleTime = new QSpinBox(FPanel);
        FEdIdleTime->setObjectName(QStringLiteral("EdIdleTime"));
        // SetIdleMinutes reads this maximum to choose a unit the number fits in.
        FEdIdleTime->setRange(1, 1000);
        FEdIdleTime->setValue(1);
        FEdIdleTime->setGeometry(S(72), S(56), S(82), S(23));
        FCmbTimeScale = new QComboBox(FPanel);
        FCmbTimeScale->setObjectName(QStringLiteral("CmbTimeScale"));
        // The order must match the factors arrays in IdleMinutes and SetIdleMinutes, which are
        // indexed by the position in this list.
        FCmbTimeScale->addItems({TrAction("minutes"), TrAction("hours"), TrAction("days")});
        FCmbTimeScale->setCurrentIndex(0);
        FCmbTimeScale->setGeometry(S(160), S(56), S(73), S(23));
        FLblIdleTime->setBuddy(FEdIdleTime);
        break;
    case TDialogMode::dmShadow:
        // ConfirmShadow passes an empty message, and SetTexts then keeps this text.
        FLblInfo->setText(TrAction("Remote session"));
        FRbView = new QRadioButton(TrAction("View"), FPanel);
        FRbView->setObjectName(QStringLiteral("RbView"));
        FRbView->setGeometry(S(24), S(24), S(329), S(17));
        // Radio buttons with the same parent exclude each other, so with one checked from the
        // start, one stays checked.
        FRbView->setChecked(true);
        FRbControl = new QRadioButton(TrAction("Control"), FPanel);
        FRbControl->setObjectName(QStringLiteral("RbControl"));
        FRbControl->setGeometry(S(24), S(48), S(329), S(17));
        FCbConsent = new QCheckBox(TrAction("Prompt for user consent"), FPanel);
        FCbConsent->setObjectName(QStringLiteral("CbConsent"));
        FCbConsent->setGeometry(S(8), S(80), S(345), S(17));
        break;
    case TDialogMode::dmPassword:
    {
        FLblUsername = new QLabel(TrAction("User name"), FPanel);
        FLblUsername->setGeometry(S(8), S(41), S(81), S(17));
        // A label in spite of the field's name: the user name is shown and can't be edited.
        FEdUsername = new QLabel(FPanel);
        FEdUsername->setObjectName(QStringLiteral("EdUsername"));
        FEdUsername->setTextFormat(Qt::PlainText);
        QFont bold = FEdUsername->font();
        bold.setBold(true);
        FEdUsername->setFont(bold);
        FEdUsername->setGeometry(S(88), S(41), S(265), S(17));
        FLblPassword = new QLabel(TrAction("Password"), FPanel);
        FLblPassword->setGeometry(S(8), S(69), S(81), S(17));
        FEdPassword = new QLineEdit(FPanel);
        FEdPassword->setObjectName(QStringLiteral("EdPassword"));
        FEdPassword->setEchoMode(QLineEdit::Password);
        FEdPassword->setPlaceholderText(TrAction("Enter password"));
        FEdPassword->setGeometry(S(88), S(66), S(265), S(23));
        // Added without an icon; UpdatePasswordIcon draws it once the action exists.
        FPasswordButton = FEdPassword->addAction(QIcon(), QLineEdit::TrailingPosition);
        FPasswordButton->setObjectName(QStringLiteral("PasswordButton"));
        FPasswordButton->setToolTip(TrAction("Show or hide the password"));
        connect(FPasswordButton, &QAction::triggered, this, &TActionDialog::TogglePasswordVisible);
        UpdatePasswordIcon();
        FLblPassword->setBuddy(FEdPassword);
        break;
    }
    default:
        break;
    }

    FBtnAction = new QPushButton(this);
    FBtnAction->setObjectName(QStringLiteral("BtnAction"));
    FBtnAction->setGeometry(S(198), S(layout.ButtonTop), S(75), S(25));
    // Enter presses the default button, but has no effect while that button is disabled, as it is
    // for an empty password.
    FBtnAction->setDefault(true);
    connect(FBtnAction, &QPushButton::clicked, this, &QDialog::accept);
    FBtnCancel = new QPushButton(TrAction("Cancel"), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnCancel->setGeometry(S(278), S(layout.ButtonTop), S(75), S(25));
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (FEdPassword)
    {
        // The box starts empty, so the button starts disabled. textChanged enables it with the
        // first character and disables it again when the box is emptied.
        FBtnAction->setEnabled(false);
        connect(FEdPassword, &QLineEdit::textChanged, this,
                [this](const QString& text) { FBtnAction->setEnabled(!text.isEmpty()); });
        FEdPassword->setFocus();
    }
    // Tab order: the mode's controls first, then the buttons.
    QWidget* previous = nullptr;
    // Null entries are controls this mode lacks. With idle time the chain is number box, unit,
    // action button, Cancel.
    for (QWidget* control : std::initializer_list<QWidget*>{FCheckBox, FEdIdleTime, FCmbTimeScale, FRbView, FRbControl,
                                                            FCbConsent, FEdPassword, FBtnAction, FBtnCancel})
    {
        if (!control)
            continue;
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
}

void TActionDialog::SetTexts(const QString& title, const QString& message, const QString& buttonCaption)
{
    setWindowTitle(title);
    if (!message.isEmpty())
        FLblInfo->setText(message);
    FBtnAction->setText(buttonCaption);
    // Longer captions (translations) widen the buttons towards the left, where the footer has room.
    const int cancelExtra = std::max(0, FBtnCancel->sizeHint().width() - FBtnCancel->width());
    // The right edge stays in place. Unscaled, if Cancel needs 20 more, it moves from 278 to 258
    // and becomes 95 wide. If the action button needs 10 more, it starts at 198 - 20 - 10 = 168
    // and ends at 253, which keeps the gap of 5.
    FBtnCancel->setGeometry(FBtnCancel->x() - cancelExtra, FBtnCancel->y(), FBtnCancel->width() + cancelExtra,
                            FBtnCancel->height());
    const int actionExtra = std::max(0, FBtnAction->sizeHint().width() - FBtnAction->width());
    FBtnAction->setGeometry(FBtnAction->x() - cancelExtra - actionExtra, FBtnAction->y(),
                            FBtnAction->width() + actionExtra, FBtnAction->height());
    FitMessage();
}

// Makes the label tall enough for its wrapped text and moves what is below it down by the missing
// height. Unscaled, with idle time: the room is 48, and a message that needs 64 gives a shift of
// 16. The number box moves from 56 to 72, the panel grows from 97 to 113 and the window from 145
// to 161. A second call then finds a room of 64 and changes nothing.
void TActionDialog::FitMessage()
{
    // Direct children only: a spin box has inner widgets whose positions count from the spin box
    // itself, and shifting them would pull it apart.
    const QList<QWidget*> others = FPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int room = FLblInfo->height();
    for (QWidget* control : others)
        if (control != FLblInfo && control->y() > FLblInfo->y())
            room = std::min(room, control->y() - FLblInfo->y());
    const int needed = FLblInfo->heightForWidth(FLblInfo->width());
    if (needed <= room)
        return;
    const int shift = needed - room;
    FLblInfo->setFixedHeight(std::max(FLblInfo->height(), needed));
    for (QWidget* control : others)
        if (control != FLblInfo && control->y() > FLblInfo->y())
            control->move(control->x(), control->y() + shift);
    // Panel, window and buttons change by the same amount, so the footer keeps its height.
    FPanel->resize(FPanel->width(), FPanel->height() + shift);
    setFixedSize(width(), height() + shift);
    FBtnAction->move(FBtnAction->x(), FBtnAction->y() + shift);
    FBtnCancel->move(FBtnCancel->x(), FBtnCancel->y() + shift);
}

// Grows the dialog to the right. Controls that end within 16 of the panel's old right edge grow
// along, the rest keep their width. Message and checkbox both end at 353, beyond 361 - 16 = 345,
// so both grow.
void TActionDialog::WidenBy(int extra)
{
    if (extra <= 0)
        return;
    setFixedSize(width() + extra, height());
    FPanel->resize(FPanel->width() + extra, FPanel->height());
    // The panel already has its new width here, so extra is subtracted to compare with the old
    // edge.
    for (QWidget* control : FPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control->x() + control->width() >= FPanel->width() - extra - S(16))
            control->resize(control->width() + extra, control->height());
    FBtnAction->move(FBtnAction->x() + extra, FBtnAction->y());
    FBtnCancel->move(FBtnCancel->x() + extra, FBtnCancel->y());
}

// Adds the summary to the window title and lists the names between the message and the mode's
// controls. SetTexts must have run, because the title is extended and the message measured. Meant
// for one call per dialog: a second would add the summary and the lines again.
void TActionDialog::SetTarget(const TActionTarget& target)
{
    if (!target.Summary.isEmpty())
        setWindowTitle(Format(QStringLiteral("%s - %s"), {windowTitle(), target.Summary}));
    if (target.Lines.isEmpty())
        return;
    QStringList shown = target.Lines.mid(0, ActionDialog::MaxTargetLines);
    if (target.Lines.size() > ActionDialog::MaxTargetLines)
        shown << Format(TrAction("and %d more"), {int64_t(target.Lines.size() - ActionDialog::MaxTargetLines)});

    const QFontMetrics metrics(font());
    // The larger of two measurements, by the font and by the label itself, so that a difference
    // between them doesn't cut off the last line of the message.
    const int textHeight = std::max(
        metrics.boundingRect(QRect(0, 0, FLblInfo->width(), 100000), Qt::TextWordWrap, FLblInfo->text()).height(),
        FLblInfo->heightForWidth(FLblInfo->width()));
    // The names start 4 below the text, but no lower than the topmost other control, whose place
    // they take. Unscaled in simple mode, a text 30 high gives 30 + 8 + 4 = 42.
    int firstLine = textHeight + FLblInfo->y() + S(4);
    const QList<QWidget*> others = FPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : others)
        if (control != FLblInfo)
            firstLine = std::min(firstLine, control->y());
    // The label now ends where the names begin, so it can't cover them; the height stays at least
    // 1.
    FLblInfo->setFixedHeight(std::max(1, firstLine - FLblInfo->y()));

    const int lineHeight = metrics.height() + 2;
    // Three names at a line height of 18 give 6 + 54 = 60, unscaled: they stand at 42, 60 and 78,
    // and what followed moves down by 60.
    const int shift = S(6) + int(shown.size()) * lineHeight;
    // The list was taken before the name labels are created, so these aren't shifted with the
    // mode's own controls.
    for (QWidget* control : others)
        if (control != FLblInfo)
            control->move(control->x(), control->y() + shift);
    for (int i = 0; i < shown.size(); ++i)
    {
        auto* line = new QLabel(FPanel);
        line->setObjectName(QStringLiteral("TargetLine%1").arg(i));
        // Starts at 24 and ends 8 short of the panel's right edge, as 24 + width - 32 shows.
        line->setGeometry(S(24), firstLine + i * lineHeight, FPanel->width() - S(32), lineHeight);
        line->setTextFormat(Qt::PlainText);
        // A name too long for its line ends in an ellipsis; the tool tip holds it in full.
        line->setText(metrics.elidedText(shown[i], Qt::ElideRight, line->width()));
        // A tool tip has no plain-text switch: the text goes in escaped, inside markup of its own.
        line->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown[i].toHtmlEscaped()));
        // Needed if the dialog is already visible: Qt keeps a child added later hidden until it is
        // shown.
        line->show();
    }
    FPanel->resize(FPanel->width(), FPanel->height() + shift);
    setFixedSize(width(), height() + shift);
    FBtnAction->move(FBtnAction->x(), FBtnAction->y() + shift);
    FBtnCancel->move(FBtnCancel->x(), FBtnCancel->y() + shift);
}

// Widens the dialog if the caption needs more than the checkbox has; for a short caption the
// difference is negative and WidenBy ignores it. Call it before SetTarget, which cuts its lines to
// the panel width of that moment.
void TActionDialog::SetCheckboxCaption(const QString& caption)
{
    if (!FCheckBox)
        return;
    FCheckBox->setText(caption);
    WidenBy(FCheckBox->sizeHint().width() - FCheckBox->width());
    FitMessage();
}

bool TActionDialog::Checked() const
{
    return FCheckBox && FCheckBox->isChecked();
}

void TActionDialog::SetChecked(bool value)
{
    if (FCheckBox)
        FCheckBox->setChecked(value);
}

// The number times the minutes in its unit: 25 with hours chosen gives 1500. The largest product,
// 1000 days, is 1440000 and fits an int32_t. A result of 0 means that this mode has no idle time
// box.
int32_t TActionDialog::IdleMinutes() const
{
    if (!FEdIdleTime)
        return 0;
    static const int factors[] = {1, ActionDialog::MinutesPerHour, ActionDialog::MinutesPerDay};
    // currentIndex() is -1 when nothing is selected; the clamp keeps the index inside factors.
    const int unit = std::clamp(FCmbTimeScale->currentIndex(), 0, 2);
    return FEdIdleTime->value() * factors[unit];
}

// With a limit of 1000: 2880 becomes 2 days, 1500 becomes 25 hours, as it is no whole number of
// days, and 90 stays 90 minutes. 1001 fits no unit exactly and is rounded up to 17 hours, which is
// 1020 minutes.
void TActionDialog::SetIdleMinutes(int32_t minutes)
{
    if (!FEdIdleTime)
        return;
    using namespace ActionDialog;
    // The largest unit that shows the time exactly; a time no unit shows exactly within the box's
    // range is rounded up in the smallest unit that holds it, so an idle action never takes sessions
    // that were idle for less than the stored time.
    minutes = std::clamp(minutes, 1, MaxIdleActionMinutes);
    // The most the box can show is 1000 days, 1440000 minutes. MaxIdleActionMinutes must stay
    // within that, or neither loop finds a unit and the index remains -1.
    const int limit = FEdIdleTime->maximum();
    static const int factors[] = {1, MinutesPerHour, MinutesPerDay};
    int unit = -1;
    // From days down to minutes, so the first exact match is the largest unit.
    for (int i = 2; i >= 0 && unit < 0; --i)
        if (minutes % factors[i] == 0 && minutes / factors[i] <= limit)
            unit = i;
    // Does something only if no unit was exact. It goes from minutes upwards, because a smaller
    // unit rounds by less.
    for (int i = 0; i <= 2 && unit < 0; ++i)
        if ((minutes + factors[i] - 1) / factors[i] <= limit)
            unit = i;
    // Rounds up and leaves an exact time alone: (2880 + 1439) / 1440 is 2.
    FEdIdleTime->setValue((minutes + factors[unit] - 1) / factors[unit]);
    FCmbTimeScale->setCurrentIndex(unit);
}

bool TActionDialog::ShadowControl() const
{
    return FRbControl && FRbControl->isChecked();
}

// Checks the wanted button and lets Qt uncheck the other. Unchecking the checked one would have no
// effect, since an exclusive group keeps one button checked.
void TActionDialog::SetShadowControl(bool value)
{
    if (!FRbControl)
        return;
    (value ? FRbControl : FRbView)->setChecked(true);
}

bool TActionDialog::ConsentPrompt() const
{
    return FCbConsent && FCbConsent->isChecked();
}

void TActionDialog::SetConsentPrompt(bool value)
{
    if (FCbConsent)
        FCbConsent->setChecked(value);
}

// Empty in modes without a password box.
QString TActionDialog::Password() const
{
    return FEdPassword ? FEdPassword->text() : QString();
}

void TActionDialog::SetUsername(const QString& userName)
{
    if (FEdUsername)
        FEdUsername->setText(userName);
}

// Triggered by the icon inside the password box, so FEdPassword exists when this runs.
void TActionDialog::TogglePasswordVisible()
{
    FPasswordVisible = !FPasswordVisible;
    FEdPassword->setEchoMode(FPasswordVisible ? QLineEdit::Normal : QLineEdit::Password);
    UpdatePasswordIcon();
}

// The eye is struck through while the password is hidden. The test is needed because changeEvent
// calls this in modes without the icon too.
void TActionDialog::UpdatePasswordIcon()
{
    if (FPasswordButton)
        FPasswordButton->setIcon(ActionDialog::EyeIcon(!FPasswordVisible, palette().color(QPalette::WindowText)));
}

// After a change of palette, for example to a dark theme, the icon would keep the old text colour
// unless it is drawn again.
void TActionDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        UpdatePasswordIcon();
}

// Hands back the hook it replaces, so that a caller can restore it later; setting an empty hook
// brings the real dialog back.
TActionDialogHook SetActionDialogHook(TActionDialogHook hook)
{
    TActionDialogHook previous = std::move(ActionDialog::Hook());
    ActionDialog::Hook() = std::move(hook);
    return previous;
}

// --- Generic confirmations

bool ConfirmAction(const QString& title, const QString& message, const QString& buttonCaption,
                   const TActionTarget& target)
{
    auto dialog = ActionDialog::Make(TDialogMode::dmSimple, title, message, buttonCaption);
    dialog->SetTarget(target);
    return ActionDialog::Run(*dialog);
}

// checked is both the start state and the result; a cancel leaves it as it came in.
bool ConfirmActionWithCheckbox(bool& checked, const QString& title, const QString& message,
                               const QString& checkboxCaption, const QString& buttonCaption,
                               const TActionTarget& target)
{
    auto dialog = ActionDialog::Make(TDialogMode::dmCheckbox, title, message, buttonCaption);
    dialog->SetCheckboxCaption(checkboxCaption);
    dialog->SetTarget(target);
    dialog->SetChecked(checked);
    const bool confirmed = ActionDialog::Run(*dialog);
    if (confirmed)
        checked = dialog->Checked();
    return confirmed;
}

// The time can change even if the user edits nothing, because the box shows it in whole units:
// 1001 comes back as 1020 after an accept.
bool ConfirmIdleAction(int32_t& minutes, const QString& title, const QString& message, const QString& buttonCaption,
                       const TActionTarget& target)
{
    auto dialog = ActionDialog::Make(TDialogMode::dmIdleTime, title, message, buttonCaption);
    dialog->SetTarget(target);
    dialog->SetIdleMinutes(minutes);
    const bool confirmed = ActionDialog::Run(*dialog);
    if (confirmed)
        minutes = dialog->IdleMinutes();
    return confirmed;
}

// Both choices are written back together after an accept, or neither is.
bool ConfirmShadow(bool& control, bool& consentPrompt, const QString& title, const QString& buttonCaption,
                   const TActionTarget& target)
{
    auto dialog = ActionDialog::Make(TDialogMode::dmShadow, title, QString(), buttonCaption);
    dialog->SetTarget(target);
    dialog->SetShadowControl(control);
    dialog->SetConsentPrompt(consentPrompt);
    const bool confirmed = ActionDialog::Run(*dialog);
    if (confirmed)
    {
        control = dialog->ShadowControl();
        consentPrompt = dialog->ConsentPrompt();
    }
    return confirmed;
}

// On a cancel, password keeps the value it came in with. The dialog is destroyed on return, and
// its destructor clears the box.
bool ConfirmWithPassword(QString& password, const QString& title, const QString& message, const QString& userName,
                         const QString& buttonCaption, const TActionTarget& target)
{
    auto dialog = ActionDialog::Make(TDialogMode::dmPassword, title, message, buttonCaption);
    dialog->SetTarget(target);
    dialog->SetUsername(userName);
    const bool confirmed = ActionDialog::Run(*dialog);
    if (confirmed)
        password = dialog->Password();
    return confirmed;
}

// --- Per action

bool ConfirmDisconnectAllUsers(const TActionTarget& target)
{
    return ConfirmAction(
        TrAction("Disconnect users"),
        TrAction("This will disconnect every user from the selected server. Their sessions keep running."),
        TrAction("Disconnect"), target);
}

bool ConfirmLogOffDisconnectedUsers(const TActionTarget& target)
{
    return ConfirmAction(
        TrAction("Log off disconnected users"),
        TrAction("This will log off every disconnected user on the selected server. Unsaved work in those "
                 "sessions is lost."),
        TrAction("Log off"), target);
}

// minutes is the proposed time and, after an accept, the chosen one.
bool ConfirmLogOffIdleUsers(int32_t& minutes, const TActionTarget& target)
{
    return ConfirmIdleAction(minutes, TrAction("Log off idle users"),
                             TrAction("This will log off every idle user on the selected server. Unsaved work in those "
                                      "sessions is lost."),
                             TrAction("Log off"), target);
}

bool ConfirmDisconnectIdleUsers(int32_t& minutes, const TActionTarget& target)
{
    return ConfirmIdleAction(
        minutes, TrAction("Disconnect idle users"),
        TrAction("This will disconnect every idle user on the selected server. Their sessions keep running."),
        TrAction("Disconnect"), target);
}

// count decides the wording and nothing else: 0 and 1 give the text for one server, 2 or more the
// text with the number. The restart and shut down questions work the same way.
bool ConfirmLogOffAllUsers(int count, const TActionTarget& target)
{
    const QString message =
        count < 2
            ? TrAction("This will log off every user on the selected server. Unsaved work in their sessions is lost.")
            : Format(
                  TrAction(
                      "This will log off every user on %d selected servers. Unsaved work in their sessions is lost."),
                  {count});
    return ConfirmAction(TrAction("Log off users"), message, TrAction("Log off"), target);
}

bool ConfirmRestartServers(int count, const TActionTarget& target)
{
    if (count < 2)
        return ConfirmAction(
            TrAction("Restart server"),
            TrAction("This will restart the selected server. Users connected to it lose any unsaved work."),
            TrAction("Restart"), target);
    return ConfirmAction(
        TrAction("Restart servers"),
        Format(TrAction("This will restart %d selected servers. Users connected to them lose any unsaved work."),
               {count}),
        TrAction("Restart"), target);
}

bool ConfirmShutDownServers(int count, const TActionTarget& target)
{
    if (count < 2)
        return ConfirmAction(
            TrAction("Shut down server"),
            TrAction("This will shut down the selected server. Users connected to it lose any unsaved work."),
            TrAction("Shut down"), target);
    return ConfirmAction(
        TrAction("Shut down servers"),
        Format(TrAction("This will shut down %d selected servers. Users connected to them lose any unsaved work."),
               {count}),
        TrAction("Shut down"), target);
}

// Whatever isn't saPowerOff gets the restart wording here, while ConfirmServerShutdown falls back
// to the log off wording. A new action value has to be considered in both.
bool ConfirmShutdownForProcesses(int count, TShutdownAction action, const TActionTarget& target)
{
    if (action == TShutdownAction::saPowerOff)
    {
        if (count < 2)
            return ConfirmAction(
                TrAction("Shut down server"),
                TrAction("This will shut down the server that runs the selected processes. Users connected "
                         "to it lose any unsaved work."),
                TrAction("Shut down"), target);
        return ConfirmAction(TrAction("Shut down servers"),
                             Format(TrAction("This will shut down %d servers that run the selected processes. Users "
                                             "connected to them lose any unsaved work."),
                                    {count}),
                             TrAction("Shut down"), target);
    }
    if (count < 2)
        return ConfirmAction(
            TrAction("Restart server"),
            TrAction("This will restart the server that runs the selected processes. Users connected to it "
                     "lose any unsaved work."),
            TrAction("Restart"), target);
    return ConfirmAction(
        TrAction("Restart servers"),
        Format(TrAction("This will restart %d servers that run the selected processes. Users connected to "
                        "them lose any unsaved work."),
               {count}),
        TrAction("Restart"), target);
}

// The switch picks the question that matches the action, so the text the user confirms names what
// will be done; values without a case of their own ask about logging off.
bool ConfirmServerShutdown(int count, TShutdownAction action, const TActionTarget& target)
{
    switch (action)
    {
    case TShutdownAction::saReboot:
        return ConfirmRestartServers(count, target);
    case TShutdownAction::saPowerOff:
        return ConfirmShutDownServers(count, target);
    default:
        return ConfirmLogOffAllUsers(count, target);
    }
}

bool ConfirmShadowSession(bool& control, bool& consentPrompt, const TActionTarget& target)
{
    return ConfirmShadow(control, consentPrompt, TrAction("Shadow"), TrAction("OK"), target);
}

bool ConfirmConnect(const QString& userName, QString& password, const TActionTarget& target)
{
    return ConfirmWithPassword(password, TrAction("Connect"), TrAction("Enter the selected user's password"), userName,
                               TrAction("Connect"), target);
}

// The number selected picks singular or plural, and the number of servers picks the end of the
// caption, which makes four checkbox texts. With 3 selected, 12 processes of those names and 2
// servers it reads "End all processes with these names: 12 on 2 servers".
bool ConfirmEndTask(int selected, int sameName, int servers, bool& widen, const TActionTarget& target)
{
    // The wider choice starts unticked on each call, whatever the caller passed. It stays false
    // after a cancel, because ConfirmActionWithCheckbox writes back only after an accept.
    widen = false;
    const bool one = selected < 2;
    const QString title = one ? TrAction("End task") : TrAction("End tasks");
    const QString message =
        one ? TrAction("This will end the selected process. Unsaved data in it is lost.")
            : Format(TrAction("This will end %d selected processes. Unsaved data in them is lost."), {selected});
    QString checkbox;
    if (servers < 2)
        checkbox = Format(one ? TrAction("End all processes with this name: %d on 1 server")
                              : TrAction("End all processes with these names: %d on 1 server"),
                          {sameName});
    else
        checkbox = Format(one ? TrAction("End all processes with this name: %d on %d servers")
                              : TrAction("End all processes with these names: %d on %d servers"),
                          {sameName, servers});
    return ConfirmActionWithCheckbox(widen, title, message, checkbox, TrAction("End task"), target);
}

#include "moc_WTSActions.Dialogs.Action.cpp"
