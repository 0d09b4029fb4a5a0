// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "formats/byte_cursor.hpp"
#include "hostile_fixtures.hpp"
#include "platform/makernotes/plist_value.hpp"
#include "platform/xmp/xmp_reader.hpp"
#include "platform/zlib_stream.hpp"
#include "record/report_budget.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// Under AddressSanitizer every allocation carries its shadow and freed blocks wait in a
// quarantine of up to 256 MiB, so the resident set of a sanitized run is looser; a report
// that copies per reference still passes it by gigabytes.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t kSanitizerSlackKilobytes = 512 * 1024;
constexpr std::uint64_t kSanitizerFactor = 3;
#else
constexpr std::uint64_t kSanitizerSlackKilobytes = 0;
constexpr std::uint64_t kSanitizerFactor = 1;
#endif

struct HostileCase {
    const char* name;
    const char* extension;
    FixtureBytes file;
    std::string kept;     // a record the rest of the report still holds
    std::string sidecar = {};
};

// The table of files, each built small but far past what its report may grow to.
std::vector<HostileCase> hostileCases() {
    return {
        {"an Apple maker note of eight entries, each 63 × 63 references to one 30,000-byte text", "jpg",
         makePlistFanOutJpeg(8, 63, 30000), "Original\tTIFF / Make\tApple\n"},
        {"one maker-note entry of 63 × 63 references to one 16,000-byte text", "jpg",
         makePlistFanOutJpeg(1, 63, 16000), "Original\tTIFF / Make\tApple\n"},
        {"a HEIF deflated XMP item of 40 MiB of spaces in one value", "heic",
         makeHeifWithDeflatedXmp(40 * kMiB), "Original\tPixelWidth\t64\n"},
        {"a JPEG XL Brotli-compressed xml box of 40 MiB", "jxl", makeJxlWithBrotliXmp(40 * kMiB),
         "Original\tPixelWidth\t3\n"},
        {"a JPEG XL Brotli-compressed Exif box with a 40 MiB ImageDescription", "jxl",
         makeJxlWithBrotliExif(40 * kMiB), "Original\tPixelWidth\t3\n"},
        {"a TIFF whose 250 UNDEFINED entries share one 1 MiB value", "tif", makeTiffSharingOneValue(250, kMiB),
         "Original\tTIFF / ImageWidth\t1\n"},
        {"a JPEG whose MPF index names one embedded 60 KB JPEG (BitsPerSample × 30,000) 50 times", "jpg",
         makeMpfRepeatingOneImage(50, 30000), "Original\tImage 1 / TIFF / Model\tFront\n"},
        {"a HEIF file of 100 images sharing one 60 KB Exif item (BitsPerSample × 30,000)", "heic", makeHeifSharingOneExif(100, 30000),
         "Original\tFile / Type\tpublic.heic\n"},
        {"a TIFF whose BitsPerSample is SHORT × 1,000,000", "tif", makeTiffWithLongBitsPerSample(1000000),
         "Original\tTIFF / ImageWidth\t1\n"},
        {"a 24 MB XMP sidecar of one value", "jpg", makeJpeg(), "XMP sidecar\tFile / Path\t",
         xmpPacketDescribed(std::string(24 * kMiB, 'x'))},
    };
}

} // namespace

// Each file's report stays within its bounds, whatever the file shares, repeats or
// compresses: peak memory 64 MiB + 8 × the files' size, output 16 MiB + 64 × it, and the
// report stays a record stream that still holds the file's other records.
TEST(ReportBudget, HostileFilesStayWithinTheirBounds) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        ScratchFolder folder;
        const std::string path = folder / (std::string("hostile.") + c.extension);
        writeFile(path, c.file);
        std::uint64_t size = c.file.size();
        if (!c.sidecar.empty()) {
            writeFile(folder / "hostile.xmp", c.sidecar);
            size += c.sidecar.size();
        }
        ToolOptions options;
        options.binary = IMGMETA_PEAK_MEMORY;
        options.timeLimitSeconds = 120;
        const std::string peakPath = folder / "peak";
        const ToolRun run = runToolWith({peakPath, IMGMETA_BINARY, path}, options);
        const long peakKilobytes = std::atol(readFile(peakPath).c_str());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(isRecordStream(run.out));
        EXPECT_NE(run.out.find(c.kept), std::string::npos) << run.out.substr(0, 2000);
        EXPECT_LE(run.out.size(), 16 * kMiB + 64 * size);
        const std::uint64_t boundKilobytes = (64 * kMiB + 8 * size) / 1024 * kSanitizerFactor + kSanitizerSlackKilobytes;
        EXPECT_GT(peakKilobytes, 0);
        EXPECT_LE(static_cast<std::uint64_t>(peakKilobytes), boundKilobytes);
    }
}

TEST(ReportBudget, AllowanceGrowsWithTheFileAndIsCapped) {
    EXPECT_EQ(reportAllowance(0), 16 * kMiB);
    EXPECT_EQ(reportAllowance(kMiB), 20 * kMiB);
    EXPECT_EQ(reportAllowance(std::uint64_t{1} << 40), std::uint64_t{2} << 30);
    EXPECT_EQ(reportAllowance(UINT64_MAX), std::uint64_t{2} << 30);
}

// Reading may take three quarters of the allowance; records the rest, and what reading left.
TEST(ReportBudget, ReadingLeavesTheRecordsTheirShare) {
    startReportBudget(0);
    EXPECT_EQ(reportBytesLeft(), 12 * kMiB);
    EXPECT_TRUE(chargeReport(12 * kMiB - 10));
    EXPECT_FALSE(chargeReport(11));
    EXPECT_TRUE(chargeReport(10));
    EXPECT_EQ(reportBytesLeft(), 0u);
    EXPECT_FALSE(chargeReport(1));
    EXPECT_TRUE(chargeRecord(4 * kMiB - 1));
    EXPECT_FALSE(chargeRecord(2));
    EXPECT_TRUE(chargeRecord(1));
    EXPECT_FALSE(chargeRecord(1));
    EXPECT_EQ(reportBytesCharged(), 16 * kMiB);
    EXPECT_FALSE(chargeRecord(UINT64_MAX));
    startReportBudget(0);
    EXPECT_EQ(reportBytesCharged(), 0u);
    endReportBudget();
    EXPECT_TRUE(chargeReport(UINT64_MAX / 2));
}

// A property list's text referenced many times is charged per reference: the references past
// the budget are left out, the earlier ones kept, and the charges never pass the budget.
TEST(ReportBudget, PropertyListCopiesPerReferenceStopAtTheBudget) {
    const FixtureBytes plist = makeFanOutPlist(63, 30000);
    startReportBudget(0);
    const MetadataValue value = readPlistValue(ByteSpan(plist));
    const MetadataValue::Array* outer = asArray(value);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->size(), 63u);
    std::size_t texts = 0;
    for (const MetadataValue& inner : *outer) {
        const MetadataValue::Array* items = asArray(inner);
        ASSERT_NE(items, nullptr);
        for (const MetadataValue& item : *items) texts += isAbsent(item) ? 0 : 1;
    }
    EXPECT_EQ(texts, 12 * kMiB / 30000);
    EXPECT_LE(reportBytesCharged(), 12 * kMiB);
    endReportBudget();
}

// A packet unpacked or read past what the report has left is refused whole.
TEST(ReportBudget, PacketsPastTheBudgetAreRefusedWhole) {
    const std::string packet = xmpPacketDescribed(std::string(13 * kMiB, ' '));
    const FixtureBytes packed = zlibPacked(packet);
    startReportBudget(0);
    EXPECT_FALSE(readZlibStream(ByteSpan(packed), UINT64_MAX));
    EXPECT_FALSE(readXmpPacket(ByteSpan(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size())));
    startReportBudget(kMiB);
    EXPECT_TRUE(readZlibStream(ByteSpan(packed), UINT64_MAX));
    startReportBudget(kMiB);
    EXPECT_TRUE(readXmpPacket(ByteSpan(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size())));
    endReportBudget();
}
