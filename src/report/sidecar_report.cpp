// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/sidecar_report.hpp"

#include "flatten/xmp_listing.hpp"
#include "io/file_access.hpp"
#include "io/mapped_file.hpp"
#include "platform/image_metadata.hpp"
#include "record/record.hpp"
#include "report/file_location.hpp"

namespace {

// The location without the last extension of its last path component. A period that
// begins the component (".xmp", a hidden file's name) does not start an extension; one
// that ends it ("photo.") does, an empty one.
std::string baseLocation(const std::string& location) {
    const auto nameStart = location.rfind('/') == std::string::npos ? 0 : location.rfind('/') + 1;
    const auto period = location.rfind('.');
    if (period == std::string::npos || period <= nameStart) return location;
    return location.substr(0, period);
}

} // namespace

std::vector<std::string> sidecarCandidates(const std::string& fileLocation) {
    std::vector<std::string> candidates;
    // The last path component of a location ending in "/" is the one before the slashes.
    // A location without any (an empty argument, the root) has no sidecar.
    const std::size_t nameEnd = fileLocation.find_last_not_of('/');
    if (nameEnd == std::string::npos) return candidates;
    const std::string base = baseLocation(fileLocation.substr(0, nameEnd + 1));
    for (const char* extension : {"xmp", "XMP"}) {
        std::string candidate = base + "." + extension;
        if (candidate != fileLocation) candidates.push_back(std::move(candidate));
    }
    return candidates;
}

void listSidecar(const std::string& fileLocation) {
    for (const std::string& candidate : sidecarCandidates(fileLocation)) {
        if (!itemExists(candidate)) continue;
        CGImageMetadataRef metadata;
        if (std::optional<MappedFile> file = mapWholeFile(candidate)) {
            metadata = CGImageMetadataCreateFromXMPData(file->bytes());
        }
        if (metadata) {
            emit("XMP sidecar", "File / Path", displayPath(candidate));
            listXMP("XMP sidecar", "", *metadata);
        } else {
            emit("Status", "XMP sidecar", "macOS Image I/O could not read the XMP sidecar.");
        }
        return;
    }
}
