// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/original_report.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arw_builder.hpp"
#include "status_records.hpp"
#include "stdout_capture.hpp"

// The report of the original against a scripted service: counts, type, container
// properties, and each image's properties and tags as a test lays them out, with a log of
// what the report asked.

namespace {

using Dictionary = MetadataValue::Dictionary;

struct ScriptedImage {
    MetadataValue properties;       // absent: the service has none for the image
    std::optional<std::string> tag; // the one tag path of its tree, whose value is its path;
                                    // none: the image has no tag tree
};

struct Script {
    bool opens = true;
    std::size_t firstCount = 0;
    std::size_t laterCount = 0; // every count after the first
    std::optional<std::string> type{};
    MetadataValue container{};
    std::vector<ScriptedImage> images{};
};

struct ServiceLog {
    std::string openedLocation;
    std::vector<std::string> calls;
    bool released = false;
};

// Marks the log when the last copy of the source's operations goes.
struct SourceLifetime {
    ServiceLog& log;
    ~SourceLifetime() { log.released = true; }
};

OriginalSourceOpener scriptedService(const Script& script, ServiceLog& log) {
    return [&script, &log](const std::string& location) -> std::optional<OriginalSource> {
        log.openedLocation = location;
        log.calls.push_back("open");
        if (!script.opens) return std::nullopt;
        const auto lifetime = std::make_shared<SourceLifetime>(SourceLifetime{log});
        const auto countsAsked = std::make_shared<std::size_t>(0);
        const auto image = [&script](std::size_t index) {
            return index < script.images.size() ? script.images[index] : ScriptedImage{};
        };
        return OriginalSource{
            [&script, &log, lifetime, countsAsked] {
                log.calls.push_back("count");
                return (*countsAsked)++ == 0 ? script.firstCount : script.laterCount;
            },
            [&script, &log, lifetime]() -> const std::string* {
                log.calls.push_back("type");
                return script.type ? &*script.type : nullptr;
            },
            [&script, &log, lifetime] {
                log.calls.push_back("properties");
                return script.container;
            },
            [&log, lifetime, image](std::size_t index) {
                log.calls.push_back("properties " + std::to_string(index));
                return image(index).properties;
            },
            [&log, lifetime, image](std::size_t index) -> CGImageMetadataRef {
                log.calls.push_back("metadata " + std::to_string(index));
                const std::optional<std::string> tag = image(index).tag;
                if (!tag) return nullptr;
                return CGImageMetadataRef(
                    new ImageMetadata{{ImageMetadataTag{*tag, 0, MetadataValue(*tag)}}});
            },
        };
    };
}

// An image of an ILCE-7RM5 with a position.
MetadataValue cameraImage(int width) {
    return Dictionary{{"PixelWidth", width},
                      {"{GPS}", Dictionary{{"Latitude", 1.5}, {"Longitude", 2.5}}},
                      {"{TIFF}", Dictionary{{"Model", "ILCE-7RM5"}}}};
}


struct ReportCase {
    const char* name;
    Script script;
    std::string expected;
    std::vector<std::string> calls; // compared when not empty
};

// Every case runs on a well-formed ILCE-7RM5 raw file, so the shutter count shows up
// wherever the reader is asked.
TEST(OriginalReport, RecordsFollowWhatTheServiceFinds) {
    const std::vector<ReportCase> cases = {
        {"the service cannot open the file", Script{.opens = false}, kUnreadableMetadata, {"open"}},
        {"the service finds no image",
         Script{.firstCount = 0,
                .laterCount = 1,
                .type = "com.sony.arw-raw-image",
                .images = {{cameraImage(1), "a"}}},
         kUnreadableMetadata,
         {"open", "count"}},
        {"a second count of zero ends the report after the file's records",
         Script{.firstCount = 2,
                .laterCount = 0,
                .type = "com.sony.arw-raw-image",
                .container = Dictionary{{"FileSize", 10}},
                .images = {{cameraImage(1), "a"}}},
         "Original\tFile / Type\tcom.sony.arw-raw-image\nOriginal\tFile / FileSize\t10\n",
         {"open", "count", "type", "properties", "count"}},
        {"one image: no prefix, the shutter count between its properties and its tags",
         Script{.firstCount = 1,
                .laterCount = 1,
                .type = "com.sony.arw-raw-image",
                .container = Dictionary{{"FileSize", 10}},
                .images = {{cameraImage(7), "dc:title"}}},
         "Original\tFile / Type\tcom.sony.arw-raw-image\n"
         "Original\tFile / FileSize\t10\n"
         "Original\tGPS coordinates\t1.50000000, 2.50000000\n"
         "Original\tPixelWidth\t7\n"
         "Original\tGPS / Latitude\t1.5\n"
         "Original\tGPS / Longitude\t2.5\n"
         "Original\tTIFF / Model\tILCE-7RM5\n"
         "Original\tMakerSony / ShutterCount\t262914\n"
         "Original\tMetadata tags / dc:title\tdc:title\n",
         {"open", "count", "type", "properties", "count", "properties 0", "metadata 0"}},
        {"absent type and container properties write nothing",
         Script{.firstCount = 1,
                .laterCount = 1,
                .images = {{Dictionary{{"PixelWidth", 7}}, "dc:title"}}},
         "Original\tPixelWidth\t7\nOriginal\tMetadata tags / dc:title\tdc:title\n",
         {}},
        {"two images of an ILCE-7RM5: one shutter count, in the first image's turn, without prefix",
         Script{.firstCount = 2,
                .laterCount = 2,
                .type = "com.sony.arw-raw-image",
                .images = {{cameraImage(1), "dc:title"}, {cameraImage(2), "dc:rights"}}},
         "Original\tFile / Type\tcom.sony.arw-raw-image\n"
         "Original\tImage 1 / GPS coordinates\t1.50000000, 2.50000000\n"
         "Original\tImage 1 / PixelWidth\t1\n"
         "Original\tImage 1 / GPS / Latitude\t1.5\n"
         "Original\tImage 1 / GPS / Longitude\t2.5\n"
         "Original\tImage 1 / TIFF / Model\tILCE-7RM5\n"
         "Original\tMakerSony / ShutterCount\t262914\n"
         "Original\tImage 1 / Metadata tags / dc:title\tdc:title\n"
         "Original\tImage 2 / GPS coordinates\t1.50000000, 2.50000000\n"
         "Original\tImage 2 / PixelWidth\t2\n"
         "Original\tImage 2 / GPS / Latitude\t1.5\n"
         "Original\tImage 2 / GPS / Longitude\t2.5\n"
         "Original\tImage 2 / TIFF / Model\tILCE-7RM5\n"
         "Original\tImage 2 / Metadata tags / dc:rights\tdc:rights\n",
         {"open", "count", "type", "properties", "count", "properties 0", "metadata 0",
          "properties 1", "metadata 1"}},
        {"the second count sets the prefixes and the turns",
         Script{.firstCount = 1,
                .laterCount = 2,
                .images = {{Dictionary{{"PixelWidth", 1}}, std::nullopt},
                           {Dictionary{{"PixelWidth", 2}}, std::nullopt}}},
         "Original\tImage 1 / PixelWidth\t1\nOriginal\tImage 2 / PixelWidth\t2\n",
         {}},
        {"a second count of one after a larger first takes no prefix",
         Script{.firstCount = 3,
                .laterCount = 1,
                .images = {{Dictionary{{"PixelWidth", 1}}, std::nullopt}}},
         "Original\tPixelWidth\t1\n",
         {}},
        {"a first image without properties: its tags only, and no camera model for the reader",
         Script{.firstCount = 2,
                .laterCount = 2,
                .images = {{MetadataValue(), "dc:title"}, {cameraImage(2), std::nullopt}}},
         "Original\tImage 1 / Metadata tags / dc:title\tdc:title\n"
         "Original\tImage 2 / GPS coordinates\t1.50000000, 2.50000000\n"
         "Original\tImage 2 / PixelWidth\t2\n"
         "Original\tImage 2 / GPS / Latitude\t1.5\n"
         "Original\tImage 2 / GPS / Longitude\t2.5\n"
         "Original\tImage 2 / TIFF / Model\tILCE-7RM5\n",
         {}},
    };
    ScratchFolder folder;
    const std::string location = folder / "x.ARW";
    writeFile(location, buildSyntheticARW(ArwLayout{}));
    for (const auto& c : cases) {
        ServiceLog log;
        const std::string out =
            captureStdout([&] { listOriginalFrom(location, scriptedService(c.script, log)); });
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(log.openedLocation, location) << c.name;
        if (!c.calls.empty()) {
            EXPECT_EQ(log.calls, c.calls) << c.name;
        }
        EXPECT_TRUE(log.released || !c.script.opens)
            << c.name << ": the source outlived the report";
    }
}

} // namespace
