/*
 * Builds a page with a list selector, a size selector, a card table and a restore button, and
 * edits its own copy of the options through one shared TGraphKPICardsPage. LoadFromOptions has to
 * run first, since it fills both the copy and the list selector. Switching lists saves the table
 * into the list being left before the next one is loaded, and SaveToOptions saves the list on show
 * before it hands the copy out.
 */
#include "WTS.KPI.Options.Frame.h"

#include "Graph.KPI.CardsPage.h"
#include "LangChanger.h"
#include "Settings.TableFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TWTSKPIOptionsFrame::TWTSKPIOptionsFrame(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("WTSKPIOptionsFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pnlSize = new QWidget(this);
    pnlSize->setObjectName(QStringLiteral("pnlSize"));
    auto* sizeRow = new QHBoxLayout(pnlSize);
    sizeRow->setContentsMargins(8, 4, 8, 4);
    FlblScope = new QLabel(TLangChanger::T(QStringLiteral("Cards for")), pnlSize);
    FlblScope->setObjectName(QStringLiteral("lblScope"));
    FcbScope = new QComboBox(pnlSize);
    FcbScope->setObjectName(QStringLiteral("cbScope"));
    FcbScope->setMinimumWidth(130);
    FlblSize = new QLabel(TLangChanger::T(QStringLiteral("Card size")), pnlSize);
    FlblSize->setObjectName(QStringLiteral("lblSize"));
    FcbSize = new QComboBox(pnlSize);
    FcbSize->setObjectName(QStringLiteral("cbSize"));
    FcbSize->setMinimumWidth(140);
    sizeRow->addWidget(FlblScope);
    sizeRow->addWidget(FcbScope);
    sizeRow->addSpacing(8);
    sizeRow->addWidget(FlblSize);
    sizeRow->addWidget(FcbSize);
    sizeRow->addStretch();
    layout->addWidget(pnlSize);

    FTable = new TSettingsTableFrame(this);
    layout->addWidget(FTable, 1);

    auto* pnlRestoreAll = new QWidget(this);
    pnlRestoreAll->setObjectName(QStringLiteral("pnlRestoreAll"));
    auto* restoreRow = new QHBoxLayout(pnlRestoreAll);
    restoreRow->setContentsMargins(0, 6, 8, 6);
    FbtnRestoreAll = new QPushButton(TLangChanger::T(QStringLiteral("Restore all lists")), pnlRestoreAll);
    FbtnRestoreAll->setObjectName(QStringLiteral("btnRestoreAll"));
    FbtnRestoreAll->setMinimumWidth(130);
    restoreRow->addStretch();
    restoreRow->addWidget(FbtnRestoreAll);
    layout->addWidget(pnlRestoreAll);

    // The page works on the table and the size box, so both must exist by now. The scope handler
    // below uses FPage, so it is connected afterwards.
    FPage = std::make_unique<TGraphKPICardsPage>(FTable, FcbSize, nullptr, DefaultKPICardHeight());
    connect(FcbScope, &QComboBox::currentIndexChanged, this, [this] { cbScopeChange(); });
    connect(FbtnRestoreAll, &QPushButton::clicked, this, [this] { btnRestoreAllClick(); });
}

// Defined here because the unique_ptr needs the complete TGraphKPICardsPage to delete it, and the
// header only declares that class.
TWTSKPIOptionsFrame::~TWTSKPIOptionsFrame() = default;

void TWTSKPIOptionsFrame::LoadPage()
{
    FPage->Load(FOptions.Strip(FScope), KPICardDefsForScope(FScope));
}

void TWTSKPIOptionsFrame::LoadFromOptions(const TWTSKPIOptions& options)
{
    FOptions = options;
    FScope = TWTSKPIScope::ksServers;
    // Clearing and filling the combo box emits index changes. Without the flag cbScopeChange would
    // save the old table over the options just copied.
    FLoading = true;
    FcbScope->clear();
    for (TWTSKPIScope scope : KPIScopes)
        FcbScope->addItem(KPIScopeName(scope));
    // The combo index doubles as the scope's ordinal, so KPIScopes must run in enum order.
    FcbScope->setCurrentIndex(int(FScope));
    FLoading = false;
    LoadPage();
}

void TWTSKPIOptionsFrame::cbScopeChange()
{
    if (FLoading || FcbScope->currentIndex() < 0)
        return;
    // Save while FScope still names the list being left, or its edits would land in the new one.
    FPage->Save(FOptions.Strip(FScope));
    FScope = TWTSKPIScope(FcbScope->currentIndex());
    LoadPage();
}

void TWTSKPIOptionsFrame::btnRestoreAllClick()
{
    for (TWTSKPIScope scope : KPIScopes)
        FOptions.Strip(scope).SetCardDefaults(KPICardDefsForScope(scope), DefaultKPICardHeight());
    LoadPage();
}

void TWTSKPIOptionsFrame::SaveToOptions(TWTSKPIOptions& options)
{
    FPage->Save(FOptions.Strip(FScope));
    options = FOptions;
}
