// SPDX-License-Identifier: GPL-2.0-or-later
// The README's examples for many files at once, run on the stream imgmeta-batch writes for
// a folder made here, which holds a multi-picture JPEG: the camera models in awk, the CSV
// table and the SQLite database in Python, each with the README's decoder, the searches
// in that database, and the CSV table of one imgmeta-batch command loaded by sqlite3.
//
// Each example is the fenced block right after a line starting with
// "<!-- readme-example: <name> " in README.md.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "image_fixtures.hpp"
#include "program_runner.hpp"
#include "readme_blocks.hpp"
#include "tool_runner.hpp"

namespace {

std::optional<std::string> findPythonWithSqlite() {
    const auto python = findProgram("python3");
    if (!python || runProgram({*python, "-c", "import sqlite3"}, "/dev/null").status != 0) return std::nullopt;
    return python;
}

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
        // Two images, each with its own Exif: every key path begins "Image N / ".
        writeFile(folder / "photos/pages.jpg", makeMultiPictureJpeg());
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
              std::tuple{"<!-- readme-example: sqlite ", "python", "imgmeta_sqlite.py"},
              std::tuple{"<!-- readme-example: sql-search ", "sql", "search.sql"},
              std::tuple{"<!-- readme-example: csv-command ", "sh", "csv-command.sh"},
              std::tuple{"<!-- readme-example: sqlite-import ", "sh", "sqlite-import.sh"}}) {
            const std::optional<std::string> code = readmeBlock(marker, language);
            ASSERT_TRUE(code) << marker;
            writeFile(folder / file, *code);
        }
    }

    std::string photo(const std::string& name) const { return (folder / "photos" / name).string(); }

    // Runs the README's shell commands in the folder, with imgmeta-batch of this build first
    // on the PATH.
    ProgramRun runCommands(const std::string& file) const {
        const std::string programs = std::filesystem::path(IMGMETA_BATCH_BINARY).parent_path();
        writeFile(folder / "run.sh", "cd '" + folder.path.string() + "' && PATH='" + programs + "':\"$PATH\"\n" +
                                         readFile(folder / file));
        return runProgram({"/bin/sh", folder / "run.sh"}, "/dev/null");
    }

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
    EXPECT_EQ(run.out, photo("a,b.jpg") + ": Cam, \"One\" 100%\tII\nMk\n" + photo("pages.jpg") + ": Left\n" +
                           photo("pages.jpg") + ": Right\n");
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
                           photo("notes.txt") + ",,,,,,,,,\n" + photo("pages.jpg") + ",Fixture,Left,,,,,,,\n" +
                           photo("plain.jpg") + ",,,,,,,,,\n");
}

// A file of several images gives the first image's values; the records of the others and
// of the sidecar do not count.
TEST_F(ReadmeBatchExamples, CsvTakesTheFirstImageOfAFileOfSeveral) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    // Two rows are expected from three paths, since the sidecar's path starts none. The first row
    // takes "First" from Image 1, and its one coordinates value is split at the comma into two
    // columns. The ISO value of the second file has the index [1] in its key.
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
    const std::optional<std::string> python = findPythonWithSqlite();
    if (!python) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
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
                             photo("pages.jpg") +
                             "', 'Fixture', 'Left', None, None, None, None, None, None, None)\n"
                             "('" +
                             photo("plain.jpg") +
                             "', None, None, None, None, None, None, None, None, None)\n");
}

// The searches by lens and by area, run on the database that the README's loader makes.
TEST_F(ReadmeBatchExamples, SqlFindsFilesByLensAndByArea) {
    const std::optional<std::string> python = findPythonWithSqlite();
    if (!python) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
    const std::string database = folder / "photos.db";
    ASSERT_EQ(runProgram({*python, folder / "imgmeta_sqlite.py", database}, folder / "stream.tsv").status, 0);
    const ProgramRun search = runProgram(
        {*python, "-c",
         "import sqlite3, sys\n"
         "database = sqlite3.connect(sys.argv[1])\n"
         "for query in open(sys.argv[2]).read().split(';\\n'):\n"
         "    if query.strip():\n"
         "        print(database.execute(query).fetchall())\n",
         database, folder / "search.sql"},
        "/dev/null");
    ASSERT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(search.out, "[('" + photo("a,b.jpg") + "', '23mm F2')]\n[('" + photo("a,b.jpg") + "',)]\n");
}

// One imgmeta-batch command writes the CSV table of camera, lens, date, exposure, ISO and
// position, the first image's values for a file of several; sqlite3 loads it as it stands.
TEST_F(ReadmeBatchExamples, OneCommandWritesTheCsvTableAndSqliteLoadsIt) {
    const ProgramRun run = runCommands("csv-command.sh");
    // notes.txt is no image: the batch says so and ends with 1, the table unchanged.
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "imgmeta-batch: photos/notes.txt: Not an image imgmeta can read\n"
                       "imgmeta-batch: 1 of 4 files could not be read\n");
    EXPECT_EQ(readFile(folder / "photos.csv"),
              "path,TIFF / Make,TIFF / Model,Exif / LensModel,Exif / DateTimeOriginal,Exif / ExposureTime,"
              "Exif / FNumber,Exif / ISOSpeedRatings[1],GPS coordinates\r\n\"" +
                  photo("a,b.jpg") +
                  "\",ACME,\"Cam, \"\"One\"\" 100%\tII\nMk\",23mm F2,2024:05:06 07:08:09,0.004,2.8,400,"
                  "\"-33.86666667, 151.20000000\"\r\n" +
                  photo("notes.txt") + ",,,,,,,,\r\n" + photo("pages.jpg") + ",Fixture,Left,,,,,,\r\n" +
                  photo("plain.jpg") + ",,,,,,,,\r\n");

    if (!findProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    const ProgramRun load = runCommands("sqlite-import.sh");
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.err, "");
    const ProgramRun query = runProgram({*findProgram("sqlite3"), "-tabs", folder / "photos.db",
                                         "SELECT path, \"TIFF / Model\", \"GPS coordinates\" FROM photos "
                                         "WHERE \"TIFF / Make\" <> '' ORDER BY path"},
                                        "/dev/null");
    ASSERT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, photo("a,b.jpg") + "\tCam, \"One\" 100%\tII\nMk\t-33.86666667, 151.20000000\n" +
                             photo("pages.jpg") + "\tLeft\t\n");
}
