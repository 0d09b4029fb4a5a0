// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/patched_bytes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/mapping_guard.hpp"

namespace {

struct PageRange {
    std::uintptr_t start;
    std::size_t length;
};

// The whole pages that hold the patch.
PageRange pagesOf(const std::uint8_t* at, std::size_t length) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(at) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + length + page - 1) / page * page;
    return {first, end - first};
}

bool fits(ByteSpan bytes, const BytePatch& patch) { return hasRoom(bytes, patch.offset, patch.bytes.size()); }

// Puts the saved bytes back and makes the pages read-only again, whatever use did.
struct Restore {
    std::vector<std::pair<std::uint8_t*, std::vector<std::uint8_t>>> saved;
    std::vector<PageRange> writable;

    ~Restore() {
        // Last patch first, so that overlapping patches leave the original bytes.
        for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry)
            std::memcpy(entry->first, entry->second.data(), entry->second.size());
        for (const PageRange& pages : writable)
            mprotect(reinterpret_cast<void*>(pages.start), pages.length, PROT_READ);
    }
};

} // namespace

bool patchMappedBytes(ByteSpan bytes, std::span<const BytePatch> patches, const std::function<void(ByteSpan)>& use) {
    if (bytes.empty() || !isInGuardedMapping(bytes.data(), bytes.size())) return false;
    Restore restore;
    for (const BytePatch& patch : patches) {
        if (!fits(bytes, patch) || patch.bytes.empty()) continue;
        // The mapping is the file's own and read-only; its bytes are changed on its private pages.
        auto* at = const_cast<std::uint8_t*>(bytes.data() + patch.offset);
        const PageRange pages = pagesOf(at, patch.bytes.size());
        if (mprotect(reinterpret_cast<void*>(pages.start), pages.length, PROT_READ | PROT_WRITE) != 0) return false;
        restore.writable.push_back(pages);
    }
    for (const BytePatch& patch : patches) {
        if (!fits(bytes, patch) || patch.bytes.empty()) continue;
        auto* at = const_cast<std::uint8_t*>(bytes.data() + patch.offset);
        restore.saved.emplace_back(at, std::vector<std::uint8_t>(at, at + patch.bytes.size()));
        std::memcpy(at, patch.bytes.data(), patch.bytes.size());
    }
    use(bytes);
    return true;
}

std::vector<std::uint8_t> copyPatchedBytes(ByteSpan bytes, std::span<const BytePatch> patches) {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    for (const BytePatch& patch : patches) {
        if (fits(bytes, patch)) std::copy(patch.bytes.begin(), patch.bytes.end(), copy.begin() + patch.offset);
    }
    return copy;
}
