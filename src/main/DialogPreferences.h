// The modal Preferences dialog: a rail of pages on the left, one card per page on the right. It owns no
// option and no page of its own: the program's features (Common.Features.h) put their frames on its cards,
// fill them when it opens, are validated and applied in the order of the feature list on OK, after which
// every feature's options are written and "options.ini" once; Cancel drops everything.
#pragma once

#include "Common.Features.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class TFluentSidebar;
class TFluentSidebarItem;
class TGraphOptionsFrame;
class TProgressBarOptionsFrame;
class TSVGIconImageCollection;

class TdlgPreferences : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgPreferences(QWidget* owner = nullptr);
    ~TdlgPreferences() override;

    // Selects the rail item tagged with the page number and shows its card; nothing for an unknown page.
    void ShowPage(int page);
    int CurrentPage() const;
    TFluentSidebar* Sidebar() const { return FSidebar; }

    void OKBtnClick();
    void reject() override;
    TGraphOptionsFrame* GraphFrame() const;
    TProgressBarOptionsFrame* ProgressBarFrame() const;
    QTabWidget* AppearancePageControl() const { return FAppearancePageControl; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void TranslateSidebar();
    void CreatePages();
    void HostFrame(QWidget* page, QWidget* parent);
    // The card of a page, or the tab of that page's tab control named by its English caption.
    QWidget* FrameParent(int page, const char* tab);
    QWidget* AddCard(int page);
    void LoadPages();
    void SavePages();
    void sidebarNavSelectSection(TFluentSidebarItem* item);
    void ShowValidationError(const QString& message);

    TSVGIconImageCollection* FIcons;
    QLabel* FHeaderImage;
    TFluentSidebar* FSidebar;
    QStackedWidget* FCards;
    QHash<int, QWidget*> FCardByPage;
    QPushButton* FOKBtn;
    QPushButton* FCancelBtn;
    QTabWidget* FAppearancePageControl = nullptr;
    // The features' parts, in the order of the feature list: loaded, validated and applied in that order.
    std::vector<std::unique_ptr<TFeaturePreferences>> FParts;
    bool FDestroying = false;
};

// Opens the dialog modally on a page (-1 or an unknown number: the first page) and frees it afterwards;
// the caller refreshes what depends on the options whatever the outcome.
void ShowPreferences(int page, QWidget* owner = nullptr);
