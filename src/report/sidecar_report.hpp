// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The sidecar candidates for an original, in the order they are tried: the location with
// its last extension replaced by "xmp", then by "XMP", leaving out a candidate equal to
// the original's own path. For a location ending in "/", the name before the slashes is
// the one whose extension is replaced ("/pictures/photo.jpg/" gives "/pictures/photo.xmp").
std::vector<std::string> sidecarCandidates(const std::string& fileLocation);

// Finds the first existing sidecar candidate and writes its path and XMP tags, or a
// "Status" record when it cannot be read or parsed; nothing when no candidate exists.
void listSidecar(const std::string& fileLocation);
