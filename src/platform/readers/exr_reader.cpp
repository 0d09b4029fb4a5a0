// SPDX-License-Identifier: GPL-2.0-or-later
// OpenEXR files: one image per part (a single-part file has one), each from its header's
// data window, channels, compression and pixel aspect ratio. The other attributes are not
// reported, and neither are the pixels read.

#include <algorithm>
#include <bitset>
#include <optional>
#include <vector>

#include "formats/exr_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

using namespace std::string_view_literals;

namespace {

using Dictionary = MetadataValue::Dictionary;

// More channels than any image has; a header listing more is not read further.
constexpr std::size_t kMaxChannels = 1024;

struct PixelTypeDepth {
    std::int32_t pixelType;
    std::int64_t depth;
    bool isFloat;
};

constexpr PixelTypeDepth kPixelTypeDepths[] = {
    {kExrPixelUInt, 32, false},
    {kExrPixelHalf, 16, true},
    {kExrPixelFloat, 32, true},
};

// The channels whose names tell the colour model and alpha.
enum ChannelName : unsigned {
    red,
    green,
    blue,
    luminance,
    redChroma,
    blueChroma,
    alpha,
    channelNameCount
};

constexpr std::string_view kChannelNames[channelNameCount] = {"R"sv,  "G"sv,  "B"sv, "Y"sv,
                                                              "RY"sv, "BY"sv, "A"sv};

// The attributes of one part that its image is made of; of its channels only what the image
// needs, so that a part takes the same room however many channels it lists.
struct ExrPart {
    std::optional<ExrBox> dataWindow;
    bool hasChannels = false;
    std::bitset<channelNameCount> channels;
    std::optional<std::int64_t> depth;
    bool isFloat = false;
    std::optional<std::int64_t> compression;
    std::optional<double> aspectRatio;
};

struct ExrStructure : ExrHandler {
    std::vector<ExrPart> parts;

    WalkStep visitAttribute(const ExrAttribute& attribute) override {
        if (attribute.part >= kMaxImageCount) return WalkStep::stop;
        if (parts.size() <= attribute.part) parts.resize(attribute.part + 1);
        ExrPart& part = parts[attribute.part];
        const std::string_view name = attribute.name;
        const std::string_view type = attribute.type;
        if (name == "dataWindow"sv && type == "box2i"sv) {
            part.dataWindow = readExrBox(attribute.value);
        } else if (name == "channels"sv && type == "chlist"sv) {
            readChannels(attribute.value, part);
        } else if (name == "compression"sv && type == "compression"sv && !attribute.value.empty()) {
            part.compression = attribute.value[0];
        } else if (name == "pixelAspectRatio"sv && type == "float"sv) {
            if (const std::optional<float> ratio = readExrFloat(attribute.value))
                part.aspectRatio = *ratio;
        }
        return WalkStep::proceed;
    }

    // The deepest sample type of the channels gives the depth. A later list replaces an
    // earlier one.
    static void readChannels(ByteSpan value, ExrPart& part) {
        part.hasChannels = true;
        part.channels.reset();
        part.depth.reset();
        part.isFloat = false;
        for (const ExrChannel& channel : readExrChannels(value, kMaxChannels)) {
            for (unsigned name = 0; name < channelNameCount; ++name) {
                if (channel.name == kChannelNames[name]) part.channels.set(name);
            }
            for (const PixelTypeDepth& entry : kPixelTypeDepths) {
                if (entry.pixelType != channel.pixelType) continue;
                part.depth = std::max(part.depth.value_or(0), entry.depth);
                part.isFloat = part.isFloat || entry.isFloat;
            }
        }
    }
};

// RGB from red, green and blue channels or from luminance with chroma; grey from luminance
// alone.
const char* findColorModel(const ExrPart& part) {
    const auto& has = part.channels;
    if (has[red] && has[green] && has[blue]) return kCGImagePropertyColorModelRGB;
    if (!has[luminance]) return nullptr;
    return has[redChroma] && has[blueChroma] ? kCGImagePropertyColorModelRGB
                                             : kCGImagePropertyColorModelGray;
}

// The image of a part whose data window spans at least a pixel.
std::optional<Dictionary> readPartProperties(const ExrPart& part) {
    if (!part.dataWindow) return std::nullopt;
    const ExrBox& window = *part.dataWindow;
    const std::int64_t width = std::int64_t{window.xMax} - window.xMin + 1;
    const std::int64_t height = std::int64_t{window.yMax} - window.yMin + 1;
    if (width <= 0 || height <= 0) return std::nullopt;
    ImageBasics basics;
    basics.width = static_cast<std::uint64_t>(width);
    basics.height = static_cast<std::uint64_t>(height);
    basics.depth = part.depth;
    basics.colorModel = findColorModel(part);
    if (part.hasChannels) basics.hasAlpha = part.channels[alpha];
    basics.isFloat = part.isFloat;
    Dictionary properties;
    addImageBasics(basics, properties);
    Dictionary exr;
    if (part.compression) exr.emplace(kCGImagePropertyOpenEXRCompression, *part.compression);
    if (part.aspectRatio) exr.emplace(kCGImagePropertyOpenEXRAspectRatio, *part.aspectRatio);
    if (!exr.empty()) properties.emplace(kCGImagePropertyOpenEXRDictionary, std::move(exr));
    return properties;
}

} // namespace

FileReading readOpenExrFile(ByteSpan bytes) {
    FileReading file{kTypeOpenEXR, {}, {}};
    ExrStructure structure;
    if (!walkExrHeaders(bytes, structure)) return file;
    for (const ExrPart& part : structure.parts) {
        if (std::optional<Dictionary> properties = readPartProperties(part))
            file.images.emplace_back().properties = std::move(*properties);
    }
    return file;
}
