// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/mapping_guard.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace {

// More than a run ever holds at once: the image source's mapping and the shutter-count
// reader's, or the sidecar's.
constexpr std::size_t kGuardSlots = 16;

struct GuardSlot {
    std::atomic<std::uintptr_t> start{0}; // 0: free
    std::atomic<std::size_t> length{0};   // whole pages
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

std::array<GuardSlot, kGuardSlots> guardSlots;
std::size_t guardedCount = 0;
std::uintptr_t pageSize = 0;
struct sigaction earlierAction {};

// Zero pages over the guarded mapping that holds the faulting address, from its page on;
// false when the address lies in no guarded mapping or the pages cannot be mapped.
bool mapZeroPagesAt(std::uintptr_t address) {
    for (const GuardSlot& slot : guardSlots) {
        const std::uintptr_t start = slot.start.load();
        const std::size_t length = slot.length.load();
        if (start == 0 || address < start || address - start >= length) continue;
        const std::uintptr_t page = address - address % pageSize;
        // Writable, like the private copies of pages that io/patched_bytes.hpp writes to.
        void* zeros = mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return zeros != MAP_FAILED;
    }
    return false;
}

// Makes only system calls (mmap, sigaction, raise), which are safe in a signal handler,
// and reads the table without locks.
void answerBusError(int number, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // The kernel gives a fault a positive code (BUS_ADRERR and the like); a signal sent
    // with kill or raise has none.
    const bool fault = info->si_code > 0;
    if (fault && mapZeroPagesAt(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        errno = savedErrno;
        return; // the faulting read runs again, on the zero pages
    }
    sigaction(SIGBUS, &earlierAction, nullptr);
    // A fault repeats when the handler returns, now under the earlier action; a sent
    // signal is sent again, to be delivered as soon as the handler returns.
    if (!fault) raise(number);
    errno = savedErrno;
}

} // namespace

bool guardMapping(const void* start, std::size_t length) {
    GuardSlot* vacant = nullptr;
    for (GuardSlot& slot : guardSlots) {
        if (slot.start.load() == 0) {
            vacant = &slot;
            break;
        }
    }
    if (vacant == nullptr || start == nullptr) return false;
    if (pageSize == 0) pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (length > SIZE_MAX - pageSize) return false;
    if (guardedCount == 0) {
        struct sigaction action {};
        action.sa_sigaction = answerBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGBUS, &action, &earlierAction) != 0) return false;
    }
    ++guardedCount;
    // The length is whole pages: a read past the file's end within its last page finds
    // zeros without a fault, but the mapping spans the page.
    vacant->length.store((length + pageSize - 1) / pageSize * pageSize);
    vacant->start.store(reinterpret_cast<std::uintptr_t>(start));
    return true;
}

void unguardMapping(const void* start) {
    if (start == nullptr) return;
    for (GuardSlot& slot : guardSlots) {
        if (slot.start.load() != reinterpret_cast<std::uintptr_t>(start)) continue;
        slot.start.store(0);
        slot.length.store(0);
        if (--guardedCount == 0) sigaction(SIGBUS, &earlierAction, nullptr);
        return;
    }
}

bool isInGuardedMapping(const void* address, std::size_t length) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const GuardSlot& slot : guardSlots) {
        const std::uintptr_t start = slot.start.load();
        const std::size_t slotLength = slot.length.load();
        if (start != 0 && at >= start && at - start <= slotLength && slotLength - (at - start) >= length) return true;
    }
    return false;
}
