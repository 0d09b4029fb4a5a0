// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Captures what a piece of code writes to standard output, for tests of the record writers.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tool_runner.hpp"

template <typename Action> std::string captureStdout(Action action) {
    ScratchFolder folder;
    const std::string path = folder / "stdout";
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    dup2(fileno(file), 1);
    action();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(file);
    return readFile(path);
}
