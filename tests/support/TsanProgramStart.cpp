// Linked into the test binaries of the ThreadSanitizer build only. Qt starts a program (QProcess) with glibc's
// clone() in the manner of vfork: the child shares the parent's memory and runs only until it executes the
// program. The sanitizer's own clone() wrapper treats every clone as a fork and stops the process with an
// internal check ("!thr->slot") when the child comes back in the parent's memory. This definition takes the
// place of that wrapper (the sanitizer's wrappers are weak symbols) and calls glibc's clone directly, as an
// uninstrumented program would: the child runs nothing the sanitizer tracks before it executes the program, and
// the parent goes on as after any system call.
#include <cstdarg>
#include <dlfcn.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto glibcClone = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    return glibcClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
