/*
 * Keeps a list of filter conditions, the AND/OR operator that joins them and the IDs of the
 * presets switched on, and shows them as chips and checked preset buttons beside a quick-search
 * box. User actions change that state first; ApplyChanges() then rebuilds the chips and calls
 * OnFilterChanged, whose handler can read GetQuery() and GetQuickSearchText(). The counts to
 * display come back through UpdateFilterStatus(). Initialize() connects the fields provider and
 * the preset manager, and Finalize() cuts the callbacks again. Changes of caption, visibility or
 * width end in ArrangeToolbar(), which shares the width between search box, status and preset
 * buttons.
 */
#include "Filter.UI.Frame.h"

#include "Common.DpiUtils.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Filter.Overflow.h"
#include "Filter.Presets.IO.h"
#include "Filter.Presets.Manager.h"
#include "Filter.UI.Builder.h"
#include "Filter.UI.Chip.h"
#include "Filter.UI.Dropdown.h"
#include "Filter.UI.ManagePresets.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace FilterUIFrame
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

int S(int designPixels)
{
    return ScaleFromDesign(designPixels);
}

// Counted in characters, not pixels; a button's width is measured from the finished caption later.
constexpr int PresetCaptionLimit = 20;
const char* const PresetIDProperty = "presetID";

// A preset button's caption and tooltip: the name, shortened only where that makes the caption shorter ("..."
// takes three characters itself), with the description, or the whole name when shortened, as the tooltip.
std::pair<QString, QString> PresetCaption(const TFilterPreset& preset)
{
    const QString name = TFilterPresetsManager::GetLocalizedPresetName(preset.Name);
    // A name of 23 characters stays whole, as cutting it would give 20 + 3 = 23 again. One of 24
    // is cut to 23, and its tooltip then holds the name instead of the description.
    if (name.size() <= PresetCaptionLimit + 3)
        return {name, TFilterPresetsManager::GetLocalizedPresetDescription(preset.Description)};
    return {name.left(PresetCaptionLimit) + QStringLiteral("..."), name};
}

// The most preset buttons a bar makes: as many as fit, at their smallest, across the widest desktop a bar may be
// stretched over; the presets past them are in the overflow menu only. A list may hold hundreds of thousands of
// presets with a button, and a button each held the window's start for minutes.
size_t MostPresetButtons()
{
    constexpr int WidestDesktop = 2 * 7680;
    int width = WidestDesktop;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::max(width, screen->virtualGeometry().width());
    // Every preset button is at least S(24) wide, so this is an upper bound even without spacing.
    // Where S(24) is 24, it gives 15360 / 24 + 1 = 641 buttons. The inner max guards the division
    // against a scaled width of 0.
    return size_t(width / std::max(1, S(24))) + 1;
}

// The small glyphs of the bar, drawn in the text colour: a magnifier, a cross and a plus.
QIcon Glyph(QWidget* owner, char kind)
{
    // All coordinates derive from the size, so the glyphs scale with it. For size 16 the margin m
    // is 4 and the pen is 1.6 wide. The colour is baked into the pixmap, which is why
    // ApplyStyleColours() has to draw the icons again after a palette change.
    const int size = S(16);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor color = owner->palette().color(QPalette::WindowText);
    color.setAlpha(200);
    p.setPen(QPen(color, std::max(1.0, size / 10.0), Qt::SolidLine, Qt::RoundCap));
    const double m = size * 0.25;
    switch (kind)
    {
    case 's':
        p.drawEllipse(QRectF(m * 0.8, m * 0.8, size * 0.45, size * 0.45));
        p.drawLine(QPointF(size * 0.6, size * 0.6), QPointF(size - m * 0.8, size - m * 0.8));
        break;
    case 'x':
        p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
        p.drawLine(QPointF(size - m, m), QPointF(m, size - m));
        break;
    case '+':
        p.drawLine(QPointF(size / 2.0, m), QPointF(size / 2.0, size - m));
        p.drawLine(QPointF(m, size / 2.0), QPointF(size - m, size / 2.0));
        break;
    // Any other letter gives three horizontal lines, at 4, 8 and 12 for size 16. The presets
    // button relies on this with 'm'.
    default:
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(m, size * i / 4.0), QPointF(size - m, size * i / 4.0));
        break;
    }
    return QIcon(pixmap);
}

// The parent owns the button. Only the height is fixed here; callers set the width once the
// caption is known, and replace the text-beside-icon style where they need another.
QToolButton* FlatButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(S(24));
    return b;
}
} // namespace FilterUIFrame

// Builds the widgets hidden or empty, then connects them. ApplyStyleColours() and LocalizeUI()
// must come last: they touch nearly every widget made here, and LocalizeUI() also runs the preset,
// chip and toolbar layout code. No provider or manager is known yet, and those paths allow for
// that.
TFilterFrame::TFilterFrame(QWidget* owner) : QWidget(owner)
{
    using FilterUIFrame::S;
    setObjectName(QStringLiteral("FilterFrame"));
    auto* root = new QVBoxLayout(this);
    // The bar reports its minimum through minimumSizeHint(), so the layout must not enforce one of
    // its own from the buttons that happen to be visible.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->setContentsMargins(S(4), S(4), S(4), S(4));
    root->setSpacing(S(4));

    fpQuickFilters = new QWidget(this);
    fpQuickFilters->setObjectName(QStringLiteral("fpQuickFilters"));
    FToolbarLayout = new QHBoxLayout(fpQuickFilters);
    FToolbarLayout->setContentsMargins(0, S(2), 0, S(2));
    FToolbarLayout->setSpacing(S(4));

    edQuickSearch = new QLineEdit(fpQuickFilters);
    edQuickSearch->setObjectName(QStringLiteral("edQuickSearch"));
    edQuickSearch->setFixedHeight(S(24));
    FSearchGlyphAction = edQuickSearch->addAction(QIcon(), QLineEdit::LeadingPosition);
    FClearSearchAction = edQuickSearch->addAction(QIcon(), QLineEdit::TrailingPosition);
    FClearSearchAction->setVisible(false);
    FToolbarLayout->addWidget(edQuickSearch);

    sbAddFilter = FilterUIFrame::FlatButton(fpQuickFilters, "sbAddFilter");
    FToolbarLayout->addWidget(sbAddFilter);
    sbPresets = FilterUIFrame::FlatButton(fpQuickFilters, "sbPresets");
    sbPresets->setToolButtonStyle(Qt::ToolButtonIconOnly);
    sbPresets->setFixedWidth(S(24));
    FToolbarLayout->addWidget(sbPresets);
    sbClearFilters = FilterUIFrame::FlatButton(fpQuickFilters, "sbClearFilters");
    sbClearFilters->hide();
    sbClearFilters->setEnabled(false);
    FToolbarLayout->addWidget(sbClearFilters);
    lblStatus = new QLabel(fpQuickFilters);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setEnabled(false); // grey text
    lblStatus->setContentsMargins(S(4), 0, 0, 0);
    lblStatus->hide();
    FToolbarLayout->addWidget(lblStatus);
    // The stretch takes the spare width and keeps the overflow button at the right edge. It is a
    // layout item without a widget, which ArrangeToolbar() has to skip.
    FToolbarLayout->addStretch(1);
    FOverflowButton = FilterUIFrame::FlatButton(fpQuickFilters, "sbOverflow");
    FOverflowButton->setText(QStringLiteral("\u00BB"));
    FOverflowButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FOverflowButton->setFixedSize(S(25), S(24));
    FOverflowButton->hide();
    FToolbarLayout->addWidget(FOverflowButton);
    root->addWidget(fpQuickFilters);

    pnlFilterChips = new QWidget(this);
    pnlFilterChips->setObjectName(QStringLiteral("pnlFilterChips"));
    FChipsLayout = new QHBoxLayout(pnlFilterChips);
    FChipsLayout->setContentsMargins(0, S(2), 0, S(2));
    FChipsLayout->setSpacing(S(4));
    FLogicalOpLabel = new QLabel(pnlFilterChips);
    FLogicalOpLabel->setObjectName(QStringLiteral("lblLogicalOp"));
    FLogicalOpLabel->setCursor(Qt::PointingHandCursor);
    QFont underlined = FLogicalOpLabel->font();
    underlined.setUnderline(true);
    FLogicalOpLabel->setFont(underlined);
    FLogicalOpLabel->installEventFilter(this);
    FLogicalOpLabel->hide();
    FChipsLayout->addWidget(FLogicalOpLabel);
    // This stretch must remain the last item: RebuildChips() inserts each chip just before it,
    // which keeps the chips at the left and in order.
    FChipsLayout->addStretch(1);
    pnlFilterChips->hide();
    root->addWidget(pnlFilterChips);

    FOverflowMenu = new QMenu(this);
    FOverflowMenu->setObjectName(QStringLiteral("pmOverflow"));
    pmPresets = new QMenu(this);
    pmPresets->setObjectName(QStringLiteral("pmPresets"));
    tmrFilter = new QTimer(this);
    tmrFilter->setObjectName(QStringLiteral("tmrFilter"));
    // Single shot, so a pause in typing applies the filter once. Code that applies the filter at
    // once stops the timer first, or the same filter would be applied a second time.
    tmrFilter->setSingleShot(true);
    tmrFilter->setInterval(300);

    connect(edQuickSearch, &QLineEdit::textChanged, this, [this](const QString& text) { QuickSearchChanged(text); });
    edQuickSearch->installEventFilter(this);
    connect(FClearSearchAction, &QAction::triggered, this,
            [this]
            {
                // The flag keeps the textChanged handler from starting the timer, since the
                // cleared search is applied directly below.
                FUpdating = true;
                edQuickSearch->clear();
                FUpdating = false;
                FClearSearchAction->setVisible(false);
                tmrFilter->stop();
                ApplyChanges();
            });
    connect(tmrFilter, &QTimer::timeout, this, [this] { ApplyChanges(); });
    connect(sbAddFilter, &QToolButton::clicked, this, [this] { AddFilterClicked(); });
    connect(sbPresets, &QToolButton::clicked, this,
            [this]
            {
                // Built anew on each click, so check marks, captions and enabled items match the
                // present state.
                BuildPresetsMenu();
                pmPresets->popup(sbPresets->mapToGlobal(QPoint(0, sbPresets->height())));
            });
    connect(sbClearFilters, &QToolButton::clicked, this, [this] { ClearFilters(); });
    connect(FOverflowButton, &QToolButton::clicked, this, [this] { ShowOverflowMenu(); });
    ApplyStyleColours();
    LocalizeUI();
}

// Also called from changeEvent(). Setting the label's palette sends the change event to the label
// and not to the bar, so this does not call itself again.
void TFilterFrame::ApplyStyleColours()
{
    QPalette linkPalette = FLogicalOpLabel->palette();
    linkPalette.setColor(QPalette::WindowText, palette().color(QPalette::Link));
    FLogicalOpLabel->setPalette(linkPalette);
    FSearchGlyphAction->setIcon(FilterUIFrame::Glyph(this, 's'));
    FClearSearchAction->setIcon(FilterUIFrame::Glyph(this, 'x'));
    sbAddFilter->setIcon(FilterUIFrame::Glyph(this, '+'));
    sbPresets->setIcon(FilterUIFrame::Glyph(this, 'm'));
    sbClearFilters->setIcon(FilterUIFrame::Glyph(this, 'x'));
}

void TFilterFrame::changeEvent(QEvent* event)
{
    // The glyphs are drawn in the text colour of the style in use, the AND/OR switch in its link colour.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        ApplyStyleColours();
    QWidget::changeEvent(event);
}

TFilterFrame::~TFilterFrame()
{
    Finalize();
}

// Does nothing when already initialized; Finalize() must come first to connect another provider or
// manager. A null manager is allowed and leaves the bar without presets. The manager is not owned
// and must outlive the connection, because Finalize() writes to it.
void TFilterFrame::Initialize(IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets)
{
    if (FInitialized)
        return;
    FFieldsProvider = std::move(fields);
    FPresetsManager = presets;
    if (FPresetsManager)
    {
        if (!FPresetsManager->Initialized())
            FPresetsManager->Initialize();
        // The handler captures this bar, so it has to be removed before the bar goes away;
        // Finalize() does that, also from the destructor.
        FPresetsManager->OnPresetsChanged = [this](TFilterPresetsManager*) { RebuildPresetButtons(); };
    }
    pnlFilterChips->hide();
    RebuildPresetButtons();
    LocalizeUI();
    SubscribeLanguageChange(TLanguageChangeNotify(this, &TFilterFrame::LocalizeUI));
    FInitialized = true;
}

// May be called more than once, as the flag makes later calls return at once. It drops conditions
// and preset buttons without calling OnFilterChanged, so a handler is not run while the bar is
// being taken down.
void TFilterFrame::Finalize()
{
    if (!FInitialized)
        return;
    // The subscription is matched by the same object and method that Initialize() passed, so the
    // two calls must be changed together.
    UnsubscribeLanguageChange(TLanguageChangeNotify(this, &TFilterFrame::LocalizeUI));
    if (FPresetsManager)
        FPresetsManager->OnPresetsChanged = nullptr;
    FConditions.clear();
    for (QToolButton* b : FPresetButtons)
        delete b;
    FPresetButtons.clear();
    FPresetsManager = nullptr;
    FInitialized = false;
}

// Runs in the constructor, in Initialize() and on each language change. The captions must be set
// before RebuildPresetButtons(), which measures them to fix the button widths. The chips are
// rebuilt because their text comes from the fields provider.
void TFilterFrame::LocalizeUI()
{
    using FilterUIFrame::T;
    sbAddFilter->setText(T("Filter"));
    sbAddFilter->setToolTip(T("Add filter condition"));
    sbPresets->setToolTip(T("Presets..."));
    sbClearFilters->setText(T("Clear"));
    sbClearFilters->setToolTip(T("Clear all filters"));
    FOverflowButton->setToolTip(T("More commands"));
    if (FFieldsProvider)
        FFieldsProvider->LocalizeFields();
    SetEditHint(edQuickSearch, FFieldsProvider ? FFieldsProvider->GetQuickSearchHint() : T("Search..."), 0.62f);
    // The status was worded in the previous language and its counts are not stored, so it stays
    // empty until UpdateFilterStatus() is called again.
    SetStatusText(QString());
    RebuildPresetButtons();
    RebuildChips();
}

// --- State ---

TFilterQuery TFilterFrame::GetQuery() const
{
    // Empty conditions stay in FConditions but are left out here, so positions in the returned
    // query can differ from those in FConditions. The quick-search text is not part of the query.
    TFilterQuery query;
    query.LogicalOperator = FLogicalOperator;
    for (const TFilterCondition& c : FConditions)
        if (!c.IsEmpty())
            query.AddCondition(c);
    return query;
}

// Replaces the conditions and the operator but leaves the quick-search text alone. The preset
// marks are dropped, so marks to be kept must be set with MarkActivePresetIDsStr() after this
// call, not before it.
void TFilterFrame::SetQuery(const TFilterQuery& query)
{
    FUpdating = true;
    FConditions.clear();
    FActivePresetIDs.clear();
    FLogicalOperator = query.LogicalOperator;
    for (const TFilterCondition& c : query.Conditions)
        FConditions.append(c);
    FUpdating = false;
    SyncPresetButtons();
    ApplyChanges();
}

// Clears conditions, preset marks and search text as one change: FUpdating holds back the timer
// while the text is cleared, and a timer already running is stopped, so OnFilterChanged is called
// once, at the end.
void TFilterFrame::ClearFilters()
{
    FUpdating = true;
    edQuickSearch->clear();
    FClearSearchAction->setVisible(false);
    FConditions.clear();
    FActivePresetIDs.clear();
    FLogicalOperator = TFilterLogicalOperator::flAnd;
    SetStatusText(QString());
    FUpdating = false;
    tmrFilter->stop();
    SyncPresetButtons();
    ApplyChanges();
}

QString TFilterFrame::GetQuickSearchText() const
{
    return edQuickSearch->text();
}

// Sets the text without starting the timer or calling OnFilterChanged; the caller has to refresh
// its list itself. The clear action is set explicitly because setText() emits no textChanged when
// the text is the same.
void TFilterFrame::SetQuickSearchText(const QString& text)
{
    FUpdating = true;
    edQuickSearch->setText(text);
    FUpdating = false;
    FClearSearchAction->setVisible(!text.isEmpty());
}

bool TFilterFrame::HasActiveFilter() const
{
    return GetQuery().GetActiveConditionCount() > 0 || !edQuickSearch->text().isEmpty();
}

int TFilterFrame::GetActiveFilterCount() const
{
    // The search text counts as one filter, so two active conditions with a search text give 3.
    return GetQuery().GetActiveConditionCount() + (edQuickSearch->text().isEmpty() ? 0 : 1);
}

QString TFilterFrame::StatusText() const
{
    return FStatusText;
}

// To be called after the filter was applied, with the resulting counts. Without an active filter
// the status is removed, whatever the counts are.
void TFilterFrame::UpdateFilterStatus(int visibleCount, int totalCount)
{
    UpdateClearButton();
    SetStatusText(HasActiveFilter() ? Format(FilterUIFrame::T("Showing %d of %d"), {visibleCount, totalCount})
                                    : QString());
}

// FStatusText keeps the full text, while the label may hold a shortened one. The label's
// visibility has to be set before ArrangeToolbar(), which reserves room only for a visible status
// and puts the tooltip back if it shortens the text.
void TFilterFrame::SetStatusText(const QString& text)
{
    FStatusText = text;
    lblStatus->setText(text);
    lblStatus->setToolTip(QString());
    lblStatus->setVisible(!text.isEmpty());
    ArrangeToolbar();
}

void TFilterFrame::DoFilterChanged()
{
    if (OnFilterChanged)
        OnFilterChanged(this);
}

// The common end of most state changes. The operator falls back to AND once no condition is left,
// before the chips are rebuilt. OnFilterChanged comes last, so its handler finds the bar already
// consistent.
void TFilterFrame::ApplyChanges()
{
    if (GetQuery().IsEmpty())
        FLogicalOperator = TFilterLogicalOperator::flAnd;
    RebuildChips();
    UpdateClearButton();
    DoFilterChanged();
}

void TFilterFrame::UpdateClearButton()
{
    const bool active = HasActiveFilter();
    sbClearFilters->setEnabled(active);
    // isVisibleTo() asks for the button's state within its panel, so the comparison also holds
    // while the whole bar is hidden. Geometry is announced only on a real change, but the toolbar
    // is arranged in either case.
    if (sbClearFilters->isVisibleTo(fpQuickFilters) != active)
    {
        sbClearFilters->setVisible(active);
        updateGeometry(); // the bar's minimum width counts the button only while it shows
    }
    ArrangeToolbar();
}

// --- Quick search ---

void TFilterFrame::QuickSearchChanged(const QString& text)
{
    FClearSearchAction->setVisible(!text.isEmpty());
    // Changes made by the code itself set FUpdating and decide on their own when to apply.
    if (!FUpdating)
        tmrFilter->start(); // restarts: the filter applies 300 ms after the last keystroke
}

bool TFilterFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edQuickSearch && event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
        {
            // Enter applies the search at once and cancels the pending timer. The event is
            // consumed, so it does not reach the line edit or a parent's key handling.
            tmrFilter->stop();
            ApplyChanges();
            return true;
        }
        if (key == Qt::Key_Escape)
        {
            // Clearing by Escape goes through textChanged, so the filter follows 300 ms later. The
            // key is consumed even when the box is already empty.
            if (!edQuickSearch->text().isEmpty())
                edQuickSearch->clear();
            return true;
        }
    }
    if (watched == FLogicalOpLabel && event->type() == QEvent::MouseButtonRelease)
    {
        // The conditions are unchanged, so only the label is refreshed and the chips are kept. The
        // label shows from two conditions on, where the operator makes a difference.
        FLogicalOperator = FLogicalOperator == TFilterLogicalOperator::flAnd ? TFilterLogicalOperator::flOr
                                                                             : TFilterLogicalOperator::flAnd;
        UpdateLogicalOpLabel();
        DoFilterChanged();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Chips ---

void TFilterFrame::RebuildChips()
{
    using FilterUIFrame::S;
    // The chips are deleted at once, not later, so this must not run inside a chip's own event.
    // Only direct children are searched, and the label and the stretch stay in the layout.
    for (TModernFilterChip* chip : pnlFilterChips->findChildren<TModernFilterChip*>(Qt::FindDirectChildrenOnly))
        delete chip;
    int chips = 0;
    for (int i = 0; i < FConditions.size(); ++i)
    {
        const TFilterCondition& c = FConditions[i];
        if (c.IsEmpty())
            continue;
        auto* chip = new TModernFilterChip(pnlFilterChips);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        // Tag is the index in FConditions, not the chip's position. With three conditions of which
        // the second is empty, the two chips carry 0 and 2.
        chip->Tag = i;
        chip->SetText(FFieldsProvider ? FFieldsProvider->GetConditionDisplayText(c) : QString());
        chip->UpdateSize();
        // The bar rebuilds its chips in these handlers, so they run after the chip's own event returned.
        chip->OnRemove = [this](TModernFilterChip* sender)
        {
            const int index = sender->Tag;
            // The index is copied because the chip may be gone when the timer fires. Passing this
            // bar as the context drops the call if the bar is destroyed first.
            QTimer::singleShot(0, this, [this, index] { ChipRemoved(index); });
        };
        chip->OnChipClick = [this](TModernFilterChip* sender)
        {
            const int index = sender->Tag;
            // Becomes null if the chip is deleted before the deferred call; ChipClicked() then
            // opens the popup under the Filter button.
            QPointer<QWidget> anchor = sender;
            QTimer::singleShot(0, this, [this, index, anchor] { ChipClicked(index, anchor); });
        };
        FChipsLayout->insertWidget(FChipsLayout->count() - 1, chip);
        ++chips;
    }
    UpdateLogicalOpLabel();
    pnlFilterChips->setVisible(chips > 0);
}

void TFilterFrame::UpdateLogicalOpLabel()
{
    // Counts through GetQuery(), so empty conditions do not make the operator appear.
    const int count = GetQuery().Conditions.size();
    if (count < 2)
    {
        FLogicalOpLabel->hide();
        return;
    }
    FLogicalOpLabel->setText(FLogicalOperator == TFilterLogicalOperator::flOr ? FilterUIFrame::T("Any match")
                                                                              : FilterUIFrame::T("All match"));
    FLogicalOpLabel->show();
}

// The call arrives deferred, so the list may have changed and the index is checked again. The
// removed condition is kept as a copy to find the preset it came from, which is no longer fully
// applied and loses its mark.
void TFilterFrame::ChipRemoved(int index)
{
    if (index >= 0 && index < FConditions.size())
    {
        const TFilterCondition removed = FConditions.takeAt(index);
        ReleasePresetOfCondition(removed);
    }
    ApplyChanges();
}

void TFilterFrame::ChipClicked(int index, QWidget* anchor)
{
    // The popup edits a single condition; from two on, a click on any chip opens the builder with
    // the whole query.
    if (FConditions.size() >= 2)
    {
        OpenFilterBuilder();
        return;
    }
    if (index < 0 || index >= FConditions.size())
        return;
    TFilterCondition edited;
    const TDropdownResult result =
        ShowConditionDropdown(anchor ? anchor : sbAddFilter, FFieldsProvider, FConditions[index], edited);
    if (result == TDropdownResult::drAdvanced)
        OpenFilterBuilder();
    else if (result == TDropdownResult::drApply && !edited.IsEmpty() && index < FConditions.size())
    {
        // The list may have changed while the popup was open, hence the second index check above.
        // The old condition is copied before it is overwritten, because the preset is looked up by
        // the old values. Cancel, or an empty result, leaves everything as it was.
        const TFilterCondition old = FConditions[index];
        FConditions[index] = edited;
        ReleasePresetOfCondition(old);
        RebuildChips();
        DoFilterChanged();
    }
}

void TFilterFrame::AddFilterClicked()
{
    TFilterCondition added;
    const TDropdownResult result = ShowNewConditionDropdown(sbAddFilter, FFieldsProvider, added);
    if (result == TDropdownResult::drApply && !added.IsEmpty())
    {
        // Joins the existing conditions under the current operator. Active presets keep their
        // marks, since none of their conditions changed.
        FConditions.append(added);
        ApplyChanges();
    }
    else if (result == TDropdownResult::drAdvanced)
        OpenFilterBuilder();
}

void TFilterFrame::OpenFilterBuilder()
{
    // The builder works on a copy, so the bar is untouched unless it returns true. SetQuery() then
    // replaces all conditions and drops the preset marks, even if the query came back unchanged.
    TFilterQuery query = GetQuery();
    if (ShowFilterBuilder(query, FFieldsProvider, FPresetsManager, window()))
        SetQuery(query);
}

// --- Presets ---

int TFilterFrame::MeasureButtonWidth(const QToolButton* button) const
{
    using FilterUIFrame::S;
    if (button->text().isEmpty())
        return S(24);
    // Padding, text, and for a button showing its icon a gap and the icon. At scale 1, a 40 pixel
    // text with a 16 pixel icon gives 16 + 40 + 4 + 16 = 76. The style and text must therefore be
    // set before measuring.
    int width = S(16) + button->fontMetrics().horizontalAdvance(button->text());
    if (!button->icon().isNull() && button->toolButtonStyle() != Qt::ToolButtonTextOnly)
        width += S(4) + button->iconSize().width();
    return std::max(width, S(24));
}

void TFilterFrame::RebuildPresetButtons()
{
    // Deletes the buttons at once, so this must not be called from a preset button's own click
    // handler.
    for (QToolButton* b : FPresetButtons)
        delete b;
    FPresetButtons.clear();
    FPresetsPastButtons = 0;
    if (FPresetsManager)
    {
        // The buttons start right after the presets button, and insertAt moves on with each one,
        // which keeps the manager's order. ShowOverflowMenu() depends on that order to tell which
        // presets got no button.
        int insertAt = FToolbarLayout->indexOf(sbPresets) + 1;
        const size_t buttonLimit = FilterUIFrame::MostPresetButtons();
        for (const auto& preset : FPresetsManager->Presets())
        {
            if (!preset->ShowButton)
                continue;
            if (FPresetButtons.size() >= buttonLimit)
            {
                // Presets over the limit are only counted here; the count keeps the overflow
                // button visible even when every existing button fits.
                ++FPresetsPastButtons;
                continue;
            }
            auto* button = FilterUIFrame::FlatButton(fpQuickFilters, "sbPreset");
            button->setObjectName(QStringLiteral("sbPreset%1").arg(preset->ID));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setCheckable(true);
            button->setProperty(FilterUIFrame::PresetIDProperty, preset->ID);
            const auto [caption, tip] = FilterUIFrame::PresetCaption(*preset);
            button->setText(caption);
            button->setToolTip(tip);
            button->setChecked(FActivePresetIDs.contains(preset->ID));
            button->setFixedWidth(MeasureButtonWidth(button));
            // The handler keeps the ID instead of the preset's address and looks it up on each
            // click. A click has already toggled the checkable button, so for a preset that no
            // longer exists the check is taken back.
            const int32_t id = preset->ID;
            connect(button, &QToolButton::clicked, this,
                    [this, button, id]
                    {
                        if (FPresetsManager && FPresetsManager->GetPresetByID(id))
                            TogglePreset(id);
                        else
                            button->setChecked(false);
                    });
            FToolbarLayout->insertWidget(insertAt++, button);
            FPresetButtons.push_back(button);
        }
    }
    sbAddFilter->setFixedWidth(MeasureButtonWidth(sbAddFilter));
    sbClearFilters->setFixedWidth(MeasureButtonWidth(sbClearFilters));
    updateGeometry(); // the captions set the bar's minimum width
    ArrangeToolbar();
}

// The ID list decides, and the buttons only mirror it. setChecked() does not emit clicked, so this
// does not toggle presets in turn.
void TFilterFrame::SyncPresetButtons()
{
    for (QToolButton* b : FPresetButtons)
        b->setChecked(FActivePresetIDs.contains(b->property(FilterUIFrame::PresetIDProperty).toInt()));
}

// Switches an active preset off, otherwise adds its conditions to the bar. An unknown ID is
// ignored, which matters for menu items that outlive their preset.
void TFilterFrame::TogglePreset(int32_t presetID)
{
    const TFilterPreset* preset = FPresetsManager ? FPresetsManager->GetPresetByID(presetID) : nullptr;
    if (!preset)
        return;
    if (FActivePresetIDs.contains(presetID))
    {
        DeactivatePreset(presetID);
        return;
    }
    // The placeholder "%USERNAME%" is expanded into this copy only; the stored preset keeps it.
    const TFilterQuery query = preset->EffectiveQuery();
    // The bar has one operator for all its conditions, so an OR preset cannot be mixed with others
    // and replaces them: A AND B plus a preset C OR D becomes C OR D. An OR preset with a single
    // active condition is treated as a plain addition.
    const bool orPreset = query.LogicalOperator == TFilterLogicalOperator::flOr && query.GetActiveConditionCount() > 1;
    const bool orBar = FLogicalOperator == TFilterLogicalOperator::flOr && FConditions.size() > 1;
    if (orPreset || orBar)
    {
        FConditions.clear();
        FActivePresetIDs.clear();
    }
    if (orPreset)
        FLogicalOperator = TFilterLogicalOperator::flOr;
    else if (FConditions.isEmpty())
        FLogicalOperator = TFilterLogicalOperator::flAnd;
    for (const TFilterCondition& c : query.Conditions)
        if (!c.IsEmpty())
            FConditions.append(c);
    FActivePresetIDs.append(presetID);
    SyncPresetButtons();
    ApplyChanges();
}

// Removes the conditions that match the preset in field, operator and both values; the others
// stay. If the preset no longer exists, its conditions cannot be told apart and remain, and only
// the mark goes.
void TFilterFrame::DeactivatePreset(int32_t presetID)
{
    if (const TFilterPreset* preset = FPresetsManager ? FPresetsManager->GetPresetByID(presetID) : nullptr)
    {
        const TFilterQuery query = preset->EffectiveQuery();
        // Runs backwards, so a removal does not shift the entries still to be visited.
        for (int i = FConditions.size() - 1; i >= 0; --i)
        {
            const TFilterCondition& mine = FConditions[i];
            for (const TFilterCondition& theirs : query.Conditions)
                if (mine.Field == theirs.Field && mine.Operator == theirs.Operator && mine.Value == theirs.Value &&
                    mine.ValueMax == theirs.ValueMax)
                {
                    FConditions.removeAt(i);
                    // Needed after the removal: the reference to the removed entry is no longer
                    // valid, and a second match would remove its neighbour.
                    break;
                }
        }
    }
    FActivePresetIDs.removeAll(presetID);
    SyncPresetButtons();
    ApplyChanges();
}

// Takes the mark off the first active preset that contains the condition; that preset's other
// conditions stay in the bar as ordinary ones.
void TFilterFrame::ReleasePresetOfCondition(const TFilterCondition& condition)
{
    if (!FPresetsManager)
        return;
    for (int32_t id : FActivePresetIDs)
    {
        const TFilterPreset* preset = FPresetsManager->GetPresetByID(id);
        if (!preset)
            continue;
        for (const TFilterCondition& c : preset->EffectiveQuery().Conditions)
            if (c.Equals(condition))
            {
                // Changes the list being iterated, which works only because the method returns
                // right after it.
                FActivePresetIDs.removeAll(id);
                SyncPresetButtons();
                return;
            }
    }
}

// Only sets the mark, with 0 for none; conditions are not touched and OnFilterChanged is not
// called.
void TFilterFrame::SetActivePresetID(int32_t id)
{
    FActivePresetIDs.clear();
    if (id != 0)
        FActivePresetIDs.append(id);
    SyncPresetButtons();
}

QString TFilterFrame::GetActivePresetIDsStr() const
{
    QStringList parts;
    for (int32_t id : FActivePresetIDs)
        parts << QString::number(id);
    return parts.join(u',');
}

// Rebuilds the conditions from the listed presets, in the order of the IDs, discarding those in
// the bar. An ID the manager does not know stays marked but adds no condition. An empty value
// clears the list without calling OnFilterChanged.
void TFilterFrame::SetActivePresetIDsStr(const QString& value)
{
    FActivePresetIDs.clear();
    FConditions.clear();
    if (value.isEmpty())
    {
        SyncPresetButtons();
        RebuildChips();
        return;
    }
    for (const int32_t id : ParsePresetIDs(value))
    {
        FActivePresetIDs.append(id);
        if (const TFilterPreset* preset = FPresetsManager ? FPresetsManager->GetPresetByID(id) : nullptr)
            for (const TFilterCondition& c : preset->EffectiveQuery().Conditions)
                if (!c.IsEmpty())
                    FConditions.append(c);
    }
    SyncPresetButtons();
    RebuildChips();
    UpdateClearButton();
    DoFilterChanged();
}

// Unlike SetActivePresetIDsStr(), this leaves the conditions as they are and only checks the
// buttons, for conditions that were already set by other means.
void TFilterFrame::MarkActivePresetIDsStr(const QString& value)
{
    FActivePresetIDs = ParsePresetIDs(value);
    SyncPresetButtons();
}

QList<int32_t> TFilterFrame::ParsePresetIDs(const QString& value)
{
    QList<int32_t> ids;
    if (value.isEmpty())
        return ids;
    for (const QString& part : value.split(u','))
    {
        bool ok = false;
        // Blanks around a number are allowed; text that is no number, a value too large for an int
        // and 0 are skipped. "3, x,0,7" gives 3 and 7. Duplicates are kept.
        const int32_t id = part.trimmed().toInt(&ok, 10);
        if (ok && id != 0)
            ids.append(id);
    }
    return ids;
}

// Lists all presets, also those without a button. The action handlers capture IDs, not preset
// pointers, so a choice is looked up when it is made.
void TFilterFrame::BuildPresetsMenu()
{
    using FilterUIFrame::T;
    pmPresets->clear();
    if (FPresetsManager)
    {
        for (const auto& preset : FPresetsManager->Presets())
        {
            QAction* item = pmPresets->addAction(TFilterPresetsManager::GetLocalizedPresetName(preset->Name));
            item->setToolTip(TFilterPresetsManager::GetLocalizedPresetDescription(preset->Description));
            item->setCheckable(true);
            item->setChecked(FActivePresetIDs.contains(preset->ID));
            const int32_t id = preset->ID;
            connect(item, &QAction::triggered, this, [this, id] { TogglePreset(id); });
        }
        if (FPresetsManager->GetPresetCount() > 0)
            pmPresets->addSeparator();
    }
    connect(pmPresets->addAction(T("Custom filter...")), &QAction::triggered, this, [this] { OpenFilterBuilder(); });
    if (HasActiveFilter())
        connect(pmPresets->addAction(T("Clear filter")), &QAction::triggered, this, [this] { ClearFilters(); });
    // The items below dereference the manager, so without one the menu ends here.
    if (!FPresetsManager)
        return;
    pmPresets->addSeparator();
    // The preset buttons follow the manager's changes by themselves.
    connect(pmPresets->addAction(T("Manage presets...")), &QAction::triggered, this,
            [this] { ShowManageFilterPresets(FFieldsProvider, FPresetsManager, window()); });
    QMenu* advanced = pmPresets->addMenu(T("Advanced"));
    QAction* exportItem = advanced->addAction(T("Export presets..."));
    exportItem->setEnabled(FPresetsManager->GetPresetCount() > 0);
    connect(exportItem, &QAction::triggered, this, [this] { ExportPresetsWithDialog(*FPresetsManager); });
    // The import ends on its own; the buttons follow the manager's change then.
    connect(advanced->addAction(T("Import presets...")), &QAction::triggered, this,
            [this] { ImportPresetsWithDialog(*FPresetsManager); });
    advanced->addSeparator();
    connect(advanced->addAction(T("Restore defaults")), &QAction::triggered, this,
            [this]
            {
                // Filled by the prompt. When it comes back false, the preset marks are dropped as
                // well, but the conditions stay in the bar. A declined prompt changes nothing.
                bool keep = true;
                if (!RestoreDefaultPresetsWithPrompt(*FPresetsManager, keep))
                    return;
                RebuildPresetButtons();
                if (!keep)
                {
                    FActivePresetIDs.clear();
                    SyncPresetButtons();
                }
            });
}

// --- Layout ---

void TFilterFrame::FitPresetButtons()
{
    using FilterUIFrame::S;
    const QMargins m = layout()->contentsMargins();
    const int available = width() - m.left() - m.right();
    if (available <= 0)
        return;
    const int spacing = FToolbarLayout->spacing();
    // Starts with the smallest search box: 150 + 2 + 4 = 156 at scale 1 with spacing 4. A Filter
    // button 60 wide and the presets button of 24 bring it to 156 + 64 + 28 = 248. In a bar 600
    // wide with margins of 4, 592 - 248 = 344 pixels are left for presets.
    int fixed = S(150) + 2 + spacing;
    for (QWidget* w : {static_cast<QWidget*>(sbAddFilter), static_cast<QWidget*>(sbPresets),
                       static_cast<QWidget*>(sbClearFilters), static_cast<QWidget*>(lblStatus)})
        if (w->isVisibleTo(fpQuickFilters))
            fixed += (w == lblStatus ? StatusWidthWanted() : w->width()) + spacing;
    QList<int32_t> needs;
    for (QToolButton* b : FPresetButtons)
        needs << b->width() + spacing;
    // The status enters with its full width, not its current one, which an earlier pass may have
    // shortened. The shown buttons are the first ones in the list; the hidden rest is offered by
    // the overflow menu.
    const int fitting = CountFittingItems(needs, available - fixed, FOverflowButton->width() + spacing);
    for (int i = 0; i < int(FPresetButtons.size()); ++i)
        FPresetButtons[size_t(i)]->setVisible(i < fitting);
    FOverflowButton->setVisible(fitting < int(FPresetButtons.size()) || FPresetsPastButtons > 0);
}

// Shares the width in a fixed order: preset buttons first, then the search box, then the status.
// The FResizing flag stops a nested call, as showing and resizing children here can lead back into
// this method.
void TFilterFrame::ArrangeToolbar()
{
    using FilterUIFrame::S;
    if (FResizing || !fpQuickFilters)
        return;
    FResizing = true;
    // Must run first, because the sum below counts only the buttons it leaves visible.
    FitPresetButtons();
    const QMargins m = layout()->contentsMargins();
    const int spacing = FToolbarLayout->spacing();
    int others = 0;
    for (int i = 0; i < FToolbarLayout->count(); ++i)
    {
        QWidget* w = FToolbarLayout->itemAt(i)->widget();
        if (!w || w == edQuickSearch || w == lblStatus || !w->isVisibleTo(fpQuickFilters))
            continue;
        others += w->width() + spacing;
    }
    // What search box and status may share. In a bar 320 wide with margins and spacing of 4 and
    // the two buttons taking 92, it is 320 - 8 - 92 - 4 - 2 = 214.
    const int room = width() - m.left() - m.right() - others - spacing - 2;
    const bool status = lblStatus->isVisibleTo(fpQuickFilters);
    const int statusWanted = status ? StatusWidthWanted() : 0;
    // With a status wanting 100, 214 - 104 = 110 remain, which is raised to 150 at scale 1. The
    // upper limit is applied after the lower one, so it would win if the two ever crossed.
    int searchWidth = room - (status ? statusWanted + spacing : 0);
    searchWidth = std::max(searchWidth, S(150));
    searchWidth = std::min(searchWidth, S(FMaxSearchWidth));
    if (edQuickSearch->width() != searchWidth)
        edQuickSearch->setFixedWidth(searchWidth);
    if (status)
    {
        // A status that no longer fits beside the box is shortened, never drawn over its neighbours.
        const int statusRoom = std::max(0, room - searchWidth - spacing);
        const QMargins margins = lblStatus->contentsMargins();
        const int textRoom = std::max(0, statusRoom - margins.left() - margins.right());
        const QString shown = statusWanted <= statusRoom
                                  ? FStatusText
                                  : QFontMetrics(lblStatus->font()).elidedText(FStatusText, Qt::ElideRight, textRoom);
        // Set directly on the label, because SetStatusText() would store the shortened text as the
        // full one. Continuing the example, the status gets 214 - 150 - 4 = 60 pixels.
        lblStatus->setText(shown);
        lblStatus->setToolTip(shown == FStatusText ? QString() : FStatusText);
        lblStatus->setFixedWidth(std::min(statusWanted, statusRoom));
    }
    FResizing = false;
}

// Measures FStatusText and not the label's text, so a shortened status regains its full length
// when the bar grows.
int TFilterFrame::StatusWidthWanted() const
{
    const QMargins margins = lblStatus->contentsMargins();
    return QFontMetrics(lblStatus->font()).horizontalAdvance(FStatusText) + margins.left() + margins.right();
}

int TFilterFrame::MinimumToolbarWidth() const
{
    using FilterUIFrame::S;
    // The smallest quick-search box, its buttons (the clear button while a filter shows it) and the
    // overflow button that takes the presets. The window keeps its sections this wide, so a button that
    // is not shown does not take their room.
    const QMargins m = layout()->contentsMargins();
    const int spacing = FToolbarLayout->spacing();
    // At scale 1 with margins and spacing of 4: 8 + 150 + 2 + 4 = 164, with a Filter button of 60
    // and the presets button 164 + 64 + 28 = 256, and with preset buttons 256 + 25 + 4 = 285.
    int total = m.left() + m.right() + S(150) + 2 + spacing;
    for (const QToolButton* b : {sbAddFilter, sbPresets, sbClearFilters})
        if (b != sbClearFilters || !sbClearFilters->isHidden())
            total += std::max(b->width(), MeasureButtonWidth(b)) + spacing;
    if (!FPresetButtons.empty())
        total += FOverflowButton->width() + spacing;
    return total;
}

// Offers the hidden buttons first, then the presets that never got one, so the menu continues the
// order of the bar. Their items toggle presets just as the buttons do.
void TFilterFrame::ShowOverflowMenu()
{
    FOverflowMenu->clear();
    for (QToolButton* b : FPresetButtons)
    {
        if (b->isVisibleTo(fpQuickFilters))
            continue;
        QAction* item = FOverflowMenu->addAction(b->text());
        item->setToolTip(b->toolTip());
        item->setCheckable(true);
        item->setChecked(b->isChecked());
        const int32_t id = b->property(FilterUIFrame::PresetIDProperty).toInt();
        connect(item, &QAction::triggered, this, [this, id] { TogglePreset(id); });
    }
    // The presets past the buttons, in the list's order as the buttons are.
    if (FPresetsPastButtons > 0 && FPresetsManager)
    {
        // The counter moves only for presets with ShowButton, thanks to the short-circuit. With
        // 641 buttons and 643 such presets, the first 641 are passed over and the last two get an
        // item.
        size_t buttonsSkipped = 0;
        for (const auto& preset : FPresetsManager->Presets())
        {
            if (!preset->ShowButton || buttonsSkipped++ < FPresetButtons.size())
                continue;
            const int32_t id = preset->ID;
            const auto [caption, tip] = FilterUIFrame::PresetCaption(*preset);
            QAction* item = FOverflowMenu->addAction(caption);
            item->setToolTip(tip);
            item->setCheckable(true);
            item->setChecked(FActivePresetIDs.contains(id));
            connect(item, &QAction::triggered, this, [this, id] { TogglePreset(id); });
        }
    }
    // The menu's right edge is lined up with the button's, so that it opens towards the inside of
    // the bar. Its width is known only now, after all items were added.
    const QPoint corner = FOverflowButton->mapToGlobal(QPoint(FOverflowButton->width(), FOverflowButton->height()));
    FOverflowMenu->popup(corner - QPoint(FOverflowMenu->sizeHint().width(), 0));
}

// Layouts ask for this again after updateGeometry(), so code that changes a caption or the clear
// button's visibility has to call that.
QSize TFilterFrame::minimumSizeHint() const
{
    return {MinimumToolbarWidth(), QWidget::minimumSizeHint().height()};
}

void TFilterFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeToolbar();
}

void TFilterFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ArrangeToolbar();
}

#include "moc_Filter.UI.Frame.cpp"
