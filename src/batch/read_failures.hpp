// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Why a file that imgmeta could not read went unread, in the words of the system where it
// has them ("No such file or directory", "Permission denied"), for the line the batch writes
// on standard error.
std::string findReadFailure(const std::string& path);

// The words for a worker that ended before its report did (its wait status), given its
// memory limit in MiB (0: none).
std::string describeWorkerEnd(int waitStatus, unsigned memoryLimitMiB);

// Whether the path names an XMP sidecar (its extension .xmp in any case) that has its
// original beside it: a file of the same name but for another extension. Such a sidecar is
// read with its original, so that imgmeta cannot read it alone is no failure. The names of
// the last folder looked at are kept, since the files of a folder come one after another.
class SidecarCheck {
  public:
    bool hasOriginalBeside(const std::string& path);

  private:
    std::string folder_;
    std::vector<std::string> names_; // sorted
    bool listed_ = false;
};
