/*
 * Keeps a dock of inspector frames, one per list section, in step with the lists' selections.
 * Selection signals and SyncSubject pass the focused entity, or null for the overview, to the
 * active section's frame; other sections are ignored until SectionActivated or LayoutDock syncs
 * them again. New data comes in through DataArrived, which refreshes at once or puts the refresh
 * off with a one-shot timer. Trees have to be registered with AddSection before Initialize,
 * because the selection models are connected there. FActive and the shell's visibility callback
 * decide which calls take effect.
 */
#include "WTS.Inspector.UIController.h"

#include "Common.DateTime.h"
#include "Common.DpiUtils.h"
#include "Common.Math.h"
#include "WTS.Inspector.Frame.h"
#include "WTS.LiveListModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace InspectorControllerUnit
{
// Both arrays are indexed by section number, so their order must match each other and the
// sections, with an entry for every index below ListSectionCount.
const char* const FrameNames[] = {"ServersInspectorFrame", "UsersInspectorFrame", "ProcessesInspectorFrame"};
const TWTSKPIScope FrameScopes[] = {TWTSKPIScope::ksServers, TWTSKPIScope::ksUsers, TWTSKPIScope::ksProcesses};
} // namespace InspectorControllerUnit

using namespace InspectorControllerUnit;

TWTSInspectorUIController::TWTSInspectorUIController(QWidget* form, QWidget* panel, QSplitter* splitter,
                                                     TInspectorShell shell)
    : QObject(form), FPanel(panel), FSplitter(splitter), FShell(std::move(shell))
{
    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setSingleShot(true);
    connect(FRefreshTimer, &QTimer::timeout, this,
            [this]
            {
                // The gate is told before the refresh, as on the direct path in DataArrived, so
                // both ways of refreshing count for its next delay.
                FGate.Served(TickCount());
                RefreshValues();
            });
}

// The frames are children of the panel, not of this object, and their handlers capture this. The
// handlers are therefore emptied first, so that dropping the subject last cannot call back into a
// half-destroyed controller.
TWTSInspectorUIController::~TWTSInspectorUIController()
{
    FRefreshTimer->stop();
    for (TView& view : FViews)
    {
        if (view.Tree && view.Tree->selectionModel())
            view.Tree->selectionModel()->disconnect(this);
        if (view.Frame)
        {
            view.Frame->OnSubjectGone = nullptr;
            view.Frame->OnMetricPicked = nullptr;
            view.Frame->SetOnOpenSettings(nullptr);
            view.Frame->SetOverviewSource(TWTSKPIScope::ksServers, nullptr);
            view.Frame->SetSubject(nullptr);
        }
    }
}

void TWTSInspectorUIController::AddSection(int section, QAbstractItemView* tree)
{
    if (HasDock(section))
        FViews[size_t(section)].Tree = tree;
}

void TWTSInspectorUIController::Initialize()
{
    const int32_t ppi = LogicalPixelsPerInch();
    // Limits and width are kept in units of 1/96 inch and scaled to pixels: 360 at 144 ppi gives
    // 360 * 144 / 96 = 540.
    FPanel->setMinimumWidth(MulDiv(MinWidthDIP, ppi, 96));
    FPanel->setMaximumWidth(MulDiv(MaxWidthDIP, ppi, 96));
    const int32_t width = MulDiv(FShell.InspectorWidthDIP ? FShell.InspectorWidthDIP() : 360, ppi, 96);
    FPanel->resize(std::clamp(width, FPanel->minimumWidth(), FPanel->maximumWidth()), FPanel->height());
    auto* layout = qobject_cast<QVBoxLayout*>(FPanel->layout());
    if (!layout)
    {
        layout = new QVBoxLayout(FPanel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    for (int i = 0; i < ListSectionCount; ++i)
    {
        auto* frame = new TWTSInspectorFrame(FPanel);
        frame->setObjectName(QString::fromLatin1(FrameNames[i]));
        layout->addWidget(frame);
        frame->hide();
        FViews[size_t(i)].Frame = frame;
        // When a frame reports its subject gone, the list's present selection is read again, which
        // gives another entity or null.
        frame->OnSubjectGone = [this](TWTSInspectorFrame* sender) { SyncSubject(SectionOfFrame(sender)); };
        frame->OnMetricPicked = [this](TWTSInspectorFrame* sender, TEntityType type, const QString& metric)
        {
            // Read when the event fires, so the handler may be assigned after Initialize; the fold
            // callbacks below are copied now and must already be set.
            if (OnMetricPicked)
                OnMetricPicked(sender, type, metric);
        };
        frame->SetOnOpenSettings(
            [this](QObject* sender)
            {
                if (OnOpenSettings)
                    OnOpenSettings(sender);
            });
        frame->SectionFolded = FShell.SectionFolded;
        frame->FoldSection = FShell.FoldSection;
        frame->SetOverviewSource(FrameScopes[i], OnFetchReadings);
        frame->RefreshValues();
        QAbstractItemView* tree = FViews[size_t(i)].Tree;
        if (tree && tree->selectionModel())
        {
            connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this, i](const QModelIndex& current, const QModelIndex&)
                    {
                        if (!IsLive(i))
                            return;
                        const bool anySelected = FViews[size_t(i)].Tree->selectionModel()->hasSelection();
                        FViews[size_t(i)].Frame->SetSubject(
                            current.isValid() && anySelected ? TLiveListModel::EntityOf(current) : nullptr);
                    });
            // Needed beside currentChanged: clearing a selection leaves the current index where it
            // was, so only this signal tells the frame to fall back to the overview.
            connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this, i] { SyncSubject(i); });
        }
    }
    SectionActivated(FShell.LastSection ? FShell.LastSection() : 0);
}

// This is the wanted state, not the widget's; without a shell callback the dock counts as wanted.
bool TWTSInspectorUIController::IsVisible() const
{
    return FShell.InspectorVisible ? FShell.InspectorVisible() : true;
}

void TWTSInspectorUIController::SetVisible(bool visible)
{
    if (visible == IsVisible())
        return;
    // The shell must have taken the new state before LayoutDock, which asks IsVisible again
    // instead of using the parameter.
    if (FShell.SetInspectorVisible)
        FShell.SetInspectorVisible(visible);
    LayoutDock();
}

void TWTSInspectorUIController::SectionActivated(int section)
{
    // Set first, since every call below reads it. The refresh comes last because it does nothing
    // while the panel is still hidden.
    FActive = section;
    ShowActiveFrame();
    LayoutDock();
    RefreshValues();
}

int32_t TWTSInspectorUIController::WidthDIP() const
{
    // 0 stands for a hidden dock, not for a width.
    if (!FPanel->isVisible())
        return 0;
    return MulDiv(FPanel->width(), 96, LogicalPixelsPerInch());
}

void TWTSInspectorUIController::RefreshValues()
{
    if (!HasDock(FActive) || !FPanel->isVisible() || !IsVisible())
        return;
    TWTSInspectorFrame* frame = FViews[size_t(FActive)].Frame;
    if (!frame)
        return;
    // The subject is synced before the values are read, so they come from the entity focused now.
    SyncSubject(FActive);
    frame->RefreshValues();
}

void TWTSInspectorUIController::DataArrived()
{
    // A pending refresh already covers this arrival. If the gate answers 300, all arrivals in the
    // next 300 ms end in a single refresh.
    if (FRefreshTimer->isActive())
        return;
    const uint64_t now = TickCount();
    const uint64_t delay = FGate.Arrived(now);
    if (delay > 0)
    {
        FRefreshTimer->start(int(delay));
        return;
    }
    FGate.Served(now);
    RefreshValues();
}

void TWTSInspectorUIController::ThemeChanged()
{
    for (const TView& view : FViews)
        if (view.Frame)
            view.Frame->ThemeChanged();
}

void TWTSInspectorUIController::DirectoryOptionsChanged()
{
    for (const TView& view : FViews)
        if (view.Frame)
            view.Frame->DirectoryOptionsChanged();
}

void TWTSInspectorUIController::LocalizeFrames()
{
    for (const TView& view : FViews)
        if (view.Frame)
            view.Frame->LanguageChanged();
}

TWTSInspectorFrame* TWTSInspectorUIController::Frame(int section) const
{
    return HasDock(section) ? FViews[size_t(section)].Frame : nullptr;
}

void TWTSInspectorUIController::LayoutDock()
{
    const bool visible = IsVisible() && HasDock(FActive);
    if (visible)
    {
        // The stored width, within the dock's limits, whenever the dock comes back.
        FPanel->show();
        if (FSplitter)
        {
            const int index = FSplitter->indexOf(FPanel);
            QList<int> sizes = FSplitter->sizes();
            // Only a collapsed pane gets the stored width; one that already has a size keeps it,
            // so repeated calls do not undo the user's dragging.
            if (index >= 0 && index < sizes.size() && sizes[index] == 0)
            {
                const int width = std::clamp(
                    MulDiv(FShell.InspectorWidthDIP ? FShell.InspectorWidthDIP() : 360, LogicalPixelsPerInch(), 96),
                    FPanel->minimumWidth(), FPanel->maximumWidth());
                int total = 0;
                for (int s : sizes)
                    total += s;
                sizes[index] = width;
                // The left neighbour gives up the space: sizes {1000, 0} with a width of 360
                // become {640, 360}. The lower bound of 0 covers a splitter narrower than the
                // dock.
                if (index > 0)
                    sizes[index - 1] = std::max(0, total - width);
                FSplitter->setSizes(sizes);
            }
        }
    }
    else
        FPanel->hide();
    // Selection changes were ignored while the dock was hidden, so the frame catches up here.
    if (visible)
        SyncSubject(FActive);
    if (OnDockVisibleChanged)
        OnDockVisibleChanged();
}

void TWTSInspectorUIController::ShowActiveFrame()
{
    // If the active section has no dock, every frame is hidden.
    for (int i = 0; i < ListSectionCount; ++i)
        if (FViews[size_t(i)].Frame)
            FViews[size_t(i)].Frame->setVisible(HasDock(FActive) && i == FActive);
}

bool TWTSInspectorUIController::IsLive(int section) const
{
    // HasDock is tested before the array access, so a section without a dock never indexes FViews.
    return IsVisible() && section == FActive && HasDock(section) && FViews[size_t(section)].Frame;
}

TWTSEntity* TWTSInspectorUIController::FocusedEntity(int section) const
{
    // The section must be a valid index here; SyncSubject checks it first. A current index without
    // a selection counts as no focus.
    QAbstractItemView* tree = FViews[size_t(section)].Tree;
    if (!tree || !tree->selectionModel() || !tree->selectionModel()->hasSelection())
        return nullptr;
    const QModelIndex current = tree->selectionModel()->currentIndex();
    return current.isValid() ? TLiveListModel::EntityOf(current) : nullptr;
}

void TWTSInspectorUIController::SyncSubject(int section)
{
    if (!HasDock(section) || !IsLive(section))
        return;
    FViews[size_t(section)].Frame->SetSubject(FocusedEntity(section));
}

int TWTSInspectorUIController::SectionOfFrame(const TWTSInspectorFrame* frame) const
{
    for (int i = 0; i < ListSectionCount; ++i)
        if (FViews[size_t(i)].Frame == frame)
            return i;
    // For an unknown frame; callers must check the result before using it as an index, as
    // SyncSubject does through HasDock.
    return -1;
}
