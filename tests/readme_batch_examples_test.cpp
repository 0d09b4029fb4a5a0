// SPDX-License-Identifier: GPL-2.0-or-later
// The README's examples for many files at once, run on the stream imgmeta-batch writes for
// a folder made here: the camera models in awk, the CSV table and the SQLite database in
// Python, each with the README's decoder.
//
// Each example is the fenced block right after a line starting with
// "<!-- readme-example: <name> " in README.md.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "image_fixtures.hpp"
#include "program_runner.hpp"
#include "readme_blocks.hpp"
#include "tool_runner.hpp"

namespace {

class ReadmeBatchExamples : public testing::Test {
  protected:
    void SetUp() override {
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "ACME";
        exif["Exif.Image.Model"] = "Cam, \"One\" 100%\tII\nMk";
        exif["Exif.Photo.LensModel"] = "23mm F2";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLatitude"] = "33/1 52/1 0/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 0/1";
        mkdir((folder / "photos").c_str(), 0755);
        writeImageWithMetadata(folder / "photos/a,b.jpg", makeJpeg(), exif, Exiv2::IptcData());
        writeFile(folder / "photos/plain.jpg", makeJpeg());
        writeFile(folder / "photos/notes.txt", "not an image\n");

        ToolOptions options;
        options.binary = IMGMETA_BATCH_BINARY;
        options.workingFolder = folder.path.string();
        options.stdoutPath = folder / "stream.tsv";
        // notes.txt is no image: the batch says so and ends with 1, the stream unchanged.
        ASSERT_EQ(runToolWith({"-q", "-r", "photos"}, options).status, 1);

        for (const auto& [marker, language, file] :
             {std::tuple{"<!-- readme-decoder: python ", "python", "imgmeta_records.py"},
              std::tuple{"<!-- readme-decoder: awk ", "awk", "imgmeta_records.awk"},
              std::tuple{"<!-- readme-example: awk-models ", "awk", "models.awk"},
              std::tuple{"<!-- readme-example: csv ", "python", "imgmeta_csv.py"},
              std::tuple{"<!-- readme-example: sqlite ", "python", "imgmeta_sqlite.py"}}) {
            const std::optional<std::string> code = readmeBlock(marker, language);
            ASSERT_TRUE(code) << marker;
            writeFile(folder / file, *code);
        }
    }

    std::string photo(const std::string& name) const { return (folder / "photos" / name).string(); }

    ScratchFolder folder;
};

} // namespace

TEST_F(ReadmeBatchExamples, AwkListsTheCameraModelOfEachFile) {
    const auto awk = findProgram("awk");
    if (!awk) GTEST_SKIP() << "awk is not installed";
    const ProgramRun run =
        runProgram({*awk, "-f", folder / "imgmeta_records.awk", "-f", folder / "models.awk"},
                   folder / "stream.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, photo("a,b.jpg") + ": Cam, \"One\" 100%\tII\nMk\n");
}

TEST_F(ReadmeBatchExamples, CsvHoldsCameraLensDateExposureAndPositionOfEachFile) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    const ProgramRun run = runProgram({*python, folder / "imgmeta_csv.py"}, folder / "stream.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "path,make,model,lens,date,exposure_time,f_number,iso,latitude,longitude\n"
                       "\"" +
                           photo("a,b.jpg") +
                           "\",ACME,\"Cam, \"\"One\"\" 100%\tII\nMk\",23mm F2,"
                           "2024:05:06 07:08:09,0.004,2.8,400,-33.86666667,151.20000000\n" +
                           photo("notes.txt") + ",,,,,,,,,\n" + photo("plain.jpg") + ",,,,,,,,,\n");
}

// A file of several images gives the first image's values; the records of the others and
// of the sidecar do not count.
TEST_F(ReadmeBatchExamples, CsvTakesTheFirstImageOfAFileOfSeveral) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    writeFile(folder / "several.tsv",
              "Original\tFile / Path\t/p/pages.tif\n"
              "Original\tFile / Type\tpublic.tiff\n"
              "Original\tImage 1 / GPS coordinates\t1.50000000, -2.00000000\n"
              "Original\tImage 1 / TIFF / Model\tFirst\n"
              "Original\tImage 2 / TIFF / Model\tSecond\n"
              "XMP sidecar\tFile / Path\t/p/pages.xmp\n"
              "Original\tFile / Path\t/p/b.jpg\n"
              "Original\tExif / ISOSpeedRatings[1]\t100\n");
    const ProgramRun run = runProgram({*python, folder / "imgmeta_csv.py"}, folder / "several.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "path,make,model,lens,date,exposure_time,f_number,iso,latitude,longitude\n"
                       "/p/pages.tif,,First,,,,,,1.50000000,-2.00000000\n"
                       "/p/b.jpg,,,,,,,100,,\n");
}

TEST_F(ReadmeBatchExamples, SqliteHoldsOneRowPerFileWithNumbersAsNumbers) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    if (runProgram({*python, "-c", "import sqlite3"}, "/dev/null").status != 0)
        GTEST_SKIP() << "python3 has no sqlite3 module";
    const std::string database = folder / "photos.db";
    // Run twice: the files reported again replace their rows.
    for (int run = 0; run < 2; ++run) {
        const ProgramRun load =
            runProgram({*python, folder / "imgmeta_sqlite.py", database}, folder / "stream.tsv");
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(load.err, "");
    }
    const ProgramRun query = runProgram(
        {*python, "-c",
         "import sqlite3, sys\n"
         "for row in sqlite3.connect(sys.argv[1]).execute('SELECT * FROM photos ORDER BY path'):\n"
         "    print(repr(row))\n",
         database},
        "/dev/null");
    ASSERT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, "('" + photo("a,b.jpg") +
                             "', 'ACME', 'Cam, \"One\" 100%\\tII\\nMk', '23mm F2', "
                             "'2024:05:06 07:08:09', 0.004, 2.8, 400.0, -33.86666667, 151.2)\n"
                             "('" +
                             photo("notes.txt") +
                             "', None, None, None, None, None, None, None, None, None)\n"
                             "('" +
                             photo("plain.jpg") +
                             "', None, None, None, None, None, None, None, None, None)\n");
}
