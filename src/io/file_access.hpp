// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// File-system access by path, for paths of any length. A path of PATH_MAX bytes or more,
// which the system calls refuse, is reached through its folders: each run of components
// short enough for one call is opened relative to the folder before it, and the last
// component is then looked up in the last folder. Resolution stays the kernel's own (".."
// and symbolic links included), and a folder on the way that may not be searched stops
// the walk as it would stop the plain call. Shorter paths go to the system calls as they
// stand.

#include <string>

// Whether the calling user may read the item at the path (by its real user and group, as
// access(2) judges), following symbolic links and opening nothing but, for a long path,
// the folders on its way. False for an empty path.
bool isReadable(const std::string& path);

// Whether any item exists at the path, following symbolic links: a dangling link, and an
// item behind a folder that may not be searched, do not exist.
bool itemExists(const std::string& path);

// A descriptor opened for reading (O_CLOEXEC) on the regular file at the path, symbolic
// links followed; -1 for anything else. A FIFO or device is never opened, so the call
// cannot block. The caller closes the descriptor.
int openRegularFile(const std::string& path);

// A descriptor opened for reading (O_DIRECTORY, O_CLOEXEC) on the folder at the path,
// symbolic links followed; -1 for anything else, a folder that may not be read included.
// The caller closes the descriptor.
int openFolder(const std::string& path);
