/*
 * Connects one list controller to the live-view controller by filling the event slots of both with
 * lambdas that point back at the bridge. A single check or deletion goes straight to AddServer or
 * RemoveServer, while a general change hands the whole checked set to SyncServers. Reachability
 * travels the other way, into the list's online marks. The status text is a separate path: the
 * start of an update saves what the panel shows and its completion puts that back. Both
 * controllers are held as plain pointers, so they must outlive the attachment.
 */
#include "ComputerList.WTSBridge.h"

#include "Common.Notice.h"
#include "ComputerList.Manager.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "WTS.Controller.h"

#include <QLabel>

#include <utility>

TComputerWTSBridge::TComputerWTSBridge(TWTSController* wtsController, QLabel* statusPanel)
    : FWTSController(wtsController), FStatusPanel(statusPanel)
{
}

TComputerWTSBridge::~TComputerWTSBridge()
{
    // The installed lambdas capture this, so they have to be gone from both controllers before the
    // bridge is.
    Detach();
}

void TComputerWTSBridge::Attach(TComputerListController* computerListController)
{
    // Empties the slots of the list attached before, which would otherwise keep calling this
    // bridge. Attach with null therefore amounts to Detach.
    Detach();
    FComputerListController = computerListController;
    if (!FComputerListController)
        return;
    TComputerListController& list = *FComputerListController;
    list.OnAutoUpdateStarted = [this](TComputerListController*) { HandleAutoUpdateStarted(); };
    list.OnAutoUpdateCompleted = [this](TComputerListController*) { HandleAutoUpdateCompleted(); };
    list.OnBeforeDeleteItem = [this](TComputerListItem* item)
    {
        // Items that are not computers fail the cast and are passed over; the live view takes
        // computers only.
        if (auto* computer = dynamic_cast<TComputerObject*>(item); computer && FWTSController)
            FWTSController->RemoveServer(computer);
    };
    list.OnItemCheckedChange = [this](TComputerListItem* item, bool checked)
    {
        auto* computer = dynamic_cast<TComputerObject*>(item);
        if (!computer || !FWTSController)
            return;
        if (checked)
            FWTSController->AddServer(computer);
        else
            FWTSController->RemoveServer(computer);
    };
    // Every check change is allowed.
    list.OnItemChecking = [](TComputerListItem*, Qt::CheckState&, bool&) {};
    list.OnCleared = [this](TComputerListController*)
    {
        if (FWTSController)
            FWTSController->Clear();
    };
    list.OnChanged = [this](TComputerListController*)
    {
        // No single item is known here, so the complete checked set is sent again.
        LogDebug(QStringLiteral("WTSBridge"), QStringLiteral("HandleChanged -> SyncServers"));
        SyncServers();
    };
    if (FWTSController)
        FWTSController->OnServerReachabilityChanged = [this](const QString& name, bool reachable)
        { HandleServerReachabilityChanged(name, reachable); };
}

void TComputerWTSBridge::Detach()
{
    // Without a list nothing was installed, so the live view's slot is left alone too and a second
    // Detach does nothing.
    if (!FComputerListController)
        return;
    TComputerListController& list = *FComputerListController;
    list.OnAutoUpdateStarted = nullptr;
    list.OnAutoUpdateCompleted = nullptr;
    list.OnBeforeDeleteItem = nullptr;
    list.OnItemCheckedChange = nullptr;
    list.OnItemChecking = nullptr;
    list.OnCleared = nullptr;
    list.OnChanged = nullptr;
    if (FWTSController)
        FWTSController->OnServerReachabilityChanged = nullptr;
    FComputerListController = nullptr;
}

void TComputerWTSBridge::SyncServers()
{
    if (FComputerListController && FWTSController)
        FWTSController->SyncServers(FComputerListController->GetCheckedComputers());
}

namespace ComputerListWTSBridge
{
// Setting and comparing the panel text both go through here, so the wording cannot drift apart.
TLangText UpdatingText()
{
    return TLangText("Updating computer list...");
}
} // namespace ComputerListWTSBridge

void TComputerWTSBridge::HandleAutoUpdateStarted()
{
    using ComputerListWTSBridge::UpdatingText;
    // A second start without a completion finds the bridge's own text and skips the save. With
    // "Done" on the panel, the first start saves "Done" and the second leaves it saved.
    if (FStatusPanel && FStatusPanel->text() != UpdatingText().Text())
        FReplacedText = ShownLangText(FStatusPanel);
    SetStatusText(UpdatingText());
}

void TComputerWTSBridge::HandleAutoUpdateCompleted()
{
    // The panel is shared with the actions' results: only the text this bridge put there goes, and
    // what it covered comes back.
    const TLangText replaced = std::exchange(FReplacedText, TLangText());
    // The saved text has already been taken out of the field, so it is dropped when a newer text
    // stays on the panel.
    if (FStatusPanel && FStatusPanel->text() == ComputerListWTSBridge::UpdatingText().Text())
        SetStatusText(replaced);
}

void TComputerWTSBridge::HandleServerReachabilityChanged(const QString& serverName, bool isReachable)
{
    if (FComputerListController)
        FComputerListController->SetComputerOnlineStatus(serverName, isReachable);
}

void TComputerWTSBridge::SetStatusText(const TLangText& text)
{
    // The QPointer turns null when the label is destroyed, so an update that ends after the panel
    // is gone writes nothing.
    if (FStatusPanel)
        ShowLangText(FStatusPanel, text);
}
