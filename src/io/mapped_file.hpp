// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The whole content of a regular file, read-only: memory-mapped where possible, else read
// into a buffer. The bytes live as long as the MappedFile.
//
// A mapped file that another process shortens meanwhile does not end the run: the pages
// past its new end read as zeros (io/mapping_guard.hpp). The span keeps the length
// the file had when it was mapped.
struct MappedFile {
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const;

  private:
    friend std::optional<MappedFile> mapWholeFile(const std::string& path);
    void release() noexcept;

    void* mapping = nullptr; // set when the file is mapped
    std::size_t mappedLength = 0;
    std::vector<std::uint8_t> buffer; // used when the file could not be mapped
};

// Maps or reads the whole file at the path (symbolic links followed; any length, see
// io/file_access.hpp). Nothing for a file that cannot be opened or read, and for
// anything that is not a regular file (a directory, FIFO or device is never opened for
// reading, so the call cannot block). An empty regular file gives an empty MappedFile. A
// file read into a buffer that turns out shorter than it was gives the bytes read.
std::optional<MappedFile> mapWholeFile(const std::string& path);
