// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "platform/xmp/xmp_packet.hpp"
#include "visited_tags.hpp"
#include "xmp_texts.hpp"

namespace {

constexpr std::string_view kRdf = R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")";
constexpr std::string_view kNamespaces =
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:lab="http://example.com/lab/")"
    R"( xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:xmp="http://ns.adobe.com/xap/1.0/")"
    R"( xmlns:xmpRights="http://ns.adobe.com/xap/1.0/rights/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/")"
    R"( xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/")"
    R"( xmlns:xmpidq="http://ns.adobe.com/xmp/Identifier/qual/1.0/")";

// Node elements of rdf:RDF, in x:xmpmeta.
std::string rdf(std::string_view nodes) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )" + std::string(kRdf) + ">" + std::string(nodes) +
           "</rdf:RDF></x:xmpmeta>";
}

// Properties of one rdf:Description, with its attributes.
std::string description(std::string_view properties, std::string_view attributes = "") {
    return rdf(R"(<rdf:Description rdf:about="" )" + std::string(kNamespaces) + " " + std::string(attributes) +
               ">" + std::string(properties) + "</rdf:Description>");
}

// What the tag listing writes for the packet: "path=text" for each tag that holds a text, in
// order; "unreadable" when the reader refuses the packet.
std::vector<std::string> listingOf(std::string_view packet) {
    const std::optional<XmpPacketTree> tree = readXmpPacket(textBytes(packet));
    if (!tree) return {"unreadable"};
    XmpTree xmp;
    xmp.packets.push_back(*tree);
    std::vector<std::string> listing;
    for (const auto& tag : visitXmpTags(xmp)) {
        if (!tag.shown.starts_with('[') && !tag.shown.starts_with('{')) listing.push_back(tag.path + "=" + tag.shown);
    }
    return listing;
}

struct ListingCase {
    const char* name;
    std::string packet;
    std::vector<std::string> listing;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class ReaderListing : public testing::TestWithParam<ListingCase> {};

TEST_P(ReaderListing, ListsThePacketAsTagsDo) { EXPECT_EQ(listingOf(GetParam().packet), GetParam().listing); }

// The RDF forms the XMP serialization allows, each with its listing.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReaderListing,
    testing::Values(
        ListingCase{"PropertiesAsAttributes", description("", R"(lab:a="1" dc:format="f" lab:b="")"),
                    {"lab:a=1", "lab:b=", "dc:format=f"}},
        // Top-level properties by namespace, each where its first property stands; attributes
        // before elements.
        ListingCase{"PropertiesAsElementsByNamespace",
                    description("<lab:a>1</lab:a><dc:format>f</dc:format><lab:b></lab:b><lab:c/><exif:x>2</exif:x>",
                                R"(xmp:Rating="5")"),
                    {"xmp:Rating=5", "lab:a=1", "lab:b=", "lab:c=", "dc:format=f", "exif:x=2"}},
        ListingCase{"BareRdfAndManyDescriptionsMerged",
                    std::string("<rdf:RDF ") + std::string(kRdf) + R"(><rdf:Description )" +
                        std::string(kNamespaces) + R"( lab:a="1"/><rdf:Description rdf:about="")" +
                        R"( xmlns:lab="http://example.com/lab/"><lab:b>2</lab:b></rdf:Description></rdf:RDF>)",
                    {"lab:a=1", "lab:b=2"}},
        ListingCase{"Arrays",
                    description("<lab:b><rdf:Bag><rdf:li>x</rdf:li><rdf:li>y</rdf:li></rdf:Bag></lab:b>"
                                "<lab:s><rdf:Seq><rdf:li>1</rdf:li></rdf:Seq></lab:s>"
                                "<lab:a><rdf:Alt><rdf:li>p</rdf:li><rdf:li>q</rdf:li></rdf:Alt></lab:a>"),
                    {"lab:b[0]=x", "lab:b[1]=y", "lab:s[0]=1", "lab:a[0]=p", "lab:a[1]=q"}},
        // x-default first, then by language as normalized; of one language the last.
        ListingCase{"LanguageAlternatives",
                    description(R"(<lab:t><rdf:Alt><rdf:li xml:lang="fr">F1</rdf:li>)"
                                R"(<rdf:li xml:lang="x-default">D</rdf:li><rdf:li xml:lang="EN-us">E</rdf:li>)"
                                R"(<rdf:li xml:lang="zh-Hant-TW">Z</rdf:li><rdf:li xml:lang="fr">F2</rdf:li>)"
                                R"(</rdf:Alt></lab:t>)"),
                    {"lab:t[x-default]=D", "lab:t[en-US]=E", "lab:t[fr]=F2", "lab:t[zh-hant-tw]=Z"}},
        ListingCase{"StructuresOfEveryForm",
                    description(R"(<lab:r rdf:parseType="Resource"><lab:f>a</lab:f><dc:g>b</dc:g>)"
                                R"(<lab:n rdf:parseType="Resource"><lab:h>c</lab:h></lab:n></lab:r>)"
                                R"(<lab:d><rdf:Description lab:f="1"><lab:g>2</lab:g></rdf:Description></lab:d>)"
                                R"(<lab:e lab:f="1" lab:g="2"/><lab:t><lab:Type><lab:f>3</lab:f></lab:Type></lab:t>)"),
                    {"lab:r.lab:f=a", "lab:r.dc:g=b", "lab:r.lab:n.lab:h=c", "lab:d.lab:f=1", "lab:d.lab:g=2",
                     "lab:e.lab:f=1", "lab:e.lab:g=2", "lab:t.lab:f=3"}},
        ListingCase{"ArraysOfStructuresNestedDeep",
                    description(R"(<lab:l><rdf:Bag><rdf:li rdf:parseType="Resource"><lab:c>Paris</lab:c></rdf:li>)"
                                R"(<rdf:li><rdf:Description lab:c="Rome"/></rdf:li></rdf:Bag></lab:l>)"
                                R"(<lab:s rdf:parseType="Resource"><lab:a><rdf:Seq><rdf:li rdf:parseType="Resource">)"
                                R"(<lab:in><rdf:Bag><rdf:li>deep</rdf:li></rdf:Bag></lab:in></rdf:li></rdf:Seq></lab:a></lab:s>)"),
                    {"lab:l[0].lab:c=Paris", "lab:l[1].lab:c=Rome", "lab:s.lab:a[0].lab:in[0]=deep"}},
        ListingCase{"ResourcesAndQualifiedValues",
                    description(R"(<lab:r rdf:resource="http://x.com/"/><lab:q rdf:resource="u" lab:qual="v"/>)"
                                R"(<lab:v rdf:parseType="Resource"><rdf:value>val</rdf:value><xmpidq:Scheme>s)"
                                R"(</xmpidq:Scheme></lab:v><lab:w rdf:value="wv" lab:q="qq"/>)"
                                R"(<lab:z><rdf:Description><rdf:value>zv</rdf:value><lab:q>1</lab:q></rdf:Description></lab:z>)"
                                R"(<lab:b rdf:parseType="Resource"><rdf:value><rdf:Seq><rdf:li>1</rdf:li><rdf:li/></rdf:Seq>)"
                                R"(</rdf:value><lab:q>x</lab:q></lab:b>)"),
                    {"lab:r=http://x.com/", "lab:q=u", "lab:v=val", "lab:w=wv", "lab:z=zv", "lab:b[0]=1", "lab:b[1]="}},
        // Text as written: white space kept, CDATA and references resolved, comments and
        // processing instructions (an xpacket one included) left out.
        ListingCase{"TextAsWritten",
                    description("<lab:a>  </lab:a><lab:b>\n x \n</lab:b><lab:c><![CDATA[ <y> ]]></lab:c>"
                                "<lab:d>a &amp; b &lt; &#233;</lab:d><lab:e>1<!-- c -->2<?xpacket x?>3</lab:e>"),
                    {"lab:a=  ", "lab:b=\n x \n", "lab:c= <y> ", "lab:d=a & b < \xC3\xA9", "lab:e=123"}},
        // Top-level tags show Exiv2's prefixes for known namespaces, the packet's otherwise;
        // fields always the packet's, a default namespace "_dflt_".
        ListingCase{"Prefixes",
                    rdf(R"(<rdf:Description xmlns:foo="http://ns.adobe.com/xap/1.0/" xmlns:a="http://example.com/a")"
                        R"( xmlns:ic="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/" foo:CreatorTool="T" a:x="1">)"
                        R"(<ic:C rdf:parseType="Resource"><ic:City>c</ic:City><foo:In>i</foo:In></ic:C>)"
                        R"(<d xmlns="http://example.com/d/">v</d></rdf:Description>)"),
                    {"xmp:CreatorTool=T", "a:x=1", "Iptc4xmpCore:C.ic:City=c", "Iptc4xmpCore:C.foo:In=i",
                     "_dflt_:d=v"}},
        ListingCase{"AnEmptyTree", rdf(R"(<rdf:Description rdf:about=""/>)"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Adobe's XMP toolkit touches up what early writers stored, and Exiv2 read arrays of texts
// as one value; the listing keeps both.
INSTANTIATE_TEST_SUITE_P(
    TouchUps, ReaderListing,
    testing::Values(
        ListingCase{"DublinCoreArraysFromSimpleValues",
                    description(R"(<dc:creator>Ann</dc:creator><dc:title>T</dc:title><dc:subject>k</dc:subject>)"
                                R"(<dc:rights xml:lang="fr">R</dc:rights><dc:format>f</dc:format>)"),
                    {"dc:creator[0]=Ann", "dc:title[x-default]=T", "dc:subject[0]=k", "dc:rights[fr]=R",
                     "dc:format=f"}},
        ListingCase{"LanguageAlternativesRepaired",
                    description(R"(<dc:description><rdf:Bag><rdf:li>a</rdf:li><rdf:li></rdf:li>)"
                                R"(<rdf:li xml:lang="de">d</rdf:li></rdf:Bag></dc:description>)"
                                "<exif:UserComment>c</exif:UserComment>"
                                "<xmpRights:UsageTerms><rdf:Seq><rdf:li>u</rdf:li></rdf:Seq></xmpRights:UsageTerms>"),
                    {"dc:description[de]=d", "dc:description[x-repair]=a", "exif:UserComment[x-default]=c",
                     "xmpRights:UsageTerms[x-repair]=u"}},
        ListingCase{"GpsTimeStampTakesTheDate",
                    description("<exif:GPSTimeStamp>10:20</exif:GPSTimeStamp>"
                                "<exif:DateTimeOriginal>2008-10-22T16:28:39</exif:DateTimeOriginal>"),
                    {"exif:GPSTimeStamp=2008-10-22T10:20Z", "exif:DateTimeOriginal=2008-10-22T16:28:39"}},
        ListingCase{"GpsTimeStampWithItsZoneAndFraction",
                    description("<exif:GPSTimeStamp>10:20:30.500-05:30</exif:GPSTimeStamp>"
                                "<exif:DateTimeDigitized>2008</exif:DateTimeDigitized>"),
                    {"exif:GPSTimeStamp=2008-01-01T10:20:30.5-05:30", "exif:DateTimeDigitized=2008"}},
        ListingCase{"AudioCopyrightMovesIntoTheRights",
                    description("<xmpDM:copyright>c</xmpDM:copyright><dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                                "r&#10;&#10;old</rdf:li></rdf:Alt></dc:rights><xmpDM:other>o</xmpDM:other>"),
                    {"xmpDM:other=o", "dc:rights[x-default]=r\n\nc"}},
        ListingCase{"UuidAboutBecomesTheInstanceId",
                    rdf(std::string(R"(<rdf:Description rdf:about="uuid:1234" )") + std::string(kNamespaces) +
                        R"( lab:a="1"/>)"),
                    {"lab:a=1", "xmpMM:InstanceID=uuid:1234"}},
        ListingCase{"ArraysOfPlainTextsWithoutEmptyItems",
                    description(R"(<lab:a><rdf:Seq><rdf:li/><rdf:li>x</rdf:li></rdf:Seq></lab:a>)"
                                R"(<lab:b><rdf:Seq><rdf:li/><rdf:li xml:lang="fr">y</rdf:li></rdf:Seq></lab:b>)"
                                R"(<lab:c><rdf:Bag/></lab:c><lab:s rdf:parseType="Resource"/>)"),
                    {"lab:a[0]=x", "lab:b[0]=", "lab:b[1]=y"}},
        ListingCase{"OldChangeLogAndDublinCoreNameLeftOut",
                    rdf(R"(<rdf:Description xmlns:iX="http://ns.adobe.com/iX/1.0/" xmlns:dc="http://purl.org/dc/1.1/">)"
                        R"(<iX:changes><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></iX:changes><dc:title>t</dc:title>)"
                        R"(</rdf:Description>)"),
                    {"dc:title[x-default]=t"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the reader differs from Adobe's XMP toolkit, by choice.
INSTANTIATE_TEST_SUITE_P(
    Changes, ReaderListing,
    testing::Values(
        // The toolkit refused the whole packet.
        ListingCase{"ADuplicatePropertyKeepsTheFirst",
                    rdf(std::string(R"(<rdf:Description )") + std::string(kNamespaces) + R"( lab:a="1"><lab:a>2</lab:a>)" +
                        R"(<lab:s rdf:parseType="Resource"><lab:f>1</lab:f><lab:f>2</lab:f></lab:s></rdf:Description>)" +
                        R"(<rdf:Description xmlns:lab="http://example.com/lab/" lab:a="3"/>)"),
                    {"lab:a=1", "lab:s.lab:f=1"}},
        // The toolkit took a leading "type=" for a container mark, or refused the packet.
        ListingCase{"TextsBeginningWithTypeAsWritten",
                    description("<lab:a>type=Bag x</lab:a><lab:b>type=Foo z</lab:b><lab:c>type=Struct</lab:c>"),
                    {"lab:a=type=Bag x", "lab:b=type=Foo z", "lab:c=type=Struct"}},
        // RDF is told by its namespace, not by the prefix "rdf".
        ListingCase{"RdfUnderAnotherPrefix",
                    R"(<r:RDF xmlns:r="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><r:Description r:about="")"
                    R"( xmlns:a="http://one.com/" a:x="1"><a:b><r:Bag><r:li>1</r:li></r:Bag></a:b></r:Description></r:RDF>)",
                    {"a:x=1", "a:b[0]=1"}},
        ListingCase{"RdfPrefixOfAnotherNamespace",
                    R"(<rdf:RDF xmlns:rdf="http://example.com/rdf#"><rdf:Description xmlns:a="http://one.com/" a:x="1"/></rdf:RDF>)",
                    {"unreadable"}},
        // The toolkit kept prefixes for the whole process: it refused or renamed these.
        ListingCase{"ANamespaceUnderTwoPrefixes",
                    rdf(R"(<rdf:Description xmlns:a="http://u.com/" a:x="1"/><rdf:Description xmlns:b="http://u.com/" b:y="2">)"
                        R"(<b:s rdf:parseType="Resource"><b:f>1</b:f></b:s></rdf:Description>)"),
                    {"a:x=1", "a:y=2", "a:s.b:f=1"}},
        ListingCase{"APrefixOfTwoNamespaces",
                    rdf(R"(<rdf:Description xmlns:a="http://one.com/" a:x="1"/>)"
                        R"(<rdf:Description xmlns:a="http://two.com/" a:y="2"/><rdf:Description xmlns:a="http://one.com/" a:z="3"/>)"),
                    {"a:x=1", "a:z=3", "a:y=2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// RDF that the XMP serialization does not allow, as the toolkit refuses it.
INSTANTIATE_TEST_SUITE_P(
    Refused, ReaderListing,
    testing::Values(
        ListingCase{"ParseTypeLiteral", description(R"(<lab:s rdf:parseType="Literal"><b>x</b></lab:s>)"), {"unreadable"}},
        ListingCase{"ParseTypeCollection", description(R"(<lab:s rdf:parseType="Collection"/>)"), {"unreadable"}},
        ListingCase{"ItemOutsideAnArray", description("<rdf:li>x</rdf:li>"), {"unreadable"}},
        ListingCase{"FieldInAnArray", description("<lab:b><rdf:Bag><lab:x>2</lab:x></rdf:Bag></lab:b>"), {"unreadable"}},
        ListingCase{"AttributeOnAnArray", description(R"(<lab:b><rdf:Bag lab:x="1"/></lab:b>)"), {"unreadable"}},
        ListingCase{"ItemInAStructure", description(R"(<lab:s rdf:parseType="Resource"><rdf:li>1</rdf:li></lab:s>)"),
                    {"unreadable"}},
        ListingCase{"ValueAtTopLevel", description("<rdf:value>x</rdf:value>"), {"unreadable"}},
        ListingCase{"TextBeforeANodeElement", description("<lab:a>text<rdf:Bag/></lab:a>"), {"unreadable"}},
        ListingCase{"TwoNodeElements", description("<lab:a><rdf:Bag/><rdf:Bag/></lab:a>"), {"unreadable"}},
        ListingCase{"ContentInAnEmptyPropertyElement", description(R"(<lab:s lab:f="1"> </lab:s>)"), {"unreadable"}},
        ListingCase{"ElementWithoutNamespace", description("<plain>x</plain>"), {"unreadable"}},
        ListingCase{"AttributeWithoutNamespace", description("", R"(plain="x")"), {"unreadable"}},
        ListingCase{"AttributesOfRdfRdf", R"(<rdf:RDF )" + std::string(kRdf) + R"( rdf:ID="x"/>)", {"unreadable"}},
        ListingCase{"TypedNodeAtTopLevel", rdf(R"(<rdf:Bag><rdf:li>x</rdf:li></rdf:Bag>)"), {"unreadable"}},
        ListingCase{"TextInRdfRdf", rdf(" text "), {"unreadable"}},
        ListingCase{"AboutsThatDiffer",
                    rdf(R"(<rdf:Description rdf:about="a" xmlns:a="http://one.com/" a:x="1"/><rdf:Description rdf:about="b"/>)"),
                    {"unreadable"}},
        ListingCase{"AboutAndId", rdf(R"(<rdf:Description rdf:about="" rdf:ID="i"/>)"), {"unreadable"}},
        ListingCase{"ResourceAndValue", description(R"(<lab:a rdf:resource="r" rdf:value="v"/>)"), {"unreadable"}},
        ListingCase{"NoRdf", R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><foo/></x:xmpmeta>)", {"unreadable"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One of several rdf:RDF elements is read: one inside x:xmpmeta, else the first.
TEST(XmpReader, ReadsOneRdfElement) {
    const std::string first = std::string("<rdf:RDF ") + std::string(kRdf) +
                              R"(><rdf:Description xmlns:a="http://one.com/" a:first="1"/></rdf:RDF>)";
    const std::string second = std::string("<rdf:RDF ") + std::string(kRdf) +
                               R"(><rdf:Description xmlns:a="http://one.com/" a:second="2"/></rdf:RDF>)";
    EXPECT_EQ(listingOf("<root>" + first + second + "</root>"), std::vector<std::string>{"a:first=1"});
    EXPECT_EQ(listingOf("<root>" + first + R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)" + second + "</x:xmpmeta></root>"),
              std::vector<std::string>{"a:second=2"});
}

// The packet's encodings, and bytes that are no UTF-8.
TEST(XmpReader, ReadsEveryEncoding) {
    const std::string packet = description("<lab:a>x</lab:a>");
    const std::string wrapper = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> listing;
    } cases[] = {
        {"UTF-16 big-endian with mark", utf16(wrapper + packet, true, true), {"lab:a=x"}},
        {"UTF-16 little-endian without mark", utf16(packet, false, false), {"lab:a=x"}},
        {"UTF-32 big-endian", utf32(packet, true), {"lab:a=x"}},
        {"UTF-32 little-endian", utf32(packet, false), {"lab:a=x"}},
        {"XML declaration after the wrapper, naming another encoding",
         wrapper + "\n" + R"(<?xml version="1.0" encoding="UTF-16"?>)" + packet, {"lab:a=x"}},
        {"ISO 8859-1 bytes", description("<lab:a>caf\xE9 \xC3\xA9 \x80</lab:a>"), {"lab:a=caf\xC3\xA9 \xC3\xA9 \xC2\x80"}},
        {"control characters", description("<lab:a>a\x01" "b\x7F" "c\td</lab:a>") + std::string(8, '\0'),
         {"lab:a=a b c\td"}},
        {"a surrogate alone", utf16(packet.substr(0, packet.find("x</lab:a>")), true, true) + std::string("\xD8\x00", 2) +
                                  utf16(packet.substr(packet.find("x</lab:a>") + 1), true, false),
         {"lab:a=\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) EXPECT_EQ(listingOf(c.bytes), c.listing) << c.name;
}

// Packet text is scanned eight bytes at a time: a control character, a DEL or a byte that is
// no UTF-8 is found at every position of a word, and a well-formed character is kept there.
TEST(XmpReader, FindsWhatItRewritesAtEveryPositionOfALongText) {
    const struct {
        const char* name;
        std::string stored;
        std::string listed;
    } kinds[] = {
        {"control", "\x01", " "},
        {"delete", "\x7F", " "},
        {"ISO 8859-1", "\xE9", "\xC3\xA9"},
        {"UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {"tab", "\t", "\t"},
    };
    for (const auto& kind : kinds) {
        for (std::size_t position = 0; position < 17; ++position) {
            std::string value(24, 'v');
            const std::string stored = std::string(value).replace(position, 1, kind.stored);
            const std::string listed = std::string(value).replace(position, 1, kind.listed);
            EXPECT_EQ(listingOf(description("<lab:a>" + stored + "</lab:a>")),
                      std::vector<std::string>{"lab:a=" + listed})
                << kind.name << " at " << position;
        }
    }
}

// Nothing is kept from one packet to the next: a prefix bound to another namespace, or a
// namespace under another prefix, in one packet changes nothing in the next.
TEST(XmpReader, KeepsNothingBetweenPackets) {
    const std::string plain = description(R"(<dc:creator>Ann</dc:creator><lab:s rdf:parseType="Resource">)"
                                          R"(<xmp:f>1</xmp:f></lab:s>)");
    const std::vector<std::string> expected{"dc:creator[0]=Ann", "lab:s.xmp:f=1"};
    EXPECT_EQ(listingOf(plain), expected);
    EXPECT_EQ(listingOf(rdf(R"(<rdf:Description xmlns:dc="http://example.com/notdc/" xmlns:xmp="http://purl.org/dc/elements/1.1/")"
                            R"( dc:creator="x" xmp:title="t"/>)")),
              (std::vector<std::string>{"dc:creator=x", "dc:title[x-default]=t"}));
    EXPECT_EQ(listingOf(plain), expected);
}

// Packets made to cost: each bound holds, and a packet that passes one is refused whole.
TEST(XmpReader, RefusesHostilePackets) {
    std::string namespaces;
    for (std::size_t i = 0; i < kXmpMaxNamespaces; ++i)
        namespaces += "<n" + std::to_string(i) + ":p xmlns:n" + std::to_string(i) + "=\"http://e.com/" +
                      std::to_string(i) + "/\">v</n" + std::to_string(i) + ":p>";
    std::string attributes;
    for (std::size_t i = 0; i <= kXmpMaxElements; ++i) attributes += " lab:a" + std::to_string(i) + "=\"\"";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nested too deep", description(nested(kXmpMaxElementDepth, R"(<lab:s rdf:parseType="Resource">)", "",
                                               "</lab:s>"))},
        {"too many elements", description("<lab:b><rdf:Bag>" + nested(kXmpMaxElements, "<rdf:li/>", "", "") +
                                          "</rdf:Bag></lab:b>")},
        {"too many attributes", description("", attributes)},
        {"too many namespaces", description(namespaces)},
        {"long names nested deep",
         description(nested(200, "<lab:" + std::string(4000, 'n') + R"( rdf:parseType="Resource">)", "",
                            "</lab:" + std::string(4000, 'n') + ">"))},
        {"a document type", "<!DOCTYPE x>" + description("<lab:a>1</lab:a>")},
        {"entity declarations",
         R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)" +
             description("<lab:a>&b;</lab:a>")},
        {"an undeclared entity", description("<lab:a>&e;</lab:a>")},
        {"an unbound prefix", description("<zz:a>1</zz:a>")},
        {"a control character by reference", description("<lab:a>&#1;</lab:a>")},
        {"an undeclared prefix", "<x:xmpmeta><rdf:RDF><rdf:Description/></rdf:RDF></x:xmpmeta>"},
    };
    for (const auto& c : cases) EXPECT_EQ(listingOf(c.bytes), std::vector<std::string>{"unreadable"}) << c.name;
    EXPECT_FALSE(readXmpPacket(std::vector<std::uint8_t>(kXmpMaxPacketBytes + 1, ' ')));
    EXPECT_FALSE(readXmpPacket({}));
}

// Up to each bound a packet is read.
TEST(XmpReader, ReadsPacketsJustWithinTheBounds) {
    // x:xmpmeta, rdf:RDF, rdf:Description, the structures and the leaf.
    const std::size_t structures = kXmpMaxElementDepth - 4;
    const auto deep = listingOf(description(
        nested(structures, R"(<lab:s rdf:parseType="Resource">)", "<lab:leaf>x</lab:leaf>", "</lab:s>")));
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_TRUE(deep.front().ends_with(".lab:leaf=x"));
    // x:xmpmeta, rdf:RDF, rdf:Description, the array and its property.
    const auto wide = listingOf(description("<lab:b><rdf:Bag>" + nested(kXmpMaxElements - 5, "<rdf:li>k</rdf:li>", "", "") +
                                            "</rdf:Bag></lab:b>"));
    EXPECT_EQ(wide.size(), kXmpMaxElements - 5);
}

// A packet cut at every byte is read or refused, never more.
TEST(XmpReader, ReadsAPacketCutAnywhere) {
    const std::string packet =
        R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)" +
        description(R"(<lab:t><rdf:Alt><rdf:li xml:lang="x-default">caf&#233;</rdf:li></rdf:Alt></lab:t>)"
                    R"(<lab:s rdf:parseType="Resource"><lab:f>1</lab:f></lab:s><lab:r rdf:resource="u"/>)",
                    R"(lab:a="1")") +
        R"(<?xpacket end="w"?>)";
    const std::vector<std::string> whole = listingOf(packet);
    ASSERT_EQ(whole, (std::vector<std::string>{"lab:a=1", "lab:t[x-default]=caf\xC3\xA9", "lab:s.lab:f=1", "lab:r=u"}));
    const std::size_t rootEnd = packet.find("</x:xmpmeta>") + std::string_view("</x:xmpmeta>").size();
    // Only where x:xmpmeta ends is a cut packet well-formed XML; the wrapper's end may be
    // missing, but not broken off.
    for (std::size_t length = 0; length < packet.size(); ++length) {
        const std::vector<std::string> cut = listingOf(packet.substr(0, length));
        EXPECT_EQ(cut, length == rootEnd ? whole : std::vector<std::string>{"unreadable"}) << length;
    }
}

} // namespace
