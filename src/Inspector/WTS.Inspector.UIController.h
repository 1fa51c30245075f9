// Runs the inspector dock beside the three live lists: one frame per list, the frame of the active
// list shown, its subject following the focused row of that list's tree, data refreshes handed to the
// shown frame only, and the dock's visibility and width kept in the shell settings (which the main
// window reaches through TInspectorShell). On the log section the dock hides without changing the
// stored visibility.
#pragma once

#include "Inspector.RefreshGate.h"
#include "Inspector.Types.h"
#include "WTS.Inspector.Frame.h"
#include "WTS.Inspector.Model.h"

#include <QAbstractItemView>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QItemSelection;
class QModelIndex;
class QSplitter;
class QTimer;
class QWidget;

// What the controller needs of the shell settings.
struct TInspectorShell
{
    std::function<bool()> InspectorVisible;
    // Stores, applies and persists the visibility.
    std::function<void(bool visible)> SetInspectorVisible;
    std::function<int32_t()> InspectorWidthDIP;
    std::function<bool(TInspectorFoldKey key)> SectionFolded;
    std::function<void(TInspectorFoldKey key, bool folded)> FoldSection;
    // The section shown last: 0 servers, 1 user sessions, 2 processes, anything else no dock.
    std::function<int()> LastSection;
};

class TWTSInspectorUIController : public QObject
{
    Q_OBJECT
public:
    static constexpr int ListSectionCount = 3;
    static constexpr int32_t MinWidthDIP = 264;
    static constexpr int32_t MaxWidthDIP = 720;

    // The dock panel sits in the splitter, right of the lists.
    TWTSInspectorUIController(QWidget* form, QWidget* panel, QSplitter* splitter, TInspectorShell shell);
    ~TWTSInspectorUIController() override;

    // The tree of a list section (0 servers, 1 user sessions, 2 processes).
    void AddSection(int section, QAbstractItemView* tree);
    static bool HasDock(int section) { return section >= 0 && section < ListSectionCount; }
    void Initialize();
    bool IsVisible() const;
    void SetVisible(bool visible);
    void Toggle() { SetVisible(!IsVisible()); }
    void SectionActivated(int section);
    // The dock width at 96 dpi; 0 while the dock is hidden.
    int32_t WidthDIP() const;
    void RefreshValues();
    // RefreshValues after a data arrival, at most four times a second.
    void DataArrived();
    void ThemeChanged();
    void DirectoryOptionsChanged();
    void LocalizeFrames();
    TWTSInspectorFrame* Frame(int section) const;
    int ActiveSection() const { return FActive; }

    TInspectorFetchReadings OnFetchReadings;
    std::function<void(TWTSInspectorFrame* sender, TEntityType type, const QString& metric)> OnMetricPicked;
    std::function<void()> OnDockVisibleChanged;
    // The directory pages' "Preferences" button.
    std::function<void(QObject* sender)> OnOpenSettings;

private:
    struct TView
    {
        QPointer<QAbstractItemView> Tree;
        QPointer<TWTSInspectorFrame> Frame;
    };
    void LayoutDock();
    void ShowActiveFrame();
    bool IsLive(int section) const;
    TWTSEntity* FocusedEntity(int section) const;
    void SyncSubject(int section);
    int SectionOfFrame(const TWTSInspectorFrame* frame) const;

    QWidget* FPanel;
    QSplitter* FSplitter;
    TInspectorShell FShell;
    int FActive = 0;
    std::array<TView, ListSectionCount> FViews{};
    TInspectorRefreshGate FGate;
    QTimer* FRefreshTimer = nullptr;
};
