// Puts one filter bar above each of the three live lists and ties it to the live-view controller: restores each
// bar from the stored filter options, turns every change of a bar into new filter options that are stored and
// applied to the list, keeps the "Showing %d of %d" status current and offers the one-call drill-down filter.
// Main thread only.
#pragma once

#include "Filter.Fields.Base.h"
#include "Filter.Options.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class QAbstractItemView;
class QWidget;
class TFilterFrame;
class TFilterPresetsManager;
class TWTSController;

enum class TDrillDownTarget
{
    ddProcesses,
    ddUsers,
    ddServers
};

// What a bar needs of its list: the catalogue and presets, the stored filter options, the call that keeps, saves
// and activates new options, the call that re-filters the list, the bar's name, its host panel and the list tree.
struct TFilterListLink
{
    IFilterFieldsProviderPtr Fields;
    TFilterPresetsManager* Presets = nullptr;
    std::function<TFilterOptionsBase()> Options;
    std::function<void(const TFilterOptionsBase&)> StoreAndApply;
    std::function<void()> Refilter;
    QString BarName; // empty: the bar keeps its own name
    QWidget* Host = nullptr;
    QAbstractItemView* Tree = nullptr;
};

class TWTSFilterUIController
{
public:
    // Keeps the references; creates nothing. The bars of the user sessions and servers are named
    // "UserFilterFrame" and "ServerFilterFrame".
    TWTSFilterUIController(QWidget* form, TWTSController* controller, QWidget* processesHost, QWidget* usersHost,
                           QWidget* serversHost, QAbstractItemView* vstProcesses, QAbstractItemView* vstUsers,
                           QAbstractItemView* vstServers);
    // The same over links made elsewhere, in the order processes, user sessions, servers.
    TWTSFilterUIController(QWidget* form, std::array<TFilterListLink, 3> links);
    // Frees nothing but bars without owner: the others belong to their host panels.
    ~TWTSFilterUIController();
    TWTSFilterUIController(const TWTSFilterUIController&) = delete;
    TWTSFilterUIController& operator=(const TWTSFilterUIController&) = delete;

    // Sets up the bars of processes, user sessions and servers, in this order.
    void Initialize();
    // Reports the visible and total rows of every initialised bar's list to it, processes first.
    void UpdateAllStatuses();
    void LocalizeFrames();
    void FinalizeFrames();
    // Replaces the target list's filter by the one condition "field equals value", stored and applied once.
    void ApplyDrillDownFilter(TDrillDownTarget target, int fieldIndex, const QString& value);

    TFilterFrame* ProcessFilterFrame() const { return FFrames[0]; }
    TFilterFrame* UserFilterFrame() const { return FFrames[1]; }
    TFilterFrame* ServerFilterFrame() const { return FFrames[2]; }

    // The visible and the total number of rows of a list tree, through any proxy above its list model.
    static std::pair<int, int> TreeRowCounts(const QAbstractItemView* tree);

private:
    void SetUpFrame(int list);
    void FilterChanged(int list);
    void UpdateFrameStatus(int list);
    std::function<void(TFilterFrame*)> ChangeHandler(int list);

    QWidget* FForm;
    std::array<TFilterListLink, 3> FLinks;
    std::array<QPointer<TFilterFrame>, 3> FFrames;
};
