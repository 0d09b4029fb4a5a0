#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "report/sidecar_report.hpp"
#include "tool_runner.hpp"

using Candidates = std::vector<std::string>;

struct CandidateCase {
    const char* original;
    Candidates candidates;
};

inline void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.original; }

class CandidateTable : public testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateTable, ReplacesOnlyTheLastExtension) {
    EXPECT_EQ(sidecarCandidates(GetParam().original), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecar, CandidateTable,
    testing::Values(
        CandidateCase{"/pictures/photo.ARW", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.edit.jpg", {"/pictures/photo.edit.xmp", "/pictures/photo.edit.XMP"}},
        CandidateCase{"/pictures/photo.xmp", {"/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.XMP", {"/pictures/photo.xmp"}},
        CandidateCase{"/pictures/photo.Xmp", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures.d/photo", {"/pictures.d/photo.xmp", "/pictures.d/photo.XMP"}},
        // A period that begins the name starts no extension; one that ends it does.
        CandidateCase{"/pictures/.xmp", {"/pictures/.xmp.xmp", "/pictures/.xmp.XMP"}},
        CandidateCase{"/pictures/.hidden.jpg", {"/pictures/.hidden.xmp", "/pictures/.hidden.XMP"}},
        CandidateCase{"/pictures/photo.", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        // No file name, no sidecar.
        CandidateCase{"", {}},
        CandidateCase{"/pictures/", {}}));
