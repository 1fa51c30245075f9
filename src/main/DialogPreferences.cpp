/*
 * Builds the window around the Pages table: icons, rail items and cards come from the same rows,
 * and the page number joins them as the rail item's tag and the key of FCardByPage. The
 * constructor makes the widgets, then CreatePages collects the features' frames and keeps their
 * parts in FParts, and LoadPages fills them, so cards must exist before frames and frames before
 * values. On OK the parts are validated until one fails, and SavePages runs when none did;
 * cancelling goes through reject, where the parts discard.
 */
#include "DialogPreferences.h"

#include "Common.Controls.h"
#include "Common.EventBoundary.h"
#include "Common.Features.h"
#include "Common.Prompts.h"
#include "FluentSidebar.h"
#include "Graph.Options.Frame.h"
#include "LangChanger.h"
#include "ProgressBar.Options.Frame.h"
#include "SVGIconImageCollection.h"
#include "Settings.Manager.h"
#include "Shell.Icons.h"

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
// Captions stay in the source language here and are translated where they are shown. The row order
// is the order of the rail and of the card stack.
struct TPageEntry
{
    TPreferencesPage Page;
    const char* Caption;
    const char* IconName;
    const char* CardName;
};

// The pages in rail order; a page joins with its subsystem.
const TPageEntry Pages[] = {
    {ppGeneral, LANG_TEXT("General"), "general", "crdGeneral"},
    {ppNetwork, LANG_TEXT("Network"), "connected", "crdNetwork"},
    {ppComputerList, LANG_TEXT("Computer list"), "computer-list", "crdComputerlist"},
    {ppTerminalServices, LANG_TEXT("Terminal Services"), "terminal-services", "crdAction"},
    {ppAppearance, LANG_TEXT("Appearance"), "appearance", "crdAppearance"},
    {ppUpdates, LANG_TEXT("Software updates"), "updates", "crdUpdates"},
    {ppLogging, LANG_TEXT("Logging"), "logging", "crdLogging"},
    {ppCharts, LANG_TEXT("Charts"), "graphs", "crdGraphs"},
    {ppCommandPalette, LANG_TEXT("Command palette"), "command-palette", "crdCommandPalette"},
};

// The Appearance card holds a tab control whose tabs the features fill, in this order.
const char* const AppearanceTabs[] = {LANG_TEXT("Theme"), LANG_TEXT("Data display"), LANG_TEXT("Sidebar")};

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
    // Scaled from the inherited font, so a 9 point font gives a 13.5 point title.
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
    // Attached after the first selection, so that selection does not call the handler while there
    // are no cards yet.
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
    // The colour comes before the header picture, because the pixmap is a finished copy that does
    // not follow later colour changes; changeEvent renews it in the same order.
    SyncSvgCollectionColor(FIcons);
    FHeaderImage->setPixmap(FIcons->Icon(QStringLiteral("header")).pixmap(32, 32));
    TranslateSidebar();
    CreatePages();
    LoadPages();
    setFixedSize(700, 580);
}

// The flag keeps changeEvent from redrawing icons while the members are destroyed. FParts goes
// before the base class deletes the child widgets, so the parts end while the cards still exist.
TdlgPreferences::~TdlgPreferences()
{
    FDestroying = true;
}

// Translates the table's captions, not those on the rail, so a repeated run starts from the source
// text again.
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

// Puts a frame into its parent's layout, so the parent must already have one; the dialog then owns
// the frame through its cards. A tab control goes in directly, because inside a scroll area its
// tabs would scroll away with the content.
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
        // setWidget takes ownership and turns the page's background filling on, so switching it
        // off has to come after this call.
        scroll->setWidget(page);
        // The page shows on its card's own background.
        page->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        parent->layout()->addWidget(scroll);
    }
    TranslatePage(page);
}

// Without a tab name the answer is the page's card, or null for a page that has none. A tab name
// is accepted for ppAppearance alone. On null, CreatePages falls back to the General card.
QWidget* TdlgPreferences::FrameParent(int page, const char* tab)
{
    QWidget* card = FCardByPage.value(page);
    if (!card || !tab)
        return card;
    if (page != ppAppearance)
        return nullptr;
    // Made on the first request for a tab, with all the sheets at once, so their order does not
    // depend on which feature asks first.
    if (!FAppearancePageControl)
    {
        FAppearancePageControl = new QTabWidget;
        FAppearancePageControl->setObjectName(QStringLiteral("pcAppearance"));
        HostFrame(FAppearancePageControl, card);
        for (const char* caption : AppearanceTabs)
        {
            auto* sheet = new QWidget;
            sheet->setLayout(new QVBoxLayout);
            // The tab's visible text changes with the language, so the search below compares this
            // untranslated copy: "Data display" finds the second sheet in any language.
            sheet->setProperty("sourceCaption", QString::fromLatin1(caption));
            FAppearancePageControl->addTab(sheet, TLangChanger::T(QString::fromLatin1(caption)));
        }
    }
    for (int i = 0; i < FAppearancePageControl->count(); ++i)
        if (QWidget* sheet = FAppearancePageControl->widget(i);
            sheet->property("sourceCaption").toString() == QLatin1String(tab))
            return sheet;
    return nullptr;
}

// The first card added becomes the stack's current one, which matches the rail's selected index 0.
// The features come second, since FrameParent looks up the cards.
void TdlgPreferences::CreatePages()
{
    // Cards in rail order, so the stacked index follows the rail.
    for (const TPageEntry& entry : Pages)
        AddCard(entry.Page)->setObjectName(QString::fromLatin1(entry.CardName));

    for (const std::unique_ptr<TWindowFeature>& feature : WindowFeatures())
    {
        std::unique_ptr<TFeaturePreferences> part = feature->CreatePreferences();
        if (!part)
            continue;
        for (const TFeaturePreferences::TFrame& frame : part->CreateFrames())
        {
            QWidget* parent = FrameParent(frame.Page, frame.Tab);
            if (!parent)
                parent = FCardByPage.value(ppGeneral);
            HostFrame(frame.Widget, parent);
        }
        // Kept as long as the dialog, because loading, validation, applying and discarding all go
        // through the part.
        FParts.push_back(std::move(part));
    }
}

void TdlgPreferences::LoadPages()
{
    for (const std::unique_ptr<TFeaturePreferences>& part : FParts)
        part->Load();
}

void TdlgPreferences::SavePages()
{
    for (const std::unique_ptr<TFeaturePreferences>& part : FParts)
        part->Apply();

    // Every feature's options into the storage, from the one list the start-up load and the final save walk too,
    // then one write of the file.
    TSettingsManager& settings = SettingsManager();
    // Without an initialised settings manager or a storage the parts have still applied their
    // values, but nothing is written here.
    if (!settings.Initialized() || !settings.Storage())
        return;
    SaveWindowFeatureOptions(*settings.Storage());
    settings.Flush();
}

// The search goes through all levels, so it finds the frame inside its scroll area or tab; null
// when no feature has supplied one.
TGraphOptionsFrame* TdlgPreferences::GraphFrame() const
{
    return findChild<TGraphOptionsFrame*>();
}

TProgressBarOptionsFrame* TdlgPreferences::ProgressBarFrame() const
{
    return findChild<TProgressBarOptionsFrame*>();
}

void TdlgPreferences::ShowValidationError(const QString& message)
{
    ShowMessagePrompt(TMessageKind::mkError, windowTitle(), message, pbOK);
}

// Validation of all parts ends before the first Apply, so a refused value on a late page leaves
// the earlier pages unapplied too. The first failing part stops the check, and the dialog stays
// open.
void TdlgPreferences::OKBtnClick()
{
    for (const std::unique_ptr<TFeaturePreferences>& part : FParts)
    {
        QString message;
        // Stays -1 when the part names no page; the message then appears over the page in view.
        int page = -1;
        if (!part->Validate(message, page))
        {
            if (page >= 0)
                ShowPage(page);
            ShowValidationError(message);
            return;
        }
    }
    SavePages();
    accept();
}

// Escape and the window's close button arrive here as well as Cancel. The parts discard before the
// base class closes the dialog; accept does not pass this way.
void TdlgPreferences::reject()
{
    for (const std::unique_ptr<TFeaturePreferences>& part : FParts)
        part->Discard();
    QDialog::reject();
}

void TdlgPreferences::ShowPage(int page)
{
    TFluentSidebarItem* item = FSidebar->FindItemByTag(page);
    // Both the rail item and the card must exist, so a request cannot move one side without the
    // other.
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

// The header label holds a pixmap and not the icon, so after a palette change it is drawn again
// once FIcons has the new colour.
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
    // Chosen before exec, which returns only when the dialog has closed.
    dialog.ShowPage(page);
    dialog.exec();
}

#include "moc_DialogPreferences.cpp"
