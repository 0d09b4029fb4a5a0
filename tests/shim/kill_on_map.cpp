// SPDX-License-Identifier: GPL-2.0-or-later
// A preload library for the tests: kills the process that maps a chosen file, as a library
// crashing on a hostile file would kill it. Set by the environment:
//   IMGMETA_KILL_FILE  the path of the file whose first mapping kills the process
// A killed process ends by SIGKILL, so it leaves no core file and its buffers are lost.

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "map_hook.hpp"

void afterMapping(int fd) {
    if (isFileAt(fd, std::getenv("IMGMETA_KILL_FILE"))) kill(getpid(), SIGKILL);
}
