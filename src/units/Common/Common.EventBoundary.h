// Exceptions never unwind through Qt's event dispatch: Qt does not support it, and each one leaves behind
// what the frames in between hold (a signal's other receivers are skipped, a mouse grab or a drag stays).
// Every slot, queued call and action handler that can throw runs behind this boundary instead, which hands
// the exception to the program's handler (the application object's: logged, then shown; a cancelled
// operation only ends the handler) and lets the dispatch go on.
#pragma once

#include <QObject>

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

using TEventBoundaryHandler = std::function<void(QObject* sender, const std::exception_ptr& exception)>;

// Installs the program's handler and returns the previous one. Without one, an exception is logged at
// llFatal and written to the debug output.
TEventBoundaryHandler SetEventBoundaryHandler(TEventBoundaryHandler handler);
// Hands an exception caught at a boundary to the handler; never throws.
void HandleEventBoundaryException(QObject* sender, const std::exception_ptr& exception) noexcept;

// Runs fn; whatever it throws goes to the handler.
template <typename Fn> void CallAtEventBoundary(QObject* sender, Fn&& fn) noexcept
{
    try
    {
        std::forward<Fn>(fn)();
    }
    catch (...)
    {
        HandleEventBoundaryException(sender, std::current_exception());
    }
}

namespace EventBoundaryDetail
{
template <typename Fn, typename Tuple, std::size_t... I> constexpr bool InvocableWithFirst(std::index_sequence<I...>)
{
    return std::is_invocable_v<Fn&, std::tuple_element_t<I, Tuple>...>;
}

// Calls fn with as many of the leading arguments as it takes, as Qt does for a slot with fewer parameters
// than its signal.
template <std::size_t N, typename Fn, typename Tuple> void CallWithLeading(Fn& fn, Tuple& args)
{
    if constexpr (InvocableWithFirst<Fn, Tuple>(std::make_index_sequence<N>()))
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            fn(std::get<I>(args)...);
        }
    (std::make_index_sequence<N>());
    else
    {
        static_assert(N > 0, "the slot takes none of the signal's arguments");
        CallWithLeading<N - 1>(fn, args);
    }
}
} // namespace EventBoundaryDetail

// A slot for connect() that runs fn behind the boundary with (the leading ones of) the signal's arguments:
//   connect(button, &QPushButton::clicked, this, Guarded(this, [this] { Save(); }));
// The rule for lambda slots:
// - a lambda connected to a signal always names a context object (connect's third argument) that owns, or
//   outlives, everything the lambda captures by pointer or reference, so Qt drops the connection with it;
//   a lambda without one may capture only values;
// - it runs behind Guarded unless it can do nothing but assign plain values or call noexcept code: whatever
//   formats a text, logs, reads or writes settings, prompts, or calls into another unit is guarded;
// - work that arrives from another thread never goes through a lambda slot: it comes through the hand-off
//   helpers (Common.RunOnMain.h), which are guarded already.
template <typename Fn> auto Guarded(QObject* sender, Fn fn)
{
    return [sender, fn = std::move(fn)](auto&&... args) mutable
    {
        CallAtEventBoundary(sender,
                            [&]
                            {
                                auto all = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
                                EventBoundaryDetail::CallWithLeading<sizeof...(args)>(fn, all);
                            });
    };
}
