#include <cstdio>
#include <string>

#include "record/record.hpp"
#include "report/file_location.hpp"
#include "report/original_report.hpp"
#include "report/sidecar_report.hpp"

int main(int argc, char** argv) {
    constexpr int usageError = 64;  // EX_USAGE
    constexpr int outputError = 74; // EX_IOERR
    if (argc != 2) return usageError;

    const std::string fileLocation = makeFileLocation(argv[1]);
    if (isReadable(fileLocation)) {
        listOriginal(fileLocation);
    } else {
        emit("Status", "Original", "The original is offline or unreadable.");
    }
    listSidecar(fileLocation);

    // One flush before the test, so that a failure to write what is still buffered is
    // caught too instead of being lost after the exit status was chosen.
    std::fflush(stdout);
    return std::ferror(stdout) ? outputError : 0;
}
