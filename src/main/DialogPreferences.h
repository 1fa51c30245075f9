// The modal Preferences dialog: a rail of pages on the left, one card per page on the right. It owns no
// option: it copies every record into its pages when it opens, validates and writes them back in a
// fixed order on OK and writes "options.ini" once; Cancel drops everything. It lists the pages whose
// subsystems exist.
#pragma once

#include <QDialog>
#include <QHash>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class TAppearanceOptionsFrame;
class TAutoUpdateOptionsFrame;
class TComputerListOptionsFrame;
class TFluentSidebar;
class TFluentSidebarItem;
class TGeneralOptionsFrame;
class TGraphOptionsFrame;
class TProgressBarOptionsFrame;
class TLoggingOptionsFrame;
class TNetworkOptionsFrame;
class TSVGIconImageCollection;
class TShellOptionsFrame;
class TWTSKPIOptionsFrame;
class TPaletteOptionsFrame;
class TWTSOptionsFrame;

// Page numbers: the rail items' tags and the cards' keys.
enum TPreferencesPage
{
    ppGeneral = 0,
    ppNetwork = 1,
    ppComputerList = 2,
    ppTerminalServices = 3,
    ppAppearance = 4,
    ppUpdates = 5,
    ppLogging = 6,
    ppCharts = 7,
    ppCommandPalette = 8,
};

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
    TGraphOptionsFrame* GraphFrame() const { return FGraphFrame; }
    TProgressBarOptionsFrame* ProgressBarFrame() const { return FProgressBarFrame; }
    QTabWidget* AppearancePageControl() const { return FAppearancePageControl; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void TranslateSidebar();
    void CreatePages();
    void HostFrame(QWidget* page, QWidget* parent);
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
    TGeneralOptionsFrame* FGeneralFrame = nullptr;
    TNetworkOptionsFrame* FNetworkFrame = nullptr;
    TComputerListOptionsFrame* FComputerListFrame = nullptr;
    TAppearanceOptionsFrame* FAppearanceFrame = nullptr;
    TShellOptionsFrame* FShellFrame = nullptr;
    TLoggingOptionsFrame* FLoggingFrame = nullptr;
    TAutoUpdateOptionsFrame* FAutoUpdateFrame = nullptr;
    TWTSOptionsFrame* FWTSFrame = nullptr;
    TWTSKPIOptionsFrame* FKPIFrame = nullptr;
    TGraphOptionsFrame* FGraphFrame = nullptr;
    TProgressBarOptionsFrame* FProgressBarFrame = nullptr;
    TPaletteOptionsFrame* FPaletteFrame = nullptr;
    bool FDestroying = false;
};

// Opens the dialog modally on a page (-1 or an unknown number: the first page) and frees it afterwards;
// the caller refreshes what depends on the options whatever the outcome.
void ShowPreferences(int page, QWidget* owner = nullptr);
