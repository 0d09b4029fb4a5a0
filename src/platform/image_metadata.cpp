// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image_metadata.hpp"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/xmp/xmp_packet.hpp"
#include "platform/xmp/xmp_tree.hpp"


void CGImageMetadataEnumerateTagsUsingBlock(const ImageMetadata& metadata, const std::string* rootPath,
                                            const MetadataValue& options,
                                            const CGImageMetadataTagBlock& block) {
    const auto* recursive = findKey(options, kCGImageMetadataEnumerateRecursively);
    const bool visitMembers = recursive != nullptr && describe(*recursive) == "true";
    const auto& tags = metadata.tags;
    // The tags below a root are the ones after it, up to the next tag no deeper than it.
    std::size_t first = 0, end = tags.size(), topDepth = 0;
    if (rootPath != nullptr) {
        while (first < tags.size() && tags[first].path != *rootPath) ++first;
        if (first == tags.size()) return;
        topDepth = tags[first].depth + 1;
        end = ++first;
        while (end < tags.size() && tags[end].depth >= topDepth) ++end;
    }
    for (std::size_t i = first; i < end; ++i) {
        if (!visitMembers && tags[i].depth != topDepth) continue;
        if (!block(tags[i].path, tags[i])) return;
    }
}

MetadataValue CGImageMetadataTagCopyValue(const ImageMetadataTag& tag) { return tag.value; }

namespace {

constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The prefixes that some xmlns declaration of the text binds to the RDF namespace ("" for
// a default namespace). One pass: every declaration is looked at once.
std::unordered_set<std::string_view> findRdfPrefixes(std::string_view text) {
    std::unordered_set<std::string_view> prefixes;
    constexpr std::string_view space = " \t\r\n";
    for (std::size_t at = text.find("xmlns"); at != std::string_view::npos;
         at = text.find("xmlns", at + 1)) {
        if (at == 0 || space.find(text[at - 1]) == std::string_view::npos) continue;
        std::size_t nameEnd = at + 5;
        std::string_view prefix;
        if (nameEnd < text.size() && text[nameEnd] == ':') {
            nameEnd = std::min(text.find_first_of(" \t\r\n=", nameEnd + 1), text.size());
            prefix = text.substr(at + 6, nameEnd - at - 6);
        }
        const std::size_t equals = text.find_first_not_of(space, nameEnd);
        if (equals == std::string_view::npos || text[equals] != '=') continue;
        const std::size_t open = text.find_first_not_of(space, equals + 1);
        if (open == std::string_view::npos || (text[open] != '"' && text[open] != '\'')) continue;
        if (text.substr(open + 1).starts_with(kRdfNamespace) &&
            text.substr(open + 1 + kRdfNamespace.size()).starts_with(text[open]))
            prefixes.insert(prefix);
    }
    return prefixes;
}

// Whether the text, which the XMP toolkit took as well-formed XML, holds an RDF element of
// the RDF namespace: the root of every XMP tree, which the toolkit quietly does without.
// Comments, CDATA sections and processing instructions are stepped over whole.
bool holdsRdfElement(std::string_view text) {
    const std::unordered_set<std::string_view> rdfPrefixes = findRdfPrefixes(text);
    if (rdfPrefixes.empty()) return false;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at);
        const auto skipTo = [&](std::string_view end) { at = text.find(end, at); };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?")) {
            skipTo("?>");
        } else if (!rest.starts_with("</") && !rest.starts_with("<!")) {
            const std::string_view name = rest.substr(1, rest.find_first_of(" \t\r\n/>") - 1);
            const std::size_t colon = name.find(':');
            const std::string_view prefix =
                colon == std::string_view::npos ? "" : name.substr(0, colon);
            const std::string_view local =
                colon == std::string_view::npos ? name : name.substr(colon + 1);
            if (local == "RDF" && rdfPrefixes.contains(prefix)) return true;
        }
        if (at == std::string_view::npos) return false;
    }
    return false;
}

} // namespace

// Readable XMP is a packet that the toolkit parses and that holds an RDF element; one
// without any property gives an empty tree. Well-formed XML of another kind, which the
// toolkit parses to nothing, is no XMP.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t> data) {
    auto text = readXmpPacketText(data);
    if (!text) return nullptr;
    Exiv2::XmpData packet;
    if (!decodeXmpText(*text, packet)) return nullptr;
    if (packet.empty() && !holdsRdfElement(*text)) return nullptr;
    text.reset(); // a large packet's text is not kept while its tree is built
    CGImageMetadataRef metadata = imageMetadataFromExiv2(packet, Exiv2::ExifData(), Exiv2::IptcData());
    if (!metadata) metadata.reset(new ImageMetadata);
    return metadata;
}
