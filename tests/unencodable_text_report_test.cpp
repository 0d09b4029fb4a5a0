// SPDX-License-Identifier: GPL-2.0-or-later
// A text that has no UTF-8 form (an unpaired UTF-16 surrogate) costs its own record and
// nothing else: each file is reported beside its twin whose text is sound, and the two
// reports differ by that one record.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "maker_note_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// UTF-16 code units, little-endian, as the Windows XP tags hold them.
FixtureBytes littleEndianUnits(std::u16string_view text) {
    FixtureBytes bytes;
    for (const char16_t unit : text)
        appendU16(bytes, unit, ByteOrder::littleEndian);
    return bytes;
}

FixtureBytes makeJpegWithXpTitle(std::u16string_view title) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fixture";
    const FixtureBytes units = littleEndianUnits(title);
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(units.data(), static_cast<long>(units.size()));
    exif.add(Exiv2::ExifKey("Exif.Image.XPTitle"), &value);
    exif["Exif.Image.Model"] = "After the title";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return makeJpegWithExifBlock(blob);
}

// A UserComment in UNICODE (UCS-2, little-endian as the Exif data), between two other tags.
FixtureBytes makeJpegWithUnicodeComment(std::u16string_view comment) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fixture";
    FixtureBytes stored = textBytes(std::string_view("UNICODE\0", 8));
    appendBytes(stored, littleEndianUnits(comment));
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(stored.data(), static_cast<long>(stored.size()));
    exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &value);
    exif["Exif.Photo.ColorSpace"] = std::uint16_t(1);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return makeJpegWithExifBlock(blob);
}

// A DeviceSettingDescription of three settings in one row, the text the middle one.
FixtureBytes makeJpegWithDeviceSettings(std::u16string_view middle) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fixture";
    FixtureBytes stored;
    appendU16(stored, 3, ByteOrder::littleEndian);
    appendU16(stored, 1, ByteOrder::littleEndian);
    for (const std::u16string_view setting : {std::u16string_view(u"On"), middle, std::u16string_view(u"Off")}) {
        appendBytes(stored, littleEndianUnits(setting));
        appendU16(stored, 0, ByteOrder::littleEndian);
    }
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(stored.data(), static_cast<long>(stored.size()));
    exif.add(Exiv2::ExifKey("Exif.Photo.DeviceSettingDescription"), &value);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return makeJpegWithExifBlock(blob);
}

// Apple's maker note with a property list whose array and dictionary hold the text, among
// values before and after it.
FixtureBytes makeJpegWithPlistText(std::u16string_view text) {
    const FixtureBytes plist = makeBinaryPlist(
        {{plistDictionary({{1, 3}, {2, 4}}), plistAscii("list"), plistAscii("text"),
          plistArray({5, 4, 6}), plistUtf16(text), plistInteger(1, 0), plistAscii("after")}});
    const std::vector<NoteEntry> entries = {
        {1, 9, 1, noteNumbers({12}, 4)},
        {7, 7, static_cast<std::uint32_t>(plist.size()), plist},
        {17, 2, 6, textBytes(std::string_view("AB-12\0", 6))},
    };
    return makeJpegWithMakerNote("Apple", makeAppleMakerNote(entries));
}

struct TwinCase {
    const char* name;
    FixtureBytes unencodable;
    FixtureBytes sound;
    std::vector<std::string> soundOnly; // the records only the sound twin has
};

TEST(UnencodableText, CostsItsOwnRecordAndNothingElse) {
    // Each twin holds as many code units, so that the files are of one size.
    const std::u16string loneHigh{u'X', 0xD800, u'Y'};
    const std::u16string pairReversed{u'X', 0xDCF7, 0xD83D};
    const TwinCase cases[] = {
        {"an XPTitle with a lone high surrogate",
         makeJpegWithXpTitle(loneHigh),
         makeJpegWithXpTitle(u"X\u00e9Y"),
         {"Original\tTIFF / XPTitle\tX\xC3\xA9Y"}},
        {"an XPTitle with a pair in the wrong order",
         makeJpegWithXpTitle(pairReversed),
         makeJpegWithXpTitle(u"X\U0001F4F7"),
         {"Original\tTIFF / XPTitle\tX\xF0\x9F\x93\xB7"}},
        // One decoding serves both views, so both records go, and only they.
        {"a UserComment with a lone high surrogate",
         makeJpegWithUnicodeComment(loneHigh),
         makeJpegWithUnicodeComment(u"X\u00e9Y"),
         {"Original\tExif / UserComment\tX\xC3\xA9Y",
          "Original\tMetadata tags / exif:UserComment[x-default]\tX\xC3\xA9Y"}},
        {"a UserComment with a lone low surrogate at its end",
         makeJpegWithUnicodeComment(std::u16string{u'X', u'Y', 0xDC00}),
         makeJpegWithUnicodeComment(u"XY\u00e9"),
         {"Original\tExif / UserComment\tXY\xC3\xA9",
          "Original\tMetadata tags / exif:UserComment[x-default]\tXY\xC3\xA9"}},
        // The setting's place stays, and so does the byte order its counts agree with.
        {"a device setting with a lone high surrogate",
         makeJpegWithDeviceSettings(loneHigh),
         makeJpegWithDeviceSettings(u"X\u00e9Y"),
         {"Original\tMetadata tags / exif:DeviceSettingDescription.exif:Values[1]\tX\xC3\xA9Y"}},
        {"a property-list string in an array and a dictionary",
         makeJpegWithPlistText(loneHigh),
         makeJpegWithPlistText(u"X\u00e9Y"),
         {"Original\tMakerApple / 7 / list[2]\tX\xC3\xA9Y",
          "Original\tMakerApple / 7 / text\tX\xC3\xA9Y"}},
    };
    ScratchFolder folder;
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string unencodablePath = folder / "unencodable.jpg";
        const std::string soundPath = folder / "sound.jpg";
        writeFile(unencodablePath, c.unencodable);
        writeFile(soundPath, c.sound);
        const ToolRun unencodable = runTool({unencodablePath});
        const ToolRun sound = runTool({soundPath});
        EXPECT_EQ(unencodable.status, 0);
        EXPECT_EQ(unencodable.err, "");
        ASSERT_EQ(sound.status, 0);
        std::vector<std::string> expected;
        for (const std::string& line : splitLines(sound.out)) {
            if (std::find(c.soundOnly.begin(), c.soundOnly.end(), line) == c.soundOnly.end())
                expected.push_back(line);
        }
        EXPECT_EQ(splitLines(sound.out).size(), expected.size() + c.soundOnly.size());
        EXPECT_EQ(splitLines(unencodable.out), expected);
    }
}

// Around the left-out text, the list's elements keep their positions.
TEST(UnencodableText, LeavesThePositionsAfterItAsTheyAre) {
    ScratchFolder folder;
    const std::string path = folder / "iphone.jpg";
    writeFile(path, makeJpegWithPlistText(std::u16string{0xDFFF}));
    const ToolRun run = runTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(findMissingRecords(run.out, {"MakerApple / 17\tAB-12", "MakerApple / 7 / list[1]\t1",
                                           "MakerApple / 7 / list[3]\tafter"}),
              "");
    EXPECT_EQ(run.out.find("list[2]"), std::string::npos);
}

} // namespace
