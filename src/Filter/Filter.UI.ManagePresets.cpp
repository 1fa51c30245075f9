/*
 * Runs the dialog that lists the filter presets and lets the user search, reorder, add, edit and
 * remove them, with a chip preview of the selected one. Rows carry just a preset ID, and
 * FocusedPreset resolves it through the manager, which is where changes are made at once. After a
 * change the list is rebuilt or adjusted to match, then the preview and the buttons are refreshed.
 * While a search text is set the rows no longer line up with the manager's positions, so
 * reordering is off. FModified records that something changed, and ShowManageFilterPresets reports
 * it when the dialog is accepted.
 */
#include "Filter.UI.ManagePresets.h"

#include "Common.DpiUtils.h"
#include "Common.EditHint.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Filter.Presets.Manager.h"
#include "Filter.UI.Builder.h"
#include "Filter.UI.Chip.h"
#include "LangChanger.Core.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace FilterUIManagePresets
{
// Looks up the translation of a UTF-8 literal; the English text itself is the key, so rewording a
// caption also changes its key.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Item data slot for the preset's ID, in the range Qt leaves to applications.
constexpr int PresetIDRole = Qt::UserRole + 1;
} // namespace FilterUIManagePresets

// Builds the widgets, connects them and then fills the list. The presets manager is kept as a
// plain pointer and must outlive the dialog; it may be null, in which case the list stays empty
// and adding is disabled.
TDlgManageFilterPresets::TDlgManageFilterPresets(QWidget* owner, IFilterFieldsProviderPtr fields,
                                                 TFilterPresetsManager* presets)
    : QDialog(owner), FFieldsProvider(std::move(fields)), FPresetsManager(presets)
{
    using FilterUIManagePresets::T;
    setObjectName(QStringLiteral("DlgManageFilterPresets"));
    setWindowTitle(T("Manage filter presets"));
    resize(ScaleFromDesign(498), ScaleFromDesign(458));

    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    auto* info = new QLabel(T("Drag a preset to change its position in the list."), this);
    info->setWordWrap(true);
    left->addWidget(info);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setClearButtonEnabled(true);
    SetEditHint(edtSearch, T("Search string"), 0.62f);
    left->addWidget(edtSearch);
    vstPresets = new QListWidget(this);
    vstPresets->setObjectName(QStringLiteral("vstPresets"));
    vstPresets->setDragDropMode(QAbstractItemView::InternalMove);
    vstPresets->setDefaultDropAction(Qt::MoveAction);
    // Needed for customContextMenuRequested to be emitted.
    vstPresets->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(vstPresets, 1);
    left->addWidget(new QLabel(T("Filter preview"), this));
    pnlPreviewChips = new QWidget(this);
    pnlPreviewChips->setObjectName(QStringLiteral("pnlPreviewChips"));
    auto* chips = new QHBoxLayout(pnlPreviewChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(ScaleFromDesign(4));
    // The stretch stays the last item in the layout; UpdatePreview inserts before it, which keeps
    // the chips at the left.
    chips->addStretch(1);
    // Keeps room for the preview, so the list above does not jump when the chips are replaced.
    pnlPreviewChips->setMinimumHeight(ScaleFromDesign(40));
    left->addWidget(pnlPreviewChips);
    root->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    // Adds each button to the right column at once, so the order of these calls is the order on
    // screen.
    auto button = [&](const char* name, const char* caption)
    {
        auto* b = new QPushButton(T(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        right->addWidget(b);
        return b;
    };
    right->addSpacing(ScaleFromDesign(64));
    // Not "Down": that text is also the failed-server state, and one key has one translation.
    btnMoveUp = button("btnMoveUp", "Move up");
    btnMoveDown = button("btnMoveDown", "Move down");
    right->addSpacing(ScaleFromDesign(8));
    btnAdd = button("btnAdd", "Add...");
    btnEdit = button("btnEdit", "Edit...");
    btnRemove = button("btnRemove", "Remove");
    right->addStretch(1);
    auto* ok = button("btnOK", "OK");
    ok->setDefault(true);
    auto* cancel = button("btnCancel", "Cancel");
    root->addLayout(right);

    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString& text) { SearchChanged(text); });
    connect(vstPresets, &QListWidget::currentRowChanged, this,
            [this]
            {
                UpdatePreview();
                UpdateActions();
            });
    connect(vstPresets, &QListWidget::itemDoubleClicked, this, [this] { EditPreset(); });
    // Qt gives the destination as the row before which the item lands, counted before the move.
    // Moving row 1 behind row 3 reports 4, which is position 3 once row 1 is gone; moving row 3 up
    // to row 1 reports 1 and needs no correction.
    connect(vstPresets->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row)
            { RowsMoved(start, row > start ? row - 1 : row); });
    connect(vstPresets, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at)
            {
                // The menu can live on the stack because exec returns after the choice was made.
                // Its entries take the buttons' translated captions but not their enabled state,
                // so the methods they call check for themselves whether they may run.
                QMenu menu(this);
                connect(menu.addAction(btnAdd->text()), &QAction::triggered, this, [this] { AddPreset(); });
                menu.addSeparator();
                connect(menu.addAction(btnEdit->text()), &QAction::triggered, this, [this] { EditPreset(); });
                connect(menu.addAction(btnRemove->text()), &QAction::triggered, this, [this] { RemovePreset(); });
                menu.addSeparator();
                connect(menu.addAction(btnMoveUp->text()), &QAction::triggered, this, [this] { MoveUp(); });
                connect(menu.addAction(btnMoveDown->text()), &QAction::triggered, this, [this] { MoveDown(); });
                // An item view reports the menu position in viewport coordinates, hence the
                // mapping from the viewport and not from the list.
                menu.exec(vstPresets->viewport()->mapToGlobal(at));
            });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { MoveDown(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddPreset(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditPreset(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemovePreset(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ReloadPresetTree();
    UpdatePreview();
    UpdateActions();
}

// Null when no row is current or there is no manager; callers test for it before using the preset.
TFilterPreset* TDlgManageFilterPresets::FocusedPreset() const
{
    const QListWidgetItem* item = vstPresets->currentItem();
    if (!item || !FPresetsManager)
        return nullptr;
    return FPresetsManager->GetPresetByID(item->data(FilterUIManagePresets::PresetIDRole).toInt());
}

// Rebuilds the rows from the manager in its own order, keeping those that match the search, and
// selects the first. Callers that want another row selected call SelectPreset afterwards.
void TDlgManageFilterPresets::ReloadPresetTree()
{
    // Clearing and selecting would otherwise run the preview and button updates in between; with
    // the signals blocked, both are called once at the end instead.
    const QSignalBlocker blocker(vstPresets);
    vstPresets->clear();
    if (FPresetsManager)
        for (const auto& preset : FPresetsManager->Presets())
        {
            // The search looks at the translated name the user sees, not at the stored one.
            // FSearchFilter is already in lower case, so only the name is converted here.
            const QString shown = TFilterPresetsManager::GetLocalizedPresetName(preset->Name);
            if (!FSearchFilter.isEmpty() && !QLocale().toLower(shown).contains(FSearchFilter))
                continue;
            auto* item = new QListWidgetItem(shown, vstPresets);
            item->setData(FilterUIManagePresets::PresetIDRole, preset->ID);
        }
    vstPresets->setCurrentRow(vstPresets->count() > 0 ? 0 : -1);
    UpdatePreview();
    UpdateActions();
}

// Leaves the selection alone when the preset is null or not listed, for example when the search
// text hides it.
void TDlgManageFilterPresets::SelectPreset(const TFilterPreset* preset)
{
    for (int i = 0; preset && i < vstPresets->count(); ++i)
        if (vstPresets->item(i)->data(FilterUIManagePresets::PresetIDRole).toInt() == preset->ID)
        {
            vstPresets->setCurrentRow(i);
            return;
        }
}

void TDlgManageFilterPresets::SearchChanged(const QString& text)
{
    FSearchFilter = QLocale().toLower(text.trimmed());
    // Reordering only makes sense on the whole list.
    vstPresets->setDragEnabled(FSearchFilter.isEmpty());
    ReloadPresetTree();
}

void TDlgManageFilterPresets::UpdatePreview()
{
    // findChildren returns a list of its own, so deleting while looping is fine. A deleted widget
    // also leaves the layout, so only the stretch remains. Restricting it to direct children
    // avoids deleting a chip's inner widgets a second time.
    for (QWidget* child : pnlPreviewChips->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    auto* layout = static_cast<QHBoxLayout*>(pnlPreviewChips->layout());
    const TFilterPreset* preset = FocusedPreset();
    if (!preset || preset->Query.IsEmpty())
    {
        auto* empty = new QLabel(FilterUIManagePresets::T("(empty filter)"), pnlPreviewChips);
        empty->setObjectName(QStringLiteral("lblEmptyPreview"));
        empty->setEnabled(false);
        layout->insertWidget(0, empty);
        return;
    }
    int at = 0;
    for (const TFilterCondition& c : preset->Query.Conditions)
    {
        // Disabled and empty conditions get no chip; the insert position advances only for chips
        // shown, which keeps them in query order.
        if (!c.Enabled || c.IsEmpty())
            continue;
        auto* chip = new TModernFilterChip(pnlPreviewChips);
        chip->SetShowCloseButton(false);
        chip->SetText(FFieldsProvider ? FFieldsProvider->GetConditionDisplayText(c) : QString());
        chip->UpdateSize();
        layout->insertWidget(at++, chip);
    }
}

// Has to run after each change of selection, order or search text, since MoveUp and MoveDown rely
// on the button states set here.
void TDlgManageFilterPresets::UpdateActions()
{
    const TFilterPreset* preset = FocusedPreset();
    const int position = FPresetsManager ? FPresetsManager->GetPresetIndex(preset) : -1;
    const bool searching = !FSearchFilter.isEmpty();
    btnMoveUp->setEnabled(preset && position >= 1 && !searching);
    // The last preset cannot move down: with 3 presets, position 2 fails 2 < 2. The manager is not
    // touched when it is null, because FocusedPreset then returned null as well.
    btnMoveDown->setEnabled(preset && position >= 0 && position < FPresetsManager->GetPresetCount() - 1 && !searching);
    btnEdit->setEnabled(preset != nullptr);
    btnRemove->setEnabled(preset != nullptr);
    btnAdd->setEnabled(FPresetsManager != nullptr);
}

void TDlgManageFilterPresets::MoveUp()
{
    TFilterPreset* preset = FocusedPreset();
    // The context menu calls this too, even when the button is disabled, so the button's state
    // serves as the check for the first position and for an active search.
    if (!btnMoveUp->isEnabled() || !preset)
        return;
    FPresetsManager->MovePresetUp(preset);
    FModified = true;
    // The rebuild selects the first row, so the moved preset is selected again afterwards. The
    // pointer stays usable because clearing the list removes rows, not presets.
    ReloadPresetTree();
    SelectPreset(preset);
}

void TDlgManageFilterPresets::MoveDown()
{
    TFilterPreset* preset = FocusedPreset();
    if (!btnMoveDown->isEnabled() || !preset)
        return;
    FPresetsManager->MovePresetDown(preset);
    FModified = true;
    ReloadPresetTree();
    SelectPreset(preset);
}

// Carries a finished drag over to the manager. The list already shows the new order, so it is not
// rebuilt; "from" is still the preset's old position in the manager.
void TDlgManageFilterPresets::RowsMoved(int from, int to)
{
    if (!FPresetsManager || !FSearchFilter.isEmpty() || from == to)
        return;
    TFilterPreset* preset = FPresetsManager->Presets().At(from);
    FPresetsManager->MovePresetToPosition(preset, to);
    FModified = true;
}

void TDlgManageFilterPresets::AddPreset()
{
    if (!FPresetsManager)
        return;
    QString name, description;
    bool showButton = false;
    TFilterQuery query;
    // Passes -1 where EditPreset passes the ID of the preset being edited. Cancelling the editor
    // leaves the manager untouched.
    if (!EditFilterPreset(name, description, showButton, query, FFieldsProvider, FPresetsManager, -1, this))
        return;
    try
    {
        TFilterPreset* preset = FPresetsManager->AddPreset(name, description, query);
        // AddPreset does not take the button flag, so it is set on the new preset and handed over
        // with UpdatePreset.
        preset->ShowButton = showButton;
        FPresetsManager->UpdatePreset(preset);
        FModified = true;
        ReloadPresetTree();
        SelectPreset(preset);
    }
    catch (const std::exception& e)
    {
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(),
                          Format(FilterUIManagePresets::T("Couldn't add preset: %s"), {ExceptionMessage(e)}));
    }
    vstPresets->setFocus();
}

void TDlgManageFilterPresets::EditPreset()
{
    TFilterPreset* preset = FocusedPreset();
    if (!preset)
        return;
    // The editor works on copies, so cancelling it leaves the preset as it was.
    QString name = preset->Name;
    QString description = preset->Description;
    bool showButton = preset->ShowButton;
    TFilterQuery query = preset->Query;
    if (!EditFilterPreset(name, description, showButton, query, FFieldsProvider, FPresetsManager, preset->ID, this))
        return;
    preset->Name = name;
    preset->Description = description;
    preset->ShowButton = showButton;
    preset->Query = query;
    // Set before the update call, because the preset object already holds the new values even if
    // that call throws.
    FModified = true;
    try
    {
        FPresetsManager->UpdatePreset(preset);
    }
    catch (const std::exception& e)
    {
        ShowMessagePrompt(TMessageKind::mkError, windowTitle(),
                          Format(FilterUIManagePresets::T("Couldn't update preset: %s"), {ExceptionMessage(e)}));
    }
    // Changing the text of the one row keeps the selection and scroll position, which a rebuild
    // would lose.
    if (QListWidgetItem* item = vstPresets->currentItem())
        item->setText(TFilterPresetsManager::GetLocalizedPresetName(preset->Name));
    UpdatePreview();
    vstPresets->setFocus();
}

void TDlgManageFilterPresets::RemovePreset()
{
    TFilterPreset* preset = FocusedPreset();
    if (!preset)
        return;
    const QString shown = TFilterPresetsManager::GetLocalizedPresetName(preset->Name);
    if (ShowMessagePrompt(TMessageKind::mkWarning, windowTitle(),
                          Format(FilterUIManagePresets::T("Remove the preset \"%s\"?"), {shown}), pbYes | pbCancel,
                          mrCancel) != mrYes)
        return;
    const int row = vstPresets->currentRow();
    // Worked out before the row goes. With 3 rows, removing row 1 gives 1, where the next one
    // moves up; removing row 2 gives 1, the previous one; removing a sole row gives -1, no
    // selection.
    const int next = row + 1 < vstPresets->count() ? row : row - 1; // the next row, else the previous one
    // takeItem hands the item over to the caller, who has to delete it. The preset still exists in
    // the manager at this point, so handlers reacting to the changed selection can look up presets
    // as usual.
    delete vstPresets->takeItem(row);
    FPresetsManager->DeletePreset(preset);
    FModified = true;
    vstPresets->setCurrentRow(next);
    // Qt may already have made that row current while removing the item, and then setCurrentRow
    // emits nothing. The explicit calls also bring the move buttons in line with the shorter
    // preset list.
    UpdatePreview();
    UpdateActions();
    vstPresets->setFocus();
}

// Runs the dialog modally; true only if it was closed with OK and something was changed.
bool ShowManageFilterPresets(IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets, QWidget* owner)
{
    TDlgManageFilterPresets dialog(owner, std::move(fields), presets);
    return dialog.exec() == QDialog::Accepted && dialog.Modified();
}

#include "moc_Filter.UI.ManagePresets.cpp"
