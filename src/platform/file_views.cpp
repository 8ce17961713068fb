#include "platform/file_views.h"

#include <sys/mman.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace cantidex::platform {

namespace {

// The reach of a file's offsets, reserved as address space only: pages are
// there as far as the file goes, so a file that grows needs no new view.
// Where addresses are narrower there are no views.
constexpr bool viewsPossible = sizeof(std::size_t) >= 8;
constexpr std::size_t viewLength = viewsPossible ? static_cast<std::size_t>(std::uint64_t{1} << 32) : 0;

// The copy under way, for the handler to leave; null outside a copy.
sigjmp_buf* volatile copyUnderWay = nullptr;
struct sigaction formerAction {};
std::size_t views = 0;

extern "C" void onBusError(int signal, siginfo_t* info, void* context);

bool handlerInPlace() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return true;  // cannot tell: leave it
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onBusError) return true;
    formerAction = current;
    return false;
}

void putHandlerInPlace() {
    if (handlerInPlace()) return;
    struct sigaction ours {};
    ours.sa_sigaction = onBusError;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &ours, nullptr);
}

// A bus error outside a copy is handled as before the views: by the former
// handler, or by the default action, which ends the process.
extern "C" void onBusError(int signal, siginfo_t* info, void* context) {
    leaveFaultedViewCopy();
    if ((formerAction.sa_flags & SA_SIGINFO) != 0 && formerAction.sa_sigaction != nullptr) {
        formerAction.sa_sigaction(signal, info, context);
        return;
    }
    if (formerAction.sa_handler != SIG_DFL && formerAction.sa_handler != SIG_IGN) {
        formerAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(signal);  // delivered on return, and a fault comes again
}

}  // namespace

const std::uint8_t* mapFileForReading(int descriptor) {
    if (!viewsPossible) return nullptr;
    void* view = mmap(nullptr, viewLength, PROT_READ, MAP_SHARED, descriptor, 0);
    if (view == MAP_FAILED) return nullptr;
    // Each time: another handler may have taken the signal since the last view.
    putHandlerInPlace();
    ++views;
    return static_cast<const std::uint8_t*>(view);
}

void unmapFileView(const std::uint8_t* view) {
    if (view == nullptr) return;
    munmap(const_cast<std::uint8_t*>(view), viewLength);
    --views;
}

bool copyFromView(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    sigjmp_buf copy;
    if (sigsetjmp(copy, 0) != 0) {
        // Left by a jump out of a handler, which keeps the signal blocked
        // (the mask is not saved, which would cost a system call a copy).
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        sigprocmask(SIG_UNBLOCK, &bus, nullptr);
        return false;
    }
    copyUnderWay = &copy;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copyUnderWay = nullptr;
    return true;
}

void leaveFaultedViewCopy() {
    sigjmp_buf* const copy = copyUnderWay;
    if (copy == nullptr) return;
    copyUnderWay = nullptr;
    siglongjmp(*copy, 1);
}

void keepViewCopyHandler() {
    if (views > 0) putHandlerInPlace();
}

}  // namespace cantidex::platform
