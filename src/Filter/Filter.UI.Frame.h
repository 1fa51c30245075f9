// The filter bar above a live list: quick search, the typed conditions as chips combined with AND or OR, preset
// toggle buttons with an overflow menu, the presets menu and the "Showing %d of %d" status. It tells its owner
// through OnFilterChanged whenever the filter changed; the owner reads the state back and reports row counts.
#pragma once

#include "Filter.Fields.Base.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TFilterPresetsManager;
class TModernFilterChip;

class TFilterFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TFilterFrame(QWidget* owner = nullptr);
    ~TFilterFrame() override;

    // Once only: keeps the catalogue and the presets manager (initialising it when needed), builds the preset
    // buttons and subscribes to preset and language changes.
    void Initialize(IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets);
    void Finalize();
    bool Initialized() const { return FInitialized; }
    void LocalizeUI();

    void ClearFilters();
    TFilterQuery GetQuery() const;
    // Replaces the conditions (and drops the active presets); raises OnFilterChanged once.
    void SetQuery(const TFilterQuery& query);
    QString GetQuickSearchText() const;
    // Raises nothing.
    void SetQuickSearchText(const QString& text);
    bool HasActiveFilter() const;
    int GetActiveFilterCount() const;
    void UpdateFilterStatus(int visibleCount, int totalCount);

    int32_t GetActivePresetID() const { return FActivePresetIDs.isEmpty() ? 0 : FActivePresetIDs.first(); }
    void SetActivePresetID(int32_t id);
    const QList<int32_t>& ActivePresetIDs() const { return FActivePresetIDs; }
    QString GetActivePresetIDsStr() const;
    // Activates the presets of a stored id text ("5,7") with their conditions, replacing the conditions.
    void SetActivePresetIDsStr(const QString& value);
    // Marks the presets of a stored id text active (their buttons pressed) and leaves the conditions as they are,
    // for a bar whose stored query already holds them; raises nothing.
    void MarkActivePresetIDsStr(const QString& value);
    void TogglePreset(int32_t presetID);

    int MaxSearchWidth() const { return FMaxSearchWidth; }
    void SetMaxSearchWidth(int value) { FMaxSearchWidth = value; }
    const IFilterFieldsProviderPtr& FieldsProvider() const { return FFieldsProvider; }
    QString StatusText() const;

    // Raised after every change of the filter (sender: the bar).
    std::function<void(TFilterFrame* sender)> OnFilterChanged;

    // Re-decides which preset buttons fit, then sizes the quick-search box.
    void ArrangeToolbar();
    // Wide enough for the smallest quick-search box and the fixed buttons side by side; preset buttons that
    // do not fit move to the overflow menu and a long status is shortened.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyChanges();
    void UpdateClearButton();
    void SetStatusText(const QString& text);
    void RebuildChips();
    void UpdateLogicalOpLabel();
    void RebuildPresetButtons();
    void SyncPresetButtons();
    void FitPresetButtons();
    int MeasureButtonWidth(const QToolButton* button) const;
    int MinimumToolbarWidth() const;
    // The status text's width in full, with the label's margins.
    int StatusWidthWanted() const;
    void DeactivatePreset(int32_t presetID);
    void ReleasePresetOfCondition(const TFilterCondition& condition);
    void AddFilterClicked();
    void ChipClicked(int index, QWidget* anchor);
    void ChipRemoved(int index);
    void OpenFilterBuilder();
    void BuildPresetsMenu();
    void ShowOverflowMenu();
    void QuickSearchChanged(const QString& text);
    void DoFilterChanged();
    void ApplyStyleColours();
    // The ids of a stored id text: trimmed decimal parts other than 0, in order; other parts are skipped.
    static QList<int32_t> ParsePresetIDs(const QString& value);

    QList<TFilterCondition> FConditions;
    TFilterLogicalOperator FLogicalOperator = TFilterLogicalOperator::flAnd;
    std::vector<QToolButton*> FPresetButtons;
    // The presets shown as buttons past those that could ever fit on a screen: the overflow menu lists them.
    size_t FPresetsPastButtons = 0;
    IFilterFieldsProviderPtr FFieldsProvider;
    bool FInitialized = false;
    bool FUpdating = false;
    bool FResizing = false;
    QList<int32_t> FActivePresetIDs;
    TFilterPresetsManager* FPresetsManager = nullptr;
    int FMaxSearchWidth = 400;
    QString FStatusText;

    QWidget* fpQuickFilters;
    QHBoxLayout* FToolbarLayout;
    QLineEdit* edQuickSearch;
    QAction* FSearchGlyphAction;
    QAction* FClearSearchAction;
    QToolButton* sbAddFilter;
    QToolButton* sbPresets;
    QToolButton* sbClearFilters;
    QLabel* lblStatus;
    QWidget* pnlFilterChips;
    QHBoxLayout* FChipsLayout;
    QLabel* FLogicalOpLabel;
    QToolButton* FOverflowButton;
    QMenu* FOverflowMenu;
    QMenu* pmPresets;
    QTimer* tmrFilter;
};
