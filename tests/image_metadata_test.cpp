// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "platform/image_metadata.hpp"
#include "platform/xmp/xmp_packet.hpp"
#include "visited_tags.hpp"
#include "xmp_texts.hpp"

namespace {

CGImageMetadataRef parse(std::string_view text) {
    return CGImageMetadataCreateFromXMPData(textBytes(text));
}

const std::string kRdfOpen =
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
    R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/")"
    R"( xmlns:lab="http://example.com/ns/lab/1.0/">)";
const std::string kRdfClose = "</rdf:Description></rdf:RDF>";

// Properties of one namespace written together, so that the order of the packet is the
// order of the tree; the namespace lab is unknown to Exiv2.
const std::string kPacket = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" R"(
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/"
    xmlns:lab="http://example.com/ns/lab/1.0/"
    dc:format="image/jpeg">
   <dc:subject><rdf:Bag><rdf:li>sea</rdf:li><rdf:li>sky</rdf:li></rdf:Bag></dc:subject>
   <dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>
   <dc:title>
    <rdf:Alt>
     <rdf:li xml:lang="fr">Port</rdf:li>
     <rdf:li xml:lang="x-default">Harbour</rdf:li>
     <rdf:li xml:lang="de">Hafen</rdf:li>
    </rdf:Alt>
   </dc:title>
   <exif:Flash rdf:parseType="Resource">
    <exif:Fired>False</exif:Fired>
    <exif:Mode>2</exif:Mode>
   </exif:Flash>
   <Iptc4xmpExt:LocationCreated>
    <rdf:Bag>
     <rdf:li rdf:parseType="Resource">
      <Iptc4xmpExt:City>Paris</Iptc4xmpExt:City>
      <Iptc4xmpExt:CountryCode>FR</Iptc4xmpExt:CountryCode>
     </rdf:li>
     <rdf:li rdf:parseType="Resource"><Iptc4xmpExt:City>Rome</Iptc4xmpExt:City></rdf:li>
    </rdf:Bag>
   </Iptc4xmpExt:LocationCreated>
   <lab:Empty></lab:Empty>
   <lab:Note>line one&#10;col&#9;two</lab:Note>
   <lab:Gear rdf:parseType="Resource">
    <lab:Body>X1</lab:Body>
    <lab:Lenses><rdf:Seq><rdf:li>35mm</rdf:li><rdf:li>85mm</rdf:li></rdf:Seq></lab:Lenses>
   </lab:Gear>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

const std::vector<VisitedTag> kPacketTags{
    {"dc:format", 0, "image/jpeg"},
    {"dc:subject", 0, "[sea|sky]"},
    {"dc:subject[0]", 1, "sea"},
    {"dc:subject[1]", 1, "sky"},
    {"dc:creator", 0, "[Ann|Bo]"},
    {"dc:creator[0]", 1, "Ann"},
    {"dc:creator[1]", 1, "Bo"},
    // x-default first, then by language.
    {"dc:title", 0, "[Harbour|Hafen|Port]"},
    {"dc:title[x-default]", 1, "Harbour"},
    {"dc:title[de]", 1, "Hafen"},
    {"dc:title[fr]", 1, "Port"},
    {"exif:Flash", 0, "{exif:Fired=False|exif:Mode=2}"},
    {"exif:Flash.exif:Fired", 1, "False"},
    {"exif:Flash.exif:Mode", 1, "2"},
    {"Iptc4xmpExt:LocationCreated", 0, "[{}|{}]"},
    {"Iptc4xmpExt:LocationCreated[0]", 1, "{Iptc4xmpExt:City=Paris|Iptc4xmpExt:CountryCode=FR}"},
    {"Iptc4xmpExt:LocationCreated[0].Iptc4xmpExt:City", 2, "Paris"},
    {"Iptc4xmpExt:LocationCreated[0].Iptc4xmpExt:CountryCode", 2, "FR"},
    {"Iptc4xmpExt:LocationCreated[1]", 1, "{Iptc4xmpExt:City=Rome}"},
    {"Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City", 2, "Rome"},
    {"lab:Empty", 0, ""},
    {"lab:Note", 0, "line one\ncol\ttwo"},
    {"lab:Gear", 0, "{lab:Body=X1|lab:Lenses=[]}"},
    {"lab:Gear.lab:Body", 1, "X1"},
    {"lab:Gear.lab:Lenses", 1, "[35mm|85mm]"},
    {"lab:Gear.lab:Lenses[0]", 2, "35mm"},
    {"lab:Gear.lab:Lenses[1]", 2, "85mm"},
};

std::vector<VisitedTag> topLevelOf(const std::vector<VisitedTag>& tags) {
    std::vector<VisitedTag> top;
    for (const auto& tag : tags) {
        if (tag.depth == 0) top.push_back(tag);
    }
    return top;
}

// A packet read into its tree: every tag, container first, in the tree's order.
struct TreeCase {
    const char* name;
    std::string packet;
    std::vector<VisitedTag> expected;
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

class PacketTreeTable : public testing::TestWithParam<TreeCase> {};

TEST_P(PacketTreeTable, VisitsEveryTagOnceContainerFirstWhenRecursive) {
    const auto metadata = parse(GetParam().packet);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(visitTags(*metadata, true), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CreateFromXMPData, PacketTreeTable,
    testing::Values(
        TreeCase{"WholePacket", kPacket, kPacketTags},
        // Properties are listed by namespace, each namespace where its first property
        // stands; within a namespace the packet's order holds.
        TreeCase{"KeepsPropertiesOfOneNamespaceTogether",
                 kRdfOpen + "<dc:format>a</dc:format><lab:One>b</lab:One><dc:source>c</dc:source>" +
                     "<lab:Two>d</lab:Two>" + kRdfClose,
                 {{"dc:format", 0, "a"},
                  {"dc:source", 0, "c"},
                  {"lab:One", 0, "b"},
                  {"lab:Two", 0, "d"}}},
        TreeCase{"ReadsBytesThatAreNoUTF8AsLatin1",
                 kRdfOpen + "<lab:Caf\xE9>\xA9 Ann, \xC3\xA9t\xE9</lab:Caf\xE9>" + kRdfClose,
                 {{"lab:Caf\xC3\xA9", 0, "\xC2\xA9 Ann, \xC3\xA9t\xC3\xA9"}}},
        TreeCase{"MakesControlCharactersSpaces",
                 kRdfOpen +
                     "<lab:Note>a\x01"
                     "b\x7F"
                     "c\td</lab:Note>" +
                     kRdfClose,
                 {{"lab:Note", 0, "a b c\td"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateFromXMPData, VisitsOnlyTheTopLevelWithoutTheRecursiveOption) {
    const auto metadata = parse(kPacket);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(visitTags(*metadata, false), topLevelOf(kPacketTags));
    const std::vector<VisitedTag> noOption = [&] {
        std::vector<VisitedTag> visited;
        CGImageMetadataEnumerateTagsUsingBlock(*metadata, nullptr, MetadataValue{},
                                               [&](const std::string& path, const ImageMetadataTag& tag) {
                                                   visited.push_back({path, tag.depth, showValue(tag.value)});
                                                   return true;
                                               });
        return visited;
    }();
    EXPECT_EQ(noOption, topLevelOf(kPacketTags));
}

struct RootCase {
    const char* root;
    bool recursive;
    std::vector<std::string> paths;
};

TEST(EnumerateTags, StartsBelowTheRootPath) {
    const auto metadata = parse(kPacket);
    ASSERT_NE(metadata, nullptr);
    const std::vector<RootCase> cases{
        {"dc:title", false, {"dc:title[x-default]", "dc:title[de]", "dc:title[fr]"}},
        {"Iptc4xmpExt:LocationCreated", false, {"Iptc4xmpExt:LocationCreated[0]", "Iptc4xmpExt:LocationCreated[1]"}},
        {"Iptc4xmpExt:LocationCreated",
         true,
         {"Iptc4xmpExt:LocationCreated[0]", "Iptc4xmpExt:LocationCreated[0].Iptc4xmpExt:City",
          "Iptc4xmpExt:LocationCreated[0].Iptc4xmpExt:CountryCode", "Iptc4xmpExt:LocationCreated[1]",
          "Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City"}},
        {"lab:Gear", false, {"lab:Gear.lab:Body", "lab:Gear.lab:Lenses"}},
        {"lab:Note", true, {}},
        {"lab:Missing", true, {}},
    };
    for (const auto& c : cases) {
        const std::string root = c.root;
        std::vector<std::string> paths;
        for (const auto& tag : visitTags(*metadata, c.recursive, &root)) paths.push_back(tag.path);
        EXPECT_EQ(paths, c.paths) << c.root << (c.recursive ? " recursive" : "");
    }
}

TEST(EnumerateTags, EndsWhenTheBlockAnswersFalse) {
    const auto metadata = parse(kPacket);
    ASSERT_NE(metadata, nullptr);
    std::vector<std::string> paths;
    const MetadataValue options{MetadataValue::Dictionary{{kCGImageMetadataEnumerateRecursively, kCFBooleanTrue}}};
    CGImageMetadataEnumerateTagsUsingBlock(*metadata, nullptr, options,
                                           [&](const std::string& path, const ImageMetadataTag&) {
                                               paths.push_back(path);
                                               return paths.size() < 3;
                                           });
    EXPECT_EQ(paths, (std::vector<std::string>{"dc:format", "dc:subject", "dc:subject[0]"}));
}

TEST(CreateFromXMPData, ReadsEveryFormOfThePacket) {
    const std::string rdf = kRdfOpen + "<dc:format>image/png</dc:format>" + kRdfClose;
    const std::string meta = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)" + rdf + "</x:xmpmeta>";
    const std::string begin = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)";
    const std::string end = R"(<?xpacket end="w"?>)";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bare rdf:RDF", rdf},
        {"x:xmpmeta", meta},
        {"xpacket and x:xmpmeta", begin + "\n" + meta + "\n" + end},
        {"xpacket and bare rdf:RDF", begin + rdf + end},
        {"XML declaration", R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n" + meta},
        {"XML declaration after the wrapper", begin + "\n" + R"(<?xml version="1.0"?>)" + meta + end},
        {"control byte in the wrapper", R"(<?xpacket begin=")" "\x1A" R"(" id="x"?>)" + meta + end},
        {"byte order mark", "\xEF\xBB\xBF" + meta},
        {"white space around", "\n\t " + meta + "\n \n"},
        {"NUL padding after it", meta + std::string(64, '\0')},
        {"comment and CDATA holding markup",
         "<!-- </rdf:RDF> -->" + kRdfOpen + "<dc:format><![CDATA[image/png]]></dc:format><!-- <a> -->" + kRdfClose},
        {"UTF-16 big-endian with mark", utf16(begin + meta + end, true, true)},
        {"UTF-16 little-endian without mark", utf16(meta, false, false)},
        {"UTF-32 little-endian without mark", utf32(meta, false)},
    };
    for (const auto& c : cases) {
        const auto metadata = parse(c.bytes);
        ASSERT_NE(metadata, nullptr) << c.name;
        EXPECT_EQ(visitTags(*metadata, true), (std::vector<VisitedTag>{{"dc:format", 0, "image/png"}})) << c.name;
    }
}

std::string distinctProperties(std::size_t count) {
    std::string text = kRdfOpen;
    for (std::size_t i = 0; i < count; ++i) text += "<lab:p" + std::to_string(i) + ">v</lab:p" + std::to_string(i) + ">";
    return text + kRdfClose;
}

std::string distinctNamespaces(std::size_t count) {
    std::string text = kRdfOpen;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string prefix = "n" + std::to_string(i);
        text += "<" + prefix + ":p xmlns:" + prefix + "=\"http://example.com/ns/" + std::to_string(i) + "/\">v</" +
                prefix + ":p>";
    }
    return text + kRdfClose;
}

// The rdf:RDF and rdf:Description levels, then one element per structure, then the leaf.
std::string structureChain(std::size_t structures, std::string_view name = "lab:s") {
    const std::string open = "<" + std::string(name) + " rdf:parseType=\"Resource\">";
    const std::string close = "</" + std::string(name) + ">";
    return kRdfOpen + nested(structures, open, "<lab:leaf>x</lab:leaf>", close) + kRdfClose;
}

TEST(CreateFromXMPData, GivesNothingForBytesThatAreNoUsableXMP) {
    const std::string rdfNamespace = R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty buffer", ""},
        {"plain text", "Hello, world"},
        {"binary bytes", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"XML without rdf:RDF",
         R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><note>text</note></x:xmpmeta>)"},
        {"XML that is no RDF", R"(<html><body><p>text</p></body></html>)"},
        {"an RDF element of another namespace",
         R"(<rdf:RDF xmlns:rdf="http://example.com/rdf#"/>)"},
        {"rdf:RDF only in a comment", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- <rdf:RDF " +
                                          rdfNamespace + "/> --></x:xmpmeta>"},
        {"prefixes without declarations",
         "<x:xmpmeta><rdf:RDF><rdf:Description rdf:about=''/></rdf:RDF></x:xmpmeta>"},
        {"broken off inside a tag", kRdfOpen + "<dc:format>a</dc:format><dc:sou"},
        {"mismatched end tag", kRdfOpen + "<dc:format>a</dc:source>" + kRdfClose},
        {"document type declaration",
         "<!DOCTYPE r [<!ENTITY e \"v\">]>" + kRdfOpen + "<dc:format>&e;</dc:format>" + kRdfClose},
        {"nested 100,000 elements deep", kRdfOpen + nested(100000, "<a>", "", "</a>") + kRdfClose},
        {"arrays nested 100,000 deep",
         kRdfOpen + "<lab:a>" + nested(100000, "<rdf:Bag><rdf:li>", "x", "</rdf:li></rdf:Bag>") +
             "</lab:a>" + kRdfClose},
        {"structures nested one level too deep", structureChain(kXmpMaxElementDepth - 2)},
        {"too many distinct names", distinctProperties(kXmpMaxDistinctNames)},
        {"too many namespaces", distinctNamespaces(kXmpMaxNamespaces + 1)},
        {"long names nested deep", structureChain(200, "lab:" + std::string(4000, 'n'))},
        {"more elements than the bound",
         kRdfOpen + "<dc:subject><rdf:Bag>" +
             nested(kXmpMaxElements, "<rdf:li>k</rdf:li>", "", "") + "</rdf:Bag></dc:subject>" +
             kRdfClose},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) EXPECT_EQ(parse(c.bytes), nullptr) << c.name;
    EXPECT_EQ(CGImageMetadataCreateFromXMPData(std::vector<std::uint8_t>(kXmpMaxPacketBytes + 1, ' ')), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// XMP without a single property is still XMP: its tree is empty.
TEST(CreateFromXMPData, GivesAnEmptyTreeForXMPWithoutProperties) {
    const std::string rdfNamespace = R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")";
    const std::string description = "<rdf:Description rdf:about=''/>";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"x:xmpmeta around rdf:RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF " +
                                         rdfNamespace + ">" + description +
                                         "</rdf:RDF></x:xmpmeta>"},
        {"bare rdf:RDF", "<rdf:RDF " + rdfNamespace + ">" + description + "</rdf:RDF>"},
        {"empty rdf:RDF", "<rdf:RDF " + rdfNamespace + "/>"},
        {"xpacket wrapper", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><rdf:RDF " +
                                rdfNamespace + ">" + description + "</rdf:RDF><?xpacket end='w'?>"},
        {"another prefix",
         "<r:RDF xmlns:r = "
         "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><r:Description/></r:RDF>"},
        {"default namespace",
         "<RDF xmlns='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><Description/></RDF>"},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        const CGImageMetadataRef metadata = parse(c.bytes);
        ASSERT_NE(metadata, nullptr) << c.name;
        EXPECT_TRUE(metadata->tags.empty()) << c.name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CreateFromXMPData, ReadsPacketsJustWithinTheBounds) {
    // kXmpMaxElementDepth elements deep: rdf:RDF, rdf:Description, the structures, the leaf.
    const std::size_t structures = kXmpMaxElementDepth - 3;
    const auto deep = parse(structureChain(structures));
    ASSERT_NE(deep, nullptr);
    ASSERT_EQ(deep->tags.size(), structures + 1);
    EXPECT_EQ(deep->tags.back().depth, structures);
    std::string leafPath = "lab:s";
    for (std::size_t i = 1; i < structures; ++i) leafPath += ".lab:s";
    EXPECT_EQ(deep->tags.back().path, leafPath + ".lab:leaf");

    // Besides the properties, rdf:RDF and rdf:Description are elements.
    const auto wide = parse(distinctProperties(kXmpMaxElements - 2));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->tags.size(), kXmpMaxElements - 2);

    // Besides these: the namespaces of rdf, dc and lab.
    const auto spread = parse(distinctNamespaces(kXmpMaxNamespaces - 3));
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->tags.size(), kXmpMaxNamespaces - 3);
}

TEST(CreateFromXMPData, ReadsALargeArray) {
    std::string packet = kRdfOpen + "<dc:subject><rdf:Bag>";
    const std::size_t count = 20000;
    for (std::size_t i = 0; i < count; ++i) packet += "<rdf:li>keyword " + std::to_string(i) + "</rdf:li>";
    const auto metadata = parse(packet + "</rdf:Bag></dc:subject>" + kRdfClose);
    ASSERT_NE(metadata, nullptr);
    ASSERT_EQ(metadata->tags.size(), count + 1);
    EXPECT_EQ(metadata->tags.back().path, "dc:subject[19999]");
    EXPECT_EQ(showValue(metadata->tags.back().value), "keyword 19999");
}

std::vector<std::uint8_t> readSample(const std::string& name) {
    std::ifstream in(std::filesystem::path(IMGMETA_SAMPLES_DIR) / "format" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SamplePackets : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(IMGMETA_SAMPLES_DIR)) GTEST_SKIP() << "no sample folder";
    }
};

TEST_F(SamplePackets, XMPxmp) {
    const auto metadata = CGImageMetadataCreateFromXMPData(readSample("XMP.xmp"));
    ASSERT_NE(metadata, nullptr);
    const auto visited = visitTags(*metadata, true);
    EXPECT_EQ(visited.size(), 72u);
    const struct {
        const char* path;
        std::size_t depth;
        const char* shown;
    } expected[] = {
        {"tiff:Make", 0, "Canon"},
        {"tiff:Model", 0, "Canon DIGITAL IXUS 40"},
        {"exif:FNumber", 0, "28/10"},
        {"exif:Flash.exif:Fired", 1, "False"},
        {"exif:ComponentsConfiguration[3]", 1, "0"},
        {"xmp:CreatorTool", 0, "Adobe Photoshop CS2 Windows"},  // declared as xap:
        {"xmpMM:DerivedFrom.stRef:documentID", 1, "adobe:docid:photoshop:f481cc67-d8f5-11d9-a31e-a1606d941d83"},
        {"dc:rights[x-default]", 1, "\xC2\xA9 Copyright Phil Harvey"},
        {"dc:rights[fr]", 1, "\xC2\xA9 Droit d'auteur Phil Harvey"},
        {"dc:subject[1]", 1, "&-&amp;-&"},
        {"photoshop:History", 0, ""},
    };
    for (const auto& e : expected) {
        const VisitedTag* tag = findVisited(visited, e.path);
        ASSERT_NE(tag, nullptr) << e.path;
        EXPECT_EQ(*tag, (VisitedTag{e.path, e.depth, e.shown}));
    }
}

TEST_F(SamplePackets, XMP2xmpHasATopLevelNodeXmpDoesNotAllow) {
    // Its wrapper holds a control byte, which is dropped with the wrapper; but its rdf:RDF
    // also holds an rdf:Bag beside the rdf:Description elements (referred to by
    // rdf:nodeID), which the XMP serialization does not allow: the packet is refused whole.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CGImageMetadataCreateFromXMPData(readSample("XMP2.xmp")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
