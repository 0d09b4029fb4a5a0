// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "flatten/xmp_listing.hpp"
#include "stdout_capture.hpp"

namespace {

ImageMetadata sampleTree() {
    return ImageMetadata{{
        {"dc:creator", 0, MetadataValue::Array{"Ann"}},
        {"dc:creator[0]", 1, "Ann"},
        {"xmp:Rating", 0, "5"},
        {"{odd}", 0, "braced"},
        {"exif:Flash", 0, MetadataValue::Dictionary{{"exif:Fired", "False"}}},
        {"exif:Flash.exif:Fired", 1, "False"},
        {"tab:Value", 0, "a\tb\nc"},
        {"x:Empty", 0, ""},
        {"x:Number", 0, std::int64_t{3}},
        {"x:None", 0, MetadataValue{}},
    }};
}

} // namespace

TEST(ListXMP, WritesTextTagsOnlyWithTheBarePathUnderAnEmptyPrefix) {
    const std::string out = captureStdout([] { listXMP("XMP sidecar", "", sampleTree()); });
    EXPECT_EQ(out, "XMP sidecar\tdc:creator[0]\tAnn\n"
                   "XMP sidecar\txmp:Rating\t5\n"
                   "XMP sidecar\todd\tbraced\n"
                   "XMP sidecar\texif:Flash.exif:Fired\tFalse\n"
                   "XMP sidecar\ttab:Value\ta%09b%0Ac\n"
                   "XMP sidecar\tx:Empty\t\n");
}

TEST(ListXMP, PutsTheCallersPrefixBeforeEachTagPath) {
    const ImageMetadata tree{{{"dc:format", 0, "image/jpeg"}}};
    EXPECT_EQ(captureStdout([&] { listXMP("Original", "Image 2 / Metadata tags", tree); }),
              "Original\tImage 2 / Metadata tags / dc:format\timage/jpeg\n");
}

TEST(ListXMP, EmptyTreeWritesNothing) {
    EXPECT_EQ(captureStdout([] { listXMP("Original", "Metadata tags", ImageMetadata{}); }), "");
}
