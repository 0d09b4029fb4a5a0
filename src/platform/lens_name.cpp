// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/lens_name.hpp"

#include <exiv2/exiv2.hpp>

#include <utility>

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

std::string findLensName(const Exiv2::ExifData& exif) {
    try {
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
