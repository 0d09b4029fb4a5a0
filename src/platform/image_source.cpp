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
#include "platform/heif_structure.hpp"
#include "platform/icc_profile.hpp"
#include "platform/jpeg_segments.hpp"
#include "platform/xmp_tree.hpp"

using namespace std::string_view_literals;

// One opened file. Exiv2 and libheif read the mapped bytes in place, so the mapping is
// declared first and outlives what was read from it.
struct ImageSource {
    MappedFile file;
    std::string type;
    std::size_t count = 0;
    std::unique_ptr<Exiv2::Image> image; // absent when Exiv2 could not read the file
    std::optional<HeifStructure> heif;   // for HEIF files that libheif could read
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

// Reads the file once, at opening: its metadata through Exiv2 and, for HEIF, its image
// structure through libheif. The image count follows from what could be read.
void readStructure(ImageSource& source, std::string_view path) {
    const auto bytes = source.file.bytes();
    prepareImageReading();
    source.image = readExiv2Image(bytes, source.type);
    if (isHeifType(source.type)) {
        guarded([&] { source.heif = readHeifStructure(bytes); });
        source.count = source.heif ? 1 : 0;
        return;
    }
    source.count = source.image ? 1 : 0;
    if (source.image && source.type == kTypeTIFF) {
        guarded([&] {
            const Exiv2::ExifData& exif = source.image->exifData();
            source.type =
                findTiffRawType(hasExifTag(exif, "Exif.Image.DNGVersion"),
                                findExifText(exif, "Exif.Image.Make"), findFileExtension(path));
        });
    }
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

void addProfileProperties(const ImageSource& source, Dictionary& properties) {
    std::span<const std::uint8_t> profile;
    if (source.heif && !source.heif->iccProfile.empty()) {
        profile = source.heif->iccProfile;
    } else if (source.image && source.image->iccProfileDefined()) {
        const Exiv2::DataBuf* buffer = source.image->iccProfile();
        profile = {buffer->pData_, static_cast<std::size_t>(buffer->size_)};
    }
    const std::optional<IccProfileSummary> summary = readIccProfile(profile);
    if (!summary) return;
    if (summary->description)
        properties.emplace(kCGImagePropertyProfileName, *summary->description);
    if (summary->colorModel != nullptr)
        properties.emplace(kCGImagePropertyColorModel, summary->colorModel);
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
        CGImageSourceRef source(new ImageSource{std::move(*file), type, 0, {}, {}});
        readStructure(*source, fileLocation);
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
    return Dictionary{
        {kCGImagePropertyFileSize, static_cast<std::int64_t>(source.file.bytes().size())}};
}

MetadataValue CGImageSourceCopyPropertiesAtIndex(const ImageSource& source, std::size_t index,
                                                 const MetadataValue&) {
    if (index >= source.count) return {};
    Dictionary properties;
    // Each step adds only keys not yet present, so the earlier source of a fact wins: the
    // format's own structure, then the main image's TIFF IFD, then IFD0, then the profile.
    guarded([&] { addFormatProperties(source.type, source.file.bytes(), properties); });
    if (source.heif) guarded([&] { addHeifProperties(*source.heif, properties); });
    if (source.image) {
        const Exiv2::Image& image = *source.image;
        guarded([&] { addExifProperties(image.exifData(), properties); });
        guarded([&] { addIptcProperties(image.iptcData(), properties); });
    }
    guarded([&] { addPixelSize(source, properties); });
    guarded([&] { addTiffDictionaryProperties(properties); });
    guarded([&] { addProfileProperties(source, properties); });
    return properties;
}

CGImageMetadataRef CGImageSourceCopyMetadataAtIndex(const ImageSource& source, std::size_t index,
                                                    const MetadataValue&) {
    if (index >= source.count) return nullptr;
    try {
        if (source.image) {
            return imageMetadataFromExiv2(source.image->xmpData(), source.image->exifData(),
                                          source.image->iptcData());
        }
        return imageMetadataFromExiv2(Exiv2::XmpData(), Exiv2::ExifData(), Exiv2::IptcData());
    } catch (...) {
        return nullptr;
    }
}
