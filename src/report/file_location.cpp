// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/file_location.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "text/utf8.hpp"

std::string makeFileLocation(const std::string& argument) {
    if (argument.empty() || argument.front() == '/') return argument;
    std::vector<char> directory(PATH_MAX);
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        // A working directory that has been removed or cannot be named leaves the argument
        // relative; the file system still resolves it against the same directory.
        if (errno != ERANGE) return argument;
        directory.resize(directory.size() * 2);
    }
    std::string location = directory.data();
    if (location.back() != '/') location += '/';
    return location + argument;
}

std::string displayPath(const std::string& path) { return utf8OrLatin1(path); }
