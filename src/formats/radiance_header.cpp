// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/radiance_header.hpp"

#include <algorithm>

namespace {

constexpr std::string_view kMagic = "#?";
constexpr std::string_view kFormatVariable = "FORMAT=";
// Headers hold a few lines of variables and the commands that made the picture; one that
// runs longer than this is not a picture's.
constexpr std::uint64_t kMostHeaderBytes = 64 * 1024;
constexpr std::uint64_t kMostResolutionLineBytes = 64;

// The line at the cursor without its LF, moving past the LF; nothing when no LF follows
// within the text.
std::optional<std::string_view> takeLine(std::string_view text, std::size_t& at) {
    const auto end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

// A positive decimal number below 2^31 at the front of the text, which it leaves.
std::optional<std::uint32_t> takeSize(std::string_view& text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (value > INT32_MAX) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || value == 0) return std::nullopt;
    text.remove_prefix(digits);
    return static_cast<std::uint32_t>(value);
}

struct Axis {
    char sign;
    char axis;
    std::uint32_t size;
};

// "-Y 480" and the like, then the blank that follows when more is expected.
std::optional<Axis> takeAxis(std::string_view& text) {
    if (text.size() < 3 || (text[0] != '-' && text[0] != '+') ||
        (text[1] != 'X' && text[1] != 'Y') || text[2] != ' ')
        return std::nullopt;
    const Axis axis{text[0], text[1], 0};
    text.remove_prefix(3);
    const std::optional<std::uint32_t> size = takeSize(text);
    if (!size) return std::nullopt;
    return Axis{axis.sign, axis.axis, *size};
}

} // namespace

std::optional<RadianceHeader> readRadianceHeader(ByteSpan bytes) {
    const std::string_view text =
        asChars(bytes.first(std::min<std::uint64_t>(bytes.size(), kMostHeaderBytes)));
    std::size_t at = 0;
    const std::optional<std::string_view> first = takeLine(text, at);
    if (!first || !first->starts_with(kMagic) || first->size() == kMagic.size())
        return std::nullopt;
    RadianceHeader header{};
    header.program = first->substr(kMagic.size());
    for (;;) {
        const std::optional<std::string_view> line = takeLine(text, at);
        if (!line) return std::nullopt;
        if (line->empty()) break;
        if (line->starts_with(kFormatVariable))
            header.format = line->substr(kFormatVariable.size());
    }
    // The resolution line may lie past the header's limit by its own length.
    std::string_view rest = asChars(spanFrom(bytes, at));
    rest = rest.substr(0, std::min<std::size_t>(rest.size(), kMostResolutionLineBytes));
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view resolution = rest.substr(0, end);
    const std::optional<Axis> major = takeAxis(resolution);
    if (!major || !resolution.starts_with(' ')) return std::nullopt;
    resolution.remove_prefix(1);
    const std::optional<Axis> minor = takeAxis(resolution);
    if (!minor || !resolution.empty() || minor->axis == major->axis) return std::nullopt;
    header.width = major->axis == 'X' ? major->size : minor->size;
    header.height = major->axis == 'Y' ? major->size : minor->size;
    header.majorSign = major->sign;
    header.majorAxis = major->axis;
    header.minorSign = minor->sign;
    header.minorAxis = minor->axis;
    header.dataOffset = at + end + 1;
    return header;
}
