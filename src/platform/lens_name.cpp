// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/lens_name.hpp"

#include <exiv2/exiv2.hpp>

#include <utility>
#include <vector>

#include "platform/lens_name_noting.hpp"

namespace {

bool noting = false;
std::string noted;

// Exiv2 prints a value it has no name for as "n/a", "Unknown …", "(65535)" or the number.
bool namesLens(const Exiv2::Exifdatum& datum, const std::string& shown) {
    if (shown.empty() || shown == "n/a" || shown.starts_with("Unknown") || shown.starts_with("("))
        return false;
    return shown != datum.value().toString();
}

// Whether any datum comes from a maker note. Looking the lens up costs Exiv2 a pass over
// the data per key it tries, so files without a note (most) skip it; a datum's group is
// asked once per IFD number, which is cheap to compare.
bool holdsMakerNote(const Exiv2::ExifData& exif) {
    static std::vector<signed char> makerIfds; // by IFD number: 1 for a maker note's, 0 not, -1 unknown
    for (const Exiv2::Exifdatum& datum : exif) {
        const int ifd = datum.ifdId();
        if (ifd < 0) continue;
        const auto at = static_cast<std::size_t>(ifd);
        if (at >= makerIfds.size()) makerIfds.resize(at + 1, -1);
        if (makerIfds[at] < 0) makerIfds[at] = Exiv2::ExifTags::isMakerGroup(datum.groupName()) ? 1 : 0;
        if (makerIfds[at] == 1) return true;
    }
    return false;
}

std::string findLensName(const Exiv2::ExifData& exif) {
    try {
        if (!holdsMakerNote(exif)) return {};
        const auto chosen = Exiv2::lensName(exif);
        if (chosen != exif.end()) {
            const std::string shown = chosen->print(&exif);
            if (namesLens(*chosen, shown)) return shown;
        }
        // Older bodies name no lens type, only the focal range ("18.0 - 55.0 mm").
        for (const char* key : {"Exif.CanonCs.Lens", "Exif.Nikon3.Lens"}) {
            const auto found = exif.findKey(Exiv2::ExifKey(key));
            if (found == exif.end()) continue;
            const std::string shown = found->print(&exif);
            if (namesLens(*found, shown)) return shown;
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return {};
}

} // namespace

void startNotingLensNames() { noting = true; }

std::string takeNotedLensName() { return std::exchange(noted, std::string()); }

void noteLensName(const FileReading& reading) {
    if (!noting) return;
    noted = reading.images.empty() ? std::string() : findLensName(reading.images.front().exif);
}
