/*
 * Asks whether to act as the current user or under a typed name and password. PromptCredentials
 * sends the question to the prompt service as a request, and ExecuteCredentialsDialog turns such a
 * request into the dialog and its outcome into a result. Inside the dialog each choice exists
 * twice, as a radio button and as a checkable action; SetCredentials and the action handlers keep
 * the two in step and then call ControlsStateUpdate to enable or disable the edits. The radio
 * button is the one that FollowingUser reads, so it decides what is returned.
 */
#include "Common.Dialogs.Credentials.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "Common.DpiUtils.h"
#include "Common.EditHint.h"
#include "LangChanger.h"

namespace CommonCredentials
{
constexpr float CueFade = 0.5f;

// The icon sources hold "#COLOR" wherever a colour belongs. TintedIcon replaces only the word
// after the "#", so the "#" has to stay in the text.
const char* const UserSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="5" r="3" fill="none" )"
    R"(stroke="#COLOR" stroke-width="1.3"/><path d="M2.5 14.5c0-3 2.5-5 5.5-5s5.5 2 5.5 5" fill="none" )"
    R"(stroke="#COLOR" stroke-width="1.3"/></svg>)";
const char* const KeySvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="5" cy="8" r="3" fill="none" )"
    R"(stroke="#COLOR" stroke-width="1.3"/><path d="M8 8h7M12.5 8v3M14.5 8v2" fill="none" stroke="#COLOR" )"
    R"(stroke-width="1.3"/></svg>)";
const char* const EyeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M1 8s2.5-4.5 7-4.5S15 8 15 8s-2.5 )"
    R"(4.5-7 4.5S1 8 1 8z" fill="none" stroke="#COLOR" stroke-width="1.3"/><circle cx="8" cy="8" r="2" )"
    R"(fill="#COLOR"/></svg>)";
const char* const EyeClosedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M1 8s2.5-4.5 7-4.5S15 8 15 8s-2.5 )"
    R"(4.5-7 4.5S1 8 1 8z" fill="none" stroke="#COLOR" stroke-width="1.3"/><circle cx="8" cy="8" r="2" )"
    R"(fill="#COLOR"/><path d="M2 14L14 2" stroke="#COLOR" stroke-width="1.5"/></svg>)";

// A small SVG icon drawn in the widget's text colour (and its disabled text colour when disabled).
QIcon TintedIcon(const char* svg, const QWidget* widget)
{
    // The palette is read at the moment of the call, so an icon made earlier keeps its colours
    // until it is built again.
    QIcon icon;
    const int size = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    for (auto [mode, group] :
         {std::pair{QIcon::Normal, QPalette::Active}, std::pair{QIcon::Disabled, QPalette::Disabled}})
    {
        // name() gives "#1a2b3c" and mid(1) drops the "#", because the SVG text brings its own:
        // "#COLOR" then becomes "#1a2b3c".
        const QString colour = widget->palette().color(group, QPalette::Text).name().mid(1);
        QSvgRenderer renderer(QString::fromLatin1(svg).replace(QStringLiteral("COLOR"), colour).toUtf8());
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content; without the fill, whatever is there would show
        // around the strokes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting has to be finished before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}
} // namespace CommonCredentials

TDlgGetUserNameAndPassword::TDlgGetUserNameAndPassword(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgGetUserNameAndPassword"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Connect as...")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    FActCurrentUser = new QAction(TLangChanger::T(QStringLiteral("Current user")), this);
    FActCurrentUser->setObjectName(QStringLiteral("actCurrentUser"));
    FActFollowingUser = new QAction(TLangChanger::T(QStringLiteral("The following user")), this);
    FActFollowingUser->setObjectName(QStringLiteral("actFolllowingUser"));
    FActShowPassword = new QAction(TLangChanger::T(QStringLiteral("Show password")), this);
    FActShowPassword->setObjectName(QStringLiteral("actShowPassword"));
    for (QAction* action : {FActCurrentUser, FActFollowingUser, FActShowPassword})
        action->setCheckable(true);

    auto* group = new QGroupBox(TLangChanger::T(QStringLiteral("Credentials")), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    FCurrentUser = new QRadioButton(FActCurrentUser->text(), group);
    FCurrentUser->setObjectName(QStringLiteral("rbCurrentUser"));
    FFollowingUser = new QRadioButton(FActFollowingUser->text(), group);
    FFollowingUser->setObjectName(QStringLiteral("RadioButton2"));
    auto* radios = new QButtonGroup(this);
    radios->addButton(FCurrentUser);
    radios->addButton(FFollowingUser);
    // A click on a radio button triggers its action, and the action's handler does the work, so
    // both ways of choosing run the same code. Setting a check mark from code emits neither
    // clicked nor triggered, so the handlers can set both controls without calling themselves
    // again.
    connect(FCurrentUser, &QRadioButton::clicked, FActCurrentUser, &QAction::trigger);
    connect(FFollowingUser, &QRadioButton::clicked, FActFollowingUser, &QAction::trigger);
    connect(FActCurrentUser, &QAction::triggered, this, &TDlgGetUserNameAndPassword::actCurrentUserExecute);
    connect(FActFollowingUser, &QAction::triggered, this, &TDlgGetUserNameAndPassword::actFolllowingUserExecute);

    FUserName = new QLineEdit(group);
    FUserName->setObjectName(QStringLiteral("edUserName"));
    FUserName->addAction(CommonCredentials::TintedIcon(CommonCredentials::UserSvg, FUserName),
                         QLineEdit::LeadingPosition);
    SetEditHint(FUserName, TLangChanger::T(QStringLiteral("User name")), CommonCredentials::CueFade);

    FPassword = new QLineEdit(group);
    FPassword->setObjectName(QStringLiteral("edUserPassword"));
    // The mask character is "*", not the style's bullet.
    FPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    FPassword->addAction(CommonCredentials::TintedIcon(CommonCredentials::KeySvg, FPassword),
                         QLineEdit::LeadingPosition);
    FPassword->addAction(FActShowPassword, QLineEdit::TrailingPosition);
    SetEditHint(FPassword, TLangChanger::T(QStringLiteral("Password")), CommonCredentials::CueFade);
    connect(FActShowPassword, &QAction::triggered, this, &TDlgGetUserNameAndPassword::actShowPasswordExecute);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(FCurrentUser);
    groupLayout->addWidget(FFollowingUser);
    auto* edits = new QVBoxLayout;
    // The left margin sets the edits in beneath the second radio button, the choice they belong
    // to.
    edits->setContentsMargins(20, 0, 0, 0);
    edits->addWidget(FUserName);
    edits->addWidget(FPassword);
    groupLayout->addLayout(edits);
    groupLayout->addStretch();

    FOK = new QPushButton(TLangChanger::T(QStringLiteral("OK")), this);
    FOK->setObjectName(QStringLiteral("OKBtn"));
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &TDlgGetUserNameAndPassword::OKBtnClick);
    auto* cancel = new QPushButton(TLangChanger::T(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Push buttons in a dialog are auto-default otherwise, and Cancel would take over the Enter
    // key from OK while it has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The larger value wins in each direction, so long translations still fit: a scaled design of
    // 362 by 225 and a size hint of 400 by 180 give 400 by 225.
    const QSize design(ScaleFromDesign(362, logicalDpiX()), ScaleFromDesign(225, logicalDpiY()));
    resize(design.expandedTo(sizeHint()));
    // Has to come last because it touches all the controls made above. It also makes the first
    // choice, masks the password edit, which would otherwise start in plain text, and gives the
    // eye action its first icon.
    SetCredentials(QString(), QString());
}

void TDlgGetUserNameAndPassword::SetCredentials(const QString& userName, const QString& password)
{
    FUserName->setText(userName);
    FPassword->setText(password);
    const bool following = !userName.isEmpty();
    // The checked button of an exclusive group ignores setChecked(false), so when the choice moves
    // from one radio button to the other, it is the setChecked(true) call that clears the old one.
    FCurrentUser->setChecked(!following);
    FFollowingUser->setChecked(following);
    FActCurrentUser->setChecked(!following);
    FActFollowingUser->setChecked(following);
    // Reads the radio buttons, so it must follow the lines that set them.
    ControlsStateUpdate();
    // A password that is handed in starts masked, even if the previous one was being shown.
    ShowPassword(false);
}

bool TDlgGetUserNameAndPassword::FollowingUser() const
{
    return FFollowingUser->isChecked();
}

QString TDlgGetUserNameAndPassword::UserName() const
{
    return FUserName->text();
}

QString TDlgGetUserNameAndPassword::Password() const
{
    return FPassword->text();
}

bool TDlgGetUserNameAndPassword::PasswordShown() const
{
    // The echo mode is the only record of this state; there is no separate flag to keep in step.
    return FPassword->echoMode() == QLineEdit::Normal;
}

void TDlgGetUserNameAndPassword::ControlsStateUpdate()
{
    // Only the enabled state changes here. Text already typed stays in the edits, so switching to
    // the current user and back does not lose it.
    const bool following = FollowingUser();
    FUserName->setEnabled(following);
    FPassword->setEnabled(following);
    FActShowPassword->setEnabled(following);
}

void TDlgGetUserNameAndPassword::actCurrentUserExecute()
{
    FCurrentUser->setChecked(true);
    // Triggering a checkable action toggles it first, so a second click on the chosen radio button
    // would leave its action unchecked without this line.
    FActCurrentUser->setChecked(true);
    FActFollowingUser->setChecked(false);
    ControlsStateUpdate();
}

void TDlgGetUserNameAndPassword::actFolllowingUserExecute()
{
    FFollowingUser->setChecked(true);
    FActFollowingUser->setChecked(true);
    FActCurrentUser->setChecked(false);
    ControlsStateUpdate();
    // Must follow ControlsStateUpdate, because a disabled edit cannot take the focus.
    FUserName->setFocus();
}

void TDlgGetUserNameAndPassword::actShowPasswordExecute()
{
    // Goes by the echo mode and not by the action's check mark, which the trigger has already
    // toggled; ShowPassword then sets the mark to match.
    ShowPassword(!PasswordShown());
}

void TDlgGetUserNameAndPassword::ShowPassword(bool shown)
{
    FPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    FActShowPassword->setChecked(shown);
    // The eye offers the opposite: an open eye shows a hidden password, a crossed one hides it again.
    FActShowPassword->setIcon(
        CommonCredentials::TintedIcon(shown ? CommonCredentials::EyeClosedSvg : CommonCredentials::EyeSvg, FPassword));
    FActShowPassword->setToolTip(FActShowPassword->text());
}

void TDlgGetUserNameAndPassword::OKBtnClick()
{
    // For the current user the edits are not checked, whatever text they still hold.
    if (!FollowingUser())
    {
        done(mrOk);
        return;
    }
    if (FUserName->text().isEmpty())
    {
        ShowMessagePrompt(TMessageKind::mkError, QString(), TLangChanger::T(QStringLiteral("User name can't be empty")),
                          pbOK);
        FUserName->setFocus();
        return;
    }
    if (FPassword->text().isEmpty())
    {
        // An empty password is allowed, but only after a Yes. Any other answer keeps the dialog
        // open and puts the cursor in the password edit.
        if (ShowMessagePrompt(TMessageKind::mkWarning, QString(),
                              TLangChanger::T(QStringLiteral("User password is empty! Continue?")),
                              pbYes | pbCancel) == mrYes)
            done(mrOk);
        else
            FPassword->setFocus();
        return;
    }
    done(mrOk);
}

void TDlgGetUserNameAndPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With the name already filled in, the password is the one thing left to type.
    if (!FUserName->text().isEmpty() && FPassword->text().isEmpty())
        FPassword->setFocus();
}

void TDlgGetUserNameAndPassword::reject()
{
    // Esc and the close box arrive here. The base class would finish with QDialog::Rejected; this
    // gives them the same result as the Cancel button.
    done(mrCancel);
}

bool PromptCredentials(QString& userName, QString& password)
{
    TPromptRequest request;
    request.Type = TPromptType::ptCredentials;
    request.Caption = TLangChanger::T(QStringLiteral("Connect as..."));
    request.UserName = userName;
    request.Password = password;
    const TPromptResult result = TPromptService::Show(request);
    // The caller's strings are written only after this test, so a cancelled prompt leaves them as
    // they were.
    if (result.ModalResult != mrOk)
        return false;
    userName = result.UserName;
    password = result.Password;
    return true;
}

TPromptResult ExecuteCredentialsDialog(const TPromptRequest& request)
{
    // An open modal widget is preferred as owner, because it blocks the windows beneath it and the
    // new dialog has to appear above it. With neither kind of window active, the dialog has no
    // owner.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    TDlgGetUserNameAndPassword dialog(owner);
    LocalizeForm(&dialog);
    dialog.SetCredentials(request.UserName, request.Password);
    TPromptResult result;
    result.ModalResult = dialog.exec() == mrOk ? mrOk : mrCancel;
    // For the current user the name and password in the result are left unset, even if text
    // remains in the disabled edits.
    if (result.ModalResult == mrOk && dialog.FollowingUser())
    {
        result.UserName = dialog.UserName();
        result.Password = dialog.Password();
    }
    return result;
}

#include "moc_Common.Dialogs.Credentials.cpp"
