#include "DialogPreferences.h"

#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Options.Frame.h"

#include "Appearance.Manager.h"
#include "Appearance.Options.Frame.h"
#include "AutoUpdate.Manager.h"
#include "AutoUpdate.Options.Frame.h"
#include "Common.Controls.h"
#include "Common.EventBoundary.h"
#include "Common.Features.h"
#include "Common.Prompts.h"
#include "ComputerList.Options.Frame.h"
#include "ComputerList.Settings.h"
#include "Directory.Manager.h"
#include "FluentSidebar.h"
#include "General.Manager.h"
#include "General.Options.Frame.h"
#include "Graph.Options.Frame.h"
#include "LangChanger.h"
#include "Logging.Manager.h"
#include "Logging.Options.Frame.h"
#include "Network.Options.Frame.h"
#include "ProgressBar.Manager.h"
#include "ProgressBar.Options.Frame.h"
#include "SVGIconImageCollection.h"
#include "Settings.Manager.h"
#include "Shell.Icons.h"
#include "Shell.Manager.h"
#include "Shell.Options.Frame.h"
#include "WTS.KPI.Options.Frame.h"
#include "WTS.Options.Frame.h"
#include "WTSGraph.Options.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace DialogPreferencesUnit
{
const QString DefaultsSection = QStringLiteral("Defaults");

TWTSOptions StoredLiveViewOptions()
{
    TWTSOptions options;
    if (SettingsManager().Initialized() && SettingsManager().Storage())
        options.LoadFromStorage(*SettingsManager().Storage(), DefaultsSection);
    return options;
}

struct TPageEntry
{
    TPreferencesPage Page;
    const char* Caption;
    const char* IconName;
};

// The pages in rail order; a page joins with its subsystem.
const TPageEntry Pages[] = {
    {ppGeneral, LANG_TEXT("General"), "general"},
    {ppNetwork, LANG_TEXT("Network"), "connected"},
    {ppComputerList, LANG_TEXT("Computer list"), "computer-list"},
    {ppTerminalServices, LANG_TEXT("Terminal Services"), "terminal-services"},
    {ppAppearance, LANG_TEXT("Appearance"), "appearance"},
    {ppUpdates, LANG_TEXT("Software updates"), "updates"},
    {ppLogging, LANG_TEXT("Logging"), "logging"},
    {ppCharts, LANG_TEXT("Charts"), "graphs"},
    {ppCommandPalette, LANG_TEXT("Command palette"), "command-palette"},
};

void TranslatePage(QWidget* page)
{
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateComponent(page);
}
} // namespace DialogPreferencesUnit

using namespace DialogPreferencesUnit;

TdlgPreferences::TdlgPreferences(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgPreferences"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Preferences")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    FIcons = new TSVGIconImageCollection(this);
    FIcons->setObjectName(QStringLiteral("SVGIconImageCollection1"));
    QStringList iconNames;
    for (const TPageEntry& entry : Pages)
        iconNames << QString::fromLatin1(entry.IconName);
    AddShellIcons(*FIcons, iconNames << QStringLiteral("header"));

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFixedHeight(64);
    FHeaderImage = new QLabel(header);
    FHeaderImage->setObjectName(QStringLiteral("imgHeader"));
    FHeaderImage->setFixedSize(32, 32);
    auto* title = new QLabel(TLangChanger::T(QStringLiteral("Preferences")), header);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(TLangChanger::T(QStringLiteral("Application settings")), header);
    subtitle->setObjectName(QStringLiteral("lblSubtitle"));
    StyleHintLabel(subtitle, 0, false);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 8);
    headerLayout->addWidget(FHeaderImage);
    headerLayout->addSpacing(12);
    headerLayout->addLayout(titles, 1);

    FSidebar = new TFluentSidebar(this);
    FSidebar->setObjectName(QStringLiteral("sidebarNav"));
    FSidebar->SetUseSelectedIcon(false);
    FSidebar->SetShowToggleButton(false);
    FSidebar->SetOpenedWidth(205);
    FSidebar->SetImageCollection(FIcons);
    FSidebar->BeginUpdate();
    for (const TPageEntry& entry : Pages)
    {
        TFluentSidebarItem* item = FSidebar->Items().AddSection(QString::fromLatin1(entry.Caption));
        item->SetImageName(QString::fromLatin1(entry.IconName));
        item->SetTag(entry.Page);
    }
    FSidebar->EndUpdate();
    FSidebar->SetSelectedIndex(0);
    FSidebar->OnSelectSection = [this](TFluentSidebar*, TFluentSidebarItem* item) { sidebarNavSelectSection(item); };

    FCards = new QStackedWidget(this);
    FCards->setObjectName(QStringLiteral("cpOptions"));

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    FOKBtn = new QPushButton(TLangChanger::T(QStringLiteral("OK")), buttons);
    FOKBtn->setObjectName(QStringLiteral("OKBtn"));
    FOKBtn->setDefault(true);
    FCancelBtn = new QPushButton(TLangChanger::T(QStringLiteral("Cancel")), buttons);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Saving writes the options file: a failure is reported, not thrown through the dispatch.
    connect(FOKBtn, &QPushButton::clicked, this, Guarded(this, [this] { OKBtnClick(); }));
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(FOKBtn);
    buttonsLayout->addWidget(FCancelBtn);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(FSidebar);
    body->addWidget(FCards, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // FormCreate: the icon colour, the rail's captions, the pages and their values.
    FIcons->SetOpacity(200);
    SyncSvgCollectionColor(FIcons);
    FHeaderImage->setPixmap(FIcons->Icon(QStringLiteral("header")).pixmap(32, 32));
    TranslateSidebar();
    CreatePages();
    LoadPages();
    setFixedSize(700, 580);
}

TdlgPreferences::~TdlgPreferences()
{
    FDestroying = true;
}

void TdlgPreferences::TranslateSidebar()
{
    for (const TPageEntry& entry : Pages)
        if (TFluentSidebarItem* item = FSidebar->FindItemByTag(entry.Page))
            item->SetCaption(TLangChanger::T(QString::fromLatin1(entry.Caption)));
    FCards->setCurrentIndex(0);
}

QWidget* TdlgPreferences::AddCard(int page)
{
    auto* card = new QWidget(FCards);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    FCards->addWidget(card);
    FCardByPage.insert(page, card);
    return card;
}

void TdlgPreferences::HostFrame(QWidget* page, QWidget* parent)
{
    if (qobject_cast<QTabWidget*>(page))
        parent->layout()->addWidget(page);
    else
    {
        // A page that does not fill its card scrolls vertically inside it.
        auto* scroll = new QScrollArea(parent);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        // The page shows on its card's own background.
        page->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        parent->layout()->addWidget(scroll);
    }
    TranslatePage(page);
}

void TdlgPreferences::CreatePages()
{
    // Cards in rail order, so the stacked index follows the rail.
    QHash<int, QWidget*> cards;
    for (const TPageEntry& entry : Pages)
        cards.insert(entry.Page, AddCard(entry.Page));
    cards[ppGeneral]->setObjectName(QStringLiteral("crdGeneral"));
    cards[ppNetwork]->setObjectName(QStringLiteral("crdNetwork"));
    cards[ppComputerList]->setObjectName(QStringLiteral("crdComputerlist"));
    cards[ppTerminalServices]->setObjectName(QStringLiteral("crdAction"));
    cards[ppAppearance]->setObjectName(QStringLiteral("crdAppearance"));
    cards[ppLogging]->setObjectName(QStringLiteral("crdLogging"));
    cards[ppUpdates]->setObjectName(QStringLiteral("crdUpdates"));
    cards[ppCommandPalette]->setObjectName(QStringLiteral("crdCommandPalette"));

    FGeneralFrame = new TGeneralOptionsFrame;
    HostFrame(FGeneralFrame, cards[ppGeneral]);
    FComputerListFrame = new TComputerListOptionsFrame;
    HostFrame(FComputerListFrame, cards[ppComputerList]);
    FWTSFrame = new TWTSOptionsFrame;
    // The general tab, the charts and the summary cards stay; the chart and card pages fill the last two.
    for (int i = FWTSFrame->PageControl()->count() - 1; i > 1; --i)
        if (FWTSFrame->PageControl()->widget(i) != FWTSFrame->SummaryCardsSheet())
            FWTSFrame->PageControl()->removeTab(i);
    FKPIFrame = new TWTSKPIOptionsFrame;
    if (!FWTSFrame->SummaryCardsSheet()->layout())
        FWTSFrame->SummaryCardsSheet()->setLayout(new QVBoxLayout);
    FWTSFrame->SummaryCardsSheet()->layout()->addWidget(FKPIFrame);
    HostFrame(FWTSFrame, cards[ppTerminalServices]);

    FAppearancePageControl = new QTabWidget;
    FAppearancePageControl->setObjectName(QStringLiteral("pcAppearance"));
    HostFrame(FAppearancePageControl, cards[ppAppearance]);
    auto* themeTab = new QWidget;
    themeTab->setLayout(new QVBoxLayout);
    auto* dataDisplayTab = new QWidget;
    dataDisplayTab->setLayout(new QVBoxLayout);
    auto* sidebarTab = new QWidget;
    sidebarTab->setLayout(new QVBoxLayout);
    FAppearancePageControl->addTab(themeTab, TLangChanger::T(QStringLiteral("Theme")));
    FAppearancePageControl->addTab(dataDisplayTab, TLangChanger::T(QStringLiteral("Data display")));
    FAppearancePageControl->addTab(sidebarTab, TLangChanger::T(QStringLiteral("Sidebar")));
    FAppearanceFrame = new TAppearanceOptionsFrame;
    HostFrame(FAppearanceFrame, themeTab);
    FProgressBarFrame = new TProgressBarOptionsFrame;
    HostFrame(FProgressBarFrame, dataDisplayTab);
    FShellFrame = new TShellOptionsFrame;
    HostFrame(FShellFrame, sidebarTab);

    FLoggingFrame = new TLoggingOptionsFrame;
    HostFrame(FLoggingFrame, cards[ppLogging]);
    cards[ppCharts]->setObjectName(QStringLiteral("crdGraphs"));
    FGraphFrame = new TGraphOptionsFrame;
    HostFrame(FGraphFrame, cards[ppCharts]);
    FNetworkFrame = new TNetworkOptionsFrame;
    HostFrame(FNetworkFrame, cards[ppNetwork]);
    FAutoUpdateFrame = new TAutoUpdateOptionsFrame;
    HostFrame(FAutoUpdateFrame, cards[ppUpdates]);
    FPaletteFrame = new TPaletteOptionsFrame;
    HostFrame(FPaletteFrame, cards[ppCommandPalette]);
}

void TdlgPreferences::LoadPages()
{
    const TGeneralOptions general = GeneralManager().GetOptions();
    FGeneralFrame->LoadFromOptions(general);
    FNetworkFrame->LoadFromOptions(general);
    FNetworkFrame->LoadFromOptions(GetDirectoryManager().GetOptions());
    FComputerListFrame->LoadFromOptions(ComputerListManager().GetOptions());
    FWTSFrame->LoadFromOptions(StoredLiveViewOptions());
    FWTSFrame->LoadFromOptions(WTSGraphManagerInstance().GetOptions());
    FKPIFrame->LoadFromOptions(KPIOptionsManagerInstance().GetOptions());
    FShellFrame->LoadFromOptions(ShellManager().GetOptions());
    // A choice made in the View menu shows here.
    AppearanceManager().UpdateFromMenuManager();
    FAppearanceFrame->LoadFromOptions(AppearanceManager().GetOptions());
    FLoggingFrame->LoadFromOptions(LoggingManager().GetOptions());
    FAutoUpdateFrame->LoadFromOptions(AutoUpdateManager().GetOptions());
    FGraphFrame->LoadFromOptions(GraphManagerInstance().GetOptions());
    FProgressBarFrame->LoadFromOptions(ProgressBarManagerInstance().GetOptions());
    FPaletteFrame->LoadFromOptions(GetPaletteManager().GetOptions());
}

void TdlgPreferences::SavePages()
{
    TGeneralOptions general = GeneralManager().GetOptions();
    FGeneralFrame->SaveToOptions(general);
    FNetworkFrame->SaveToOptions(general);
    GeneralManager().ApplyOptions(general);

    TDirectoryOptions directory = GetDirectoryManager().GetOptions();
    FNetworkFrame->SaveToOptions(directory);
    GetDirectoryManager().ApplyOptions(directory);

    TComputerListOptions computerList = ComputerListManager().GetOptions();
    FComputerListFrame->SaveToOptions(computerList);
    ComputerListManager().ApplyOptions(computerList);

    TGraphOptionsTime charts = GraphManagerInstance().GetOptions();
    FGraphFrame->SaveToOptions(charts);
    GraphManagerInstance().ApplyOptions(charts);

    TWTSGraphOptions liveCharts = WTSGraphManagerInstance().GetOptions();
    FWTSFrame->SaveToOptions(liveCharts);
    WTSGraphManagerInstance().ApplyOptions(liveCharts);

    TWTSKPIOptions cards = KPIOptionsManagerInstance().GetOptions();
    FKPIFrame->SaveToOptions(cards);
    KPIOptionsManagerInstance().ApplyOptions(cards);
    TProgressBarOptions cellBars = ProgressBarManagerInstance().GetOptions();
    FProgressBarFrame->SaveToOptions(cellBars);
    ProgressBarManagerInstance().ApplyOptions(cellBars);

    TShellOptions shell = ShellManager().GetOptions();
    FShellFrame->SaveToOptions(shell);
    ShellManager().ApplyOptions(shell);

    TAppearanceSettings appearance = AppearanceManager().GetOptions();
    FAppearanceFrame->SaveToOptions(appearance);
    AppearanceManager().ApplyOptions(appearance);

    TLoggingOptions logging = LoggingManager().GetOptions();
    FLoggingFrame->SaveToOptions(logging);
    LoggingManager().ApplyOptions(logging);

    // Applying reschedules the checks.
    TAutoUpdateOptions updates = AutoUpdateManager().GetOptions();
    FAutoUpdateFrame->SaveToOptions(updates);
    AutoUpdateManager().ApplyOptions(updates);
    TPaletteOptions palette = GetPaletteManager().GetOptions();
    FPaletteFrame->SaveToOptions(palette);
    GetPaletteManager().ApplyOptions(palette);

    // Every feature's options into the storage, from the one list the start-up load and the final save walk too,
    // then one write of the file.
    TSettingsManager& settings = SettingsManager();
    if (!settings.Initialized() || !settings.Storage())
        return;
    ISettingsStorage& storage = *settings.Storage();
    // The live-view options have no manager: read from "Defaults", changed by the page, written back.
    TWTSOptions live = StoredLiveViewOptions();
    FWTSFrame->SaveToOptions(live);
    live.SaveToStorage(storage, DefaultsSection);
    SaveWindowFeatureOptions(storage);
    settings.Flush();
}

void TdlgPreferences::ShowValidationError(const QString& message)
{
    ShowMessagePrompt(TMessageKind::mkError, windowTitle(), message, pbOK);
}

void TdlgPreferences::OKBtnClick()
{
    QString message;
    if (!FNetworkFrame->Validate(message) || !FWTSFrame->Validate(message))
    {
        ShowValidationError(message);
        return;
    }
    if (!FPaletteFrame->Validate(message))
    {
        ShowPage(ppCommandPalette);
        ShowValidationError(message);
        return;
    }
    SavePages();
    accept();
}

void TdlgPreferences::reject()
{
    // The cell-bar page previews in the shared renderer; without OK the stored look comes back.
    TProgressBarOptionsFrame::RestoreRenderer();
    QDialog::reject();
}

void TdlgPreferences::ShowPage(int page)
{
    TFluentSidebarItem* item = FSidebar->FindItemByTag(page);
    if (!item || !FCardByPage.contains(page))
        return;
    FSidebar->SetSelectedItem(item);
    FCards->setCurrentWidget(FCardByPage.value(page));
}

int TdlgPreferences::CurrentPage() const
{
    return FCardByPage.key(FCards->currentWidget(), -1);
}

void TdlgPreferences::sidebarNavSelectSection(TFluentSidebarItem* item)
{
    if (item && FCardByPage.contains(item->Tag()))
        FCards->setCurrentWidget(FCardByPage.value(item->Tag()));
}

void TdlgPreferences::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !FDestroying)
    {
        SyncSvgCollectionColor(FIcons);
        FHeaderImage->setPixmap(FIcons->Icon(QStringLiteral("header")).pixmap(32, 32));
    }
}

void ShowPreferences(int page, QWidget* owner)
{
    TdlgPreferences dialog(owner);
    LocalizeForm(&dialog);
    dialog.ShowPage(page);
    dialog.exec();
}

#include "moc_DialogPreferences.cpp"
