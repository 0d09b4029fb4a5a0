// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The plain value of one enciphered maker-note byte: the cube root modulo 249 for 0–248,
// the byte itself for 249–255.
std::uint8_t decipherSonyByte(std::uint8_t stored);

// The shutter count stored in the maker note of an ARW file's bytes, or nothing when the
// structure is missing or malformed. Reads nothing outside the span.
std::optional<std::uint32_t> readSonyARWShutterCountFromBytes(std::span<const std::uint8_t> file);

// The shutter count of an ILCE-7RM5 raw file: nothing unless the model is exactly
// "ILCE-7RM5" and the file's last extension is "arw" in any letter case; the file is not
// touched before both are checked.
std::optional<std::uint32_t> readSonyARWShutterCount(const std::string& fileLocation,
                                                     const std::optional<std::string>& model);
