// The command bar above each section: the section title, a row of buttons bound to the main window's
// actions (several grouped behind drop-down buttons), the computer-list toggle and, for the live
// sections, the inspector toggle on the right. The bar runs no command itself.
#pragma once

#include "LangChanger.h"

#include <QAction>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <span>

class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TSVGIconImageCollection;

// What every bar gets from the window.
struct TSectionBarSetup
{
    TSVGIconImageCollection* Images = nullptr; // icons of the buttons, by name
    QAction* ToggleComputerList = nullptr;
    QAction* ToggleInspector = nullptr;
    TSVGIconImageCollection* Icons = nullptr; // optional collection the bar tints itself
};

// Stands for a group of commands: no command of its own, its button opens the group's menu. Enabled
// exactly while one of its members is.
class TCommandFamilyAction : public QAction
{
    Q_OBJECT

public:
    TCommandFamilyAction(QObject* owner, const QList<QAction*>& commands);
    const QList<QPointer<QAction>>& Commands() const { return FCommands; }
    void UpdateFromMembers();

private:
    QList<QPointer<QAction>> FCommands;
};

enum class TBarButtonKind
{
    bkButton,   // a single command
    bkDropDown, // the whole face opens a menu
    bkCheck,    // a check button (the computer-list toggle)
    bkDivider,
};

// One entry of a bar's button row: design caption and icon name may be empty.
struct TBarButton
{
    const char* Name;
    TBarButtonKind Kind;
    const char* Caption = "";
    const char* Image = "";
};

class TSectionCommandBar : public QFrame, public ILanguageChangeAware
{
    Q_OBJECT

public:
    explicit TSectionCommandBar(QWidget* parent, const char* name, const char* title, bool live);

    void SetSectionTitleVisible(bool visible);
    void LanguageChanged() override;
    QToolButton* Button(const char* name) const;
    QLabel* TitleLabel() const { return FTitleLabel; }

protected:
    virtual void LocalizeCaptions() {}
    void BuildButtons(std::span<const TBarButton> buttons);
    void SetupBase(const TSectionBarSetup& setup);
    // Binds a command list (nullptr = separator) to a drop-down button and rebuilds its menu.
    void BindDropDown(QToolButton* button, QMenu* menu, const QList<QAction*>& commands);
    void BindCommand(const char* button, QAction* action);
    void BindMenu(const char* button, QMenu* menu);
    // Writes a translated caption when it differs; an empty one leaves the icon alone on the button.
    void SetCaption(const char* button, const char* caption);
    // Hides buttons with nothing bound and dividers with nothing to divide.
    void HideUnboundButtons();

    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyLook();
    // The buttons the bar has no room for, in its order, for its overflow chevron.
    void FillOverflowMenu();
    // Takes the buttons' own images from the collection again, in the style's text colour.
    void RefreshImages();
    void ApplyButtonStyle(QToolButton* button);

    QLabel* FTitleLabel = nullptr;
    QToolBar* FToolBar = nullptr;
    QToolBar* FInspectorBar = nullptr;
    QMenu* FOverflowMenu = nullptr;
    TSVGIconImageCollection* FImages = nullptr;
    TSVGIconImageCollection* FIcons = nullptr;
    QString FDesignTitle;
    bool FApplyingLook = false;
};
