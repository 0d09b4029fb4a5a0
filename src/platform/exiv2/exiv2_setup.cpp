// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exiv2_setup.hpp"

#include <exiv2/exiv2.hpp>

void prepareExiv2() {
    static const bool muted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        // Exiv2 reads HEIF, AVIF and CR3 metadata only once its ISO media support is enabled.
        Exiv2::enableBMFF(true);
        return true;
    }();
    (void)muted;
}
