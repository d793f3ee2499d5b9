// Linked into every executable of the thread-sanitizer build only.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory until it calls exec. The thread sanitizer's
// clone interceptor treats every clone child as a forked process and, in a
// process that has threads, marks the child's thread state to ignore all
// memory accesses and locks from then on and notes that a thread-holding
// process forked. With CLONE_VM that state is the parent's: after the first
// QProcess::start the parent's calling thread no longer tells the sanitizer
// about the locks it takes (its accesses then race with every other thread in
// the reports), and the next thread it starts ends the process with
// "starting new threads after multi-threaded fork is not supported".
//
// This definition takes the place of the C library's clone for the
// executable and its libraries. A vfork-style clone becomes a plain fork-style
// clone (the child gets its own copy of memory, as when Qt falls back to
// fork itself) on a stack of its own, which the sanitizer handles as a fork;
// every other clone goes through unchanged. The child still only calls exec
// or _exit and reports to its parent through Qt's pipes, so QProcess sees
// the same results.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

namespace {

using TCloneFunction = int (*)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);

// The sanitizer's clone interceptor (or the C library's clone if the
// sanitizer has none): the next definition after the executable's own.
TCloneFunction NextClone() {
    static const TCloneFunction next = reinterpret_cast<TCloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next;
}

// The child runs in its own copy of memory, so one buffer serves every
// child, also of clones started at the same time on several threads.
alignas(64) char ForkedChildStack[256 * 1024];

} // namespace

extern "C" int clone(int (*Fn)(void*), void* Stack, int Flags, void* Arg, ...) {
    va_list rest;
    va_start(rest, Arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int VforkLike = CLONE_VM | CLONE_VFORK;
    if ((Flags & VforkLike) == VforkLike && (Flags & (CLONE_THREAD | CLONE_SETTLS)) == 0) {
        Flags &= ~VforkLike;
        Stack = ForkedChildStack + sizeof(ForkedChildStack);
    }
    return NextClone()(Fn, Stack, Flags, Arg, parentTid, tls, childTid);
}
