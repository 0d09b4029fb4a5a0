#include "platform/image_source.hpp"

#include <exiv2/exiv2.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "makernote/mapped_file.hpp"
#include "platform/exif_properties.hpp"
#include "platform/exiv2_setup.hpp"
#include "platform/file_type.hpp"
#include "platform/format_structure.hpp"
#include "platform/gif_frames.hpp"
#include "platform/heif_structure.hpp"
#include "platform/icc_profile.hpp"
#include "platform/jpeg_segments.hpp"
#include "platform/later_images.hpp"
#include "platform/mpf_images.hpp"
#include "platform/png_frames.hpp"
#include "platform/tiff_pages.hpp"
#include "platform/webp_frames.hpp"
#include "platform/xmp_packet.hpp"
#include "platform/xmp_tree.hpp"

using namespace std::string_view_literals;

// One opened file. Exiv2 and libheif read the mapped bytes in place, so the mapping is
// declared first and outlives what was read from it.
struct ImageSource {
    MappedFile file;
    std::string type;
    std::size_t count = 0;
    std::unique_ptr<Exiv2::Image> image; // absent when Exiv2 could not read the file
    std::optional<HeifStructure> heif;   // the primary image of a HEIF file libheif could read
    ImageList images;                    // one reading per image, count of them
    MetadataValue::Dictionary firstImageBasics; // what animation frames share with the first
};

namespace {

using Dictionary = MetadataValue::Dictionary;

// The formats whose image structure libheif reads; Exiv2 reads only their metadata.
constexpr std::string_view kHeifTypes[] = {"public.heic"sv, "public.heif"sv, "public.avif"sv};

// TIFF ResolutionUnit values and the factor from that unit's resolution to dots per inch.
struct ResolutionUnit {
    std::int64_t unit;
    double toDotsPerInch;
};

constexpr ResolutionUnit kResolutionUnits[] = {{2, 1.0}, {3, 2.54}}; // inch, centimetre

// The container key of a HEIF file's primary image: its 0-based index.
constexpr char kPrimaryImageKey[] = "PrimaryImage";

// What animation frames take from the first frame when they state nothing of their own.
constexpr const char* kFirstImageBasics[] = {
    kCGImagePropertyPixelWidth, kCGImagePropertyPixelHeight, kCGImagePropertyDepth,
    kCGImagePropertyColorModel, kCGImagePropertyHasAlpha,    kCGImagePropertyDPIWidth,
    kCGImagePropertyDPIHeight,  kCGImagePropertyProfileName, kCGImagePropertyOrientation,
};

void addHeifProperties(const HeifStructure& heif, Dictionary& properties);

bool isHeifType(std::string_view type) {
    for (const auto& heifType : kHeifTypes) {
        if (heifType == type) return true;
    }
    return false;
}

// The entry under the key, or nullptr. (findKey takes a MetadataValue: handed a
// Dictionary, it would search a temporary copy.)
const MetadataValue* findProperty(const Dictionary& properties, std::string_view key) {
    const auto found = properties.find(key);
    return found == properties.end() ? nullptr : &found->second;
}

// Runs one step of building a result; a library exception ends that step only.
template <typename Step> void guarded(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

void prepareImageReading() {
    prepareXmpToolkit();
    // Exiv2 reads HEIF, AVIF and CR3 metadata only once its ISO media support is enabled.
    static const bool bmffEnabled = Exiv2::enableBMFF(true);
    (void)bmffEnabled;
}

// Exiv2 over the mapped bytes: MemIo reads them in place and copies only on a write,
// which never happens here. Of a JPEG file Exiv2 sees only the header (see
// jpeg_segments.hpp). A header that breaks off after its frame header is copied and closed
// with an end-of-image marker, so that Exiv2 keeps what it read before the break; one that
// breaks off before it holds no image.
std::unique_ptr<Exiv2::Image> openExiv2Image(std::span<const std::uint8_t> bytes, std::string_view type) {
    if (type == kTypeJPEG) {
        const JpegHeader header = findJpegHeader(bytes);
        if (!header.complete) {
            if (!header.hasFrame) return {};
            Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo);
            static const Exiv2::byte endOfImage[] = {0xFF, 0xD9};
            io->write(bytes.data(), static_cast<long>(header.length));
            io->write(endOfImage, sizeof endOfImage);
            return std::unique_ptr<Exiv2::Image>(Exiv2::ImageFactory::open(io).release());
        }
        bytes = bytes.first(header.length);
    }
    return std::unique_ptr<Exiv2::Image>(
        Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())).release());
}

std::unique_ptr<Exiv2::Image> readExiv2Image(std::span<const std::uint8_t> bytes, std::string_view type) {
    try {
        std::unique_ptr<Exiv2::Image> image = openExiv2Image(bytes, type);
        if (!image) return {};
        image->readMetadata();
        return image;
    } catch (...) {
        return {};
    }
}

// The Exif block of a HEIF image: a 4-byte offset, then the TIFF structure after it.
void readHeifExif(std::span<const std::uint8_t> block, Exiv2::ExifData& exif) {
    if (!hasRoom(block, 0, 4)) return;
    const std::uint64_t tiffAt = std::uint64_t{4} + readBigEndian(block, 0, 4);
    if (!hasRoom(block, tiffAt, 8)) return;
    const auto tiff = block.subspan(tiffAt);
    Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
}

void readXmpBlock(std::span<const std::uint8_t> block, Exiv2::XmpData& xmp) {
    const auto text = readXmpPacketText(block);
    if (text) Exiv2::XmpParser::decode(xmp, *text);
}

// An image of a HEIF file other than the primary one: its structure, and its own Exif
// and XMP blocks as libheif hands them, decoded through Exiv2.
ImageReading readHeifImage(const HeifStructure& heif) {
    ImageReading reading;
    if (heif.pixelWidth > 0 && heif.pixelHeight > 0) {
        reading.properties.emplace(kCGImagePropertyPixelWidth, heif.pixelWidth);
        reading.properties.emplace(kCGImagePropertyPixelHeight, heif.pixelHeight);
    }
    addHeifProperties(heif, reading.properties);
    guarded([&] { readHeifExif(heif.exif, reading.exif); });
    guarded([&] { readXmpBlock(heif.xmp, reading.xmp); });
    reading.iccProfile = heif.iccProfile;
    return reading;
}

// The HEIF images in file order; the primary one is the main image, which the file-wide
// reading describes, and its index is the container's PrimaryImage.
void readHeifList(ImageSource& source, std::span<const std::uint8_t> bytes) {
    std::optional<HeifImages> heif = readHeifImages(bytes);
    if (!heif) return;
    ImageList list;
    list.mainIndex = heif->primaryIndex;
    for (std::size_t i = 0; i < heif->images.size(); ++i) {
        list.images.push_back(i == heif->primaryIndex ? ImageReading{}
                                                      : readHeifImage(heif->images[i]));
    }
    // Exiv2 reads the file's Exif and XMP items without asking which image they describe,
    // and none stored inside the meta box (construction method 1, as libheif writes them).
    // So the primary image's own blocks replace its reading when the file holds other
    // images, and stand in for what it missed otherwise.
    ImageReading& primary = list.images[heif->primaryIndex];
    const HeifStructure& primaryStructure = heif->images[heif->primaryIndex];
    const bool several = heif->images.size() > 1;
    primary.replacesFileMetadata = several;
    if (several || !source.image || source.image->exifData().empty())
        guarded([&] { readHeifExif(primaryStructure.exif, primary.exif); });
    if (several || !source.image || source.image->xmpData().empty())
        guarded([&] { readXmpBlock(primaryStructure.xmp, primary.xmp); });
    list.container.emplace(kPrimaryImageKey, static_cast<std::int64_t>(heif->primaryIndex));
    source.heif = std::move(heif->images[heif->primaryIndex]);
    source.images = std::move(list);
}

// One image of a multi-picture JPEG: Exiv2 over its own span of the mapping.
std::optional<ImageReading> readJpegImage(std::span<const std::uint8_t> bytes) {
    const std::unique_ptr<Exiv2::Image> image = readExiv2Image(bytes, kTypeJPEG);
    if (!image) return std::nullopt;
    ImageReading reading;
    addFormatProperties("public.jpeg", bytes, reading.properties);
    if (image->pixelWidth() > 0 && image->pixelHeight() > 0) {
        reading.properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{image->pixelWidth()});
        reading.properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{image->pixelHeight()});
    }
    reading.exif = image->exifData();
    reading.iptc = image->iptcData();
    reading.xmp = image->xmpData();
    if (image->iccProfileDefined()) {
        const Exiv2::DataBuf* buffer = image->iccProfile();
        reading.iccProfile.assign(buffer->pData_, buffer->pData_ + buffer->size_);
    }
    return reading;
}

ImageList singleImage() {
    ImageList list;
    list.images.emplace_back();
    return list;
}

ImageList readMpfList(std::span<const std::uint8_t> bytes) {
    ImageList list = singleImage();
    for (const auto image : findMpfImages(bytes)) {
        std::optional<ImageReading> reading = readJpegImage(image);
        if (!reading) break; // an image Exiv2 cannot read ends the index
        list.images.push_back(std::move(*reading));
    }
    return list;
}

struct ImageListReader {
    std::string_view type;
    ImageList (*read)(std::span<const std::uint8_t>);
};

// The formats whose files may hold several images, and the walk that finds them. Raw
// files, though TIFF-structured, report their main image only.
constexpr ImageListReader kImageListReaders[] = {
    {kTypeTIFF, readTiffPages},      {"com.compuserve.gif"sv, readGifFrames},
    {"public.png"sv, readPngFrames}, {"org.webmproject.webp"sv, readWebPFrames},
    {"public.jpeg"sv, readMpfList},
};

ImageList readImageList(std::string_view type, std::span<const std::uint8_t> bytes) {
    for (const auto& reader : kImageListReaders) {
        if (reader.type == type) return reader.read(bytes);
    }
    return {};
}

// Reads the file once, at opening: its metadata through Exiv2 and, for HEIF, its image
// structure through libheif. The image count follows from what could be read.
void readStructure(ImageSource& source, std::string_view path) {
    const auto bytes = source.file.bytes();
    prepareImageReading();
    source.image = readExiv2Image(bytes, source.type);
    if (isHeifType(source.type)) {
        guarded([&] { readHeifList(source, bytes); });
        source.count = source.heif ? source.images.images.size() : 0;
        return;
    }
    if (!source.image) return;
    if (source.type == kTypeTIFF) {
        guarded([&] {
            const Exiv2::ExifData& exif = source.image->exifData();
            source.type =
                findTiffRawType(hasExifTag(exif, "Exif.Image.DNGVersion"),
                                findExifText(exif, "Exif.Image.Make"), findFileExtension(path));
        });
    }
    guarded([&] { source.images = readImageList(source.type, bytes); });
    // Whatever the walk found, a file Exiv2 reads holds at least its first image.
    if (source.images.images.empty() || source.images.mainIndex != 0) source.images = singleImage();
    source.count = source.images.images.size();
}

// The main image's size, and what the TIFF IFD of that size tells about it.
void addPixelSize(const ImageSource& source, Dictionary& properties) {
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (source.heif) {
        width = source.heif->pixelWidth;
        height = source.heif->pixelHeight;
    } else if (source.image) {
        width = source.image->pixelWidth();
        height = source.image->pixelHeight();
    }
    if (width <= 0 || height <= 0) {
        // Formats whose reader finds no size, such as CR3, still state it in Exif.
        const MetadataValue* exif = findProperty(properties, kCGImagePropertyExifDictionary);
        const MetadataValue* x = exif != nullptr ? findKey(*exif, "PixelXDimension") : nullptr;
        const MetadataValue* y = exif != nullptr ? findKey(*exif, "PixelYDimension") : nullptr;
        if (x == nullptr || y == nullptr || !isNumber(*x) || !isNumber(*y)) return;
        width = static_cast<std::int64_t>(numberValue(*x));
        height = static_cast<std::int64_t>(numberValue(*y));
    }
    if (width <= 0 || height <= 0) return;
    properties.emplace(kCGImagePropertyPixelWidth, width);
    properties.emplace(kCGImagePropertyPixelHeight, height);
    if (source.image) addTiffImageProperties(source.image->exifData(), width, height, properties);
}

void addHeifProperties(const HeifStructure& heif, Dictionary& properties) {
    if (heif.lumaBitDepth > 0)
        properties.emplace(kCGImagePropertyDepth, std::int64_t{heif.lumaBitDepth});
    // Coded with chroma planes, the image decodes to RGB.
    if (heif.chromaBitDepth > 0) properties.emplace(kCGImagePropertyColorModel, "RGB");
    properties.emplace(kCGImagePropertyHasAlpha, heif.hasAlpha);
    properties.emplace(kCGImagePropertyHEIFDictionary,
                       Dictionary{{"TopLevelImageCount", std::int64_t{heif.topLevelImageCount}},
                                  {"ThumbnailCount", std::int64_t{heif.thumbnailCount}},
                                  {"HasDepthImage", heif.hasDepthImage}});
}

// Orientation and resolution as IFD0 states them, where the format's own structure did
// not: XResolution and YResolution per ResolutionUnit, inches when it is missing.
void addTiffDictionaryProperties(Dictionary& properties) {
    const MetadataValue* tiff = findProperty(properties, kCGImagePropertyTIFFDictionary);
    if (tiff == nullptr) return;
    const MetadataValue* orientation = findKey(*tiff, "Orientation");
    if (orientation != nullptr && isNumber(*orientation)) {
        const double value = numberValue(*orientation);
        if (value >= 1 && value <= 8)
            properties.emplace(kCGImagePropertyOrientation, std::int64_t(value));
    }
    const MetadataValue* x = findKey(*tiff, "XResolution");
    const MetadataValue* y = findKey(*tiff, "YResolution");
    const MetadataValue* unit = findKey(*tiff, "ResolutionUnit");
    if (x == nullptr || y == nullptr || !isNumber(*x) || !isNumber(*y)) return;
    if (numberValue(*x) <= 0 || numberValue(*y) <= 0) return;
    const double unitValue = unit != nullptr && isNumber(*unit) ? numberValue(*unit) : 2;
    for (const auto& entry : kResolutionUnits) {
        if (entry.unit != unitValue) continue;
        properties.emplace(kCGImagePropertyDPIWidth, numberValue(*x) * entry.toDotsPerInch);
        properties.emplace(kCGImagePropertyDPIHeight, numberValue(*y) * entry.toDotsPerInch);
    }
}

void addProfileProperties(std::span<const std::uint8_t> profile, Dictionary& properties) {
    const std::optional<IccProfileSummary> summary = readIccProfile(profile);
    if (!summary) return;
    if (summary->description)
        properties.emplace(kCGImagePropertyProfileName, *summary->description);
    if (summary->colorModel != nullptr)
        properties.emplace(kCGImagePropertyColorModel, summary->colorModel);
}

void addProfileProperties(const ImageSource& source, Dictionary& properties) {
    std::span<const std::uint8_t> profile;
    if (source.heif && !source.heif->iccProfile.empty()) {
        profile = source.heif->iccProfile;
    } else if (source.image && source.image->iccProfileDefined()) {
        const Exiv2::DataBuf* buffer = source.image->iccProfile();
        profile = {buffer->pData_, static_cast<std::size_t>(buffer->size_)};
    }
    addProfileProperties(profile, properties);
}

// The main image's Exif: its own, where it was read apart (a HEIF primary image), else the
// file-wide reading's.
const Exiv2::ExifData& findMainExif(const ImageSource& source, const ImageReading& reading) {
    if (reading.replacesFileMetadata || !reading.exif.empty() || !source.image) return reading.exif;
    return source.image->exifData();
}

// The main image: what the file-wide reading finds, with what the structure walk adds to
// it; within a format's dictionary the walk's keys win (a frame's delay as the walk reads
// every frame's).
Dictionary copyMainImageProperties(const ImageSource& source, const ImageReading& reading) {
    Dictionary properties;
    // Each step adds only keys not yet present, so the earlier source of a fact wins: the
    // format's own structure, then the main image's TIFF IFD, then IFD0, then the profile.
    guarded([&] { addFormatProperties(source.type, source.file.bytes(), properties); });
    if (source.heif) guarded([&] { addHeifProperties(*source.heif, properties); });
    if (source.image) {
        const Exiv2::Image& image = *source.image;
        guarded([&] { addExifProperties(findMainExif(source, reading), properties); });
        guarded([&] { addIptcProperties(image.iptcData(), properties); });
    } else {
        guarded([&] { addExifProperties(reading.exif, properties); });
    }
    guarded([&] { addPixelSize(source, properties); });
    guarded([&] { addTiffDictionaryProperties(properties); });
    guarded([&] { addProfileProperties(source, properties); });
    for (const auto& [key, value] : reading.properties) {
        auto* inner = std::get_if<Dictionary>(&properties[key].content);
        if (inner == nullptr || asDictionary(value) == nullptr) {
            properties[key] = value;
            continue;
        }
        for (const auto& [innerKey, innerValue] : *asDictionary(value))
            inner->insert_or_assign(innerKey, innerValue);
    }
    return properties;
}

// Any other image: what its reading holds, in the same order of sources as the main one.
Dictionary copyImageProperties(const ImageSource& source, const ImageReading& reading) {
    Dictionary properties = reading.properties;
    guarded([&] { addExifProperties(reading.exif, properties); });
    guarded([&] { addIptcProperties(reading.iptc, properties); });
    const MetadataValue* width = findProperty(properties, kCGImagePropertyPixelWidth);
    const MetadataValue* height = findProperty(properties, kCGImagePropertyPixelHeight);
    if (width != nullptr && height != nullptr) {
        const auto w = static_cast<std::int64_t>(numberValue(*width));
        const auto h = static_cast<std::int64_t>(numberValue(*height));
        guarded([&] { addTiffImageProperties(reading.exif, w, h, properties); });
    }
    guarded([&] { addTiffDictionaryProperties(properties); });
    guarded([&] { addProfileProperties(reading.iccProfile, properties); });
    if (reading.sharesFirstImage) {
        for (const auto& [key, value] : source.firstImageBasics)
            properties.emplace(key, value);
    }
    return properties;
}

// Frames take the first frame's basics, found once here rather than once per frame.
void readFirstImageBasics(ImageSource& source) {
    bool anyShares = false;
    for (const auto& reading : source.images.images)
        anyShares = anyShares || reading.sharesFirstImage;
    if (!anyShares) return;
    const Dictionary first =
        copyMainImageProperties(source, source.images.images[source.images.mainIndex]);
    for (const char* key : kFirstImageBasics) {
        const MetadataValue* value = findProperty(first, key);
        if (value != nullptr) source.firstImageBasics.emplace(key, *value);
    }
}

} // namespace

void ImageSourceRelease::operator()(ImageSource* source) const noexcept {
    delete source;
}

CGImageSourceRef CGImageSourceCreateWithURL(const std::string& fileLocation, const MetadataValue&) {
    try {
        // mapWholeFile opens regular files only, so a FIFO or device never blocks here.
        std::optional<MappedFile> file = mapWholeFile(fileLocation);
        if (!file) return nullptr;
        const char* type = findContentType(file->bytes());
        if (type == nullptr) return nullptr;
        CGImageSourceRef source(new ImageSource{std::move(*file), type, 0, {}, {}, {}, {}});
        readStructure(*source, fileLocation);
        readFirstImageBasics(*source);
        return source;
    } catch (...) {
        return nullptr;
    }
}

std::size_t CGImageSourceGetCount(const ImageSource& source) {
    return source.count;
}

const std::string* CGImageSourceGetType(const ImageSource& source) {
    return &source.type;
}

MetadataValue CGImageSourceCopyProperties(const ImageSource& source, const MetadataValue&) {
    Dictionary properties = source.images.container;
    properties.emplace(kCGImagePropertyFileSize,
                       static_cast<std::int64_t>(source.file.bytes().size()));
    return properties;
}

MetadataValue CGImageSourceCopyPropertiesAtIndex(const ImageSource& source, std::size_t index,
                                                 const MetadataValue&) {
    if (index >= source.count) return {};
    const ImageReading& reading = source.images.images[index];
    if (index == source.images.mainIndex) return copyMainImageProperties(source, reading);
    return copyImageProperties(source, reading);
}

CGImageMetadataRef CGImageSourceCopyMetadataAtIndex(const ImageSource& source, std::size_t index,
                                                    const MetadataValue&) {
    if (index >= source.count) return nullptr;
    try {
        if (index != source.images.mainIndex) {
            const ImageReading& reading = source.images.images[index];
            return imageMetadataFromExiv2(reading.xmp, reading.exif, reading.iptc);
        }
        const ImageReading& reading = source.images.images[index];
        if (source.image) {
            const Exiv2::XmpData& xmp = source.image->xmpData();
            const bool ownXmp = reading.replacesFileMetadata || !reading.xmp.empty();
            return imageMetadataFromExiv2(ownXmp ? reading.xmp : xmp, findMainExif(source, reading),
                                          source.image->iptcData());
        }
        return imageMetadataFromExiv2(reading.xmp, reading.exif, Exiv2::IptcData());
    } catch (...) {
        return nullptr;
    }
}
