// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jxl_structure.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/isobmff_boxes.hpp"
#include "formats/jumbf_boxes.hpp"
#include "formats/isobmff_walker.hpp"
#include "formats/jxl_header.hpp"
#include "record/report_budget.hpp"

namespace {

// libjxl writes a line to standard error for each failure it meets in a broken file, and
// the tool writes nothing there: while the decoder runs, standard error is /dev/null.
struct StderrSilence {
    int saved = -1;
    bool standsInForClosed = false;

    StderrSilence() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        // Standard error was closed, so /dev/null took its place; closed again at the end.
        if (null == STDERR_FILENO) {
            standsInForClosed = true;
            return;
        }
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved >= 0) dup2(null, STDERR_FILENO);
        close(null);
    }
    ~StderrSilence() {
        if (standsInForClosed) close(STDERR_FILENO);
        if (saved < 0) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    StderrSilence(const StderrSilence&) = delete;
    StderrSilence& operator=(const StderrSilence&) = delete;
};

// The boxes whose contents are kept, each from the first whole box of its type that has
// them: all of an Exif or xml box, only the XML a JUMBF superbox holds.
struct KeptBox {
    std::string_view type;
    std::vector<std::uint8_t> JxlStructure::*contents;
    bool keepsJumbfXml;
};

constexpr KeptBox kKeptBoxes[] = {
    {kBoxExif, &JxlStructure::exif, false},
    {kBoxXml, &JxlStructure::xml, false},
    {kBoxJumbf, &JxlStructure::jumbfXml, true},
};

// A box buffer starts with the box's stored size, and never below this; a compressed box
// unpacks to more than it holds, so its buffer starts larger.
constexpr std::uint64_t kLeastBoxBuffer = 4096;
constexpr std::uint64_t kCompressedGrowth = 4;

// One file's decoding: the decoder, what it has stated so far, and the box being copied.
struct Decoding {
    const JxlLibrary& jxl;
    JxlDecoder* decoder;
    std::uint64_t fileSize;
    JxlStructure structure = {};
    bool haveBasicInfo = false;
    bool inContainer = false;
    std::size_t budget = 0;       // bytes left to copy
    const KeptBox* box = nullptr; // the box being copied, if any
    std::vector<std::uint8_t> boxBytes = {};
};

void readBasicInfo(Decoding& decoding) {
    JxlBasicInfo info;
    if (decoding.jxl.JxlDecoderGetBasicInfo(decoding.decoder, &info) != JXL_DEC_SUCCESS) return;
    JxlStructure& structure = decoding.structure;
    structure.pixelWidth = info.xsize;
    structure.pixelHeight = info.ysize;
    structure.bitsPerSample = info.bits_per_sample;
    structure.colorChannels = info.num_color_channels;
    structure.alphaBits = info.alpha_bits;
    structure.orientation = static_cast<int>(info.orientation);
    decoding.haveBasicInfo = true;
    decoding.inContainer = info.have_container != JXL_FALSE;
}

void readIccProfile(Decoding& decoding) {
    std::size_t size = 0;
    if (decoding.jxl.JxlDecoderGetICCProfileSize(decoding.decoder, nullptr,
                                                 JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                 &size) != JXL_DEC_SUCCESS ||
        size == 0 || size > decoding.budget)
        return;
    std::vector<std::uint8_t> profile(size);
    if (decoding.jxl.JxlDecoderGetColorAsICCProfile(decoding.decoder, nullptr,
                                                    JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                                    profile.data(), size) != JXL_DEC_SUCCESS)
        return;
    decoding.budget -= size;
    decoding.structure.iccProfile = std::move(profile);
}

// The box to keep among the kept kinds, when none of its kind was kept yet.
const KeptBox* findKeptBox(const JxlStructure& structure, std::string_view type) {
    for (const KeptBox& kept : kKeptBoxes) {
        if (kept.type == type) return (structure.*kept.contents).empty() ? &kept : nullptr;
    }
    return nullptr;
}

void dropBox(Decoding& decoding) {
    decoding.box = nullptr;
    decoding.boxBytes = {};
}

// Gives the decoder room for the rest of the box from the first unwritten byte.
bool setBoxBuffer(Decoding& decoding, std::size_t written) {
    return decoding.jxl.JxlDecoderSetBoxBuffer(decoding.decoder, decoding.boxBytes.data() + written,
                                               decoding.boxBytes.size() - written) ==
           JXL_DEC_SUCCESS;
}

void startBox(Decoding& decoding, bool decompressing) {
    JxlBoxType type;
    JxlBoxType storedType;
    std::uint64_t storedSize = 0;
    const JxlLibrary& jxl = decoding.jxl;
    if (jxl.JxlDecoderGetBoxType(decoding.decoder, type, decompressing) != JXL_DEC_SUCCESS ||
        jxl.JxlDecoderGetBoxType(decoding.decoder, storedType, JXL_FALSE) != JXL_DEC_SUCCESS ||
        jxl.JxlDecoderGetBoxSizeRaw(decoding.decoder, &storedSize) != JXL_DEC_SUCCESS)
        return;
    const KeptBox* kept = findKeptBox(decoding.structure, std::string_view(type, sizeof type));
    if (kept == nullptr || decoding.budget == 0) return;
    // The stored size is the box's own word: no more than the file holds.
    const std::uint64_t stored = std::min(storedSize, decoding.fileSize);
    const bool compressed = std::string_view(storedType, sizeof storedType) == kBoxBrotliCompressed;
    const std::uint64_t wanted = std::max(
        kLeastBoxBuffer,
        compressed ? multiplyCounts(stored, kCompressedGrowth).value_or(UINT64_MAX) : stored);
    decoding.boxBytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(wanted, decoding.budget)));
    decoding.box = kept;
    if (!setBoxBuffer(decoding, 0)) dropBox(decoding);
}

// The box outgrew its buffer: a larger one within the budget, else the box is left out and
// the decoder passes over the rest of it. What the decoder wrote counts against the budget
// either way, so that boxes that unpack past it cannot make it unpack again and again.
void growBox(Decoding& decoding) {
    const std::size_t unwritten = decoding.jxl.JxlDecoderReleaseBoxBuffer(decoding.decoder);
    if (decoding.box == nullptr) return;
    const std::size_t size = decoding.boxBytes.size();
    if (size >= decoding.budget) {
        decoding.budget = 0;
        dropBox(decoding);
        return;
    }
    const std::size_t written = size - std::min(unwritten, size);
    const std::size_t doubled = size > decoding.budget / 2 ? decoding.budget : size * 2;
    decoding.boxBytes.resize(
        std::max<std::size_t>(doubled, std::min<std::uint64_t>(kLeastBoxBuffer, decoding.budget)));
    if (!setBoxBuffer(decoding, written)) dropBox(decoding);
}

// The box is whole: what is kept of it goes to the structure.
void finishBox(Decoding& decoding) {
    const std::size_t unwritten = decoding.jxl.JxlDecoderReleaseBoxBuffer(decoding.decoder);
    if (decoding.box == nullptr) return;
    std::vector<std::uint8_t> contents = std::move(decoding.boxBytes);
    contents.resize(contents.size() - std::min(unwritten, contents.size()));
    decoding.budget -= std::min(decoding.budget, contents.size());
    const KeptBox& kept = *decoding.box;
    std::vector<std::uint8_t>& target = decoding.structure.*kept.contents;
    dropBox(decoding);
    if (kept.keepsJumbfXml) {
        const std::optional<ByteSpan> xml = findJumbfXml(contents);
        if (xml) target.assign(xml->begin(), xml->end());
    } else {
        target = std::move(contents);
    }
}

// False when the decoder stops at a failure, or at the end of a file cut short.
bool decode(Decoding& decoding, bool decompressing) {
    const JxlLibrary& jxl = decoding.jxl;
    for (std::size_t events = 0; events < kJxlMaxEvents; ++events) {
        switch (jxl.JxlDecoderProcessInput(decoding.decoder)) {
        case JXL_DEC_BASIC_INFO:
            readBasicInfo(decoding);
            break;
        case JXL_DEC_COLOR_ENCODING:
            readIccProfile(decoding);
            // A bare codestream has no boxes to come.
            if (!decoding.inContainer) return true;
            break;
        case JXL_DEC_BOX:
            finishBox(decoding);
            startBox(decoding, decompressing);
            break;
        case JXL_DEC_BOX_NEED_MORE_OUTPUT:
            growBox(decoding);
            break;
        case JXL_DEC_SUCCESS:
            finishBox(decoding);
            return true;
        default: // a failure, or input missing at the end of the file
            return false;
        }
    }
    return true;
}

struct DecoderDestroy {
    const JxlLibrary* jxl;
    void operator()(JxlDecoder* decoder) const noexcept { jxl->JxlDecoderDestroy(decoder); }
};

// One pass of a new decoder over the file, Brotli-compressed boxes unpacked or passed over;
// false when the decoder cannot be set up or stops at a failure.
bool decodeFile(std::span<const std::uint8_t> bytes, Decoding& decoding, bool decompressBoxes) {
    const JxlLibrary& jxl = decoding.jxl;
    const std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(jxl.JxlDecoderCreate(nullptr),
                                                              DecoderDestroy{&jxl});
    if (!decoder) return false;
    // The stored size and orientation, as for every other format; no pixel is decoded.
    if (jxl.JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                         JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
        jxl.JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        jxl.JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return false;
    jxl.JxlDecoderCloseInput(decoder.get());
    const bool decompressing = decompressBoxes && jxl.JxlDecoderSetDecompressBoxes(
                                                      decoder.get(), JXL_TRUE) == JXL_DEC_SUCCESS;
    decoding.decoder = decoder.get();
    const bool finished = decode(decoding, decompressing);
    // The decoder may still hold the buffer of a box it did not finish.
    jxl.JxlDecoderReleaseBoxBuffer(decoder.get());
    dropBox(decoding);
    decoding.decoder = nullptr;
    return finished;
}

void copyHeaderFacts(const JxlStructure& from, JxlStructure& to) {
    to.pixelWidth = from.pixelWidth;
    to.pixelHeight = from.pixelHeight;
    to.bitsPerSample = from.bitsPerSample;
    to.colorChannels = from.colorChannels;
    to.alphaBits = from.alphaBits;
    to.orientation = from.orientation;
}

// What the codestream header states, read from the bytes where libjxl gives up before it
// states it (a header alone whose colour encoding libjxl cannot make a profile of, a file cut
// right after its header).
bool readHeaderOnItsOwn(std::span<const std::uint8_t> bytes, JxlStructure& structure) {
    const std::optional<JxlHeader> header = readJxlHeader(bytes);
    if (!header) return false;
    structure.pixelWidth = header->width;
    structure.pixelHeight = header->height;
    structure.bitsPerSample = header->bitsPerSample;
    structure.alphaBits = header->alphaBits;
    structure.orientation = header->orientation;
    structure.colorChannels = header->colorChannels.value_or(0);
    return true;
}

} // namespace

std::optional<JxlStructure> readJxlStructure(std::span<const std::uint8_t> bytes,
                                             const JxlLibrary& jxl, std::size_t maxCopiedBytes) {
    const StderrSilence silence;
    Decoding decoding{jxl, nullptr, bytes.size()};
    // The boxes' bytes (Brotli-compressed ones unpacked) are made for the report.
    decoding.budget = static_cast<std::size_t>(std::min<std::uint64_t>(maxCopiedBytes, reportBytesLeft()));
    if (!decodeFile(bytes, decoding, true)) {
        // A damaged Brotli-compressed box stops the decoder, wherever it lies; without
        // unpacking, it is passed over like any box of a kind not kept. The boxes kept before
        // the failure come first in the file and stay.
        Decoding retry{jxl, nullptr, bytes.size()};
        retry.budget = decoding.budget;
        decodeFile(bytes, retry, false);
        if (!decoding.haveBasicInfo && retry.haveBasicInfo) {
            copyHeaderFacts(retry.structure, decoding.structure);
            decoding.haveBasicInfo = true;
        }
        for (const KeptBox& kept : kKeptBoxes) {
            std::vector<std::uint8_t>& contents = decoding.structure.*kept.contents;
            if (contents.empty()) contents = std::move(retry.structure.*kept.contents);
        }
        if (decoding.structure.iccProfile.empty())
            decoding.structure.iccProfile = std::move(retry.structure.iccProfile);
    }
    if (!decoding.haveBasicInfo && !readHeaderOnItsOwn(bytes, decoding.structure))
        return std::nullopt;
    std::uint64_t copied = decoding.structure.iccProfile.size();
    for (const KeptBox& kept : kKeptBoxes) copied += (decoding.structure.*kept.contents).size();
    chargeReport(std::min(copied, reportBytesLeft()));
    return std::move(decoding.structure);
}

std::optional<JxlStructure> readJxlStructureWithoutDecoder(std::span<const std::uint8_t> bytes) {
    JxlStructure jxl;
    const bool header = readHeaderOnItsOwn(bytes, jxl);
    if (const std::optional<IsoBox> exif = findIsoBox(bytes, kBoxExif))
        jxl.exif.assign(exif->payload.begin(), exif->payload.end());
    if (const std::optional<IsoBox> xml = findIsoBox(bytes, kBoxXml))
        jxl.xml.assign(xml->payload.begin(), xml->payload.end());
    if (!header && jxl.exif.empty() && jxl.xml.empty()) return std::nullopt;
    return jxl;
}
