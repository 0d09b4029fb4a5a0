// SPDX-License-Identifier: GPL-2.0-or-later
// The property dictionaries speak the service's vocabulary: each renamed key and each value
// shape once, on a one-pixel JPEG whose metadata Exiv2 writes; IPTC dates and times as the
// file stores them; and, on the shared sample files, no Exiv2 spelling, no exponent and no
// gap in any report.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "image_fixtures.hpp"
#include "platform/image_source.hpp"

namespace {

using Array = MetadataValue::Array;
using Bytes = MetadataValue::Bytes;

// The bytes are given as blank-separated decimal numbers, not as characters: "48 49" is the two
// bytes '0' and '1'. The caller fixes the stored type, so a case does not depend on the type Exiv2
// would pick for the tag. add() clones the value, which is why a local may be passed.
void addData(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const char* bytes) {
    Exiv2::DataValue value(type);
    value.read(bytes);
    exif.add(Exiv2::ExifKey(key), &value);
}

// Wraps the text in a StringValue, so its characters go into the file unchanged even where Exiv2
// has a date or time type for the dataset. Assigning through iptc[key] would parse the text as the
// dataset's own type instead. add() clones the value.
void addIptcText(Exiv2::IptcData& iptc, const char* key, const char* text) {
    Exiv2::StringValue value(text);
    iptc.add(Exiv2::IptcKey(key), &value);
}

using Writer = void (*)(Exiv2::ExifData&, Exiv2::IptcData&);

// One row is a complete round trip: write fills the containers, the test stores them in a new
// file, and key is looked up in dictionary after reading that file back.
struct VocabularyCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    Writer write;
    // Has to exist in the properties for every row, even one that expects no key: the test asserts
    // it before it looks for Exiv2's name.
    const char* dictionary;
    const char* key;
    // Compared as the text renderValue gives, not element by element.
    MetadataValue expected; // absent: no such key
    const char* exiv2Key;   // Exiv2's name for the tag, which must not appear; nullptr: the same
};

// Byte strings in the rows are ASCII codes where the tag holds digits. FlashPixVersion's "48 49 48
// 48" is "0100": the first two digits make 1, the third makes 0, and the final 0 is left out,
// which gives [1, 0]. Rows that assign a string to e[...] or i[...] let Exiv2 parse it as the type
// it declares for that key.
const VocabularyCase kVocabularyCases[] = {
    // Exif keys the service spells its own way.
    {"FocalLenIn35mmFilm",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.FocalLengthIn35mmFilm"] = std::uint16_t(28); },
     "{Exif}", "FocalLenIn35mmFilm", 28, "FocalLengthIn35mmFilm"},
    {"SubsecTime", [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.SubSecTime"] = "069"; }, "{Exif}",
     "SubsecTime", "069", "SubSecTime"},
    {"SubsecTimeOriginal", [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.SubSecTimeOriginal"] = "27"; },
     "{Exif}", "SubsecTimeOriginal", "27", "SubSecTimeOriginal"},
    {"SubsecTimeDigitized", [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.SubSecTimeDigitized"] = "5"; },
     "{Exif}", "SubsecTimeDigitized", "5", "SubSecTimeDigitized"},
    {"FlashPixVersion",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48"); },
     "{Exif}", "FlashPixVersion", Array{1, 0}, "FlashpixVersion"},
    {"SubjectDistRange",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.SubjectDistanceRange"] = std::uint16_t(2); }, "{Exif}",
     "SubjectDistRange", 2, "SubjectDistanceRange"},
    {"GPS Differential keeps its spelling",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.GPSInfo.GPSDifferential"] = std::uint16_t(1); }, "{GPS}",
     "Differential", 1, "GPSDifferential"},
    {"GPSVersion, the array of its bytes",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0"; }, "{GPS}",
     "GPSVersion", Array{2, 3, 0, 0}, "GPSVersionID"},
    {"GPS keys lose their prefix",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.GPSInfo.GPSMapDatum"] = "WGS-84"; }, "{GPS}", "MapDatum",
     "WGS-84", "GPSMapDatum"},
    {"DNGProfileName, text stored as BYTE",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         // Three letters and two NULs. The expected text ends before the padding, while the two
         // bytes 7 and 9 of DNGRawDataUniqueID, of the same BYTE type, are expected as numbers.
         addData(e, "Exif.Image.ProfileName", Exiv2::unsignedByte, "78 101 117 0 0");
     },
     "{DNG}", "DNGProfileName", "Neu", "ProfileName"},
    {"DNGRawDataUniqueID",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Image.RawDataUniqueID", Exiv2::unsignedByte, "7 9"); },
     "{DNG}", "DNGRawDataUniqueID", Array{7, 9}, "RawDataUniqueID"},

    // IPTC datasets by the service's keys; repeatable datasets stay arrays.
    {"Caption/Abstract", [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.Caption"] = "A view"; },
     "{IPTC}", "Caption/Abstract", "A view", "Caption"},
    {"CopyrightNotice", [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.Copyright"] = "(c) Me"; },
     "{IPTC}", "CopyrightNotice", "(c) Me", "Copyright"},
    {"Country/PrimaryLocationName",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.CountryName"] = "Iceland"; }, "{IPTC}",
     "Country/PrimaryLocationName", "Iceland", "CountryName"},
    {"Country/PrimaryLocationCode",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.CountryCode"] = "ISL"; }, "{IPTC}",
     "Country/PrimaryLocationCode", "ISL", "CountryCode"},
    {"SupplementalCategory",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.SuppCategory", "Falls"); },
     "{IPTC}", "SupplementalCategory", Array{"Falls"}, "SuppCategory"},
    {"Writer/Editor", [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.Writer", "Ed"); },
     "{IPTC}", "Writer/Editor", Array{"Ed"}, "Writer"},
    {"Province/State",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.ProvinceState"] = "Northeast"; }, "{IPTC}",
     "Province/State", "Northeast", "ProvinceState"},
    {"OriginalTransmissionReference",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.TransmissionReference"] = "T-1"; }, "{IPTC}",
     "OriginalTransmissionReference", "T-1", "TransmissionReference"},
    {"DigitalCreationDate",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.DigitizationDate"] = "2008-10-15"; }, "{IPTC}",
     "DigitalCreationDate", "20081015", "DigitizationDate"},
    {"DigitalCreationTime",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.DigitizationTime"] = "14:29:31+01:00"; },
     "{IPTC}", "DigitalCreationTime", "142931+0100", "DigitizationTime"},
    {"SubjectReference",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.Subject", "IPTC:01000000"); },
     "{IPTC}", "SubjectReference", Array{"IPTC:01000000"}, "Subject"},
    {"FixtureIdentifier", [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.FixtureId"] = "Daily"; },
     "{IPTC}", "FixtureIdentifier", "Daily", "FixtureId"},
    {"ContentLocationName",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.LocationName", "Reykjavik"); },
     "{IPTC}", "ContentLocationName", Array{"Reykjavik"}, "LocationName"},
    {"OriginatingProgram", [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.Program"] = "Editor"; },
     "{IPTC}", "OriginatingProgram", "Editor", "Program"},
    {"LanguageIdentifier", [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.Language"] = "is"; },
     "{IPTC}", "LanguageIdentifier", "is", "Language"},
    {"ObjectAttributeReference",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.ObjectAttribute", "001:Current"); },
     "{IPTC}", "ObjectAttributeReference", Array{"001:Current"}, "ObjectAttribute"},
    {"Byline keeps its spelling",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { addIptcText(i, "Iptc.Application2.Byline", "Nicolas"); }, "{IPTC}",
     "Byline", Array{"Nicolas"}, nullptr},
    {"a dataset the service has no key for keeps Exiv2's name",
     [](Exiv2::ExifData&, Exiv2::IptcData& i) { i["Iptc.Application2.RecordVersion"] = std::uint16_t(4); }, "{IPTC}",
     "RecordVersion", 4, nullptr},

    // Maker keys the service documents, on the Exiv2 tag of the same meaning.
    {"Canon Firmware",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         // Exiv2 chooses the maker note format from Make, so every maker row sets it next to the
         // maker tag; without it the note could not be recognised when the file is read back.
         e["Exif.Image.Make"] = "Canon";
         e["Exif.Canon.FirmwareVersion"] = "Firmware 1.0.2";
     },
     "{MakerCanon}", "Firmware", "Firmware 1.0.2", "FirmwareVersion"},
    {"Canon CameraSerialNumber",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // Too large for 16 bits, hence the 32-bit type; the number must come back whole.
         e["Exif.Canon.SerialNumber"] = std::uint32_t(123456789);
     },
     "{MakerCanon}", "CameraSerialNumber", 123456789, "SerialNumber"},
    {"Canon ImageSerialNumber",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // The service's ImageSerialNumber is fed by Exiv2's FileNumber, whereas
         // CameraSerialNumber comes from SerialNumber. Swapping the two mappings would still yield
         // numbers, so each has its own row and value.
         e["Exif.Canon.FileNumber"] = std::uint32_t(1001234);
     },
     "{MakerCanon}", "ImageSerialNumber", 1001234, "FileNumber"},
    {"Canon AspectRatioInfo",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // Exiv2 splits the string at the blanks into three numbers, and all three are expected in
         // their order.
         e["Exif.Canon.AspectInfo"] = "1 6000 4000";
     },
     "{MakerCanon}", "AspectRatioInfo", Array{1, 6000, 4000}, "AspectInfo"},
    {"Canon ContinuousDrive",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // Exiv2 keeps this tag in a group of its own, CanonCs, but the key is expected directly
         // in {MakerCanon}, beside those of the Canon group.
         e["Exif.CanonCs.DriveMode"] = std::uint16_t(1);
     },
     "{MakerCanon}", "ContinuousDrive", 1, "DriveMode"},
    {"Canon FlashExposureComp",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // The same flattening for a third group, CanonSi: its tag too lands directly in
         // {MakerCanon}.
         e["Exif.CanonSi.FlashBias"] = std::uint16_t(3);
     },
     "{MakerCanon}", "FlashExposureComp", 3, "FlashBias"},
    {"Nikon ISOSetting",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // Two stored values give an array, including the leading 0. The same tag with a single
         // value appears further down and is expected as a bare number.
         e["Exif.Nikon3.ISOSpeed"] = "0 200";
     },
     "{MakerNikon}", "ISOSetting", Array{0, 200}, "ISOSpeed"},
    {"Nikon WhiteBalanceMode",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // Only the key changes here; the text is expected exactly as written.
         e["Exif.Nikon3.WhiteBalance"] = "AUTO";
     },
     "{MakerNikon}", "WhiteBalanceMode", "AUTO", "WhiteBalance"},
    {"Nikon SharpenMode",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         e["Exif.Nikon3.Sharpening"] = "NORMAL";
     },
     "{MakerNikon}", "SharpenMode", "NORMAL", "Sharpening"},
    {"Nikon FocusMode",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         e["Exif.Nikon3.Focus"] = "AF-S";
     },
     "{MakerNikon}", "FocusMode", "AF-S", "Focus"},
    {"Nikon LensAdapter",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         e["Exif.Nikon3.AuxiliaryLens"] = "OFF";
     },
     "{MakerNikon}", "LensAdapter", "OFF", "AuxiliaryLens"},
    {"Nikon LensInfo",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // Each rational is divided out separately: 18/1 is 18, 70/1 is 70, 35/10 is 3.5 and 45/10
         // is 4.5.
         e["Exif.Nikon3.Lens"] = "18/1 70/1 35/10 45/10";
     },
     "{MakerNikon}", "LensInfo", Array{18.0, 70.0, 3.5, 4.5}, "Lens"},

    // Versions: [AB, C], and D where it is not 0; other content stays byte data.
    {"ExifVersion 0221",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 50 49"); },
     "{Exif}", "ExifVersion", Array{2, 2, 1}, nullptr},
    {"ExifVersion 0220",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 50 48"); },
     "{Exif}", "ExifVersion", Array{2, 2}, nullptr},
    {"ExifVersion 0230",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 48"); },
     "{Exif}", "ExifVersion", Array{2, 3}, nullptr},
    {"ExifVersion 1000",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "49 48 48 48"); },
     "{Exif}", "ExifVersion", Array{10, 0}, nullptr},
    {"ExifVersion not digits",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 97 49"); },
     "{Exif}", "ExifVersion", Bytes(4), nullptr},
    {"ExifVersion of three digits",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 50"); },
     "{Exif}", "ExifVersion", Bytes(3), nullptr},
    {"InteroperabilityVersion",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         // Both tags belong to Exiv2's Iop group, yet the version is looked up in {Exif}, so this
         // row also covers the merging of that group into the Exif dictionary.
         e["Exif.Iop.InteroperabilityIndex"] = "R98";
         // "0100" again, which follows the version rule to [1, 0].
         addData(e, "Exif.Iop.InteroperabilityVersion", Exiv2::undefined, "48 49 48 48");
     },
     "{Exif}", "InteroperabilityVersion", Array{1, 0}, nullptr},

    // Arrays where the definition allows several values; scalars stay scalars.
    {"ISOSpeedRatings of one value",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(640); }, "{Exif}",
     "ISOSpeedRatings", Array{640}, nullptr},
    {"SubjectArea of two values",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.SubjectArea"] = "2015 1511"; }, "{Exif}",
     "SubjectArea", Array{2015, 1511}, nullptr},
    {"LensSpecification",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.LensSpecification"] = "399/100 399/100 9/5 9/5"; },
     "{Exif}", "LensSpecification", Array{3.99, 3.99, 1.8, 1.8}, nullptr},
    {"BitsPerSample of one sample",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Image.BitsPerSample"] = std::uint16_t(8); }, "{TIFF}",
     "BitsPerSample", Array{8}, nullptr},
    {"Rating stays one number",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Image.Rating"] = std::uint16_t(4); }, "{TIFF}", "Rating", 4,
     nullptr},
    {"a maker array of one value stays a number",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // One SHORT in a maker tag stays the number 200, while one SHORT in ISOSpeedRatings above
         // becomes [640]. Whether a single value is wrapped therefore depends on the tag and not
         // on the count alone.
         e["Exif.Nikon3.ISOSpeed"] = std::uint16_t(200);
     },
     "{MakerNikon}", "ISOSetting", 200, nullptr},

    // Undefined bytes that are small numeric codes.
    {"ComponentsConfiguration",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         // Every byte becomes a number, and the final 0 is kept: it is a value here, not padding
         // as in text and not a droppable last digit as in a version.
         addData(e, "Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0");
     },
     "{Exif}", "ComponentsConfiguration", Array{1, 2, 3, 0}, nullptr},
    {"SceneType", [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.SceneType", Exiv2::undefined, "1"); },
     "{Exif}", "SceneType", 1, nullptr},
    {"FileSource", [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.FileSource", Exiv2::undefined, "3"); },
     "{Exif}", "FileSource", 3, nullptr},
    {"CFAPattern, every byte",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         // All eight bytes are expected one by one, the leading 0 included, with no pairing into
         // 16-bit numbers.
         addData(e, "Exif.Photo.CFAPattern", Exiv2::undefined, "0 2 0 2 0 1 1 2");
     },
     "{Exif}", "CFAPattern", Array{0, 2, 0, 2, 0, 1, 1, 2}, nullptr},
    {"OECF stays byte data",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { addData(e, "Exif.Photo.OECF", Exiv2::undefined, "0 1 0 1 65 0"); },
     "{Exif}", "OECF", Bytes(6), nullptr},

    // Signed where Exiv2 declares the tag signed and the file stores the unsigned type.
    {"Canon DigitalZoom -1 stored as SHORT",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Canon";
         // 65535 has all 16 bits set, so read as a signed 16-bit number it is 65535 - 65536 = -1.
         // The next row does the same with 32 bits: the numerator 0xFFFFFFFE becomes -2, and -2 /
         // 2 is -1.0.
         e["Exif.CanonCs.DigitalZoom"] = std::uint16_t(65535);
     },
     "{MakerCanon}", "DigitalZoom", -1, nullptr},
    {"ExposureBiasValue stored as RATIONAL",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.ExposureBiasValue"] = Exiv2::URational(0xFFFFFFFE, 2); },
     "{Exif}", "ExposureBiasValue", -1.0, nullptr},
    {"Olympus ColorMatrix, signed though declared unsigned",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
         // An explicit UShortValue makes the stored type unsigned SHORT, whatever type Exiv2 would
         // choose on assignment.
         Exiv2::UShortValue matrix;
         // Numbers from 32768 up stand for negatives: 65482 - 65536 = -54, 65534 gives -2, 65470
         // gives -66, 65490 gives -46 and 65384 gives -152. The smaller ones, such as 420, stay as
         // they are.
         matrix.read("420 65482 65534 65470 360 65490 10 65384 398");
         e.add(Exiv2::ExifKey("Exif.Olympus.ColorMatrix"), &matrix);
     },
     "{MakerOlympus}", "ColorMatrix", Array{420, -54, -2, -66, 360, -46, 10, -152, 398}, nullptr},
    {"an unsigned tag stays unsigned",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) { e["Exif.Photo.ColorSpace"] = std::uint16_t(65535); }, "{Exif}",
     "ColorSpace", 65535, nullptr},

    // Text in undefined maker fields.
    {"Olympus CameraID stored as UNDEFINED",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
         // Seven letters followed by three NULs. Because nothing but NULs comes after the text,
         // they count as padding and are dropped.
         addData(e, "Exif.Olympus.CameraID", Exiv2::undefined, "79 76 89 77 80 85 83 0 0 0");
     },
     "{MakerOlympus}", "CameraID", "OLYMPUS", nullptr},
    {"Olympus CameraID that is no text",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
         // The 1 in second place is a control character, so the whole field stays byte data
         // instead of being cut or partly shown. Bytes(4) states a length without the content, so
         // the row fixes the size, the final NUL included.
         addData(e, "Exif.Olympus.CameraID", Exiv2::undefined, "79 1 89 0");
     },
     "{MakerOlympus}", "CameraID", Bytes(4), nullptr},
    {"Olympus CameraID with bytes after its NUL",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "OLYMPUS IMAGING CORP.";
         // The letter after the NUL shows that the NUL is not mere padding. Cutting the text there
         // would lose a byte, so all four are expected as data.
         addData(e, "Exif.Olympus.CameraID", Exiv2::undefined, "79 76 0 89");
     },
     "{MakerOlympus}", "CameraID", Bytes(4), nullptr},
    {"Nikon Version",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // The same four-digit layout as ExifVersion, but in a maker note it stays text: "0210"
         // keeps its first and last 0, where the Exif rule would give [2, 1].
         addData(e, "Exif.Nikon3.Version", Exiv2::undefined, "48 50 49 48");
     },
     "{MakerNikon}", "Version", "0210", nullptr},
    {"Fujifilm Version",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "FUJIFILM";
         addData(e, "Exif.Fujifilm.Version", Exiv2::undefined, "48 49 51 48");
     },
     "{MakerFuji}", "Version", "0130", nullptr},
    {"Minolta Version",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Minolta Co., Ltd.";
         // Three letters and a digit, so a version field in a maker note need not consist of
         // digits alone to be text.
         addData(e, "Exif.Minolta.Version", Exiv2::undefined, "77 76 84 48");
     },
     "{MakerMinolta}", "Version", "MLT0", nullptr},
    {"Samsung Version",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "SAMSUNG";
         // Exiv2's group is Samsung2, while the dictionary is {MakerSamsung}, without the number.
         addData(e, "Exif.Samsung2.Version", Exiv2::undefined, "48 49 48 48");
     },
     "{MakerSamsung}", "Version", "0100", nullptr},
    {"Panasonic InternalSerialNumber padded with NULs",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Panasonic";
         // Four characters and four NULs; only the characters are expected.
         addData(e, "Exif.Panasonic.InternalSerialNumber", Exiv2::undefined, "70 53 52 49 0 0 0 0");
     },
     "{MakerPanasonic}", "InternalSerialNumber", "F541", nullptr},
    {"Panasonic FirmwareVersion of bytes stays byte data",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "Panasonic";
         // None of these bytes is a printable character, and the tag is not one of the small
         // numeric codes above, so the result is neither text nor an array.
         addData(e, "Exif.Panasonic.FirmwareVersion", Exiv2::undefined, "0 1 2 1");
     },
     "{MakerPanasonic}", "FirmwareVersion", Bytes(4), nullptr},

    // A rational with a zero denominator: no value, for the whole tag. A second tag keeps
    // the dictionary there.
    {"0/0 alone",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
         e["Exif.Photo.SubjectDistance"] = Exiv2::URational(0, 0);
     },
     "{Exif}", "SubjectDistance", MetadataValue(), nullptr},
    {"0/0 among the elements",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
         // 24, 70 and 2.8 are good values, but the last element has none, and a shorter array
         // would shift the meaning of the positions. The key is therefore expected to be missing
         // altogether.
         e["Exif.Photo.LensSpecification"] = "24/1 70/1 28/10 0/0";
     },
     "{Exif}", "LensSpecification", MetadataValue(), nullptr},
    {"0/0 first",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Model"] = "Model";
         // Here the bad element comes first and the good one, 0.329, last, so a check of the last
         // element alone would not be enough.
         e["Exif.Image.WhitePoint"] = "0/0 329/1000";
     },
     "{TIFF}", "WhitePoint", MetadataValue(), nullptr},
    {"0/0 in a maker array",
     [](Exiv2::ExifData& e, Exiv2::IptcData&) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         // Make is not a maker tag and cannot keep {MakerNikon} alive, so Quality does that once
         // LensInfo is dropped.
         e["Exif.Nikon3.Quality"] = "FINE";
         e["Exif.Nikon3.Lens"] = "0/0 70/1 35/10 45/10";
     },
     "{MakerNikon}", "LensInfo", MetadataValue(), nullptr},
};

// Reads the first image of the file through the same calls the program offers. When the source
// cannot be opened it returns a default MetadataValue, the one the table uses for an absent key,
// and does not dereference the empty source.
MetadataValue readProperties(const std::filesystem::path& path) {
    CGImageSourceRef source = CGImageSourceCreateWithURL(path.string());
    if (!source) return {};
    return CGImageSourceCopyPropertiesAtIndex(*source, 0);
}

TEST(ServiceKeys, EachKeyAndValueShapeOnAnImageExiv2Wrote) {
    for (const auto& c : kVocabularyCases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder, since all rows use the same file name.
        ScratchFolder folder;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        c.write(exif, iptc);
        writeImageWithMetadata(folder / "case.jpg", makeJpeg(), exif, iptc);
        // Starts only after the file is written, so messages from the writing do not count; what
        // follows covers the reading alone.
        StderrCapture stderrCapture;
        const MetadataValue properties = readProperties(folder / "case.jpg");
        const MetadataValue* dictionary = findKey(properties, c.dictionary);
        const MetadataValue* value = dictionary != nullptr ? findKey(*dictionary, c.key) : nullptr;
        // The literal "absent" has to equal what renderValue makes of a default MetadataValue,
        // otherwise the zero-denominator rows could not pass. Comparing text also puts both values
        // in the failure message.
        EXPECT_EQ(value != nullptr ? renderValue(*value) : "absent", renderValue(c.expected));
        // Placed after the comparison so that a missing dictionary still reports the expected
        // value. A failure here leaves the whole test, and the remaining rows do not run; going on
        // would dereference null below.
        ASSERT_NE(dictionary, nullptr);
        if (c.exiv2Key != nullptr) {
            // Guards against the value being listed twice, under the service's key and under
            // Exiv2's name as well.
            EXPECT_EQ(findKey(*dictionary, c.exiv2Key), nullptr);
        }
        EXPECT_EQ(stderrCapture.text(), "");
    }
}

// IPTC dates and times are the text the file stores, whatever Exiv2 makes of them: a time
// without a zone gets none, one with a zone keeps it, in the block of a JPEG's APP13
// segment and of a TIFF's IPTCNAA tag alike.
struct StoredTimeCase {
    const char* name;
    // Also decides the file name: the test compares this pointer with makeTiff to choose the
    // extension.
    FixtureBytes (*image)();
    const char* dataset;
    // Serves as both input and expectation, because the text must survive unchanged.
    const char* stored;
    // The service's key, which can differ from the dataset's name: DigitizationTime is read as
    // DigitalCreationTime.
    const char* key;
};

// "142931" must not gain a zone, and "2008", which is no complete date, must come back as those
// four characters rather than be dropped or filled up.
const StoredTimeCase kStoredTimeCases[] = {
    {"JPEG time without a zone", makeJpeg, "Iptc.Application2.TimeCreated", "142931",
     "TimeCreated"},
    {"JPEG time with a zone", makeJpeg, "Iptc.Application2.TimeCreated", "142931-0500",
     "TimeCreated"},
    {"JPEG date", makeJpeg, "Iptc.Application2.DateCreated", "20081015", "DateCreated"},
    {"JPEG digital creation time", makeJpeg, "Iptc.Application2.DigitizationTime", "061500",
     "DigitalCreationTime"},
    {"JPEG date that is no date", makeJpeg, "Iptc.Application2.DateCreated", "2008", "DateCreated"},
    {"TIFF time without a zone", makeTiff, "Iptc.Application2.TimeCreated", "235959",
     "TimeCreated"},
    {"TIFF date", makeTiff, "Iptc.Application2.ReleaseDate", "19991231", "ReleaseDate"},
};

TEST(ServiceKeys, IptcDatesAndTimesAsTheFileStoresThem) {
    for (const auto& c : kStoredTimeCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        Exiv2::IptcData iptc;
        // The dataset under test is added between two others of the same record, so finding its
        // text requires stepping over one dataset and stopping before the next.
        iptc["Iptc.Application2.ObjectName"] = "Before";
        // Written as plain text on purpose. The DigitalCreationTime row of the vocabulary table
        // goes through Exiv2's time value instead, where "14:29:31+01:00" is stored as
        // "142931+0100".
        addIptcText(iptc, c.dataset, c.stored);
        iptc["Iptc.Application2.Headline"] = "After";
        const std::string name = c.image == makeTiff ? "case.tif" : "case.jpg";
        writeImageWithMetadata(folder / name, c.image(), Exiv2::ExifData(), iptc);
        const MetadataValue properties = readProperties(folder / name);
        const MetadataValue* dictionary = findKey(properties, "{IPTC}");
        // Ends the test for all later rows too, since findKey below needs a dictionary to search.
        ASSERT_NE(dictionary, nullptr);
        const MetadataValue* value = findKey(*dictionary, c.key);
        EXPECT_EQ(value != nullptr ? renderValue(*value) : "absent",
                  renderValue(MetadataValue(c.stored)));
    }
}

TEST(ServiceKeys, ReportWritesRealsInPlainDecimals) {
    ScratchFolder folder;
    Exiv2::ExifData exif;
    // 1/1250 is 0.0008.
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 1250);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(100);
    // 3/100000000 is 3e-8, which default stream formatting would print with an exponent; the
    // report must write 0.00000003.
    exif["Exif.Photo.FocalPlaneXResolution"] = Exiv2::URational(3, 100000000);
    writeImageWithMetadata(folder / "photo.jpg", makeJpeg(), exif, Exiv2::IptcData());
    const ToolRun run = runTool({folder / "photo.jpg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Each record is searched with its tabs and its line end, so 0.00080 or a rounded value would
    // not match, while other records may stand before, between and after. The index [1] shows that
    // a one-element array is still numbered and that counting starts at 1.
    for (const char* record :
         {"Original\tExif / ExposureTime\t0.0008\n", "Original\tExif / ISOSpeedRatings[1]\t100\n",
          "Original\tExif / FocalPlaneXResolution\t0.00000003\n"}) {
        EXPECT_NE(run.out.find(record), std::string::npos) << record;
    }
}

// Exiv2's spellings of the keys the service spells otherwise, as the dictionary and key
// steps of a key path (after the image prefix of a file of several images).
const std::regex kExiv2Spellings(
    R"((^|/ )(Exif / (FocalLengthIn35mmFilm|SubSecTime|SubSecTimeOriginal|SubSecTimeDigitized|FlashpixVersion|)"
    R"(SubjectDistanceRange)|GPS / (GPSVersionID|GPSDifferential|GPSLatitude|GPSLongitude)|)"
    R"(IPTC / (Caption|Copyright|CountryName|CountryCode|SuppCategory|Writer|ProvinceState|TransmissionReference|)"
    R"(DigitizationDate|DigitizationTime|FixtureId|LocationName|LocationCode|Program|Language|Subject|ObjectType|)"
    R"(ObjectAttribute)|DNG / (ProfileName|RawDataUniqueID|OpcodeList2|OpcodeList3)|)"
    R"(MakerCanon / (FirmwareVersion|SerialNumber|FileNumber|AspectInfo|DriveMode|FlashBias)|)"
    R"(MakerNikon / (ISOSpeed|WhiteBalance|Sharpening|Focus|AuxiliaryLens|Lens))(\[| / |$))");

// The key paths of the properties in a report, without the XMP tags, with their values.
std::map<std::string, std::string> readPropertyRecords(const std::string& report) {
    // Ordered by key path. emplace below keeps the first record when a path occurs twice.
    std::map<std::string, std::string> records;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // For "Original\tExif / ExposureTime\t0.0008" the tabs are at 8 and 28, so the path is the
        // 19 characters from 9 on and the value is everything after 28.
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        // A line without a tab gives npos here, so the whole line is compared and dropped unless
        // it is exactly that word.
        if (line.compare(0, first, "Original") != 0) continue;
        const std::string keyPath = line.substr(first + 1, second - first - 1);
        // Searched anywhere in the path, because a file of several images puts an image prefix in
        // front.
        if (keyPath.find("Metadata tags / ") != std::string::npos) continue;
        records.emplace(keyPath, line.substr(second + 1));
    }
    return records;
}

// True when every array element position [n] with n > 1 in a key path follows [n-1].
bool hasContiguousIndices(const std::map<std::string, std::string>& records, std::string& gap) {
    static const std::regex kIndex(R"(\[([0-9]+)\])");
    for (const auto& [keyPath, value] : records) {
        // Visits every index in the path, so nested arrays are checked at each level.
        for (auto m = std::sregex_iterator(keyPath.begin(), keyPath.end(), kIndex);
             m != std::sregex_iterator(); ++m) {
            const long index = std::stol((*m)[1]);
            // The first element needs no predecessor. An index of 0 is not excused: it would look
            // for [-1], find nothing and count as a gap.
            if (index == 1) continue;
            // Everything before the bracket, outer indices included, so an element is compared
            // only with its neighbours in the same array. "Exif / LensSpecification[3]" looks for
            // "Exif / LensSpecification[2]".
            const std::string before = keyPath.substr(0, static_cast<std::size_t>(m->position()));
            const bool found = std::any_of(records.begin(), records.end(), [&](const auto& record) {
                // A prefix is enough because the previous element may itself hold keys or arrays
                // and then has no record of its own. The closing bracket keeps [1] from matching
                // [12]. Checking one step back suffices, as the predecessor's own record is
                // checked the same way down to 1.
                return record.first.starts_with(before + "[" + std::to_string(index - 1) + "]");
            });
            if (!found) {
                // Names the first offending path in map order; on success the caller's string is
                // left alone.
                gap = keyPath;
                return false;
            }
        }
    }
    return true;
}

TEST(ServiceKeys, SampleReportsHoldNoExiv2SpellingNoExponentAndNoGap) {
    const std::filesystem::path samples = IMGMETA_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;
    // Covers values that are a number as a whole, such as 3e-08; text that merely contains such a
    // number is not matched.
    const std::regex exponent(R"(^-?[0-9.]+e[-+]?[0-9]+$)");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
        // Markdown notes in the sample folder are not images and are passed over, as are
        // directories.
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().string());
        const ToolRun run = runTool({entry.path().string()}, {}, {}, 30);
        const std::map<std::string, std::string> records = readPropertyRecords(run.out);
        for (const auto& [keyPath, value] : records) {
            // A spelling counts only as a complete key step, followed by an index, by " / " or by
            // the end. "IPTC / Caption/Abstract" is therefore accepted: after Caption comes a
            // slash without blanks.
            EXPECT_FALSE(std::regex_search(keyPath, kExiv2Spellings)) << keyPath;
            EXPECT_FALSE(std::regex_match(value, exponent)) << keyPath << " " << value;
            // A single byte is expected as its number, as SceneType is in the table above, not as
            // a one-byte blob.
            EXPECT_NE(value, "<1 bytes of binary data>") << keyPath;
        }
        std::string gap;
        // The message is streamed only after the call has returned false, so gap is already filled
        // in by then.
        EXPECT_TRUE(hasContiguousIndices(records, gap)) << gap;
    }
}

} // namespace
