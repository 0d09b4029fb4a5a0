// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/zlib_stream.hpp"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "record/report_budget.hpp"

namespace {

// zlib is loaded on first use instead of being linked: linked, it would stand early in the
// order in which the loader looks up every symbol of every library at start-up, a cost each
// run would pay for the few files that hold a deflated item. Exiv2 has loaded it already,
// so opening it costs next to nothing. Nothing here is defined under zlib's own names.
struct ZlibLibrary {
    decltype(&::inflateInit_) inflateInit_ = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;
};

// The soname of the zlib whose interface the table is typed after.
constexpr char kZlibLibraryName[] = "libz.so.1";

const ZlibLibrary* loadZlibLibrary() {
    void* handle = dlopen(kZlibLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static ZlibLibrary functions;
    functions.inflateInit_ =
        reinterpret_cast<decltype(&::inflateInit_)>(dlsym(handle, "inflateInit_"));
    functions.inflate = reinterpret_cast<decltype(&::inflate)>(dlsym(handle, "inflate"));
    functions.inflateEnd = reinterpret_cast<decltype(&::inflateEnd)>(dlsym(handle, "inflateEnd"));
    const bool complete = functions.inflateInit_ != nullptr && functions.inflate != nullptr &&
                          functions.inflateEnd != nullptr;
    return complete ? &functions : nullptr;
}

// The library's functions, looked up once; nullptr when zlib cannot be loaded.
const ZlibLibrary* findZlibLibrary() {
    static const ZlibLibrary* const library = loadZlibLibrary();
    return library;
}

// The output grows by at most this much a step, so that a stream costs what it unpacks to,
// never what it might.
constexpr std::uint64_t kOutputStep = 64u << 10;
// zlib counts its buffers in uInt.
constexpr std::uint64_t kMaxInputStep = std::numeric_limits<uInt>::max();

struct InflateEnd {
    const ZlibLibrary& zlib;
    z_stream& stream;
    ~InflateEnd() { zlib.inflateEnd(&stream); }
};

} // namespace

std::optional<std::vector<std::uint8_t>> readZlibStream(ByteSpan packed, std::uint64_t maxBytes) {
    const ZlibLibrary* zlib = findZlibLibrary();
    if (zlib == nullptr) return std::nullopt;
    z_stream stream{};
    // What inflateInit expands to, through the table.
    if (zlib->inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
        return std::nullopt;
    const InflateEnd end{*zlib, stream};
    // What is unpacked is made for the report, and counts against what it has left.
    maxBytes = std::min(maxBytes, reportBytesLeft());
    std::vector<std::uint8_t> unpacked;
    std::uint64_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            const std::uint64_t step = std::min(packed.size() - fed, kMaxInputStep);
            // zlib's interface takes the input as non-const; it only reads it.
            stream.next_in = const_cast<Bytef*>(packed.data() + fed);
            stream.avail_in = static_cast<uInt>(step);
            fed += step;
        }
        // Room for one byte past the bound tells a stream that exceeds it.
        const std::uint64_t room = maxBytes - unpacked.size();
        const std::uint64_t grow = room < kOutputStep ? room + 1 : kOutputStep;
        const std::size_t before = unpacked.size();
        unpacked.resize(before + static_cast<std::size_t>(grow));
        stream.next_out = unpacked.data() + before;
        stream.avail_out = static_cast<uInt>(grow);
        const uLong inBefore = stream.total_in;
        const int status = zlib->inflate(&stream, Z_NO_FLUSH);
        // Shrinking by erasing keeps GCC from seeing a possible growth here.
        unpacked.erase(unpacked.end() - static_cast<std::ptrdiff_t>(stream.avail_out), unpacked.end());
        if (unpacked.size() > maxBytes) return std::nullopt;
        if (status == Z_STREAM_END) return chargeReport(unpacked.size()) ? std::optional(std::move(unpacked)) : std::nullopt;
        if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
        // Every step takes input or gives output, else the stream broke off.
        if (stream.total_in == inBefore && unpacked.size() == before) return std::nullopt;
    }
}
