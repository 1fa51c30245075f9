// Keeps the live view's monitored servers equal to the computers checked in the computer list: it
// listens to the list controller's events and adds, removes, clears or re-synchronises the live-view
// controller's servers; in the other direction it feeds the live view's reachability reports into
// the list's online marks; and it shows in a status panel that the list is being refreshed.
// Main thread only.
#pragma once

#include "Common.LangText.h"

#include <QPointer>
#include <QString>

class QLabel;
class TComputerListController;
class TWTSController;

class TComputerWTSBridge
{
public:
    // Neither is owned; the panel may be null. Attaches nothing.
    TComputerWTSBridge(TWTSController* wtsController, QLabel* statusPanel);
    ~TComputerWTSBridge();
    TComputerWTSBridge(const TComputerWTSBridge&) = delete;
    TComputerWTSBridge& operator=(const TComputerWTSBridge&) = delete;

    // Detaches first, then takes over the controller's events the bridge listens to.
    void Attach(TComputerListController* computerListController);
    // Clears every event Attach set and the live view's reachability event.
    void Detach();
    bool IsAttached() const { return FComputerListController != nullptr; }
    // The live view's servers become the checked computers.
    void SyncServers();

private:
    void HandleAutoUpdateStarted();
    void HandleAutoUpdateCompleted();
    void HandleServerReachabilityChanged(const QString& serverName, bool isReachable);
    void SetStatusText(const TLangText& text);

    TWTSController* FWTSController;
    TComputerListController* FComputerListController = nullptr;
    QPointer<QLabel> FStatusPanel;
    // What the panel said when a status pass put its own text there (an action's report): it comes
    // back when the pass ends, unless something newer replaced the pass's text meanwhile.
    TLangText FReplacedText; // what the bridge's own text covered
};
