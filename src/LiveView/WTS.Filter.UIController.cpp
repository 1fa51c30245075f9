/*
 * Runs a round trip between each list's filter bar and the filter options the live-view controller
 * stores. A link bundles the calls that read, store and re-apply one list's options; setup fills
 * the bar through them, and later each change of the bar goes back the same way, followed by a
 * fresh row count. Links, bars and the drill-down target share one index: 0 processes, 1 user
 * sessions, 2 servers. Bars exist only after Initialize, and the methods that use them pass over
 * an empty slot, so an earlier call does nothing.
 */
#include "WTS.Filter.UIController.h"

#include "Filter.UI.Frame.h"
#include "WTS.Controller.h"
#include "WTS.LiveListModel.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QBoxLayout>
#include <QScopeGuard>

namespace WTSFilterUIController
{
// The link of one list to the live-view controller: TOptions is the list's filter option record, read through
// options, stored and activated through store, re-filtered through refilter.
template <class TOptions>
TFilterListLink LinkOf(TWTSController* controller, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets,
                       const TOptions& (TWTSController::*options)() const,
                       void (TWTSController::*store)(const TOptions&), void (TWTSController::*refilter)(),
                       QString barName, QWidget* host, QAbstractItemView* tree)
{
    TFilterListLink link;
    link.Fields = std::move(fields);
    link.Presets = presets;
    // Reads through the member pointer on each call, so the bar gets the controller's current
    // options and not those from when the link was made. The controller is held as a plain pointer
    // and must outlive the calls.
    link.Options = [controller, options] { return (controller->*options)().Filter; };
    link.StoreAndApply = [controller, options, store](const TFilterOptionsBase& filter)
    {
        // Starts from a copy of the whole stored record and replaces only its Filter part; a
        // record built from scratch would reset whatever else the list's options hold.
        TOptions record = (controller->*options)();
        record.Filter = filter;
        (controller->*store)(record);
    };
    link.Refilter = [controller, refilter] { (controller->*refilter)(); };
    link.BarName = std::move(barName);
    link.Host = host;
    link.Tree = tree;
    return link;
}

// The order of the three links is a contract: the index picks the bar for the accessors in the
// header, and ApplyDrillDownFilter casts its target enum to it.
std::array<TFilterListLink, 3> LinksOf(TWTSController* c, QWidget* processesHost, QWidget* usersHost,
                                       QWidget* serversHost, QAbstractItemView* vstProcesses,
                                       QAbstractItemView* vstUsers, QAbstractItemView* vstServers)
{
    // Without a controller all three links are empty, hosts and trees included, so the bars are
    // still made but fall back to the form as hidden children.
    if (!c)
        return {};
    return {LinkOf(c, c->GetFieldsProvider(), c->PresetsManager(), &TWTSController::ProcessFilterOptions,
                   &TWTSController::ApplyProcessFilterOptions, &TWTSController::ApplyProcessFilterToTreeView, QString(),
                   processesHost, vstProcesses),
            LinkOf(c, c->UserFieldsProvider(), c->UserPresetsManager(), &TWTSController::UserFilterOptions,
                   &TWTSController::ApplyUserFilterOptions, &TWTSController::ApplyUserFilterToTreeView,
                   QStringLiteral("UserFilterFrame"), usersHost, vstUsers),
            LinkOf(c, c->ServerFieldsProvider(), c->ServerPresetsManager(), &TWTSController::ServerFilterOptions,
                   &TWTSController::ApplyServerFilterOptions, &TWTSController::ApplyServerFilterToTreeView,
                   QStringLiteral("ServerFilterFrame"), serversHost, vstServers)};
}
} // namespace WTSFilterUIController

TWTSFilterUIController::TWTSFilterUIController(QWidget* form, TWTSController* controller, QWidget* processesHost,
                                               QWidget* usersHost, QWidget* serversHost,
                                               QAbstractItemView* vstProcesses, QAbstractItemView* vstUsers,
                                               QAbstractItemView* vstServers)
    : TWTSFilterUIController(form, WTSFilterUIController::LinksOf(controller, processesHost, usersHost, serversHost,
                                                                  vstProcesses, vstUsers, vstServers))
{
}

TWTSFilterUIController::TWTSFilterUIController(QWidget* form, std::array<TFilterListLink, 3> links)
    : FForm(form), FLinks(std::move(links))
{
}

// To be called once: each call creates new bars and overwrites the pointers to the earlier ones.
void TWTSFilterUIController::Initialize()
{
    for (int list = 0; list < int(FLinks.size()); ++list)
        SetUpFrame(list);
}

void TWTSFilterUIController::SetUpFrame(int list)
{
    const TFilterListLink& link = FLinks[size_t(list)];
    // Created without a parent; the branches below give it an owner, and with neither host nor
    // form the destructor deletes it.
    auto* frame = new TFilterFrame();
    if (!link.BarName.isEmpty())
        frame->setObjectName(link.BarName);
    // The host panel (and with it the form) owns the bar; it sits at the top, above the list. Without a host
    // panel the form keeps it hidden.
    if (QWidget* host = link.Host)
    {
        // Three cases: a box layout takes the bar at position 0, a host without layout gets a new
        // vertical box without margins, and a host with another kind of layout only becomes the
        // bar's parent, since such a layout has no insertWidget for the top position.
        auto* box = qobject_cast<QBoxLayout*>(host->layout());
        if (!box && !host->layout())
        {
            box = new QVBoxLayout(host);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
        }
        if (box)
            box->insertWidget(0, frame);
        else
            frame->setParent(host);
    }
    else if (FForm)
    {
        frame->setParent(FForm);
        frame->hide();
    }
    // Held as a QPointer, which turns null when the host or form destroys the bar; hence the null
    // checks in the other methods.
    FFrames[size_t(list)] = frame;
    frame->Initialize(link.Fields, link.Presets);

    // The stored filter comes back as the user left it: the query with every condition, including those the
    // user added next to the presets', and the presets only marked active. Nothing is stored or applied here.
    const TFilterOptionsBase stored = link.Options ? link.Options() : TFilterOptionsBase();
    const QString presetIDs = stored.ActivePresetIDs;
    // A condition on a field the list no longer has is left out: the list's filter passes it anyway, and the bar
    // could neither name nor edit it.
    TFilterQuery query = stored.CurrentQuery;
    // Without a catalogue there is nothing to check the fields against, and the query is passed on
    // whole. Only this local copy is trimmed; the stored options keep the dropped conditions until
    // the user's next change stores the bar's query.
    if (link.Fields)
        query.Conditions.removeIf([&link](const TFilterCondition& condition)
                                  { return !link.Fields->IsValidField(condition.Field); });
    frame->SetQuery(query);
    if (!presetIDs.isEmpty())
        frame->MarkActivePresetIDsStr(presetIDs);
    if (!stored.QuickSearch.isEmpty())
        frame->SetQuickSearchText(stored.QuickSearch);
    // Attached after the restore, so that filling the bar cannot run FilterChanged and write the
    // options back while they are still being read in.
    frame->OnFilterChanged = ChangeHandler(list);
    UpdateFrameStatus(list);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so the bar
    // has to be shown explicitly.
    if (link.Host)
        frame->show();
}

TWTSFilterUIController::~TWTSFilterUIController()
{
    // Bars with neither host nor form have no owner.
    for (const QPointer<TFilterFrame>& frame : FFrames)
        if (frame && !frame->parent())
            delete frame.data();
}

std::function<void(TFilterFrame*)> TWTSFilterUIController::ChangeHandler(int list)
{
    return [this, list](TFilterFrame*) { FilterChanged(list); };
}

void TWTSFilterUIController::FilterChanged(int list)
{
    const TFilterListLink& link = FLinks[size_t(list)];
    TFilterFrame* frame = FFrames[size_t(list)];
    if (!frame)
        return;
    // Begins with the stored options and overwrites the three parts the bar edits, so anything
    // else in them is carried over.
    TFilterOptionsBase options = link.Options ? link.Options() : TFilterOptionsBase();
    options.CurrentQuery = frame->GetQuery();
    options.QuickSearch = frame->GetQuickSearchText();
    options.ActivePresetIDs = frame->GetActivePresetIDsStr();
    if (link.StoreAndApply)
        link.StoreAndApply(options);
    // Storing comes first because the list is re-filtered from the stored options; storing alone
    // would leave the old rows on screen.
    if (link.Refilter)
        link.Refilter();
    // Must follow the re-filtering, as the counts are read from the tree's model and would
    // otherwise be those of the previous filter.
    UpdateFrameStatus(list);
}

// For a live list of 500 rows of which 40 pass its filter the result is {40, 500}. For a plain
// model of 10 rows under a proxy that hides 3 it is {7, 10}. Without tree or model both are 0.
std::pair<int, int> TWTSFilterUIController::TreeRowCounts(const QAbstractItemView* tree)
{
    const QAbstractItemModel* model = tree ? tree->model() : nullptr;
    if (!model)
        return {0, 0};
    const int visible = model->rowCount();
    const QAbstractItemModel* bottom = model;
    // Follows stacked proxies down to the model that holds the data. A proxy without a source ends
    // the walk and is itself taken as the bottom.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(bottom))
    {
        if (!proxy->sourceModel())
            break;
        bottom = proxy->sourceModel();
    }
    // A live list keeps its filtered-out rows; any other model holds only what it shows.
    if (const auto* live = qobject_cast<const TLiveListModel*>(bottom))
        return {visible, live->TotalCount()};
    return {visible, bottom->rowCount()};
}

void TWTSFilterUIController::UpdateFrameStatus(int list)
{
    TFilterFrame* frame = FFrames[size_t(list)];
    if (!frame)
        return;
    const auto [visible, total] = TreeRowCounts(FLinks[size_t(list)].Tree);
    frame->UpdateFilterStatus(visible, total);
}

void TWTSFilterUIController::UpdateAllStatuses()
{
    for (int list = 0; list < int(FFrames.size()); ++list)
        if (FFrames[size_t(list)] && FFrames[size_t(list)]->Initialized())
            UpdateFrameStatus(list);
}

void TWTSFilterUIController::LocalizeFrames()
{
    for (const QPointer<TFilterFrame>& frame : FFrames)
        if (frame)
            frame->LocalizeUI();
}

void TWTSFilterUIController::FinalizeFrames()
{
    for (const QPointer<TFilterFrame>& frame : FFrames)
        if (frame)
            frame->Finalize();
}

void TWTSFilterUIController::ApplyDrillDownFilter(TDrillDownTarget target, int fieldIndex, const QString& value)
{
    const int list = int(target);
    // The target comes from an enum cast, so a value outside the three bars is refused before it
    // is used as an index.
    if (list < 0 || list >= int(FFrames.size()))
        return;
    TFilterFrame* frame = FFrames[size_t(list)];
    if (!frame || !frame->Initialized())
        return;
    TFilterCondition condition;
    condition.Field = fieldIndex;
    condition.FieldType = TFilterFieldType::ftString;
    condition.Operator = TFilterOperator::foEquals;
    condition.Value = value;
    condition.Enabled = true;
    TFilterQuery query;
    query.LogicalOperator = TFilterLogicalOperator::flAnd;
    query.AddCondition(condition);

    // Clearing and setting each raise the bar's event; the filter is stored and applied once, afterwards.
    auto handler = std::move(frame->OnFilterChanged);
    // A moved-from std::function is left in an unspecified state and might still be callable, so
    // it is emptied explicitly to keep the bar silent.
    frame->OnFilterChanged = nullptr;
    {
        // The inner block matters: the guard returns the handler at its closing brace, also when
        // an exception leaves it, so the check below finds the handler again. With the guard at
        // function level the final call would be skipped.
        auto giveBack = qScopeGuard([&] { frame->OnFilterChanged = handler; });
        frame->ClearFilters();
        frame->SetQuery(query);
    }
    // Runs FilterChanged once for the finished query: store, re-filter, update the status.
    if (frame->OnFilterChanged)
        frame->OnFilterChanged(frame);
}
