// The hand-off kit: how work on another thread reaches the GUI thread.
// - RunOnMain (here): one call, queued to an object's thread.
// - TMainMailbox (Common.MainMailbox.h): a stream of typed results from workers, coalesced into one call
//   per turn of the event loop and closed at the owner's teardown (snapshots, status answers).
// - RunOnPool (Common.RunOnPool.h): a piece of work on a worker pool whose result comes back only while its
//   guard object lives and its token stands (a dialog's send, a one-off look-up).
// The rule for lambda slots is beside Guarded (Common.EventBoundary.h). Each of them hands its callables
// through HandOff (Common.TsanHandOff.h), so that ThreadSanitizer sees the edge Qt's queues provide.
#pragma once

#include "Common.EventBoundary.h"
#include "Common.TsanHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include <utility>

// Queues fn to run on the thread of context (the main thread for every object of the window) after the events
// already queued there. When context is freed before the call runs, Qt drops the call, so fn may capture what
// context owns. Safe to call from any thread, also from the main thread itself (the call still waits its turn).
// Whatever fn throws stays out of Qt's event dispatch (see Common.EventBoundary.h).
template <typename Fn> void RunOnMain(QObject* context, Fn&& fn)
{
    QMetaObject::invokeMethod(
        context, HandOff([context, fn = std::forward<Fn>(fn)]() mutable { CallAtEventBoundary(context, fn); }),
        Qt::QueuedConnection);
}

// Runs at once every call still queued to context. An owner calls it on the main thread before it frees what
// those calls touch, so that none of them runs half-way through the teardown.
inline void DrainMainCalls(QObject* context)
{
    QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}
