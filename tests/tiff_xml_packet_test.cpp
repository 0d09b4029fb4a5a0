// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tiff_xml_packet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiff_writer.hpp"

namespace {

struct PacketCase {
    const char* name;
    FixtureBytes tiff;
    std::vector<std::uint64_t> countOffsets;
    std::string packet;
};

void PrintTo(const PacketCase& c, std::ostream* out) { *out << c.name; }

// IFD0 at 8, its entries from 10 on, 12 bytes each; an entry's count 4 bytes into it.
FixtureBytes withEntries(bool littleEndian, const std::vector<FixtureField>& fields) {
    return makeTiffStructure(littleEndian, tiffHeader(littleEndian), {{fields}});
}

FixtureBytes cutAt(FixtureBytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// An entry whose value lies at the offset, with the count given.
FixtureBytes pointingAt(std::uint32_t offset, std::uint32_t count) {
    FixtureBytes tiff = tiffHeader(true, 42, 8);
    appendLittle16(tiff, 1);
    appendTiffEntry(tiff, 700, 1, count, offset, ByteOrder::littleEndian);
    appendLittle32(tiff, 0);
    appendText(tiff, "<x/>");
    return tiff;
}

class XmlPacketEntries : public testing::TestWithParam<PacketCase> {};

TEST_P(XmlPacketEntries, FindsIfd0sPacketEntries) {
    const TiffXmlPackets found = findTiffXmlPackets(GetParam().tiff);
    EXPECT_EQ(found.countOffsets, GetParam().countOffsets);
    EXPECT_EQ(asChars(found.packet), GetParam().packet);
}

INSTANTIATE_TEST_SUITE_P(
    FindTiffXmlPackets, XmlPacketEntries,
    testing::Values(
        PacketCase{"LittleEndian", withEntries(true, {{256, 3, {1}}, {700, 7, {}, "<x:xmpmeta/>"}}), {26}, "<x:xmpmeta/>"},
        PacketCase{"BigEndianInTheEntry", withEntries(false, {{700, 7, {}, "<a/>"}}), {14}, "<a/>"},
        PacketCase{"TheLastOfSeveral", withEntries(true, {{700, 7, {}, "<first/>"}, {700, 7, {}, "<second/>"}}),
                   {14, 26}, "<second/>"},
        PacketCase{"None", withEntries(true, {{256, 3, {1}}}), {}, ""},
        // Entries are read one by one: those that the bytes hold count.
        PacketCase{"DirectoryCutShort", cutAt(withEntries(true, {{700, 7, {}, "<a/>"}, {256, 3, {1}}}), 22), {14}, "<a/>"},
        PacketCase{"ValueCutAtTheEnd", pointingAt(26, 100), {14}, "<x/>"},
        PacketCase{"ValueOutside", pointingAt(400, 100), {14}, ""},
        PacketCase{"ValueAtZero", pointingAt(0, 100), {14}, ""},
        PacketCase{"BigTiff", FixtureBytes{'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}, {}, ""},
        PacketCase{"NoTiff", FixtureBytes{'<', 'x', '/', '>'}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
