// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/jumbf_boxes.hpp"
#include "jxl_fixtures.hpp"

namespace {

const std::string kNone = "(none)";

FixtureBytes xmlBox(std::string_view text) {
    return writeBox("xml ", textBytes(text));
}

FixtureBytes xmlSuperbox(std::string_view text) {
    return makeJumbfSuperbox(kJumbfXmlType, "xmp", {xmlBox(text)});
}

FixtureBytes jsonSuperbox(const std::vector<FixtureBytes>& contents) {
    return makeJumbfSuperbox(kJumbfJsonType, "manifest", contents);
}

// The XML superbox nested in superboxes of another type, levels deep in all.
FixtureBytes nestedXml(std::size_t levels, std::string_view text) {
    FixtureBytes superbox = xmlSuperbox(text);
    for (std::size_t level = 1; level < levels; ++level)
        superbox = jsonSuperbox({writeBox("jumb", superbox)});
    return superbox;
}

FixtureBytes join(std::initializer_list<FixtureBytes> parts) {
    FixtureBytes joined;
    for (const FixtureBytes& part : parts)
        appendBytes(joined, part);
    return joined;
}

std::string describe(const std::optional<ByteSpan>& found) {
    return found ? std::string(asChars(*found)) : kNone;
}

TEST(JumbfXml, FindsTheFirstXmlOfAnXmlSuperbox) {
    FixtureBytes cutDescription = xmlSuperbox("<cut/>");
    cutDescription.resize(8 + 12);
    FixtureBytes noToggles = writeBox("jumd", FixtureBytes(kJumbfXmlType, kJumbfXmlType + 16));
    appendBox(noToggles, "xml ", textBytes("<x/>"));
    FixtureBytes lyingContent = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
    appendBig32(lyingContent, 0x100);
    appendText(lyingContent, "xml <x/>");
    FixtureBytes shortContent = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
    appendBig32(shortContent, 4);
    appendText(shortContent, "xml <x/>");
    FixtureBytes largeSize = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
    appendBig32(largeSize, 1);
    appendText(largeSize, "xml ");
    appendBig32(largeSize, 0);
    appendBig32(largeSize, 16 + 4);
    appendText(largeSize, "<x/>");
    FixtureBytes lyingLargeSize = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
    appendBig32(lyingLargeSize, 1);
    appendText(lyingLargeSize, "xml ");
    appendBytes(lyingLargeSize, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0});
    appendText(lyingLargeSize, "<x/>");
    FixtureBytes toTheEnd = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
    appendBig32(toTheEnd, 0);
    appendText(toTheEnd, "xml <to the end/>");

    struct Case {
        const char* name;
        FixtureBytes superbox;
        std::string xml;
    };
    const Case cases[] = {
        {"an XML superbox", xmlSuperbox("<x/>"), "<x/>"},
        {"the first of two xml boxes",
         makeJumbfSuperbox(kJumbfXmlType, "xmp", {xmlBox("<first/>"), xmlBox("<second/>")}),
         "<first/>"},
        {"an xml box after another content box",
         makeJumbfSuperbox(kJumbfXmlType, "xmp", {writeBox("free", {1, 2}), xmlBox("<x/>")}),
         "<x/>"},
        {"an xml box in a JSON superbox", jsonSuperbox({xmlBox("<x/>")}), kNone},
        {"an XML superbox in a JSON one", nestedXml(2, "<inner/>"), "<inner/>"},
        {"nested ones first, in file order",
         jsonSuperbox({writeBox("jumb", nestedXml(2, "<deep/>")),
                       writeBox("jumb", xmlSuperbox("<later/>"))}),
         "<deep/>"},
        {"superboxes in file order",
         jsonSuperbox({writeBox("jumb", xmlSuperbox("<first/>")),
                       writeBox("jumb", xmlSuperbox("<second/>"))}),
         "<first/>"},
        {"the deepest level walked", nestedXml(kJumbfMaxDepth, "<deep/>"), "<deep/>"},
        {"a level too deep", nestedXml(kJumbfMaxDepth + 1, "<deep/>"), kNone},
        {"a box before the description box", join({xmlBox("<x/>"), xmlSuperbox("<y/>")}), kNone},
        {"a description box cut in its content type", cutDescription, kNone},
        {"a description box without toggles", noToggles, kNone},
        {"a content box past the end", lyingContent, kNone},
        {"a content box shorter than its header", shortContent, kNone},
        {"a 64-bit size", largeSize, "<x/>"},
        {"a 64-bit size past the end", lyingLargeSize, kNone},
        {"a box to the end of the superbox", toTheEnd, "<to the end/>"},
        {"nothing", {}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(findJumbfXml(c.superbox)), c.xml);
    }
}

// A superbox of many empty boxes before its xml box gives up past the box budget.
TEST(JumbfXml, StopsAtTheBoxBudget) {
    for (const std::uint64_t emptyBoxes : {kJumbfMaxBoxes - 2, kJumbfMaxBoxes - 1}) {
        SCOPED_TRACE(emptyBoxes);
        FixtureBytes superbox = makeJumbfSuperbox(kJumbfXmlType, "xmp", {});
        for (std::uint64_t n = 0; n < emptyBoxes; ++n)
            appendBox(superbox, "free", {});
        appendBox(superbox, "xml ", textBytes("<x/>"));
        // The description box, the empty boxes and the xml box.
        const bool withinBudget = emptyBoxes + 2 <= kJumbfMaxBoxes;
        EXPECT_EQ(describe(findJumbfXml(superbox)), withinBudget ? "<x/>" : kNone);
    }
}

TEST(JumbfXml, ReadsTheContentType) {
    const std::optional<JumbfContentType> type = readJumbfContentType(jsonSuperbox({}));
    ASSERT_TRUE(type);
    EXPECT_TRUE(std::equal(type->begin(), type->end(), kJumbfJsonType));
    EXPECT_EQ(readJumbfContentType(xmlSuperbox("<x/>")), kJumbfXmlContentType);
}

} // namespace
