// SPDX-License-Identifier: GPL-2.0-or-later
// A preload library for the tests: shortens a file right after the tool maps it, as
// another process replacing or truncating the file would. Set by the environment:
//   IMGMETA_SHRINK_FILE  the path of the file to shorten
//   IMGMETA_SHRINK_TO    its new length in bytes
//   IMGMETA_SHRINK_AT    which mapping of that file triggers it, counted from 1 (default 1)
// Only the mappings of that file count; the file is shortened once.

#include <unistd.h>

#include <cstdlib>

#include "map_hook.hpp"

namespace {

long mappingsSeen = 0;

long numberFromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

} // namespace

void afterMapping(int fd) {
    const char* path = std::getenv("IMGMETA_SHRINK_FILE");
    if (!isFileAt(fd, path)) return;
    if (++mappingsSeen != numberFromEnvironment("IMGMETA_SHRINK_AT", 1)) return;
    if (truncate(path, numberFromEnvironment("IMGMETA_SHRINK_TO", 0)) != 0) std::abort();
}
