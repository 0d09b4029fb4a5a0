// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The lens that a file's maker note names, as Exiv2 interprets the maker's lens tags (its
// lensName choice, then the Canon and Nikon focal-range tags when that choice has no name).
// imgmeta's records hold only the raw numbers of those tags, so the catalogue asks for this
// name beside the report. It costs nothing unless asked for: once noting is started, every
// image source opened notes the lens of its first image, from the Exif data the reading
// already holds, so the file is read once.

// From now on, each image source opened notes its lens.
void startNotingLensNames();

// The lens noted by the last image source opened since the last call, then forgets it;
// empty when none was noted or no lens is named.
std::string takeNotedLensName();
