// SPDX-License-Identifier: GPL-2.0-or-later
// imgmeta-batch --format jsonl and csv and -k, run as a user runs them: the JSON lines and
// the CSV carry exactly the text of the record stream's records (checked by decoding them
// with Python's own json and csv modules and escaping them again), on a folder made here
// and on the samples when they are present; -k chooses records in every format; a path
// that is not UTF-8 survives in JSON; a dying worker's report ends as in the record stream.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "program_runner.hpp"
#include "tool_runner.hpp"

namespace {

ToolRun runBatch(const std::vector<std::string>& arguments, ToolOptions options = {}) {
    options.binary = IMGMETA_BATCH_BINARY;
    return runToolWith(arguments, options);
}

// Reads JSON lines or CSV on standard input with Python's modules and writes what the
// record stream would hold for it: jsonl gives the whole stream back; csv (argv[2] onward
// are the keys) gives, for each row, "path TAB key TAB cell" for every key, the fields
// escaped as imgmeta escapes them.
constexpr char kReEscape[] = R"(import base64, csv, io, json, sys

def escape(text):
    for plain, written in (("\0", "\\0"), ("%", "%25"), ("\t", "%09"), ("\r", "%0D"), ("\n", "%0A")):
        text = text.replace(plain, written)
    return text

out = sys.stdout.buffer
if sys.argv[1] == "jsonl":
    for line in sys.stdin.buffer:
        report = json.loads(line)
        assert set(report) <= {"path", "path_bytes", "records"}, report.keys()
        if "path_bytes" in report:
            assert base64.b64decode(report["path_bytes"]).decode("latin-1") == report["path"]
        out.write(("Original\tFile / Path\t" + escape(report["path"]) + "\n").encode())
        for record in report["records"]:
            assert len(record) == 3, record
            out.write(("\t".join(map(escape, record)) + "\n").encode())
else:
    rows = csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8", newline=""), strict=True)
    keys = sys.argv[2:]
    assert next(rows) == ["path", *keys]
    for row in rows:
        assert len(row) == len(keys) + 1, row
        for key, cell in zip(keys, row[1:]):
            out.write(("\t".join(map(escape, (row[0], key, cell))) + "\n").encode())
)";

// What the csv check above gives for a record stream: for each report, the value of the
// first record whose key path, without a leading "Image N / ", equals the key (the keys
// here hold no wildcard).
constexpr char kFirstValues[] = R"(import re, sys

keys = sys.argv[1:]
reports = []
for line in sys.stdin.buffer.read().decode().splitlines():
    section, key_path, value = line.split("\t")
    if section == "Original" and key_path == "File / Path":
        reports.append([value, {}])
        continue
    key_path = re.sub(r"^Image [0-9]+ / ", "", key_path)
    reports[-1][1].setdefault(key_path, value)
for path, values in reports:
    for key in keys:
        sys.stdout.write(path + "\t" + key + "\t" + values.get(key, "") + "\n")
)";

class BatchFormatsEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        python = findProgram("python3");
        if (!python) GTEST_SKIP() << "python3 is not installed";
        writeFile(folder / "re_escape.py", kReEscape);
        writeFile(folder / "first_values.py", kFirstValues);

        mkdir((folder / "photos").c_str(), 0755);
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "ACME \\0 \"quoted\"";
        exif["Exif.Image.Model"] = "Cam, \"One\" 100%\tII\r\nMk";
        exif["Exif.Photo.LensModel"] = "23mm F2 %09";
        exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
        writeImageWithMetadata(folder / "photos/tricky.jpg", makeJpeg(), exif, Exiv2::IptcData());
        writeFile(folder / "photos/tricky.xmp",
                  "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                  "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                  "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4' "
                  "xmp:Label='caf&#xE9;&#x9;&#x22;,'/></rdf:RDF></x:xmpmeta>");
        writeFile(folder / "photos/pages.jpg", makeMultiPictureJpeg());
        writeFile(folder / "photos/notes.txt", "not an image\n");
        writeFile(folder / "photos/\xff-latin.jpg", makeJpegWithModel("Latin"));
        options.workingFolder = folder.path.string();
    }

    // The command's standard output through one of the Python scripts.
    std::string throughPython(const std::string& script, const std::vector<std::string>& arguments,
                              const std::string& input) {
        writeFile(folder / "input", input);
        std::vector<std::string> command = {*python, folder / script};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramRun run = runProgram(command, folder / "input");
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    // Every format over the paths, checked against the record stream; -k patterns first.
    void expectFormatsCarryTheRecords(const std::vector<std::string>& paths) {
        const std::vector<std::string> keys = {"TIFF / Model", "TIFF / Make", "Exif / LensModel",
                                               "Exif / ISOSpeedRatings[1]", "GPS coordinates",
                                               "xmp:Label", "Original"};
        std::vector<std::string> columns;
        for (const std::string& key : keys) {
            columns.push_back("-k");
            columns.push_back(key);
        }
        for (const std::vector<std::string>& selection :
             {std::vector<std::string>{}, std::vector<std::string>{"-k", "TIFF / *", "-k", "*Label"}}) {
            // Files that could not be read make each format end with status 1 alike; -q keeps
            // their lines off standard error.
            const auto with = [&](std::vector<std::string> arguments) {
                arguments.push_back("-q");
                arguments.insert(arguments.end(), selection.begin(), selection.end());
                arguments.insert(arguments.end(), paths.begin(), paths.end());
                return arguments;
            };
            const ToolRun records = runBatch(with({"-j2"}), options);
            ASSERT_TRUE(records.status == 0 || records.status == 1) << records.status;
            const ToolRun jsonl = runBatch(with({"-j3", "--format", "jsonl"}), options);
            EXPECT_EQ(jsonl.status, records.status);
            EXPECT_EQ(jsonl.err, "");
            EXPECT_EQ(throughPython("re_escape.py", {"jsonl"}, jsonl.out), records.out);
            EXPECT_EQ(runBatch(with({"-j1", "--format=jsonl"}), options).out, jsonl.out);
        }
        const ToolRun records = runBatch(paths, options);
        std::vector<std::string> arguments = {"-q", "--format=csv"};
        arguments.insert(arguments.end(), columns.begin(), columns.end());
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        const ToolRun csv = runBatch(arguments, options);
        EXPECT_EQ(csv.status, records.status);
        EXPECT_EQ(csv.err, "");
        std::vector<std::string> csvArguments = {"csv"};
        csvArguments.insert(csvArguments.end(), keys.begin(), keys.end());
        EXPECT_EQ(throughPython("re_escape.py", csvArguments, csv.out),
                  throughPython("first_values.py", keys, records.out));
    }

    std::string photo(const std::string& name) const { return (folder / "photos" / name).string(); }

    ScratchFolder folder;
    ToolOptions options;
    std::optional<std::string> python;
};

} // namespace

TEST_F(BatchFormatsEndToEnd, CarryTheRecordsOfAFolderExactly) {
    expectFormatsCarryTheRecords({"-r", "photos", "missing.jpg", "photos"});
}

TEST_F(BatchFormatsEndToEnd, CarryTheRecordsOfTheSamplesExactly) {
    if (!std::filesystem::is_directory(IMGMETA_SAMPLES_DIR)) GTEST_SKIP() << "no samples";
    expectFormatsCarryTheRecords({"-r", IMGMETA_SAMPLES_DIR});
}

TEST_F(BatchFormatsEndToEnd, ChosenKeysInEveryFormat) {
    const std::vector<std::string> paths = {"photos/tricky.jpg", "photos/pages.jpg", "missing.jpg"};
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        const ToolRun batch = runBatch(arguments, options);
        // missing.jpg could not be read.
        EXPECT_EQ(batch.status, 1);
        EXPECT_EQ(batch.err, "imgmeta-batch: missing.jpg: No such file or directory\n"
                             "imgmeta-batch: 1 of 3 files could not be read\n");
        return batch.out;
    };
    // Status records stay, whatever the keys.
    EXPECT_EQ(run({"-k", "TIFF / Model", "-k", "xmp:*"}),
              "Original\tFile / Path\t" + photo("tricky.jpg") + "\n" +
                  "Original\tTIFF / Model\tCam, \"One\" 100%25%09II%0D%0AMk\n"
                  "XMP sidecar\txmp:Rating\t4\n"
                  "XMP sidecar\txmp:Label\tcafé%09\",\n"
                  "Original\tFile / Path\t" + photo("pages.jpg") + "\n" +
                  "Original\tImage 1 / TIFF / Model\tLeft\n"
                  "Original\tImage 2 / TIFF / Model\tRight\n"
                  "Original\tFile / Path\t" + (folder / "missing.jpg").string() + "\n" +
                  "Status\tOriginal\tThe original is offline or unreadable.\n");
    EXPECT_EQ(run({"--format", "jsonl", "-k", "Image 2 / TIFF / Model", "-k", "*Make"}),
              "{\"path\": \"" + photo("tricky.jpg") + "\", \"records\": [" +
                  "[\"Original\", \"TIFF / Make\", \"ACME \\\\0 \\\"quoted\\\"\"], " +
                  "[\"Original\", \"Metadata tags / tiff:Make\", \"ACME \\\\0 \\\"quoted\\\"\"]]}\n" +
                  "{\"path\": \"" + photo("pages.jpg") + "\", \"records\": [" +
                  "[\"Original\", \"Image 1 / TIFF / Make\", \"Fixture\"], " +
                  "[\"Original\", \"Image 1 / Metadata tags / tiff:Make\", \"Fixture\"], " +
                  "[\"Original\", \"Image 2 / TIFF / Make\", \"Fixture\"], " +
                  "[\"Original\", \"Image 2 / TIFF / Model\", \"Right\"], " +
                  "[\"Original\", \"Image 2 / Metadata tags / tiff:Make\", \"Fixture\"]]}\n" +
                  "{\"path\": \"" + (folder / "missing.jpg").string() + "\", \"records\": [" +
                  "[\"Status\", \"Original\", \"The original is offline or unreadable.\"]]}\n");
    // A column takes the first match; one with wildcards as well.
    EXPECT_EQ(run({"--format=csv", "-k", "TIFF / Model", "-k", "xmp:Label", "-k", "Exif / ISOSpeedRatings[1]",
                   "-k", "*Lens*", "-k", "Image 2 / TIFF / Model", "-k", "Original"}),
              "path,TIFF / Model,xmp:Label,Exif / ISOSpeedRatings[1],*Lens*,Image 2 / TIFF / Model,Original\r\n" +
                  photo("tricky.jpg") + ",\"Cam, \"\"One\"\" 100%\tII\r\nMk\",\"café\t\"\",\",400,23mm F2 %09,,\r\n" +
                  photo("pages.jpg") + ",Left,,,,Right,\r\n" + (folder / "missing.jpg").string() +
                  ",,,,,,The original is offline or unreadable.\r\n");
}

// JSON holds only UTF-8: a path of other bytes is shown as the record stream shows it, and
// its bytes follow in base64.
TEST_F(BatchFormatsEndToEnd, JsonKeepsTheBytesOfAPathThatIsNotUtf8) {
    const ToolRun run = runBatch({"--format", "jsonl", "-k", "TIFF / Model", "photos/\xff-latin.jpg"}, options);
    EXPECT_EQ(run.status, 0);
    const std::string location = photo("\xff-latin.jpg");
    const std::string base64 = throughPython("re_escape.py", {"jsonl"}, run.out); // checks the bytes
    EXPECT_EQ(base64, "Original\tFile / Path\t" + photo("\xc3\xbf-latin.jpg") + "\nOriginal\tTIFF / Model\tLatin\n");
    EXPECT_NE(run.out.find("\"path_bytes\": \""), std::string::npos) << run.out;
    EXPECT_EQ(runBatch({"--format", "jsonl", "-k", "X", "photos/pages.jpg"}, options).out,
              "{\"path\": \"" + photo("pages.jpg") + "\", \"records\": []}\n");
}

// A worker that dies ends its report with the Status record the record stream gives it.
TEST_F(BatchFormatsEndToEnd, AWorkerThatDiesEndsItsReportInEveryFormat) {
    writeFile(folder / "photos/fatal.jpg", makeJpegWithModel("Fatal"));
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    options.environment = {
        std::string("LD_PRELOAD=") + IMGMETA_KILL_ON_MAP,
        "IMGMETA_KILL_FILE=" + photo("fatal.jpg"),
        // An instrumented program wants its sanitizer first among its libraries.
        std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") + ":verify_asan_link_order=0",
    };
    const std::vector<std::string> paths = {"photos/fatal.jpg", "photos/pages.jpg"};
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        arguments.push_back("-q");
        const ToolRun batch = runBatch(arguments, options);
        // The file whose worker died could not be read.
        EXPECT_EQ(batch.status, 1);
        return batch.out;
    };
    const std::string records = run({"-j2"});
    EXPECT_NE(records.find("Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n"),
              std::string::npos);
    EXPECT_EQ(throughPython("re_escape.py", {"jsonl"}, run({"-j2", "--format", "jsonl"})), records);
    EXPECT_EQ(run({"-j2", "--format", "csv", "-k", "Original", "-k", "TIFF / Model"}),
              "path,Original,TIFF / Model\r\n" + photo("fatal.jpg") +
                  ",macOS Image I/O could not read metadata for this file.,\r\n" + photo("pages.jpg") +
                  ",,Left\r\n");
}
