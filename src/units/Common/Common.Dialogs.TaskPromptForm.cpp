/*
 * Turns a prompt request into a modal window and returns the user's answer.
 * ExecuteTaskPromptDialog creates the dialog, localizes it, lets Prepare fill it and then runs it.
 * The constructor creates each widget once, and Prepare picks the visible ones, their texts, the
 * default and the window width before Realign places them. The hidden flags are shared state: the
 * choice of default, the measuring, the layout and the Esc handling read them, so visibility has
 * to be settled first. Buttons, links and closing end the dialog through done(), whose code
 * becomes the modal result.
 */
#include "Common.Dialogs.TaskPromptForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.DpiUtils.h"
#include "LangChanger.h"

namespace TaskPromptForm
{
// Design pixels of the form (96 dpi).
constexpr int ClientWidth = 480;
// Used for both the left and the top offset of the icon, and as the left edge of the texts when no
// icon is shown.
constexpr int IconPos = 16;
constexpr int IconSize = 32;
constexpr int TextRight = 16;
constexpr int TitleTop = 16;
constexpr int TextBottom = 16;
constexpr int LinkLeft = 56;
constexpr int LinkRight = 16;
constexpr int LinkBottom = 4;
constexpr int LinkHeight = 64;
constexpr int LinkHeightNoNote = 40;
constexpr int LinksPaddingBottom = 8;
constexpr int FooterHeight = 49;
constexpr int FooterCheckOnly = 48;
constexpr int CheckHeight = 21;
constexpr int CheckLeft = 16;
constexpr int CheckRight = 8;
constexpr int CheckBoxExtra = 32;
constexpr int FlowPadLeft = 4;
constexpr int FlowPadTop = 8;
constexpr int FlowPadRight = 12;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
// Applied on either side of a button, so neighbours stand 8 apart and a 75 wide button takes up
// 83.
constexpr int ButtonMargin = 4;
constexpr int ButtonTextExtra = 32;
constexpr int TitlePixelSize = 16;

// One common button: object name, caption to translate, bit in the request's mask, and the modal
// result of a click. A row's index in the table is also its index in FButtons. FallbackOrder
// stores such indexes and EscapeTarget expects 0 to be Cancel and 1 to be No, so reordering the
// rows means changing both.
struct TButtonInfo
{
    const char* Name;
    const char* Caption;
    TPromptButton Button;
    int Result;
};

// Footer order, right to left.
constexpr TButtonInfo Buttons[4] = {
    {"btnCancel", LANG_TEXT("Cancel"), pbCancel, mrCancel},
    {"btnNo", LANG_TEXT("No"), pbNo, mrNo},
    {"btnOK", LANG_TEXT("OK"), pbOK, mrOk},
    {"btnYes", LANG_TEXT("Yes"), pbYes, mrYes},
};
// Preference order when no default is named: Yes, No, OK, Cancel.
constexpr int FallbackOrder[4] = {3, 1, 2, 0};

QWidget* WindowColouredPanel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    // Automatic background filling paints with the Window role, so that role is given the Base
    // colour, the one text fields use as background.
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    panel->setPalette(palette);
    return panel;
}

// mkShield shares the warning picture, and a kind without its own case gets the information
// picture. Prepare does not call this for mkNone.
QStyle::StandardPixmap PixmapOf(TMessageKind kind)
{
    switch (kind)
    {
    case TMessageKind::mkWarning:
    case TMessageKind::mkShield:
        return QStyle::SP_MessageBoxWarning;
    case TMessageKind::mkError:
        return QStyle::SP_MessageBoxCritical;
    case TMessageKind::mkConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// Height a label adds to the body: its margins plus its own height, or nothing when hidden.
// isHidden() reads the widget's own flag, so it already works before the dialog is on screen, when
// isVisible() would still be false.
int Share(const QWidget* control, int top, int height, int bottom)
{
    return control->isHidden() ? 0 : top + height + bottom;
}
} // namespace TaskPromptForm

TDlgTaskPrompt::TDlgTaskPrompt(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgTaskPrompt"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(false);

    FBody = TaskPromptForm::WindowColouredPanel("pnlBody", this);
    FIcon = new QLabel(FBody);
    FIcon->setObjectName(QStringLiteral("imgIcon"));
    FIcon->setAlignment(Qt::AlignCenter);
    FTitle = new QLabel(FBody);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    FText = new QLabel(FBody);
    FText->setObjectName(QStringLiteral("lblText"));
    for (QLabel* label : {FTitle, FText})
    {
        // Plain text keeps characters such as < in a message from being read as markup, and
        // matches MeasureLabel, which measures the string as plain text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    FLinksPanel = TaskPromptForm::WindowColouredPanel("pnlLinks", this);
    FLinksPanel->hide();
    for (int i = 0; i < 3; ++i)
    {
        FLinks[i] = new QCommandLinkButton(FLinksPanel);
        FLinks[i]->setObjectName(QStringLiteral("btnLink%1").arg(i + 1));
        FLinks[i]->hide();
    }

    FFooter = new QWidget(this);
    FFooter->setObjectName(QStringLiteral("pnlFooter"));
    FVerify = new QCheckBox(FFooter);
    FVerify->setObjectName(QStringLiteral("chkVerify"));
    FVerify->hide();
    FFlow = new QWidget(FFooter);
    FFlow->setObjectName(QStringLiteral("flowButtons"));
    for (int i = 0; i < 4; ++i)
    {
        FButtons[i] = new QPushButton(TLangChanger::T(QLatin1String(TaskPromptForm::Buttons[i].Caption)), FFlow);
        FButtons[i]->setObjectName(QLatin1String(TaskPromptForm::Buttons[i].Name));
        FButtons[i]->hide();
        // Captured by value, because the loop variables are gone by the time the button is
        // clicked.
        const int result = TaskPromptForm::Buttons[i].Result;
        connect(FButtons[i], &QPushButton::clicked, this, [this, result] { done(result); });
    }
}

// Uses this form's own logical dpi rather than the primary screen's. At 144 dpi the 480 design
// width becomes 720 pixels.
int TDlgTaskPrompt::Scale(int designPixels) const
{
    return ScaleFromDesign(designPixels, logicalDpiX());
}

// Height of the label's text when word-wrapped to the width. The rectangle is about a million
// pixels high so that it does not limit the result, and the width is kept at 1 or more for very
// narrow cases. The label must have its final font and text by now.
int TDlgTaskPrompt::MeasureLabel(const QLabel* label, int width) const
{
    const QFontMetrics metrics(label->font());
    return metrics.boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, label->text())
        .height();
}

// The order matters: links and buttons get their visibility and captions first, then the default
// is chosen among the visible ones, then the footer is measured, and Realign comes last because it
// needs the final width.
void TDlgTaskPrompt::Prepare(const TPromptRequest& request)
{
    FClientWidth = Scale(TaskPromptForm::ClientWidth);
    setWindowTitle(request.Caption.isEmpty() ? QApplication::applicationDisplayName() : request.Caption);

    // Title and text; a title without a text is not a headline, so it keeps the plain font.
    FTitle->setText(request.Instruction);
    FTitle->setVisible(!request.Instruction.isEmpty());
    QFont titleFont = font();
    if (!request.Text.isEmpty())
    {
        titleFont.setFamily(QStringLiteral("Segoe UI"));
        titleFont.setStyleHint(QFont::SansSerif);
        titleFont.setPixelSize(Scale(TaskPromptForm::TitlePixelSize));
    }
    FTitle->setFont(titleFont);
    FText->setText(request.Text);
    FText->setVisible(!request.Text.isEmpty());
    // The gap above the text belongs to whichever label comes first. With a title 20 high at 96
    // dpi the title takes 16 + 20 + 4 = 40 and the text starts at 40; without a title the text
    // brings its own 16. A title standing alone gets the full bottom margin instead of 4.
    FTextTop = request.Instruction.isEmpty() ? TaskPromptForm::TitleTop : 0;
    FTitleBottom = request.Text.isEmpty() ? TaskPromptForm::TextBottom : 4;

    const bool hasIcon = request.Kind != TMessageKind::mkNone;
    FIcon->setVisible(hasIcon);
    if (hasIcon)
    {
        const int size = Scale(TaskPromptForm::IconSize);
        FIcon->setPixmap(
            style()->standardIcon(TaskPromptForm::PixmapOf(request.Kind), nullptr, this).pixmap(size, size));
    }
    // With an icon the texts start at 64: 16 to the icon, 32 for the icon and 16 of gap.
    FTitleLeft = hasIcon ? 64 : TaskPromptForm::IconPos;
    FTextLeft = FTitleLeft;

    // Links: at most three; the last one marked default is the default candidate.
    QPushButton* defaultLink = nullptr;
    const int linkCount = qMin<int>(request.Commands.size(), 3);
    FLinksPanel->setVisible(linkCount > 0);
    for (int i = 0; i < linkCount; ++i)
    {
        const TPromptCommand& command = request.Commands[i];
        QCommandLinkButton* link = FLinks[i];
        link->setText(command.Caption);
        link->setDescription(command.Hint);
        // EscapeTarget reads this property back to find a link that means cancel.
        link->setProperty("modalResult", command.Id);
        // Drops the connection of an earlier Prepare, which would otherwise still call done() with
        // the old command's id.
        disconnect(link, &QPushButton::clicked, this, nullptr);
        const int result = command.Id;
        connect(link, &QPushButton::clicked, this, [this, result] { done(result); });
        link->setVisible(true);
        if (command.IsDefault)
            defaultLink = link;
    }

    // Common buttons.
    const uint32_t shown = request.Buttons & (pbYes | pbNo | pbOK | pbCancel);
    FFlow->setVisible(shown != 0);
    for (int i = 0; i < 4; ++i)
    {
        FButtons[i]->setVisible((shown & TaskPromptForm::Buttons[i].Button) != 0);
        // Without a caption of its own in the request, the button keeps the one it has.
        const QString caption = request.ButtonCaptions.value(uint32_t(TaskPromptForm::Buttons[i].Button));
        if (!caption.isEmpty())
            FButtons[i]->setText(caption);
    }
    // Lets Esc press No in a prompt without Cancel, such as Yes/No.
    FNoIsCancel = (shown & pbCancel) == 0;

    // A link marked as default wins over the request's DefaultResult, which only ChooseDefault
    // looks at.
    FDefault = defaultLink ? defaultLink : ChooseDefault(request);
    // QCommandLinkButton derives from QPushButton, so this loop covers the links too and leaves
    // one default at most.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setDefault(button == FDefault);
    if (FDefault)
        FDefault->setFocus();

    FVerify->setVisible(!request.VerificationText.isEmpty());
    FVerify->setText(request.VerificationText);
    FVerify->setChecked(request.VerificationChecked);

    // The footer is kept on one row, so the window grows beyond its design width when buttons and
    // check box need more.
    const int needed = LayoutFooterWidth();
    if (FClientWidth < needed)
        FClientWidth = needed;
    Realign();
}

// Looks for a visible button with the requested result, then the first visible link, then the
// fallback order. With Yes, No and Cancel shown, no links and no matching result, the answer is
// Yes. Returns null when there is nothing to press.
QPushButton* TDlgTaskPrompt::ChooseDefault(const TPromptRequest& request) const
{
    for (int i = 0; i < 4; ++i)
        if (TaskPromptForm::Buttons[i].Result == request.DefaultResult && !FButtons[i]->isHidden())
            return FButtons[i];
    for (QCommandLinkButton* link : FLinks)
        if (!link->isHidden())
            return link;
    for (int i : TaskPromptForm::FallbackOrder)
        if (!FButtons[i]->isHidden())
            return FButtons[i];
    return nullptr;
}

// Returns the width the footer needs, and on the way sizes the visible buttons and stores
// FFlowWidth, both of which Realign relies on. At 96 dpi two buttons with short captions need 4 +
// 12 + 2 * 83 = 182. A check box text 400 wide adds 32 + 400 + 16 + 8, giving 638, so the window
// becomes wider than 480.
int TDlgTaskPrompt::LayoutFooterWidth()
{
    const QFontMetrics metrics(font());
    int total = Scale(TaskPromptForm::FlowPadLeft) + Scale(TaskPromptForm::FlowPadRight);
    for (QPushButton* button : FButtons)
        if (!button->isHidden())
        {
            const int width = qMax(Scale(TaskPromptForm::ButtonWidth),
                                   metrics.horizontalAdvance(button->text()) + Scale(TaskPromptForm::ButtonTextExtra));
            button->resize(width, Scale(TaskPromptForm::ButtonHeight));
            total += width + 2 * Scale(TaskPromptForm::ButtonMargin);
        }
    FFlowWidth = FFlow->isHidden() ? 0 : total;
    if (FFlow->isHidden())
        total = 0;
    if (!FVerify->isHidden())
        total += Scale(TaskPromptForm::CheckBoxExtra) +
                 QFontMetrics(FVerify->font()).horizontalAdvance(FVerify->text()) + Scale(TaskPromptForm::CheckLeft) +
                 Scale(TaskPromptForm::CheckRight);
    return total;
}

// Stacks body, links and footer from top to bottom, each placed by the heights of those above it,
// then fixes the window to the sum. Hidden parts count as zero height.
void TDlgTaskPrompt::Realign()
{
    const int width = FClientWidth;

    // Body: icon, title, text.
    FIcon->setGeometry(Scale(TaskPromptForm::IconPos), Scale(TaskPromptForm::IconPos), Scale(TaskPromptForm::IconSize),
                       Scale(TaskPromptForm::IconSize));
    // At 96 dpi with an icon this leaves 480 - 64 - 16 = 400 for the title. The same width goes to
    // the measuring and to the label, so both wrap alike.
    const int titleWidth = width - Scale(FTitleLeft) - Scale(TaskPromptForm::TextRight);
    const int titleHeight = MeasureLabel(FTitle, titleWidth);
    FTitle->setGeometry(Scale(FTitleLeft), Scale(TaskPromptForm::TitleTop), titleWidth, titleHeight);
    const int titleShare =
        TaskPromptForm::Share(FTitle, Scale(TaskPromptForm::TitleTop), titleHeight, Scale(FTitleBottom));
    const int textWidth = width - Scale(FTextLeft) - Scale(TaskPromptForm::TextRight);
    const int textHeight = MeasureLabel(FText, textWidth);
    FText->setGeometry(Scale(FTextLeft), titleShare + Scale(FTextTop), textWidth, textHeight);
    int bodyHeight =
        titleShare + TaskPromptForm::Share(FText, Scale(FTextTop), textHeight, Scale(TaskPromptForm::TextBottom));
    // A single line of text can be lower than the icon, so the body keeps at least 16 + 32 + 16 =
    // 64 when an icon shows.
    if (!FIcon->isHidden())
        bodyHeight = qMax(bodyHeight, 2 * Scale(TaskPromptForm::IconPos) + Scale(TaskPromptForm::IconSize));
    FBody->setGeometry(0, 0, width, bodyHeight);

    // Links.
    int linksHeight = 0;
    if (!FLinksPanel->isHidden())
    {
        int y = 0;
        for (QCommandLinkButton* link : FLinks)
        {
            if (link->isHidden())
                continue;
            // A link without a description has no second line and gets the lower height.
            const int height =
                Scale(link->description().isEmpty() ? TaskPromptForm::LinkHeightNoNote : TaskPromptForm::LinkHeight);
            link->setGeometry(Scale(TaskPromptForm::LinkLeft), y,
                              width - Scale(TaskPromptForm::LinkLeft) - Scale(TaskPromptForm::LinkRight), height);
            y += height + Scale(TaskPromptForm::LinkBottom);
        }
        linksHeight = y + Scale(TaskPromptForm::LinksPaddingBottom);
    }
    FLinksPanel->setGeometry(0, bodyHeight, width, linksHeight);

    // Footer: buttons from the right, laid out right to left; the check box takes the rest.
    int footerHeight = FFlow->isHidden() ? 0 : Scale(TaskPromptForm::FooterHeight);
    // A check box without buttons still needs a footer; with neither of them the height stays 0.
    if (FFlow->isHidden() && !FVerify->isHidden())
        footerHeight = Scale(TaskPromptForm::FooterCheckOnly);
    FFooter->setGeometry(0, bodyHeight + linksHeight, width, footerHeight);
    FFlow->setGeometry(width - FFlowWidth, 0, FFlowWidth, footerHeight);
    // x walks from the right edge to the left. For two 75 wide buttons in a flow width of 182 it
    // starts at 170, places them at 91 and 8, and ends at 4, which is the left padding counted in
    // LayoutFooterWidth.
    int x = FFlowWidth - Scale(TaskPromptForm::FlowPadRight);
    for (QPushButton* button : FButtons)
    {
        if (button->isHidden())
            continue;
        x -= Scale(TaskPromptForm::ButtonMargin) + button->width();
        button->move(x, Scale(TaskPromptForm::FlowPadTop) + Scale(TaskPromptForm::ButtonMargin));
        x -= Scale(TaskPromptForm::ButtonMargin);
    }
    // Centres the check box vertically: a footer of 49 gives a margin of 14 and a height of 21.
    // The lower bound covers a footer of height 0.
    const int checkMargin = qMax(0, (footerHeight - Scale(TaskPromptForm::CheckHeight)) / 2);
    FVerify->setGeometry(Scale(TaskPromptForm::CheckLeft), checkMargin,
                         width - FFlowWidth - Scale(TaskPromptForm::CheckLeft) - Scale(TaskPromptForm::CheckRight),
                         qMax(0, footerHeight - 2 * checkMargin));

    setFixedSize(width, linksHeight + bodyHeight + footerHeight);
}

bool TDlgTaskPrompt::VerificationChecked() const
{
    return FVerify->isChecked();
}

// The button Esc stands for: Cancel if shown, else No when the prompt has no Cancel, else a link
// whose id is mrCancel. Null means that Esc has no effect.
QPushButton* TDlgTaskPrompt::EscapeTarget() const
{
    if (!FButtons[0]->isHidden())
        return FButtons[0];
    if (FNoIsCancel && !FButtons[1]->isHidden())
        return FButtons[1];
    for (QCommandLinkButton* link : FLinks)
        if (!link->isHidden() && link->property("modalResult").toInt() == mrCancel)
            return link;
    return nullptr;
}

void TDlgTaskPrompt::keyPressEvent(QKeyEvent* event)
{
    // Handled here because QDialog would call reject() on Esc and so close a prompt that offers no
    // way to cancel. Other keys, Enter among them, go on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    {
        // Esc presses the cancel button; without one it does nothing (the close box still cancels).
        if (QPushButton* target = EscapeTarget())
            target->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box ends up here through QDialog's close handling, so closing gives mrCancel instead
// of QDialog's own Rejected code.
void TDlgTaskPrompt::reject()
{
    done(mrCancel);
}

TPromptResult ExecuteTaskPromptDialog(const TPromptRequest& request)
{
    // An open modal dialog is preferred as owner, so that a prompt raised from it appears above
    // it. With no active window the prompt has no owner.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    TDlgTaskPrompt dialog(owner);
    // Runs before Prepare, so the request's texts are written last.
    LocalizeForm(&dialog);
    dialog.Prepare(request);
    TPromptResult result;
    result.ModalResult = dialog.exec();
    // Callers get a definite answer: a dialog that ends with mrNone counts as cancelled.
    if (result.ModalResult == mrNone)
        result.ModalResult = mrCancel;
    result.VerificationChecked = dialog.VerificationChecked();
    return result;
}

#include "moc_Common.Dialogs.TaskPromptForm.cpp"
