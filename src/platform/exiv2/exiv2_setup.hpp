// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Exiv2 is prepared lazily, only by the calls that need it: a run that never reads a file
// with it pays nothing for it.

// Mutes Exiv2's messages for the rest of the run (nothing may reach standard error).
void prepareExiv2();
