// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the image source hands each reading to the lens noting
// (lens_name.hpp), which keeps the lens only when noting has been started.

#include "platform/image_reading.hpp"

void noteLensName(const FileReading& reading);
