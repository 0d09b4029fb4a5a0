// SPDX-License-Identifier: GPL-2.0-or-later
// A preload library for the tests: kills the process that maps a chosen file, as a library
// crashing on a hostile file would kill it; or stops it, as a library caught in a loop
// would hold it; or makes it allocate, as a library fed a bomb would. Set by the environment:
//   IMGMETA_KILL_FILE      the path of the file whose first mapping acts
//   IMGMETA_KILL_SIGNAL    the number of the signal then sent (default SIGKILL), such as 19
//                          (SIGSTOP)
//   IMGMETA_KILL_ALLOCATE  in place of a signal, the MiB then allocated (and kept) with new
// A killed process ends by SIGKILL, so it leaves no core file and its buffers are lost.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "map_hook.hpp"

void afterMapping(int fd) {
    if (!isFileAt(fd, std::getenv("IMGMETA_KILL_FILE"))) return;
    if (const char* mebibytes = std::getenv("IMGMETA_KILL_ALLOCATE")) {
        for (long block = 0; block < std::atol(mebibytes); ++block)
            std::memset(new char[1 << 20], 1, 1 << 20);
        return;
    }
    const char* signal = std::getenv("IMGMETA_KILL_SIGNAL");
    kill(getpid(), signal != nullptr ? std::atoi(signal) : SIGKILL);
}
