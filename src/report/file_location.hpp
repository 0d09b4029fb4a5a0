#pragma once

#include <string>

// The original's absolute location: the working directory joined with a relative argument,
// as they stand (no expansion, no symbolic-link resolution, no "." or ".." removal). An
// empty argument names no file and gives an empty location.
std::string makeFileLocation(const std::string& argument);

// Whether the calling user may read the item at the path, following symbolic links and
// opening nothing.
bool isReadable(const std::string& path);

// The path as valid UTF-8 text for a record: itself when it is valid UTF-8, else its bytes
// decoded as ISO 8859-1.
std::string displayPath(const std::string& path);
