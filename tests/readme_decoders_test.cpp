// SPDX-License-Identifier: GPL-2.0-or-later
// The escape decoders that README.md offers to readers of the record stream, run on a
// stream that the record writer made: every field must come back as it was written, but
// for its NULs, which stay "\0" as a backslash and a zero of text do: the stream cannot tell
// the two apart.
//
// Each decoder is the fenced code block right after a line starting with
// "<!-- readme-decoder: python" or "<!-- readme-decoder: awk" in README.md.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "readme_blocks.hpp"
#include "record/record.hpp"
#include "stdout_capture.hpp"
#include "tool_runner.hpp"

using namespace std::string_literals;

namespace {

using Record = std::array<std::string, 3>;

std::optional<std::string> decoderBlock(const std::string& language) {
    return readmeBlock("<!-- readme-decoder: " + language + " ", language);
}

// Records whose fields hold every escaped character, alone, in pairs, at the ends of a
// field, next to each other and next to look-alikes of their escapes, in every field.
const std::vector<Record>& originalRecords() {
    static const std::vector<Record> records{
        Record{"Original", "File / Type", "public.jpeg"},
        Record{"Original", "Exif / UserComment", "nul:\0 percent:% tab:\t cr:\r lf:\n crlf:\r\n."s},
        Record{"Original", "Metadata tags / dc:description[x-default]", "\t\t\n\n\r\r%%\0\0"s},
        Record{"Original", "Look-alikes", "%09 %0A %0D %25 %2509 %%0A9 %0a %0d % %"},
        Record{"Original", "Backslashes", "\\ \\\\ \\x \\\0 \0\\ \0000 %\0 end\\"s},
        Record{"Sec%tion\t", "key\npath\rwith\0all"s, ""},
        Record{"", "", ""},
        Record{"XMP sidecar", "dc:title[x-default]", "\v\f\x1b\x7f caf\xC3\xA9 \xC2\x85 \xE2\x80\xA8 \xF0\x9F\x93\xB7"},
        Record{"Status", "XMP sidecar", "\n"},
        Record{"%", "\0"s, "\r"},
    };
    return records;
}

// The stream that the record writer makes of the records.
std::string encodedStream() {
    return captureStdout([] {
        for (const Record& record : originalRecords()) emit(record[0], record[1], record[2]);
    });
}

// What the harnesses print for the decoded records: each field as its length in bytes, a
// colon, its bytes and a semicolon, then the number of fields and LF. A NUL of a field is
// read back as "\0".
std::string expectedHarnessOutput(const std::vector<Record>& records) {
    std::string out;
    for (const Record& record : records) {
        for (std::string field : record) {
            for (std::size_t at = field.find('\0'); at != std::string::npos; at = field.find('\0', at + 2))
                field.replace(at, 1, "\\0");
            out += std::to_string(field.size()) + ":" + field + ";";
        }
        out += "3\n";
    }
    return out;
}

class ReadmeDecoders : public testing::Test {
protected:
    void SetUp() override {
        stream = encodedStream();
        writeFile(folder / "stream.tsv", stream);
    }

    ScratchFolder folder;
    std::string stream;
};

} // namespace

TEST_F(ReadmeDecoders, TheStreamHoldsEveryEscapeAndNoRawControlCharacter) {
    // The fixture must exercise every escape, or the round trips below prove little.
    for (const char* escaped : {"%0A", "%0D", "%09", "%25", "\\0", "%2509", "\\\\0"}) {
        EXPECT_NE(stream.find(escaped), std::string::npos) << escaped;
    }
    EXPECT_EQ(stream.find('\0'), std::string::npos);
    EXPECT_EQ(stream.find('\r'), std::string::npos);
    std::istringstream lines(stream);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    }
    EXPECT_EQ(count, originalRecords().size());
}

TEST_F(ReadmeDecoders, PythonDecoderRoundTripsEveryEscape) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    const auto code = decoderBlock("python");
    ASSERT_TRUE(code);
    writeFile(folder / "imgmeta_records.py", *code);
    writeFile(folder / "harness.py", R"(import sys
sys.path.insert(0, sys.argv[1])
import imgmeta_records
out = sys.stdout.buffer
for record in imgmeta_records.records(sys.stdin.buffer):
    for field in record:
        data = field.encode("utf-8")
        out.write(b"%d:%s;" % (len(data), data))
    out.write(b"%d\n" % len(record))
)");
    const ProgramRun run =
        runProgram({*python, folder / "harness.py", folder.path.string()}, folder / "stream.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expectedHarnessOutput(originalRecords()));
}

TEST_F(ReadmeDecoders, PythonDecoderPrintsRecordsWhenRunAsAScript) {
    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    const auto code = decoderBlock("python");
    ASSERT_TRUE(code);
    writeFile(folder / "imgmeta_records.py", *code);
    writeFile(folder / "one.tsv", "Original\tFile / Type\tpublic.jpeg\nStatus\tXMP sidecar\ta%09b%250A\\0\n");
    const ProgramRun run = runProgram({*python, folder / "imgmeta_records.py"}, folder / "one.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Original\tFile / Type\t'public.jpeg'\nStatus\tXMP sidecar\t'a\\tb%0A\\\\0'\n");
}

TEST_F(ReadmeDecoders, AwkDecoderRoundTripsEveryEscapeInEveryAwkInstalled) {
    const auto code = decoderBlock("awk");
    ASSERT_TRUE(code);
    writeFile(folder / "imgmeta_records.awk", *code);
    writeFile(folder / "harness.awk",
              "{ for (i = 1; i <= NF; i++) { f = decode($i); printf \"%d:%s;\", length(f), f }\n"
              "  printf \"%d\\n\", NF }\n");
    // Debian's awk is mawk; gawk is tested too where it is installed.
    std::set<std::string> tested;
    for (const char* name : {"awk", "mawk", "gawk"}) {
        const auto awk = findProgram(name);
        if (!awk) continue;
        char* resolved = realpath(awk->c_str(), nullptr);
        const std::string program = resolved != nullptr ? resolved : *awk;
        std::free(resolved);
        if (!tested.insert(program).second) continue;
        SCOPED_TRACE(program);
        const ProgramRun run = runProgram(
            {program, "-f", folder / "imgmeta_records.awk", "-f", folder / "harness.awk"}, folder / "stream.tsv");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, expectedHarnessOutput(originalRecords()));
    }
    if (tested.empty()) GTEST_SKIP() << "no awk is installed";
}

TEST_F(ReadmeDecoders, BothDecodersKeepALiteralBackslashZero) {
    // The one ambiguity the README states: a backslash and a zero of the text and a NUL of
    // the value are written alike, so the decoders leave "\0" as it stands, and both read
    // back as "\0".
    const std::vector<Record> written{Record{"Original", "Key", "C:\\0412.jpg a\\0b"},
                                      Record{"Original", "Nul", "C:\0" "412.jpg a\0b"s}};
    const std::vector<Record>& read = written;
    writeFile(folder / "literal.tsv", captureStdout([&] {
                  for (const Record& record : written) emit(record[0], record[1], record[2]);
              }));

    const auto awkCode = decoderBlock("awk");
    ASSERT_TRUE(awkCode);
    writeFile(folder / "imgmeta_records.awk", *awkCode);
    writeFile(folder / "harness.awk",
              "{ for (i = 1; i <= NF; i++) { f = decode($i); printf \"%d:%s;\", length(f), f }\n"
              "  printf \"%d\\n\", NF }\n");
    const auto awk = findProgram("awk");
    if (awk) {
        const ProgramRun run = runProgram(
            {*awk, "-f", folder / "imgmeta_records.awk", "-f", folder / "harness.awk"}, folder / "literal.tsv");
        EXPECT_EQ(run.out, expectedHarnessOutput(read));
    }

    const auto python = findProgram("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    const auto pythonCode = decoderBlock("python");
    ASSERT_TRUE(pythonCode);
    writeFile(folder / "imgmeta_records.py", *pythonCode);
    const ProgramRun run = runProgram({*python, folder / "imgmeta_records.py"}, folder / "literal.tsv");
    EXPECT_EQ(run.out, "Original\tKey\t'C:\\\\0412.jpg a\\\\0b'\n"
                       "Original\tNul\t'C:\\\\0412.jpg a\\\\0b'\n");
}
