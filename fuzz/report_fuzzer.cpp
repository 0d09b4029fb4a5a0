// SPDX-License-Identifier: GPL-2.0-or-later
// Writes arbitrary bytes to a file and reports it as the tool does: the report of the
// original, then the sidecar report, within the report's budget. The first byte chooses the
// file's extension.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "record/report_budget.hpp"
#include "report/original_report.hpp"
#include "report/sidecar_report.hpp"

namespace {

std::string folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/imgmeta-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    folder = pattern;
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const extensions[] = {"jpg", "tif", "arw", "png", "heic", "tga"};
    if (size == 0) return 0;
    const std::string path = folder + "/original." + extensions[data[0] % std::size(extensions)];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    startReportBudget(size - 1);
    listOriginal(path);
    listSidecar(path);
    endReportBudget();
    unlink(path.c_str());
    return 0;
}
