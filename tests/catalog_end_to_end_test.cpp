// SPDX-License-Identifier: GPL-2.0-or-later
// imgmeta-batch --catalog and --merge run as a user runs them: the everyday columns of
// photos with known values, re-runs that read only what changed, runs killed at any
// instant, two runs at once, shards merged, and names that are not UTF-8.

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include "catalog_fixtures.hpp"
#include "program_runner.hpp"
#include "readme_blocks.hpp"

namespace {

// The exit status of a run over the collection of catalog_fixtures.hpp, whose notes.txt is
// no image.
constexpr int kSomeFilesUnread = 1;

ToolRun runBatchIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    ToolOptions options;
    options.binary = IMGMETA_BATCH_BINARY;
    options.workingFolder = folder.string();
    // Generous: thousands of files in a sanitizer build on a loaded machine take a while.
    options.timeLimitSeconds = 300;
    return runToolWith(arguments, options);
}

std::map<std::string, std::string> readTimes(const std::string& catalog) {
    std::map<std::string, std::string> times;
    for (const std::string& row : queryCatalog(catalog, "SELECT path, read_ns FROM files")) {
        times[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
    }
    return times;
}

TEST(CatalogEndToEnd, PhotosColumnsHoldTheKnownValues) {
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos");
    const ToolRun run = runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"});
    // notes.txt is no image: the run says so and ends with 1, as the stream's does.
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "imgmeta-batch: photos/notes.txt: Not an image imgmeta can read\n"
                       "imgmeta-batch: 1 of 5 files could not be read\n");
    const std::string catalog = folder / "c.sqlite";
    const std::string top = (folder / "photos/").string();
    EXPECT_EQ(queryCatalog(catalog, "SELECT path, type, make, model, lens, taken, iso FROM photos ORDER BY path"),
              (std::vector<std::string>{
                  top + "a.jpg|public.jpeg|Canon|Canon EOS 350D DIGITAL|18.0 - 55.0 mm|2021-04-11T15:47:53.054-05:00|800",
                  top + "b.jpg|public.jpeg|ACME|Diver|23mm F2|∅|∅",
                  top + "sub/c.jpg|public.jpeg|∅|∅|∅|∅|∅"}));
    EXPECT_EQ(queryOne(catalog, "SELECT round(latitude, 6), round(longitude, 6), altitude, rating, f_number, "
                                "exposure_time, width, height FROM photos WHERE path LIKE '%/b.jpg'"),
              "-33.85|151.2|-12.5|3|2.8|0.004|1|1");
    // The maker note's lens is a column, not a record; the records are the report's.
    EXPECT_EQ(queryOne(catalog, "SELECT count(*) FROM records WHERE section = 'Catalog'"), "0");
    EXPECT_EQ(queryCatalog(catalog, "SELECT path, status, sidecar FROM files ORDER BY path"),
              (std::vector<std::string>{top + "a.jpg|read|∅", top + "b.jpg|read|" + top + "b.xmp",
                                        top + "b.xmp|no metadata|∅", top + "notes.txt|no metadata|∅",
                                        top + "sub/c.jpg|read|∅"}));
    EXPECT_EQ(queryOne(catalog, "PRAGMA user_version"), "1");
    EXPECT_EQ(queryOne(catalog, "PRAGMA journal_mode"), "wal");
}

// The records are the stream's, escapes undone: the stream of imgmeta-batch without the
// "File / Path" lines, escaped again, is the catalogue's records.
TEST(CatalogEndToEnd, RecordsAreTheStreamsWithEscapesUndone) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "photos");
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Cam, \"One\" 100%\tII\nMk%0A";
    writeImageWithMetadata(folder / "photos/a.jpg", makeJpeg(), exif, Exiv2::IptcData());
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "photos/a.jpg"}).status, 0);
    const ToolRun stream = runBatchIn(folder.path, {"photos/a.jpg"});
    std::string expected = stream.out.substr(stream.out.find('\n') + 1);
    std::string stored;
    for (const std::string& row : queryCatalog(folder / "c.sqlite",
                                               "SELECT section || char(9) || key_path || char(9) || "
                                               "replace(replace(replace(replace(value, '%', '%25'), char(9), "
                                               "'%09'), char(13), '%0D'), char(10), '%0A') FROM records ORDER "
                                               "BY position"))
        stored += row + "\n";
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(queryOne(folder / "c.sqlite", "SELECT model FROM photos"), "Cam, \"One\" 100%\tII\nMk%0A");
}

// Read, changed (a file rewritten, one removed, one added, a sidecar edited), read again:
// the catalogue equals a fresh one, and only what changed was read again.
TEST(CatalogEndToEnd, ARerunReadsOnlyWhatChanged) {
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos");
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    const std::string catalog = folder / "c.sqlite";
    const std::map<std::string, std::string> before = readTimes(catalog);

    // Unchanged: nothing is read again, so no file fails to be read this time.
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, 0);
    EXPECT_EQ(readTimes(catalog), before);

    writeFile(folder / "photos/notes.txt", "not an image either\n");
    std::filesystem::remove(folder / "photos/sub/c.jpg");
    writeImageWithMetadata(folder / "photos/d.jpg", makeJpeg(), Exiv2::ExifData(), Exiv2::IptcData());
    writeFile(folder / "photos/b.xmp", makeXmpRating(5));
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "fresh.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    EXPECT_EQ(dumpCatalog(catalog), dumpCatalog(folder / "fresh.sqlite"));
    EXPECT_EQ(queryOne(catalog, "SELECT rating FROM photos WHERE path LIKE '%/b.jpg'"), "5");

    const std::map<std::string, std::string> after = readTimes(catalog);
    const std::string top = (folder / "photos/").string();
    EXPECT_EQ(after.at(top + "a.jpg"), before.at(top + "a.jpg"));
    for (const char* changed : {"b.jpg", "b.xmp", "notes.txt"})
        EXPECT_NE(after.at(top + changed), before.at(top + changed)) << changed;
    EXPECT_TRUE(after.contains(top + "d.jpg"));
    EXPECT_FALSE(after.contains(top + "sub/c.jpg"));

    // A file given by itself is never taken for vanished, nor are the others without -r.
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "photos/a.jpg"}).status, 0);
    EXPECT_EQ(readTimes(catalog), after);
}

// Many small files, enough for a run to commit several groups.
void writeManyFiles(const std::filesystem::path& top, int count) {
    std::filesystem::create_directories(top);
    const FixtureBytes jpeg = makeJpegWithModel("Many");
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.jpg", index);
        writeFile(top / name, jpeg);
    }
}

// A second run while one writes says so at once; the killed run's workers may hold the
// lock a moment longer, until they see the run gone.
int runUntilNotBusy(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    for (int tries = 0; tries < 200; ++tries) {
        const int status = runBatchIn(folder, arguments).status;
        if (status != 75) return status;
        usleep(50 * 1000);
    }
    return 75;
}

TEST(CatalogEndToEnd, ARunKilledAtAnyInstantLeavesWholeFilesAndTheNextCompletesIt) {
    ScratchFolder folder;
    // Enough that a run lasts over the quarter of a second of a group.
    writeManyFiles(folder / "many", 5000);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "fresh.sqlite", "-j2", "-r", "many"}).status, 0);
    // The kills fall at fractions of a whole run's time, so that some land between two
    // commits however fast this machine runs.
    const auto wholeRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::string fresh = folder / "fresh.sqlite";
    const std::string records = queryOne(fresh, "SELECT count(*) FROM records") ;
    const std::string perFile = queryOne(fresh, "SELECT count(*) / 5000 FROM records");
    const std::string catalog = folder / "c.sqlite";
    int partial = 0;
    for (int percent : {3, 15, 30, 40, 50, 60, 75, 90}) { // of a whole run's time
        const pid_t run = startBatch({"--catalog", "c.sqlite", "-j2", "-r", "many"}, folder.path);
        ASSERT_GT(run, 0);
        usleep(static_cast<useconds_t>(wholeRun.count() * percent / 100));
        kill(run, SIGKILL);
        waitForBatch(run);
        if (!std::filesystem::exists(catalog)) continue;
        EXPECT_EQ(queryOne(catalog, "PRAGMA integrity_check"), "ok") << percent;
        // Killed before the schema's commit: an empty database, which the next run completes.
        if (queryOne(catalog, "SELECT count(*) FROM sqlite_schema") == "0") continue;
        // Whole files only: each file in the catalogue has all its records and its columns.
        EXPECT_EQ(queryOne(catalog, "SELECT count(*) FROM (SELECT file, count(*) AS n FROM records GROUP BY file) "
                                    "WHERE n != " + perFile),
                  "0")
            << percent;
        EXPECT_EQ(queryOne(catalog, "SELECT count(*) FROM files WHERE id NOT IN (SELECT file FROM records) "
                                    "OR id NOT IN (SELECT file FROM photo_values)"),
                  "0")
            << percent;
        const std::string files = queryOne(catalog, "SELECT count(*) FROM files");
        if (files != "0" && files != "5000") ++partial;
        // A run that ended before its kill leaves nothing to complete: start again.
        if (files == "5000") {
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(catalog + suffix);
        }
    }
    EXPECT_GT(partial, 0) << "no kill landed between two commits";
    ASSERT_EQ(runUntilNotBusy(folder.path, {"--catalog", "c.sqlite", "-j2", "-r", "many"}), 0);
    EXPECT_EQ(dumpCatalog(catalog), dumpCatalog(fresh));
    EXPECT_EQ(queryOne(catalog, "SELECT count(*) FROM records"), records);
}

TEST(CatalogEndToEnd, ASecondRunSaysPlainlyThatTheCatalogueIsBusy) {
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos");
    const std::string catalog = folder / "c.sqlite";
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    const std::vector<std::string> before = dumpCatalog(catalog);
    {
        // Held as a run holds it.
        const int lock = open(catalog.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        writeFile(folder / "photos/sub/c.jpg", makeJpegWithModel("Changed"));
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--catalog", "c.sqlite", "-r", "photos"},
              {"--merge", "c.sqlite", "other.sqlite"}}) {
            const ToolRun busy = runBatchIn(folder.path, arguments);
            EXPECT_EQ(busy.status, 75);
            EXPECT_EQ(busy.out, "");
            EXPECT_EQ(busy.err, "imgmeta-batch: c.sqlite: the catalogue is busy: another imgmeta-batch is writing it\n");
        }
        close(lock);
    }
    EXPECT_EQ(dumpCatalog(catalog), before);

    // Two real runs at once: one finds the other writing, or runs after it. Either may take
    // the catalogue first: the one started first may not have locked it yet when the other
    // starts.
    writeManyFiles(folder / "photos/many", 1000);
    const pid_t first = startBatch({"--catalog", "c.sqlite", "-j2", "-r", "photos"}, folder.path);
    ASSERT_GT(first, 0);
    const ToolRun second = runBatchIn(folder.path, {"--catalog", "c.sqlite", "-j2", "-r", "photos"});
    const int firstStatus = waitForBatch(first);
    EXPECT_TRUE(second.status == 75 || second.status == 0) << second.status << second.err;
    EXPECT_TRUE(firstStatus == 75 || firstStatus == 0) << firstStatus;
    EXPECT_TRUE(firstStatus == 0 || second.status == 0) << "neither run wrote the catalogue";
    EXPECT_EQ(queryOne(catalog, "PRAGMA integrity_check"), "ok");
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "fresh.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    EXPECT_EQ(dumpCatalog(catalog), dumpCatalog(folder / "fresh.sqlite"));
}

TEST(CatalogEndToEnd, PathsWithAQuoteAndNamesThatAreNotUtf8AreKeptExactly) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "photos");
    const std::string quoted = "say \"cheese\" it's; DROP TABLE files; --.jpg";
    const std::string latin1 = "caf\xe9.jpg";
    writeFile(folder / "photos" / quoted, makeJpegWithModel("Quoted"));
    writeFile(folder / "photos" / latin1, makeJpegWithModel("Latin"));
    const std::string catalog = folder / "c.sqlite";
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, 0);
    const std::string top = (folder / "photos/").string();
    std::string hex;
    for (const unsigned char byte : top + latin1) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    EXPECT_EQ(queryCatalog(catalog, "SELECT typeof(path), path, model FROM photos ORDER BY path"),
              (std::vector<std::string>{"text|" + top + quoted + "|Quoted", "blob|x'" + hex + "'|Latin"}));
    // The non-UTF-8 name is found again (nothing read), then found gone.
    const std::map<std::string, std::string> before = readTimes(catalog);
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, 0);
    EXPECT_EQ(readTimes(catalog), before);
    std::filesystem::remove(folder / "photos" / latin1);
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "c.sqlite", "-r", "photos"}).status, 0);
    EXPECT_EQ(queryCatalog(catalog, "SELECT path FROM files"), (std::vector<std::string>{top + quoted}));
}

TEST(CatalogEndToEnd, MergeKeepsTheNewerReadingOfAFileInTwoShards) {
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos");
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "old.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    writeFile(folder / "photos/sub/c.jpg", makeJpegWithModel("Newer"));
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "new.sqlite", "photos/sub/c.jpg"}).status, 0);
    // In either order, the newer reading of c.jpg stays.
    for (const auto& [into, shards] : {std::pair{"a.sqlite", std::vector<std::string>{"old.sqlite", "new.sqlite"}},
                                       std::pair{"b.sqlite", std::vector<std::string>{"new.sqlite", "old.sqlite"}}}) {
        std::vector<std::string> arguments{"--merge", into};
        arguments.insert(arguments.end(), shards.begin(), shards.end());
        const ToolRun merge = runBatchIn(folder.path, arguments);
        ASSERT_EQ(merge.status, 0) << merge.err;
        EXPECT_EQ(queryOne(folder / into, "SELECT model FROM photos WHERE path LIKE '%/c.jpg'"), "Newer") << into;
        EXPECT_EQ(queryOne(folder / into, "SELECT count(*) FROM files"), "5") << into;
    }
    EXPECT_EQ(dumpCatalog(folder / "a.sqlite"), dumpCatalog(folder / "b.sqlite"));
    const ToolRun missing = runBatchIn(folder.path, {"--merge", "a.sqlite", "none.sqlite"});
    EXPECT_EQ(missing.status, 74);
    EXPECT_EQ(missing.err, "imgmeta-batch: none.sqlite: no such catalogue\n");
    writeFile(folder / "text.sqlite", "not a database at all, but long enough to have a header......\n");
    EXPECT_EQ(runBatchIn(folder.path, {"--merge", "a.sqlite", "text.sqlite"}).status, 74);
    EXPECT_EQ(runBatchIn(folder.path, {"--catalog", "text.sqlite", "photos"}).status, 74);
}

// The README's recipe for shards on many hosts, run with GNU parallel on this one (-S :),
// gives the catalogue a single run gives.
TEST(CatalogEndToEnd, TheShardRecipeMatchesASingleRun) {
    if (!findProgram("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos/one");
    writeCatalogCollection(folder / "photos/two");
    writeManyFiles(folder / "photos/three", 20);
    std::optional<std::string> recipe = readmeBlock("<!-- readme-example: shards ", "sh");
    ASSERT_TRUE(recipe);
    const std::size_t hosts = recipe->find("-S host1,host2");
    ASSERT_NE(hosts, std::string::npos);
    recipe->replace(hosts, 14, "-S :");
    // The shards' runs end with 1 (the collection's notes.txt is no image); the merge's status
    // is the recipe's.
    writeFile(folder / "recipe.sh", "cd \"$1\" || exit 1\nexport PATH=\"$2:$PATH\" PARALLEL=--will-cite\n" + *recipe);
    const ProgramRun run = runProgram({*findProgram("bash"), (folder / "recipe.sh").string(), (folder / "photos").string(),
                                       std::filesystem::path(IMGMETA_BATCH_BINARY).parent_path().string()},
                                      "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(runBatchIn(folder / "photos", {"--catalog", "single.sqlite", "-r", "one", "three", "two"}).status,
              kSomeFilesUnread);
    EXPECT_EQ(queryOne(folder / "photos/catalog.sqlite", "SELECT count(*) FROM files"), "30");
    EXPECT_EQ(dumpCatalog(folder / "photos/catalog.sqlite"), dumpCatalog(folder / "photos/single.sqlite"));
}

// The README's everyday queries, run with sqlite3 on a catalogue of the collection.
TEST(CatalogEndToEnd, TheReadmeQueriesAnswer) {
    if (!findProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    ScratchFolder folder;
    writeCatalogCollection(folder / "photos");
    ASSERT_EQ(runBatchIn(folder.path, {"--catalog", "catalog.sqlite", "-r", "photos"}).status, kSomeFilesUnread);
    const std::optional<std::string> queries = readmeBlock("<!-- readme-example: catalog-queries ", "sh");
    ASSERT_TRUE(queries);
    writeFile(folder / "queries.sh", "set -e\ncd \"$1\"\n" + *queries);
    const ProgramRun run = runProgram({*findProgram("bash"), (folder / "queries.sh").string(), folder.path.string()}, "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string top = (folder / "photos/").string();
    EXPECT_EQ(run.out, "18.0 - 55.0 mm|1\n23mm F2|1\n"
                       + top + "b.jpg|2.8|-33.85|151.2\n"
                       + top + "a.jpg|2021-04-11T15:47:53.054-05:00\n");
    EXPECT_EQ(readFile(folder / "photos.csv"),
              "path,make,model,lens,taken\n"
              + top + "a.jpg,Canon,\"Canon EOS 350D DIGITAL\",\"18.0 - 55.0 mm\",2021-04-11T15:47:53.054-05:00\n"
              + top + "b.jpg,ACME,Diver,\"23mm F2\",\n"
              + top + "sub/c.jpg,,,,\n");
}

} // namespace
