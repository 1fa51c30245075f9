/*
 * Holds the common half of the item dialogs. The four checkable connect-as actions are the real
 * state of the credentials choice; the drop-down list merely mirrors them. Picking a row checks an
 * action, its toggled signal runs ConnectAsActionChanged, and that syncs the list, the user edits
 * and the OK button. A subclass builds its own fields in its constructor and then calls
 * SetNameEdit, which has to happen before the dialog is used. OK goes through actAddExecute, which
 * accepts the dialog once the checks pass.
 */
#include "ComputerList.Dialogs.ItemEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Common.DpiUtils.h"
#include "Common.Prompts.h"
#include "LangChanger.Core.h"

namespace ComputerListItemEdit
{
// COLOR is a placeholder that EyeIcon fills in. The pieces are joined as they stand, so the space
// ending the first one matters: it keeps the path numbers -2.5 and 4.5 apart.
const char* const EyeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M1 8s2.5-4.5 7-4.5S15 8 15 8s-2.5 )"
    R"(4.5-7 4.5S1 8 1 8z" fill="none" stroke="#COLOR" stroke-width="1.3"/><circle cx="8" cy="8" r="2" )"
    R"(fill="#COLOR"/></svg>)";

// Draws the eye in the widget's text colour, so it fits light and dark palettes. name() gives
// "#rrggbb" and mid(1) drops the "#", which the SVG already has: "#202020" becomes "202020" and
// both COLOR marks turn into it.
QIcon EyeIcon(const QWidget* widget)
{
    const int size = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    const QString colour = widget->palette().color(QPalette::Text).name().mid(1);
    QSvgRenderer renderer(QString::fromLatin1(EyeSvg).replace(QStringLiteral("COLOR"), colour).toUtf8());
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

// The drop-down list's order and the mode each entry stands for.
constexpr TUserConnectAs ComboModes[] = {TUserConnectAs::Inherited, TUserConnectAs::Prompt, TUserConnectAs::Current,
                                         TUserConnectAs::Specified};

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}
} // namespace ComputerListItemEdit

TItemEditDialog::TItemEditDialog(QWidget* owner, const QString& objectName) : QDialog(owner)
{
    using ComputerListItemEdit::T;
    setObjectName(objectName);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto makeAction = [this](const char* name, const char* caption)
    {
        auto* action = new QAction(T(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        return action;
    };
    FActPromptUser = makeAction("actPromptUser", "Prompt user name and password");
    FActInherited = makeAction("actInherited", "Inherited credentials");
    FActCurrentUser = makeAction("actCurrentUser", "Current user");
    FActFollowingUser = makeAction("actFolllowingUser", "The following user");
    FConnectAsGroup = new QActionGroup(this);
    // The optional policy lets the group have no checked action, the state SetCredentials sets for
    // a mode outside the four.
    FConnectAsGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* action : {FActPromptUser, FActInherited, FActCurrentUser, FActFollowingUser})
    {
        FConnectAsGroup->addAction(action);
        // Moving from one action to another toggles both, so the handler can run twice per change;
        // it works out everything afresh from the actions, so the extra run does no harm.
        connect(action, &QAction::toggled, this, [this] { ConnectAsActionChanged(); });
    }

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pcParameters"));
    FGeneralPage = new QWidget(FPages);
    FGeneralPage->setObjectName(QStringLiteral("tsGeneral"));
    FPages->addTab(FGeneralPage, T("General"));

    FCredentialsPage = new QWidget(FPages);
    FCredentialsPage->setObjectName(QStringLiteral("tsCredentials"));
    FConnectAs = new QComboBox(FCredentialsPage);
    FConnectAs->setObjectName(QStringLiteral("cbUserConnectAs"));
    // The rows must keep the order of ComboModes, which SelectConnectAsAction indexes by row.
    FConnectAs->addItems(
        {T("Inherited credentials"), T("Prompt user name and password"), T("Current user"), T("Specified user")});
    // activated comes from the user's choice and not from setCurrentIndex, so the update in
    // ConnectAsActionChanged does not loop back here.
    connect(FConnectAs, &QComboBox::activated, this, [this](int index) { SelectConnectAsAction(index); });
    FUserName = new QLineEdit(FCredentialsPage);
    FUserName->setObjectName(QStringLiteral("edUserName"));
    FPassword = new QLineEdit(FCredentialsPage);
    FPassword->setObjectName(QStringLiteral("edUserPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    // The eye shows the password while it is held down (checked) and masks it again afterwards.
    FActShowPassword = new QAction(ComputerListItemEdit::EyeIcon(FPassword), T("Show password"), this);
    FActShowPassword->setObjectName(QStringLiteral("actShowPassword"));
    FActShowPassword->setCheckable(true);
    FPassword->addAction(FActShowPassword, QLineEdit::TrailingPosition);
    connect(FActShowPassword, &QAction::toggled, this,
            [this](bool shown) { FPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    for (QLineEdit* edit : {FUserName, FPassword})
        connect(edit, &QLineEdit::textChanged, this, [this] { ControlsStateUpdate(); });
    auto* credentials = new QFormLayout(FCredentialsPage);
    credentials->addRow(FConnectAs);
    credentials->addRow(T("User name"), FUserName);
    credentials->addRow(T("Password"), FPassword);
    FPages->addTab(FCredentialsPage, T("Credentials"));

    FActAdd = new QAction(T("OK"), this);
    FActAdd->setObjectName(QStringLiteral("actAdd"));
    connect(FActAdd, &QAction::triggered, this, [this] { actAddExecute(); });
    FOK = new QPushButton(T("OK"), this);
    FOK->setObjectName(QStringLiteral("OKBtn"));
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, FActAdd, &QAction::trigger);
    connect(FActAdd, &QAction::changed, this, [this] { FOK->setEnabled(FActAdd->isEnabled()); });
    auto* cancel = new QPushButton(T("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Keeps Enter on the default OK button even while Cancel has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addLayout(buttons);
    resize(ScaleFromDesign(420, logicalDpiX()), ScaleFromDesign(300, logicalDpiY()));
}

// Starts in the Inherited mode with empty user edits, so a dialog whose caller never sets
// credentials still has one action checked. It also brings OK in line with the name for the first
// time.
void TItemEditDialog::SetNameEdit(QLineEdit* edit)
{
    FNameEdit = edit;
    connect(FNameEdit, &QLineEdit::textChanged, this, [this] { ControlsStateUpdate(); });
    SetCredentials(TUserConnectAs::Inherited, QString(), QString());
    ShowGeneralPage();
}

void TItemEditDialog::SetCredentialsVisible(bool visible)
{
    // The index is looked up because it is the page, not its position, that identifies the tab.
    FPages->setTabVisible(FPages->indexOf(FCredentialsPage), visible);
}

bool TItemEditDialog::CredentialsVisible() const
{
    return FPages->isTabVisible(FPages->indexOf(FCredentialsPage));
}

// Null for a value outside the enumerators listed; SetCredentials handles that, and the other
// callers pass entries of ComboModes, which all have an action.
QAction* TItemEditDialog::ActionOf(TUserConnectAs mode) const
{
    switch (mode)
    {
    case TUserConnectAs::Prompt:
        return FActPromptUser;
    case TUserConnectAs::Inherited:
        return FActInherited;
    case TUserConnectAs::Current:
        return FActCurrentUser;
    case TUserConnectAs::Specified:
        return FActFollowingUser;
    }
    return nullptr;
}

void TItemEditDialog::SetCredentials(TUserConnectAs mode, const QString& userName, const QString& password)
{
    if (QAction* action = ActionOf(mode))
        action->setChecked(true);
    else if (QAction* checked = FConnectAsGroup->checkedAction())
        checked->setChecked(false);
    FUserName->setText(userName);
    FPassword->setText(password);
    // Needed although the actions are connected to it: checking an action that is already checked
    // sends no toggled. After SetNameEdit, for instance, setting Inherited again changes nothing
    // in the group.
    ConnectAsActionChanged();
}

void TItemEditDialog::GetCredentials(TUserConnectAs& mode, QString& userName, QString& password) const
{
    if (FActFollowingUser->isChecked())
    {
        userName = FUserName->text();
        password = FPassword->text();
        mode = TUserConnectAs::Specified;
        return;
    }
    // The edits keep their text while disabled, so that switching away from Specified and back
    // loses nothing. Someone who typed "admin" and then chose the current user therefore still has
    // it in the edit, and it must not reach the caller.
    userName.clear();
    password.clear();
    if (FActCurrentUser->isChecked())
        mode = TUserConnectAs::Current;
    else if (FActInherited->isChecked())
        mode = TUserConnectAs::Inherited;
    else if (FActPromptUser->isChecked())
        mode = TUserConnectAs::Prompt;
}

void TItemEditDialog::ShowGeneralPage()
{
    FPages->setCurrentWidget(FGeneralPage);
    if (FNameEdit)
        FNameEdit->setFocus();
}

void TItemEditDialog::ShowCredentialsPage()
{
    FPages->setCurrentWidget(FCredentialsPage);
}

// Row 3, for example, is ComboModes[3], Specified, and checks FActFollowingUser; the toggled
// signal does the rest. The range check covers -1, the list's value for no selection.
void TItemEditDialog::SelectConnectAsAction(int comboIndex)
{
    if (comboIndex >= 0 && comboIndex < int(std::size(ComputerListItemEdit::ComboModes)))
        ActionOf(ComputerListItemEdit::ComboModes[comboIndex])->setChecked(true);
}

void TItemEditDialog::ConnectAsActionChanged()
{
    // Stays -1, which empties the list's selection, when no action is checked. The group allows
    // one checked action at most, so the loop needs no break.
    int index = -1;
    for (int i = 0; i < int(std::size(ComputerListItemEdit::ComboModes)); ++i)
        if (ActionOf(ComputerListItemEdit::ComboModes[i])->isChecked())
            index = i;
    FConnectAs->setCurrentIndex(index);
    const bool specified = FActFollowingUser->isChecked();
    FUserName->setEnabled(specified);
    FPassword->setEnabled(specified);
    ControlsStateUpdate();
}

// Runs on each edit of the name, user name or password and after a change of mode. The name is
// tested here for being empty only; its characters are judged by IsValidName when OK is pressed.
// FNameEdit is null until SetNameEdit.
void TItemEditDialog::ControlsStateUpdate()
{
    bool enabled = FNameEdit && !FNameEdit->text().isEmpty();
    if (FActFollowingUser->isChecked())
        enabled = enabled && !FUserName->text().isEmpty() && !FPassword->text().isEmpty();
    FActAdd->setEnabled(enabled);
    FOK->setEnabled(enabled);
}

// Each failed check returns without accept(), which leaves the dialog open with what was typed.
// The page at fault is brought forward so that the user lands where the correction belongs.
void TItemEditDialog::actAddExecute()
{
    using ComputerListItemEdit::T;
    if (FActFollowingUser->isChecked())
    {
        if (FUserName->text().isEmpty())
        {
            ShowCredentialsPage();
            FUserName->setFocus();
            ShowMessagePrompt(TMessageKind::mkError, QString(), T("Enter a user name."), pbOK);
            return;
        }
        if (FPassword->text().isEmpty() &&
            ShowMessagePrompt(TMessageKind::mkWarning, QString(),
                              T("Password is empty. Do you want to continue without a password?"),
                              pbYes | pbNo) != mrYes)
        {
            ShowCredentialsPage();
            FPassword->setFocus();
            return;
        }
    }
    // The rule itself comes from the subclass, since computers and groups have different name
    // checks; the message is the same for both.
    if (!IsValidName(FNameEdit->text()))
    {
        ShowGeneralPage();
        ShowMessagePrompt(TMessageKind::mkError, QString(),
                          T("Special characters are not allowed: \\ / : * ? \" < > |"), pbOK);
        return;
    }
    accept();
}

#include "moc_ComputerList.Dialogs.ItemEdit.cpp"
