/*
 * Builds a section's command bar from a table of buttons, binds the buttons to actions and menus,
 * and keeps the bar's own captions and icons on them although Qt copies the action's face over the
 * button's. What the bar wants to show is kept in dynamic properties of each button, and
 * ApplyButtonStyle puts it back after a change of the action. The calls go in order: BuildButtons,
 * SetupBase for the images, the bindings, then HideUnboundButtons. A show, a palette change or a
 * change of language runs ApplyLook, which renews images, captions and title together. Buttons
 * that do not fit are listed in a menu of the bar's own.
 */
#include "Shell.CommandBar.h"

#include "Common.Controls.h"
#include "Common.Graphics.h"
#include "SVGIconImageCollection.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace ShellCommandBarUnit
{
constexpr int BarPaddingY = 4;
constexpr int TitleRightMargin = 12;
constexpr int InspectorLeftMargin = 8;
constexpr int ButtonHeight = 26;
const char* const ImageNameProperty = "imageName";
const char* const KindProperty = "barButtonKind";
// The English caption of the command table, translated again after a change of the language.
const char* const DesignCaptionProperty = "designCaption";
} // namespace ShellCommandBarUnit

using namespace ShellCommandBarUnit;

// The list may hold null entries, which stand for dividers in BindDropDown; they are left out
// here. The first update is made by hand, as no member has announced a change yet.
TCommandFamilyAction::TCommandFamilyAction(QObject* owner, const QList<QAction*>& commands) : QAction(owner)
{
    for (QAction* command : commands)
        if (command)
        {
            FCommands << command;
            connect(command, &QAction::changed, this, &TCommandFamilyAction::UpdateFromMembers);
        }
    UpdateFromMembers();
}

// The family is enabled while at least one member is: with three commands, two of them disabled,
// the drop-down still opens. Without an enabled member, or with no members, it is disabled.
void TCommandFamilyAction::UpdateFromMembers()
{
    bool enabled = false;
    for (const QPointer<QAction>& command : FCommands)
        if (command && command->isEnabled())
        {
            enabled = true;
            break;
        }
    setEnabled(enabled);
}

TSectionCommandBar::TSectionCommandBar(QWidget* parent, const char* name, const char* title, bool live)
    : QFrame(parent), FDesignTitle(QString::fromLatin1(title))
{
    setObjectName(QString::fromLatin1(name));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("pnlInner"));
    auto* frameLayout = new QHBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(inner);
    auto* layout = new QHBoxLayout(inner);
    layout->setContentsMargins(0, BarPaddingY, 0, BarPaddingY);
    layout->setSpacing(0);

    FTitleLabel = new QLabel(FDesignTitle, inner);
    FTitleLabel->setObjectName(QStringLiteral("lblSectionTitle"));
    QFont bold = FTitleLabel->font();
    bold.setBold(true);
    FTitleLabel->setFont(bold);
    FTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(FTitleLabel);
    layout->addSpacing(TitleRightMargin);

    FToolBar = new QToolBar(inner);
    FToolBar->setObjectName(QStringLiteral("tbMain"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    layout->addWidget(FToolBar, 1);
    // Outside a main window a tool bar's chevron lists only plain actions, none of the bar's buttons: the bar
    // opens its own list of the buttons it has no room for.
    FOverflowMenu = new QMenu(this);
    FOverflowMenu->setObjectName(QStringLiteral("pmOverflow"));
    // The chevron is found by the name Qt gives it inside the tool bar. If there is none by that
    // name, no filter is installed and the tool bar keeps its own behaviour.
    if (auto* chevron = FToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        chevron->installEventFilter(this);

    if (live)
    {
        layout->addSpacing(InspectorLeftMargin);
        FInspectorBar = new QToolBar(inner);
        FInspectorBar->setObjectName(QStringLiteral("tbInspector"));
        FInspectorBar->setMovable(false);
        auto* toggle = new QToolButton(FInspectorBar);
        toggle->setObjectName(QStringLiteral("tbToggleInspector"));
        toggle->setProperty(KindProperty, int(TBarButtonKind::bkCheck));
        toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toggle->setFixedSize(30, ButtonHeight);
        FInspectorBar->addWidget(toggle);
        layout->addWidget(FInspectorBar);
    }
    // The bar starts hidden; the first show runs ApplyLook, which sets the upper-case title and
    // its width.
    hide();
}

// The English caption and the image name are stored on the button as well as used, because later
// translations and recoloured images start from them, not from the face shown. A divider becomes a
// separator action and has no button, so Button does not find it.
void TSectionCommandBar::BuildButtons(std::span<const TBarButton> buttons)
{
    for (const TBarButton& entry : buttons)
    {
        if (entry.Kind == TBarButtonKind::bkDivider)
        {
            FToolBar->addSeparator()->setObjectName(QString::fromLatin1(entry.Name));
            continue;
        }
        auto* button = new QToolButton(FToolBar);
        button->setObjectName(QString::fromLatin1(entry.Name));
        button->setText(TLangChanger::T(QString::fromLatin1(entry.Caption)));
        button->setProperty(DesignCaptionProperty, QByteArray(entry.Caption));
        button->setProperty(ImageNameProperty, QString::fromLatin1(entry.Image));
        button->setProperty(KindProperty, int(entry.Kind));
        button->setAutoRaise(true);
        button->setMinimumHeight(ButtonHeight);
        if (entry.Kind == TBarButtonKind::bkDropDown)
            button->setPopupMode(QToolButton::InstantPopup);
        FToolBar->addWidget(button);
    }
}

// Searches the whole bar by object name, the inspector's tool bar included, and gives null when
// there is no such button. Names must therefore be unique within a bar.
QToolButton* TSectionCommandBar::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

void TSectionCommandBar::SetupBase(const TSectionBarSetup& setup)
{
    FImages = setup.Images;
    FIcons = setup.Icons;
    if (FIcons)
        SyncSvgCollectionColor(FIcons);
    // The images go on before the bindings below, since BindCommand saves the icon the button has
    // at that moment as the bar's own.
    if (FImages)
        for (QToolButton* button : findChildren<QToolButton*>())
            if (const QString image = button->property(ImageNameProperty).toString(); !image.isEmpty())
                button->setIcon(FImages->Icon(image));
    BindCommand("tbToggleComputerList", setup.ToggleComputerList);
    BindCommand("tbToggleInspector", setup.ToggleInspector);
}

void TSectionCommandBar::BindCommand(const char* name, QAction* action)
{
    QToolButton* button = Button(name);
    if (!button || !action)
        return;
    // Has to come before setDefaultAction, which replaces the button's icon with the action's,
    // even by an empty one.
    button->setProperty("barIcon", button->icon());
    button->setDefaultAction(action);
    // A button takes its action's caption and icon again at every change of the action: the bar's
    // own face goes back on.
    connect(action, &QAction::changed, button, [this, button] { ApplyButtonStyle(button); });
    ApplyButtonStyle(button);
}

void TSectionCommandBar::BindMenu(const char* name, QMenu* menu)
{
    if (QToolButton* button = Button(name); button && menu)
        button->setMenu(menu);
}

// Null entries in the commands mark dividers, and the first real command lends its face where the
// button has no caption or image. For {A, B, null, C} the menu gets A, B, a divider and C. Without
// a button or a real command nothing is bound.
void TSectionCommandBar::BindDropDown(QToolButton* button, QMenu* menu, const QList<QAction*>& commands)
{
    QAction* first = nullptr;
    for (QAction* command : commands)
        if (command)
        {
            first = command;
            break;
        }
    if (!button || !first)
        return;
    // Both are read before setDefaultAction, which overwrites the button's text and icon.
    const QString caption = button->text();
    const QString image = button->property(ImageNameProperty).toString();
    // An instant-popup button runs no command itself, so it gets a family action that owns the
    // menu and is enabled by its members. With another popup mode a click runs the first command.
    if (button->popupMode() == QToolButton::InstantPopup)
    {
        auto* family = new TCommandFamilyAction(this, commands);
        family->setObjectName(button->objectName() + QStringLiteral("Family"));
        family->setText(first->text());
        family->setIcon(first->icon());
        family->setMenu(menu);
        button->setDefaultAction(family);
    }
    else
        button->setDefaultAction(first);
    if (!caption.isEmpty())
        button->defaultAction()->setText(caption);
    if (!image.isEmpty() && FImages)
        button->defaultAction()->setIcon(FImages->Icon(image));
    // The button takes its action's caption again at every change of a member's state: the bar's caption,
    // in the language shown, goes back on.
    connect(button->defaultAction(), &QAction::changed, button, [this, button] { ApplyButtonStyle(button); });
    if (menu)
    {
        // clear deletes the menu's own dividers, while commands owned elsewhere survive and can be
        // added again.
        menu->clear();
        for (QAction* command : commands)
            if (command)
                menu->addAction(command);
            else
                menu->addSeparator();
    }
}

// The caption must not be null; an empty one asks for an icon-only button. The text is kept in a
// property so that ApplyButtonStyle can restore it after the action has changed.
void TSectionCommandBar::SetCaption(const char* name, const char* caption)
{
    QToolButton* button = Button(name);
    if (!button)
        return;
    const QString text = *caption ? TLangChanger::T(QString::fromLatin1(caption)) : QString();
    // The check buttons share their action with menus: only the button's face changes.
    button->setProperty("barCaption", text);
    button->setProperty("barIconOnly", text.isEmpty());
    // A drop-down's family action is the bar's own: it carries the caption too, so the button never shows another.
    if (auto* family = qobject_cast<TCommandFamilyAction*>(button->defaultAction()); family && !text.isEmpty())
        family->setText(text);
    ApplyButtonStyle(button);
}

// The saved icon is used only while the action has none, so an action's own icon wins. Icon-only
// needs an icon to show; without one the text stays, or the button would be blank. Only the button
// is written to, not its action, so the changed signal that leads here is not raised again.
void TSectionCommandBar::ApplyButtonStyle(QToolButton* button)
{
    if (const QIcon own = button->property("barIcon").value<QIcon>();
        !own.isNull() && button->defaultAction() && button->defaultAction()->icon().isNull())
        button->setIcon(own);
    const bool iconOnly = button->property("barIconOnly").toBool() && !button->icon().isNull();
    button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    const QString caption = button->property("barCaption").toString();
    if (!caption.isEmpty() && button->text() != caption)
        button->setText(caption);
    if (iconOnly && button->defaultAction())
        button->setToolTip(button->defaultAction()->toolTip());
}

// Run after the bindings. A divider is first hidden, then shown once a bound button follows it and
// another stands before it. Take A | B | C | D with A and C unbound: the first divider has nothing
// before it and stays hidden, the second is replaced by the third while C is skipped, and D shows
// the third. A divider at the end stays hidden.
void TSectionCommandBar::HideUnboundButtons()
{
    bool anyBefore = false;
    QAction* pendingDivider = nullptr;
    for (QAction* item : FToolBar->actions())
    {
        if (item->isSeparator())
        {
            item->setVisible(false);
            if (anyBefore)
                pendingDivider = item;
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(item));
        const bool bound = button && (button->defaultAction() || button->menu());
        item->setVisible(bound);
        if (!bound)
            continue;
        if (pendingDivider)
            pendingDivider->setVisible(true);
        pendingDivider = nullptr;
        anyBefore = true;
    }
    if (FInspectorBar)
        FInspectorBar->setVisible(Button("tbToggleInspector")->defaultAction() != nullptr);
}

void TSectionCommandBar::SetSectionTitleVisible(bool visible)
{
    FTitleLabel->setVisible(visible);
}

void TSectionCommandBar::LanguageChanged()
{
    ApplyLook();
}

// The flag makes a nested call return at once, for instance from a palette change raised during
// the pass. Captions from the table are set before LocalizeCaptions, so that what it sets is not
// overwritten by them, and the styles are applied last.
void TSectionCommandBar::ApplyLook()
{
    if (FApplyingLook)
        return;
    FApplyingLook = true;
    RefreshImages();
    for (QToolButton* button : FToolBar->findChildren<QToolButton*>())
        if (const QByteArray caption = button->property(DesignCaptionProperty).toByteArray(); !caption.isEmpty())
            SetCaption(button->objectName().toLatin1().constData(), caption.constData());
    LocalizeCaptions();
    const QString title = QLocale().toUpper(TLangChanger::T(FDesignTitle));
    FTitleLabel->setText(title);
    QPalette palette = FTitleLabel->palette();
    const QPalette& style = this->palette();
    // The blend starts from the bar's palette and not from the label's, which already holds the
    // last result; otherwise the title would fade further with each pass.
    palette.setColor(QPalette::WindowText,
                     BlendColors(style.color(QPalette::WindowText), style.color(QPalette::Button), 0.3));
    FTitleLabel->setPalette(palette);
    // Measured on the translated upper-case text in the label's bold font, with 4 pixels to spare:
    // a text 80 wide gives a label of 84.
    FTitleLabel->setFixedWidth(FTitleLabel->fontMetrics().horizontalAdvance(title) + 4);
    for (QToolButton* button : FToolBar->findChildren<QToolButton*>())
        ApplyButtonStyle(button);
    FApplyingLook = false;
}

void TSectionCommandBar::RefreshImages()
{
    if (!FImages)
        return;
    // The images are drawn in the text colour of their time: after a change of the style the buttons take them
    // again in the new one (the collection follows the style's text colour first).
    SyncSvgCollectionColor(FImages);
    for (QToolButton* button : FToolBar->findChildren<QToolButton*>())
    {
        const QString image = button->property(ImageNameProperty).toString();
        if (image.isEmpty())
            continue;
        const QIcon icon = FImages->Icon(image);
        if (icon.isNull())
            continue;
        // The property exists only on buttons bound through BindCommand. The saved icon has to
        // follow, or ApplyButtonStyle would put the old colour back.
        if (button->property("barIcon").isValid())
            button->setProperty("barIcon", icon);
        // Each show of the bar comes here: only a new image is set, so no action announces a change for nothing.
        if (auto* family = qobject_cast<TCommandFamilyAction*>(button->defaultAction()))
        {
            if (family->icon().cacheKey() != icon.cacheKey())
                family->setIcon(icon);
        }
        else if ((!button->defaultAction() || button->defaultAction()->icon().isNull()) &&
                 button->icon().cacheKey() != icon.cacheKey())
            button->setIcon(icon);
    }
}

// Takes over the left press on the chevron and swallows it, so the tool bar's own extension does
// not open. The second press of a quick pair arrives as a double click and is treated alike. With
// nothing to list no menu opens, but the press is still consumed.
bool TSectionCommandBar::eventFilter(QObject* watched, QEvent* event)
{
    const auto* chevron = qobject_cast<QToolButton*>(watched);
    if (chevron && chevron->parentWidget() == FToolBar &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        FillOverflowMenu();
        if (!FOverflowMenu->isEmpty())
            FOverflowMenu->popup(chevron->mapToGlobal(QPoint(0, chevron->height())));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TSectionCommandBar::FillOverflowMenu()
{
    // clear removes actions but not child menus, so submenus owned by the overflow menu are
    // deleted first. Menus that belong to another parent are not touched.
    for (QMenu* stale : FOverflowMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete stale;
    FOverflowMenu->clear();
    // In the bar's order: the buttons the layout left out, a drop-down as a submenu of its commands under its
    // caption; QMenu drops the dividers that divide nothing.
    for (QAction* item : FToolBar->actions())
    {
        // An invisible action was hidden on purpose, as by HideUnboundButtons, and is not listed.
        // A visible action whose button is hidden is one the layout had no room for.
        if (!item->isVisible())
            continue;
        if (item->isSeparator())
        {
            FOverflowMenu->addSeparator();
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(item));
        if (!button || !button->isHidden())
            continue;
        QAction* command = button->defaultAction();
        // The action itself is listed when it carries the menu or the button has none, so its
        // state stays live. A menu set on the button alone is unknown to the action and gets an
        // entry made here, with the button's face and enabled state of this moment.
        if (command && (command->menu() || !button->menu()))
            FOverflowMenu->addAction(command);
        else if (QMenu* menu = button->menu())
        {
            auto* entry = new QAction(button->icon(), button->text(), FOverflowMenu);
            entry->setMenu(menu);
            entry->setEnabled(button->isEnabled());
            FOverflowMenu->addAction(entry);
        }
    }
}

// FIcons is recoloured here because ApplyLook looks after FImages only.
void TSectionCommandBar::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
    {
        if (FIcons)
            SyncSvgCollectionColor(FIcons);
        ApplyLook();
    }
}

void TSectionCommandBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    ApplyLook();
}

#include "moc_Shell.CommandBar.cpp"
