// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "image_fixtures.hpp"
#include "platform/image_source.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;
using Array = MetadataValue::Array;

// The Exif data every fixture carries: rationals, arrays, a Latin-1 ASCII string, zero
// denominators (a tag with one has no value), a text cut by a NUL, version digits, coded
// comments, GPS in degrees, minutes and seconds, and a Canon maker note that Exiv2 builds
// from its tags.
Exiv2::ExifData fixtureExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Fixture One";
    exif["Exif.Image.Copyright"] = "\xA9 2024 Jos\xE9"; // ISO 8859-1
    exif["Exif.Image.Artist"] = std::string("Name\0junk", 9);
    exif["Exif.Image.XPTitle"] = "84 0 105 0"; // "Ti" in UCS-2, little-endian
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.ResolutionUnit"] = std::uint16_t(2);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
    exif["Exif.Photo.SubjectDistance"] = Exiv2::URational(5, 0);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.Photo.LensSpecification"] = "24/1 70/1 28/10 0/0";
    exif["Exif.Photo.SubjectArea"] = "100 200 30 40";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 14:05:36";
    exif["Exif.Photo.ExifVersion"] = "48 50 51 50"; // "0232"
    exif["Exif.Photo.UserComment"] = "charset=Unicode Grüße";
    exif["Exif.Iop.InteroperabilityIndex"] = "R98";
    exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    exif["Exif.GPSInfo.GPSLatitude"] = "33/1 51/1 2160/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 3348/100";
    exif["Exif.GPSInfo.GPSAltitudeRef"] = "0";
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(58, 1);
    exif["Exif.GPSInfo.GPSTimeStamp"] = "14/1 5/1 3675/100";
    exif["Exif.GPSInfo.GPSDateStamp"] = "2024:05:01";
    exif["Exif.GPSInfo.GPSProcessingMethod"] = "charset=Ascii GPS";
    exif["Exif.Canon.OwnerName"] = "Owner";
    exif["Exif.CanonCs.Macro"] = std::uint16_t(2);
    return exif;
}

Exiv2::IptcData fixtureIptc() {
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.ObjectName"] = "Fixture";
    for (const char* keyword : {"Caf\xE9", "plain"}) { // the first in ISO 8859-1
        Exiv2::StringValue value(keyword);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    iptc["Iptc.Application2.Byline"] = "Me";
    return iptc;
}

// What every fixture reports from the metadata above.
Dictionary expectedCommonProperties() {
    return Dictionary{
        {"ColorModel", "Gray"},
        {"DPIHeight", 300.0},
        {"DPIWidth", 300.0},
        {"Depth", 8},
        {"HasAlpha", false},
        {"Orientation", 6},
        {"PixelHeight", 1},
        {"PixelWidth", 1},
        {"{Exif}",
         Dictionary{
             {"DateTimeOriginal", "2024:05:01 14:05:36"},
             {"ExifVersion", Array{2, 3, 2}},
             {"ExposureBiasValue", -2.0 / 3.0},
             {"ExposureTime", 0.004},
             {"FNumber", 2.8},
             {"ISOSpeedRatings", Array{200}},
             {"InteroperabilityIndex", "R98"},
             {"SubjectArea", Array{100, 200, 30, 40}},
             {"UserComment", "Grüße"},
         }},
        {"{GPS}",
         Dictionary{
             {"Altitude", 58.0},
             {"AltitudeRef", 0},
             {"DateStamp", "2024:05:01"},
             {"GPSVersion", Array{2, 2, 0, 0}},
             {"Latitude", 33.0 + 51.0 / 60.0 + 21.6 / 3600.0},
             {"LatitudeRef", "S"},
             {"Longitude", 151.0 + 12.0 / 60.0 + 33.48 / 3600.0},
             {"LongitudeRef", "E"},
             {"ProcessingMethod", "GPS"},
             {"TimeStamp", "14:05:36.75"},
         }},
        {"{IPTC}",
         Dictionary{
             {"Byline", Array{"Me"}},
             {"Keywords", Array{"Café", "plain"}},
             {"ObjectName", "Fixture"},
         }},
        {"{MakerCanon}", Dictionary{{"Macro", 2}, {"OwnerName", "Owner"}}},
        {"{TIFF}",
         Dictionary{
             {"Artist", "Name"},
             {"Copyright", "© 2024 José"},
             {"Make", "Canon"},
             {"Model", "Fixture One"},
             {"Orientation", 6},
             {"ResolutionUnit", 2},
             {"XPTitle", "Ti"},
             {"XResolution", 300.0},
             {"YResolution", 300.0},
         }},
    };
}

FixtureBytes tiffImage() {
    return makeTiff();
}
FixtureBytes jpegImage() {
    return makeJpeg();
}
FixtureBytes pngImage() {
    return makePng();
}
FixtureBytes pngImageWithText() {
    return makePng({{"Title", "A title"}, {"Creation Time", "2024"}});
}

struct FormatCase {
    const char* name;
    FixtureBytes (*image)();
    const char* type;
    Dictionary formatProperties; // added to the common ones; dictionaries are merged
};

const FormatCase kFormatCases[] = {
    {"fixture.jpg", jpegImage, "public.jpeg", {}},
    {"fixture.png", pngImageWithText, "public.png",
     Dictionary{
         {"{PNG}",
          Dictionary{{"CreationTime", "2024"}, {"InterlaceType", 0}, {"Title", "A title"}}}}},
    {"fixture.tif", tiffImage, "public.tiff",
     Dictionary{{"{TIFF}", Dictionary{{"BitsPerSample", Array{8}},
                                      {"Compression", 1},
                                      {"ImageLength", 1},
                                      {"ImageWidth", 1},
                                      {"PhotometricInterpretation", 1},
                                      {"RowsPerStrip", 1},
                                      {"SamplesPerPixel", 1}}}}},
};

Dictionary merged(Dictionary base, const Dictionary& more) {
    for (const auto& [key, value] : more) {
        auto* inner = std::get_if<Dictionary>(&base[key].content);
        if (inner != nullptr && asDictionary(value) != nullptr) {
            *inner = merged(*inner, *asDictionary(value));
        } else {
            base[key] = value;
        }
    }
    return base;
}

TEST(ImageSource, ReportsTheMetadataExiv2WroteIntoEachFormat) {
    for (const auto& format : kFormatCases) {
        SCOPED_TRACE(format.name);
        ScratchFolder folder;
        writeImageWithMetadata(folder / format.name, format.image(), fixtureExif(), fixtureIptc());

        StderrCapture stderrCapture;
        CGImageSourceRef source = CGImageSourceCreateWithURL((folder / format.name).string());
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetCount(*source), 1u);
        EXPECT_EQ(CGImageSourceGetCount(*source), 1u); // asked again, as the report does
        ASSERT_NE(CGImageSourceGetType(*source), nullptr);
        EXPECT_EQ(*CGImageSourceGetType(*source), format.type);
        EXPECT_EQ(renderValue(CGImageSourceCopyPropertiesAtIndex(*source, 0)),
                  renderValue(merged(expectedCommonProperties(), format.formatProperties)));
        EXPECT_EQ(renderValue(CGImageSourceCopyProperties(*source)),
                  renderValue(Dictionary{{"FileSize", std::int64_t(std::filesystem::file_size(
                                                          folder / format.name))}}));
        EXPECT_TRUE(isAbsent(CGImageSourceCopyPropertiesAtIndex(*source, 1)));
        EXPECT_EQ(CGImageSourceCopyMetadataAtIndex(*source, 1), nullptr);
        EXPECT_EQ(stderrCapture.text(), "");
    }
}

// IPTC text is UTF-8 when the record declares it or when every text is valid UTF-8;
// otherwise the whole record is ISO 8859-1.
struct IptcCase {
    const char* name;
    bool declaresUTF8;
    std::vector<std::string> keywords;
    MetadataValue expected;
};

const IptcCase kIptcCases[] = {
    {"ISO 8859-1 undeclared", false, {"Caf\xE9"}, Array{"Café"}},
    {"valid UTF-8 undeclared", false, {"Caf\xC3\xA9"}, Array{"Café"}},
    {"UTF-8 declared", true, {"Caf\xC3\xA9"}, Array{"Café"}},
    {"one ISO 8859-1 text makes the record ISO 8859-1",
     false,
     {"Caf\xC3\xA9", "Jos\xE9"},
     Array{"Caf\xC3\x83\xC2\xA9", "José"}},
    {"invalid bytes in a UTF-8 record", true, {"Jos\xE9"}, Array{"José"}},
};

TEST(ImageSource, DecodesIptcTextByTheRecordsCharacterSet) {
    for (const auto& iptcCase : kIptcCases) {
        SCOPED_TRACE(iptcCase.name);
        ScratchFolder folder;
        Exiv2::IptcData iptc;
        if (iptcCase.declaresUTF8) iptc["Iptc.Envelope.CharacterSet"] = "\x1B%G";
        for (const auto& keyword : iptcCase.keywords) {
            Exiv2::StringValue value(keyword);
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
        }
        writeImageWithMetadata(folder / "iptc.jpg", makeJpeg(), Exiv2::ExifData(), iptc);
        CGImageSourceRef source = CGImageSourceCreateWithURL((folder / "iptc.jpg").string());
        ASSERT_TRUE(source);
        const MetadataValue properties = CGImageSourceCopyPropertiesAtIndex(*source, 0);
        const MetadataValue* iptcDictionary = findKey(properties, "{IPTC}");
        ASSERT_NE(iptcDictionary, nullptr);
        EXPECT_EQ(renderValue(*iptcDictionary),
                  renderValue(Dictionary{{"Keywords", iptcCase.expected}}));
    }
}

// TIFF-structured files are told apart by DNGVersion and Make together with the name's
// extension; other content decides alone, whatever the name.
struct TypeCase {
    const char* name;
    FixtureBytes (*image)();
    const char* make; // nullptr: none
    bool dngVersion;
    const char* type;
};

const TypeCase kTypeCases[] = {
    {"photo.arw", tiffImage, "SONY", false, "com.sony.arw-raw-image"},
    {"PHOTO.ARW", tiffImage, "SONY", false, "com.sony.arw-raw-image"},
    {"photo.tif", tiffImage, "SONY", false, "public.tiff"},
    {"photo.jpg", tiffImage, "SONY", false, "public.tiff"},
    {"photo.arw", tiffImage, "Canon", false, "public.tiff"},
    {"photo.arw", tiffImage, nullptr, false, "public.tiff"},
    {"photo.nef", tiffImage, "NIKON CORPORATION", false, "com.nikon.raw-image"},
    {"photo.nrw", tiffImage, "NIKON CORPORATION", false, "com.nikon.nrw-raw-image"},
    {"photo.pef", tiffImage, "PENTAX Corporation", false, "com.pentax.raw-image"},
    {"photo.srw", tiffImage, "SAMSUNG", false, "com.samsung.raw-image"},
    {"photo.tif", tiffImage, "Canon", true, "com.adobe.raw-image"},
    {"photo", tiffImage, "SONY", true, "com.adobe.raw-image"},
    {"photo.arw", jpegImage, "SONY", false, "public.jpeg"},
    {"photo.jpg", pngImage, nullptr, false, "public.png"},
};

TEST(ImageSource, TellsTypesByContentAndExtension) {
    for (const auto& typeCase : kTypeCases) {
        SCOPED_TRACE(std::string(typeCase.name) + " " +
                     (typeCase.make ? typeCase.make : "(no make)"));
        ScratchFolder folder;
        Exiv2::ExifData exif;
        if (typeCase.make != nullptr) exif["Exif.Image.Make"] = typeCase.make;
        if (typeCase.dngVersion) exif["Exif.Image.DNGVersion"] = "1 4 0 0";
        writeImageWithMetadata(folder / typeCase.name, typeCase.image(), exif, Exiv2::IptcData());
        CGImageSourceRef source = CGImageSourceCreateWithURL((folder / typeCase.name).string());
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetCount(*source), 1u);
        ASSERT_NE(CGImageSourceGetType(*source), nullptr);
        EXPECT_EQ(*CGImageSourceGetType(*source), typeCase.type);
    }
}

// Paths that hold no readable image. None may block, throw or write to standard error.
enum class Outcome { noSource, noImage, oneImage };

struct PathCase {
    const char* name;
    std::function<std::string(const ScratchFolder&)> make;
    Outcome outcome;
};

std::string writeFixture(const ScratchFolder& folder, const char* name, const FixtureBytes& bytes) {
    writeFile(folder / name, bytes);
    return (folder / name).string();
}

FixtureBytes truncatedJpeg() {
    FixtureBytes jpeg = makeJpeg();
    jpeg.resize(30); // SOI and part of the quantisation table
    return jpeg;
}

const PathCase kPathCases[] = {
    {"a directory", [](const ScratchFolder& f) { return f.path.string(); }, Outcome::noSource},
    {"a FIFO",
     [](const ScratchFolder& f) {
         mkfifo((f / "fifo").c_str(), 0600);
         return (f / "fifo").string();
     },
     Outcome::noSource},
    {"a null device", [](const ScratchFolder&) { return std::string("/dev/null"); },
     Outcome::noSource},
    {"an endless device", [](const ScratchFolder&) { return std::string("/dev/zero"); },
     Outcome::noSource},
    {"a missing file", [](const ScratchFolder& f) { return (f / "missing.jpg").string(); },
     Outcome::noSource},
    {"an empty file", [](const ScratchFolder& f) { return writeFixture(f, "empty.jpg", {}); },
     Outcome::noSource},
    {"a text file",
     [](const ScratchFolder& f) {
         const std::string text = "Not an image at all.\n";
         return writeFixture(f, "text.jpg", FixtureBytes(text.begin(), text.end()));
     },
     Outcome::noSource},
    {"an XMP packet",
     [](const ScratchFolder& f) {
         const std::string xmp =
             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
         return writeFixture(f, "packet.xmp", FixtureBytes(xmp.begin(), xmp.end()));
     },
     Outcome::noSource},
    {"a truncated JPEG",
     [](const ScratchFolder& f) { return writeFixture(f, "cut.jpg", truncatedJpeg()); },
     Outcome::noImage},
    {"a link to a directory",
     [](const ScratchFolder& f) {
         std::filesystem::create_directory_symlink(f.path, f / "folder-link");
         return (f / "folder-link").string();
     },
     Outcome::noSource},
    {"a link to a JPEG",
     [](const ScratchFolder& f) {
         writeFixture(f, "real.jpg", makeJpeg());
         std::filesystem::create_symlink(f / "real.jpg", f / "link.jpg");
         return (f / "link.jpg").string();
     },
     Outcome::oneImage},
};

TEST(ImageSource, OpensOnlyRegularFilesWithAnImage) {
    for (const auto& pathCase : kPathCases) {
        SCOPED_TRACE(pathCase.name);
        ScratchFolder folder;
        const std::string path = pathCase.make(folder);
        StderrCapture stderrCapture;
        CGImageSourceRef source = CGImageSourceCreateWithURL(path);
        switch (pathCase.outcome) {
        case Outcome::noSource:
            EXPECT_FALSE(source);
            break;
        case Outcome::noImage:
            ASSERT_TRUE(source);
            EXPECT_EQ(CGImageSourceGetCount(*source), 0u);
            EXPECT_TRUE(isAbsent(CGImageSourceCopyPropertiesAtIndex(*source, 0)));
            EXPECT_EQ(CGImageSourceCopyMetadataAtIndex(*source, 0), nullptr);
            break;
        case Outcome::oneImage:
            ASSERT_TRUE(source);
            EXPECT_EQ(CGImageSourceGetCount(*source), 1u);
            break;
        }
        EXPECT_EQ(stderrCapture.text(), "");
    }
}

} // namespace
