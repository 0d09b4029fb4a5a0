// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to every container walker and block reader under src/formats/ (binary
// property lists, CR3 boxes, maker-note blocks and the TIFF hosts written around them too),
// with handlers that read every byte of every span they are shown (summing them), so that a
// span reaching past the input is an out-of-bounds read the address sanitizer reports.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/binary_plist.hpp"
#include "formats/bmp_header.hpp"
#include "formats/byte_cursor.hpp"
#include "formats/canon_vrd.hpp"
#include "formats/cr3_structure.hpp"
#include "formats/embedded_image_header.hpp"
#include "formats/exr_header.hpp"
#include "formats/gif_walker.hpp"
#include "formats/heif_images.hpp"
#include "formats/heif_item_index.hpp"
#include "formats/heif_meta.hpp"
#include "formats/icc_tags.hpp"
#include "formats/icns_walker.hpp"
#include "formats/ico_directory.hpp"
#include "formats/isobmff_boxes.hpp"
#include "formats/iptc_datasets.hpp"
#include "formats/isobmff_walker.hpp"
#include "formats/jp2_header.hpp"
#include "formats/jpeg_blocks.hpp"
#include "formats/jpeg_extended_xmp.hpp"
#include "formats/jpeg_markers.hpp"
#include "formats/jumbf_boxes.hpp"
#include "formats/jxl_header.hpp"
#include "formats/jpeg_walker.hpp"
#include "formats/maker_note_blocks.hpp"
#include "formats/mpf_index.hpp"
#include "formats/mrw_blocks.hpp"
#include "formats/phase_one_block.hpp"
#include "formats/photoshop_resources.hpp"
#include "formats/png_blocks.hpp"
#include "formats/png_walker.hpp"
#include "formats/pnm_header.hpp"
#include "formats/psd_header.hpp"
#include "formats/radiance_header.hpp"
#include "formats/raf_header.hpp"
#include "formats/riff_walker.hpp"
#include "formats/tiff_host.hpp"
#include "formats/tiff_tags.hpp"
#include "formats/tga_header.hpp"
#include "formats/tiff_walker.hpp"
#include "formats/tiff_xml_packet.hpp"
#include "formats/webp_blocks.hpp"

namespace {

// Bounds on the work one input may cause.
constexpr std::size_t kMaxMpfEntries = 64;
constexpr std::uint64_t kMaxJoinedBytes = 1 << 16;
constexpr std::size_t kMaxRiffNesting = 2;
constexpr std::size_t kMaxIsoNesting = 3;
constexpr std::size_t kMaxIcoEntries = 64;
constexpr std::size_t kMaxExrChannels = 64;
// Bytes summed whole per input. Many spans of one input overlap (the nested walks, items
// that all point at the same bytes); past this, a span's first and last bytes are read,
// which still reaches any byte outside the input, as the spans are contiguous.
constexpr std::uint64_t kWholeTouchBudget = std::uint64_t{64} << 20;

std::uint64_t sum = 0;
std::uint64_t touchBudget = 0;

void touch(ByteSpan bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > touchBudget) {
        sum += bytes.front() + bytes.back();
        return;
    }
    touchBudget -= bytes.size();
    for (const std::uint8_t byte : bytes)
        sum += byte;
}

void touch(std::string_view chars) {
    touch(ByteSpan(reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size()));
}

void touchMpfIndex(ByteSpan index) {
    for (const MpfEntry& entry : readMpfEntries(index, kMaxMpfEntries))
        sum += entry.attribute + entry.size + entry.offset + entry.firstDependent +
               entry.secondDependent;
}

struct JpegToucher : JpegHandler {
    WalkStep visitSegment(const JpegSegment& segment) override {
        touch(segment.payload);
        if (segment.marker == kJpegAPP2 && matchesAt(segment.payload, 0, kJpegMpfIdentifier))
            touchMpfIndex(spanFrom(segment.payload, kJpegMpfIdentifier.size()));
        return WalkStep::proceed;
    }
};

struct PngToucher : PngHandler {
    WalkStep visitChunk(const PngChunk& chunk) override {
        touch(chunk.type);
        touch(chunk.data);
        return WalkStep::proceed;
    }
};

struct GifToucher : GifHandler {
    WalkStep visitScreen(const GifScreen& screen) override {
        touch(screen.version);
        touch(screen.globalColorTable);
        return WalkStep::proceed;
    }
    WalkStep visitExtension(const GifExtension& extension) override {
        touch(extension.subBlocks);
        for (std::size_t index = 0; index < 2; ++index) {
            if (const auto block = findGifSubBlock(extension.subBlocks, index)) touch(*block);
        }
        const std::vector<std::uint8_t> joined =
            joinGifSubBlocks(extension.subBlocks, 1, kMaxJoinedBytes);
        touch(ByteSpan(joined));
        return WalkStep::proceed;
    }
    WalkStep visitImage(const GifImage& image) override {
        touch(image.localColorTable);
        return WalkStep::proceed;
    }
};

// Walks each chunk's data as chunks of its own too (as a WebP ANMF frame holds them after
// its 16-byte header), a fixed number of levels deep.
struct RiffToucher : RiffHandler {
    std::size_t nesting = 0;

    WalkStep visitChunk(const RiffChunk& chunk) override {
        touch(chunk.id);
        touch(chunk.data);
        if (nesting < kMaxRiffNesting) {
            RiffToucher inner;
            inner.nesting = nesting + 1;
            walkRiffChunks(chunk.data, inner);
            walkRiffChunks(spanFrom(chunk.data, 16), inner);
        }
        return WalkStep::proceed;
    }
};

struct TiffToucher : TiffHandler {
    ByteOrder order = ByteOrder::littleEndian;

    WalkStep enterDirectory(const TiffDirectory& directory) override {
        sum += directory.entryCount;
        return WalkStep::proceed;
    }
    WalkStep visitEntry(const TiffDirectory&, const TiffEntry& entry) override {
        if (entry.value) touch(*entry.value);
        for (std::uint64_t index = 0; index < 2; ++index)
            sum += readTiffUnsigned(entry, order, index).value_or(0);
        return WalkStep::proceed;
    }
};

void walkTiffLayouts(ByteSpan bytes) {
    const std::optional<TiffHeader> header = readTiffHeader(bytes);
    TiffToucher toucher;
    if (header) {
        toucher.order = header->order;
        walkTiff(bytes, *header, toucher);
    }
    const TiffXmlPackets packets = findTiffXmlPackets(bytes);
    touch(packets.packet);
    // Directories at a few offsets, as a maker note or an MPF index places them, laid out
    // as the header says or, without one, in each byte order, classic and big.
    const TiffHeader layouts[] = {
        header.value_or(TiffHeader{ByteOrder::littleEndian, false, kTiffMagicClassic, 0}),
        {ByteOrder::bigEndian, true, kTiffMagicBig, 0},
    };
    const std::uint64_t offsets[] = {0, 2, 8, 16, bytes.size() / 2};
    for (const TiffHeader& layout : layouts) {
        toucher.order = layout.order;
        for (const std::uint64_t offset : offsets)
            walkTiffFrom(bytes, offset, layout, toucher);
    }
}

void touchHeifMeta(ByteSpan file, ByteSpan metaPayload) {
    const std::optional<HeifMeta> meta = readHeifMeta(metaPayload);
    if (!meta) return;
    touch(meta->itemData);
    for (const HeifProperty& property : meta->properties) {
        touch(property.type);
        touch(property.payload);
    }
    const HeifItemIndex index = indexHeifItems(*meta);
    std::vector<std::uint8_t> storage;
    for (const HeifItem& item : meta->items) {
        for (const HeifProperty& property : findHeifItemProperties(index, item.id))
            touch(property.payload);
        storage.clear();
        if (const auto data = readHeifItemData(file, index, item.id, storage, kMaxJoinedBytes))
            touch(*data);
    }
    if (const auto structure = readHeifImageStructure(index, file)) {
        for (const HeifImage& image : structure->images) {
            touch(image.itemType);
            touch(image.iccProfile);
            sum += image.thumbnails.size() + image.exifItems.size() + image.xmpItems.size();
            if (image.extents) sum += image.extents->width;
        }
    }
}

// Walks the payload of each box at the top of its walk as boxes too, a fixed number of
// levels deep (the walker itself descends into the containers it knows), and reads the item
// structure of every meta box.
struct IsoToucher : IsoBoxHandler {
    ByteSpan file;
    std::size_t nesting = 0;

    WalkStep visitBox(const IsoBox& box) override {
        touch(box.type);
        touch(box.payload);
        if (box.userType) touch(ByteSpan(*box.userType));
        if (const auto fullBox = readIsoFullBox(box.payload)) touch(fullBox->body);
        if (box.type == kBoxMeta) touchHeifMeta(file, box.payload);
        if (box.depth == 0 && nesting < kMaxIsoNesting) {
            IsoToucher inner;
            inner.file = file;
            inner.nesting = nesting + 1;
            walkIsoBoxes(box.payload, inner);
        }
        return WalkStep::proceed;
    }
};

// The headers of a PNG stream or JP2 file an icon holds.
void touchEmbeddedHeaders(ByteSpan bytes) {
    if (const auto png = readPngHeader(bytes)) sum += png->width + png->height + png->bitDepth + png->colorType;
    if (const auto jp2 = readJp2Header(bytes)) sum += jp2->width + jp2->height + jp2->components;
}

void touchIcoDirectory(ByteSpan bytes) {
    const std::optional<IcoDirectory> directory = readIcoDirectory(bytes, kMaxIcoEntries);
    if (!directory) return;
    for (const IcoEntry& entry : directory->entries) {
        touch(entry.data);
        touchEmbeddedHeaders(entry.data);
        if (const auto header = readIcoBitmapHeader(entry.data)) sum += header->bitCount;
    }
}

struct IcnsToucher : IcnsHandler {
    WalkStep visitElement(const IcnsElement& element) override {
        touch(element.type);
        touch(element.data);
        if (const auto type = findIcnsIconType(element.type)) sum += type->width;
        touchEmbeddedHeaders(element.data);
        return WalkStep::proceed;
    }
};

struct PsdToucher : PsdResourceHandler {
    WalkStep visitResource(const PsdResource& resource) override {
        touch(resource.data);
        return WalkStep::proceed;
    }
};

struct ExrToucher : ExrHandler {
    WalkStep visitAttribute(const ExrAttribute& attribute) override {
        touch(attribute.name);
        touch(attribute.type);
        touch(attribute.value);
        for (const ExrChannel& channel : readExrChannels(attribute.value, kMaxExrChannels))
            touch(channel.name);
        if (const auto box = readExrBox(attribute.value)) sum += static_cast<std::uint32_t>(box->xMax);
        if (const auto real = readExrFloat(attribute.value)) sum += *real > 0;
        return WalkStep::proceed;
    }
};

void touchStillImageHeaders(ByteSpan bytes) {
    touchIcoDirectory(bytes);
    IcnsToucher icns;
    walkIcns(bytes, icns);
    ExrToucher exr;
    walkExrHeaders(bytes, exr);
    if (const auto header = readRadianceHeader(bytes)) {
        touch(header->program);
        touch(header->format);
    }
    if (const auto header = readPnmHeader(bytes)) touch(header->tupleType);
    if (const auto header = readTgaHeader(bytes)) touch(header->imageId);
    if (const auto header = readBmpHeader(bytes)) touch(header->embeddedProfile);
    if (const auto header = readJp2Header(bytes)) touch(header->iccProfile);
    if (const auto units = findMlucDescription(bytes)) touch(*units);
    if (const auto header = readJxlHeader(bytes))
        sum += header->width + header->height + header->alphaBits + header->colorChannels.value_or(0);
    if (const auto header = readPsdHeader(bytes)) {
        PsdToucher resources;
        walkPsdResources(header->imageResources, resources);
    }
    for (const PhaseOneEntry& entry : readPhaseOneEntries(spanFrom(bytes, 8), 8192)) sum += entry.value;
}

void touchBlocks(const MetadataBlocks& blocks) {
    touch(blocks.exif);
    touch(blocks.xmp);
    touch(ByteSpan(blocks.iptc));
    touch(ByteSpan(blocks.iccProfile));
}

// The metadata blocks each container's walker hands on, and the blocks inside other blocks
// that have walkers of their own: IPTC datasets, Photoshop resources (whole, and joined as
// JPEG segments in two pieces), JPEG extended XMP chunks, PNG raw profiles.
void touchMetadataBlocks(ByteSpan bytes) {
    const JpegBlocks jpeg = readJpegBlocks(bytes);
    touchBlocks(jpeg.metadata);
    for (const JpegExtendedXmpChunk& chunk : jpeg.extendedXmp) touch(chunk.data);
    const PngBlocks png = readPngBlocks(bytes);
    touch(png.exif);
    if (png.iccProfile) touch(png.iccProfile->packed);
    for (const PngMetadataText& text : png.texts) touch(text.text.text);
    if (const auto profile = readPngRawProfile(bytes)) touch(ByteSpan(*profile));
    touchBlocks(readWebPBlocks(bytes).metadata);
    touchBlocks(readPsdBlocks(bytes));
    const Jp2Blocks jp2 = readJp2Blocks(bytes);
    touchBlocks(jp2.metadata);
    if (jp2.header) sum += jp2.header->width + jp2.header->components;
    for (const IptcDataset& dataset : readIptcDatasets(bytes)) touch(dataset.data);
    touch(ByteSpan(findPhotoshopIptcBlock(bytes)));
    JoinedPhotoshopResources joined;
    appendPhotoshopResources(joined, bytes.first(bytes.size() / 2));
    appendPhotoshopResources(joined, spanFrom(bytes, bytes.size() / 2));
    touch(ByteSpan(findPhotoshopIptcBlock(joined.bytes)));
    if (const auto chunk = readJpegExtendedXmpChunk(bytes)) {
        touch(chunk->guid);
        touch(chunk->data);
    }
}

void touchPlist(ByteSpan bytes) {
    const auto nodes = readBinaryPlist(bytes);
    if (!nodes) return;
    for (const PlistNode& node : *nodes) {
        touch(node.bytes);
        sum += node.children.size() + static_cast<std::uint64_t>(node.integer) +
               node.unsignedInteger + node.boolean;
    }
}

void touchCr3Structure(ByteSpan bytes) {
    const Cr3Structure cr3 = readCr3Structure(bytes);
    for (const auto& block : {cr3.cmt1, cr3.cmt2, cr3.cmt3, cr3.cmt4, cr3.xmp}) {
        if (block) touch(*block);
    }
    for (const Cr3Image& image : cr3.images)
        sum += image.width + image.height + image.bitsPerSample.value_or(0);
}

// The places maker notes are found in, and the hosts written around what is found: the bytes
// as an Exif TIFF structure, as DNG private data, as an MRW file, as a Canon note.
void touchMakerNotes(ByteSpan bytes) {
    if (const auto found = findExifMakerNote(bytes)) {
        touch(found->block.note);
        touch(found->make);
        const auto footer = readCanonFooterOffset(found->block.note, found->block.order);
        if (const auto host =
                writeMakerNoteHost(found->block.note, footer.value_or(found->block.offset),
                                   found->block.order, found->make))
            touch(ByteSpan(*host));
    }
    if (const auto block = readDngPrivateMakerNote(bytes)) touch(block->note);
    if (const auto ttw = findMrwBlock(bytes, kMrwBlockTiff)) touch(*ttw);
    if (const auto raf = readRafHeader(bytes)) {
        for (const RafRecord& record : readRafRecords(raf->directory)) touch(record.data);
    }
    if (const auto trailer = findCanonVrdTrailer(bytes)) {
        sum += trailer->offset;
        if (const auto block = findCanonVrdBlock(*trailer, kCanonVrdBlockXmp)) touch(*block);
    }
    // The bytes as a RAF directory.
    for (const RafRecord& record : readRafRecords(bytes)) touch(record.data);
    if (const auto host = writeDirectoryHost(bytes, kTiffTagExifIfd)) touch(ByteSpan(*host));
    // The bytes as an Apple maker note's value: a property list after the first 8 bytes too.
    touchPlist(bytes);
    touchPlist(spanFrom(bytes, 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan bytes(data, size);
    sum = 0;
    touchBudget = kWholeTouchBudget;

    JpegToucher jpeg;
    sum += walkJpegHeader(bytes, jpeg).length;
    PngToucher png;
    walkPng(bytes, png);
    GifToucher gif;
    walkGif(bytes, gif);
    RiffToucher riff;
    if (const std::optional<RiffForm> form = readRiffForm(bytes)) {
        touch(form->formType);
        walkRiffChunks(form->body, riff);
    }
    walkRiffChunks(bytes, riff);

    walkTiffLayouts(bytes);
    touchMpfIndex(bytes);

    IsoToucher iso;
    iso.file = bytes;
    walkIsoBoxes(bytes, iso);
    if (const auto fileType = findIsoBox(bytes, kBoxFileType)) touch(fileType->payload);
    // The bytes as the payload of a JUMBF superbox.
    if (const auto contentType = readJumbfContentType(bytes)) touch(ByteSpan(*contentType));
    if (const auto xml = findJumbfXml(bytes)) touch(*xml);

    touchStillImageHeaders(bytes);
    touchCr3Structure(bytes);
    touchMakerNotes(bytes);
    touchMetadataBlocks(bytes);

    // The sum leaves through a volatile store, so the reads cannot be dropped.
    volatile std::uint64_t sink = sum;
    (void)sink;
    return 0;
}
