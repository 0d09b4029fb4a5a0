// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jumbf_boxes.hpp"

#include <algorithm>
#include <vector>

#include "formats/isobmff_walker.hpp"

namespace {

// The first box laid in a span, when it is whole.
struct FirstBox : IsoBoxHandler {
    std::optional<IsoBox> box;
    WalkStep visitBox(const IsoBox& visited) override {
        box = visited;
        return WalkStep::stop;
    }
};

// The boxes of one superbox: its XML box when its content type is XML, and the superboxes
// nested in it, in file order. Every box counts against the budget of the whole search.
struct SuperboxContents : IsoBoxHandler {
    bool holdsXml;
    std::uint64_t& boxes;
    std::optional<ByteSpan> xml;
    std::vector<ByteSpan> superboxes;
    bool overBudget = false;

    SuperboxContents(bool holdsXml, std::uint64_t& boxes) : holdsXml(holdsXml), boxes(boxes) {}

    WalkStep visitBox(const IsoBox& box) override {
        if (++boxes > kJumbfMaxBoxes) {
            overBudget = true;
            return WalkStep::stop;
        }
        if (holdsXml && box.type == kBoxXml) {
            xml = box.payload;
            return WalkStep::stop;
        }
        if (box.type == kBoxJumbf) superboxes.push_back(box.payload);
        return WalkStep::skip;
    }
};

struct Superbox {
    ByteSpan payload;
    std::size_t depth;
};

} // namespace

std::optional<JumbfContentType> readJumbfContentType(ByteSpan superbox) {
    FirstBox first;
    walkIsoBoxes(superbox, first, {1, 1});
    if (!first.box || first.box->type != kBoxJumbfDescription) return std::nullopt;
    const std::optional<ByteSpan> type = readSpan(first.box->payload, 0, 16);
    // The toggles byte follows the type in every description box.
    if (!type || !readU8(first.box->payload, 16)) return std::nullopt;
    JumbfContentType contentType{};
    std::copy(type->begin(), type->end(), contentType.begin());
    return contentType;
}

std::optional<ByteSpan> findJumbfXml(ByteSpan superbox) {
    // Depth first on an explicit stack; the children of a superbox are pushed in reverse, so
    // that they come off it in file order.
    std::vector<Superbox> pending{{superbox, 0}};
    std::uint64_t boxes = 0;
    while (!pending.empty()) {
        const Superbox current = pending.back();
        pending.pop_back();
        const std::optional<JumbfContentType> contentType = readJumbfContentType(current.payload);
        if (!contentType) continue;
        SuperboxContents contents(*contentType == kJumbfXmlContentType, boxes);
        walkIsoBoxes(current.payload, contents, {kJumbfMaxBoxes + 1, 1});
        if (contents.overBudget) return std::nullopt;
        if (contents.xml) return contents.xml;
        if (current.depth + 1 >= kJumbfMaxDepth) continue;
        for (auto child = contents.superboxes.rbegin(); child != contents.superboxes.rend(); ++child)
            pending.push_back({*child, current.depth + 1});
    }
    return std::nullopt;
}
