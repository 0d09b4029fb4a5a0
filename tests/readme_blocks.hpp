// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The code blocks of README.md that the test suite runs. Each is the fenced block right
// after a line that starts with its marker, such as "<!-- readme-decoder: python ".

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "tool_runner.hpp"

// The fenced block after the marker line, without its fences; nullopt (with a test failure
// saying why) when the marker is missing or repeated or the block does not open with
// ```language or is not closed.
inline std::optional<std::string> readmeBlock(const std::string& marker,
                                              const std::string& language) {
    const std::string readme = readFile(IMGMETA_SOURCE_DIR "/README.md");
    std::istringstream lines(readme);
    std::string line;
    int markers = 0;
    std::optional<std::string> block;
    while (std::getline(lines, line)) {
        if (line.rfind(marker, 0) != 0) continue;
        ++markers;
        if (!std::getline(lines, line) || line != "```" + language) {
            ADD_FAILURE() << "README.md: \"" << marker << "\" is not followed by ```" << language;
            return std::nullopt;
        }
        std::string code;
        bool closed = false;
        while (std::getline(lines, line)) {
            if (line == "```") {
                closed = true;
                break;
            }
            code += line + "\n";
        }
        if (!closed) {
            ADD_FAILURE() << "README.md: the block after \"" << marker << "\" is not closed";
            return std::nullopt;
        }
        block = code;
    }
    if (markers != 1) {
        ADD_FAILURE() << "README.md holds " << markers << " lines starting with \"" << marker
                      << "\"; expected exactly one";
        return std::nullopt;
    }
    return block;
}
