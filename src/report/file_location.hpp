// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The original's absolute location: the working directory joined with a relative argument,
// as they stand (no expansion, no symbolic-link resolution, no "." or ".." removal). An
// empty argument names no file and gives an empty location. The working directory may be
// longer than PATH_MAX; a working directory that cannot be named leaves the argument
// relative.
std::string makeFileLocation(const std::string& argument);

// The path as valid UTF-8 text for a record: itself when it is valid UTF-8, else its bytes
// decoded as ISO 8859-1.
std::string displayPath(const std::string& path);
