// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "platform/image_source.hpp"
#include "text/utf8.hpp"

namespace {

// What each file of the shared sample folder holds, as exiv2 -pa and exiftool show it.
// The main image's size, not a preview's: a raw's after the camera's default crop (the CR2's
// Canon sensor borders, the DNG's DefaultCropSize), the NEF's sensor data where it states no
// crop, the HEIC's primary item.
struct Sample {
    const char* type; // nullptr: the file is no image, and no source opens
    const char* make; // nullptr: the file names no maker
    const char* model;
    std::int64_t width;
    std::int64_t height;
};

const std::map<std::string, Sample> kSamples = {
    {"camera/67-0_length_string.jpg", {"public.jpeg", "samsung", "SM-G930F", 4032, 2012}},
    {"camera/Arbitro.tiff", {"public.tiff", nullptr, nullptr, 174, 38}},
    {"camera/BlueSquare.jpg", {"public.jpeg", nullptr, nullptr, 360, 216}},
    {"camera/Canon_40D.jpg", {"public.jpeg", "Canon", "Canon EOS 40D", 100, 68}},
    {"camera/DSCN0010.jpg", {"public.jpeg", "NIKON", "COOLPIX P6000", 640, 480}},
    {"camera/IMG_5195.HEIC", {"public.heic", "Apple", "iPhone 11 Pro Max", 2566, 3313}},
    {"camera/Nikon_D70.jpg", {"public.jpeg", "NIKON CORPORATION", "NIKON D70", 100, 66}},
    {"camera/Sony_HDR-HC3.jpg", {"public.jpeg", "SONY", "HDR-HC3", 100, 64}},
    {"camera/image01088.jpg", {"public.jpeg", nullptr, nullptr, 425, 120}},
    {"camera/portrait_6.jpg", {"public.jpeg", nullptr, nullptr, 600, 450}},
    {"format/CanonRaw.cr2",
     {"com.canon.cr2-raw-image", "Canon", "Canon EOS 350D DIGITAL", 3456, 2304}},
    {"format/DNG.dng", {"com.adobe.raw-image", "Canon", "Canon EOS 350D DIGITAL", 3456, 2304}},
    {"format/ExifTool.tif", {"public.tiff", "Canon", "Canon EOS DIGITAL REBEL", 160, 120}},
    {"format/GIF.gif", {"com.compuserve.gif", nullptr, nullptr, 8, 8}},
    {"format/GPS.jpg", {"public.jpeg", "FUJIFILM", "FinePixS1Pro", 120, 80}},
    {"format/IPTC.jpg", {"public.jpeg", nullptr, nullptr, 8, 8}},
    {"format/Nikon.nef", {"com.nikon.raw-image", "NIKON CORPORATION", "NIKON D70", 3040, 2014}},
    {"format/PNG.png", {"public.png", nullptr, nullptr, 16, 16}},
    {"format/QuickTime.heic", {"public.heic", nullptr, nullptr, 1596, 1064}},
    {"format/RIFF.webp", {"org.webmproject.webp", nullptr, nullptr, 1, 1}},
    {"format/Sony.jpg", {"public.jpeg", "SONY", "DSC-F828", 8, 8}},
    {"format/XMP.jpg", {"public.jpeg", "FUJIFILM", "FinePix2400Zoom", 8, 8}},
    {"format/XMP.xmp", {nullptr, nullptr, nullptr, 0, 0}},
    {"format/XMP2.xmp", {nullptr, nullptr, nullptr, 0, 0}},
};

std::string describeOrAbsent(const MetadataValue* value) {
    return value != nullptr ? renderValue(*value) : "absent";
}

std::string expectedText(const char* text) {
    return text != nullptr ? renderValue(MetadataValue(text)) : "absent";
}

// Every key and text of the tree is valid UTF-8.
void expectValidUTF8(const MetadataValue& value) {
    if (const auto* text = asText(value)) {
        EXPECT_TRUE(isValidUTF8(*text)) << *text;
    }
    if (const auto* dictionary = asDictionary(value)) {
        for (const auto& [key, entry] : *dictionary) {
            EXPECT_TRUE(isValidUTF8(key)) << key;
            expectValidUTF8(entry);
        }
    }
    if (const auto* array = asArray(value)) {
        for (const auto& element : *array)
            expectValidUTF8(element);
    }
}

void checkSample(const std::filesystem::path& path, const Sample& sample) {
    StderrCapture stderrCapture;
    CGImageSourceRef source;
    ASSERT_NO_THROW(source = CGImageSourceCreateWithURL(path.string()));
    if (sample.type == nullptr) {
        EXPECT_TRUE(!source || CGImageSourceGetCount(*source) == 0);
        EXPECT_EQ(stderrCapture.text(), "");
        return;
    }
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetCount(*source), 1u);
    ASSERT_NE(CGImageSourceGetType(*source), nullptr);
    EXPECT_EQ(*CGImageSourceGetType(*source), sample.type);

    MetadataValue properties;
    ASSERT_NO_THROW(properties = CGImageSourceCopyPropertiesAtIndex(*source, 0));
    const MetadataValue* tiff = findKey(properties, kCGImagePropertyTIFFDictionary);
    EXPECT_EQ(describeOrAbsent(tiff ? findKey(*tiff, kCGImagePropertyTIFFMake) : nullptr),
              expectedText(sample.make));
    EXPECT_EQ(describeOrAbsent(tiff ? findKey(*tiff, kCGImagePropertyTIFFModel) : nullptr),
              expectedText(sample.model));
    EXPECT_EQ(describeOrAbsent(findKey(properties, kCGImagePropertyPixelWidth)),
              renderValue(MetadataValue(sample.width)));
    EXPECT_EQ(describeOrAbsent(findKey(properties, kCGImagePropertyPixelHeight)),
              renderValue(MetadataValue(sample.height)));
    expectValidUTF8(properties);
    EXPECT_NO_THROW(CGImageSourceCopyProperties(*source));
    EXPECT_NO_THROW(CGImageSourceCopyMetadataAtIndex(*source, 0));
    EXPECT_EQ(stderrCapture.text(), "");
}

TEST(SampleFiles, EachFileOpensWithItsTypeMakerModelAndSize) {
    const std::filesystem::path folder = IMGMETA_SAMPLES_DIR;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample folder at " << folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const std::string name = std::filesystem::relative(file, folder).generic_string();
        SCOPED_TRACE(name);
        const auto sample = kSamples.find(name);
        if (sample == kSamples.end()) {
            ADD_FAILURE() << "a sample file without an expectation: " << name;
            continue;
        }
        checkSample(file, sample->second);
    }
}

} // namespace
