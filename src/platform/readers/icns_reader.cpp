// SPDX-License-Identifier: GPL-2.0-or-later
// Apple icon image files: every element of a known icon type, in stored order, as an image
// of its own, but the 8-bit masks, which are the alpha of the packed RGB element of their
// size. PNG and JPEG 2000 elements state themselves in their own headers; the others take
// their size and depth from their type.

#include <optional>
#include <set>
#include <vector>

#include "formats/icns_walker.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kArgbPrefix = "ARGB"sv;

struct IcnsIcon {
    IcnsIconType type;
    ByteSpan data;
};

struct IcnsStructure : IcnsHandler {
    std::vector<IcnsIcon> icons;
    std::set<std::string_view> masks;

    WalkStep visitElement(const IcnsElement& element) override {
        const std::optional<IcnsIconType> type = findIcnsIconType(element.type);
        if (!type) return WalkStep::proceed;
        if (type->encoding == IcnsEncoding::mask8) {
            masks.insert(type->type);
        } else if (icons.size() < kMaxImageCount) {
            icons.push_back({*type, element.data});
        }
        return WalkStep::proceed;
    }
};

// Bits per sample and colour model of each stored encoding.
struct EncodingBasics {
    IcnsEncoding encoding;
    std::int64_t depth;
    const char* colorModel;
};

constexpr EncodingBasics kEncodingBasics[] = {
    {IcnsEncoding::monochrome, 1, kCGImagePropertyColorModelGray},
    {IcnsEncoding::monochromeAndMask, 1, kCGImagePropertyColorModelGray},
    {IcnsEncoding::indexed4, 4, kCGImagePropertyColorModelRGB},
    {IcnsEncoding::indexed8, 8, kCGImagePropertyColorModelRGB},
    {IcnsEncoding::packedRgb, 8, kCGImagePropertyColorModelRGB},
    {IcnsEncoding::argbOrEmbedded, 8, kCGImagePropertyColorModelRGB},
};

ImageBasics readIconBasics(const IcnsIcon& icon, const std::set<std::string_view>& masks) {
    if (const std::optional<ImageBasics> embedded = readEmbeddedImageBasics(icon.data))
        return *embedded;
    ImageBasics basics;
    basics.width = icon.type.width;
    basics.height = icon.type.height;
    const IcnsEncoding encoding = icon.type.encoding;
    // An element meant to hold a PNG or JPEG 2000 stream but holding neither tells no more.
    const bool argb = asChars(icon.data).starts_with(kArgbPrefix);
    if (encoding == IcnsEncoding::embedded || (encoding == IcnsEncoding::argbOrEmbedded && !argb))
        return basics;
    for (const EncodingBasics& entry : kEncodingBasics) {
        if (entry.encoding != encoding) continue;
        basics.depth = entry.depth;
        basics.colorModel = entry.colorModel;
    }
    basics.hasAlpha = encoding == IcnsEncoding::monochromeAndMask ||
                      encoding == IcnsEncoding::argbOrEmbedded ||
                      (encoding == IcnsEncoding::packedRgb && masks.contains(icon.type.mask));
    return basics;
}

} // namespace

FileReading readIcnsFile(ByteSpan bytes) {
    FileReading file{kTypeICNS, {}, {}};
    IcnsStructure structure;
    if (!walkIcns(bytes, structure)) return file;
    for (const IcnsIcon& icon : structure.icons)
        addImageBasics(readIconBasics(icon, structure.masks),
                       file.images.emplace_back().properties);
    return file;
}
