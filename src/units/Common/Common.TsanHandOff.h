// ThreadSanitizer sees only instrumented code. Qt's event queue and thread pools are not instrumented, so a
// callable handed through them carries no happens-before edge the sanitizer can see: it would report the
// worker's writes as racing with the receiver's reads (fake races), and a blanket suppression of Qt's frames
// would hide real ones. HandOff wraps a callable so that the sanitizer sees the edge the queue provides: the
// wrapper releases on its own address once it stands complete in its final place, and acquires on the address
// it is read from (its call, its move or copy out, its destruction). Outside a ThreadSanitizer build HandOff
// returns the callable unchanged.
#pragma once

#include <type_traits>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_TSAN 1
#endif
#endif
#if !defined(KORVANE_TSAN) && defined(__SANITIZE_THREAD__)
#define KORVANE_TSAN 1
#endif

#if defined(KORVANE_TSAN)
#include <sanitizer/tsan_interface.h>

template <typename Fn> class THandedOff
{
public:
    explicit THandedOff(Fn fn) : FFn(std::move(fn)) { Release(); }
    // Members are read only after the acquire on the source: the queue's consumer moves the callable out.
    THandedOff(THandedOff&& other) : FFn((other.Acquire(), std::move(other.FFn))) { Release(); }
    THandedOff(const THandedOff& other) : FFn((other.Acquire(), other.FFn)) { Release(); }
    THandedOff& operator=(const THandedOff&) = delete;
    THandedOff& operator=(THandedOff&&) = delete;
    // Runs before the members' destructors, so freeing an uncalled callable on the consumer is ordered too.
    ~THandedOff() { Acquire(); }

    // Releases again after the call: Qt frees a queued callable with its last reference, which is the poster's
    // when the call ran before the poster let go of it, and the destructor's acquire then orders the free after
    // the call's reads.
    decltype(auto) operator()()
    {
        Acquire();
        const TReleaseOnExit releaseOnExit{this};
        return FFn();
    }

private:
    struct TReleaseOnExit
    {
        const THandedOff* Owner;
        ~TReleaseOnExit() { Owner->Release(); }
    };

    void Release() const { __tsan_release(const_cast<THandedOff*>(this)); }
    void Acquire() const { __tsan_acquire(const_cast<THandedOff*>(this)); }

    Fn FFn;
};

template <typename Fn> auto HandOff(Fn&& fn)
{
    return THandedOff<std::decay_t<Fn>>(std::forward<Fn>(fn));
}
#else
template <typename Fn> Fn&& HandOff(Fn&& fn)
{
    return std::forward<Fn>(fn);
}

#endif
