#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The whole content of a regular file, read-only: memory-mapped where possible, else read
// into a buffer. The bytes live as long as the MappedFile.
struct MappedFile {
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const;

    void* mapping = nullptr;           // set when the file is mapped
    std::size_t mappedLength = 0;
    std::vector<std::uint8_t> buffer;  // used when the file could not be mapped
};

// Maps or reads the whole file at the path (symbolic links followed). Nothing for a file
// that cannot be opened or read, and for anything that is not a regular file (a directory,
// FIFO or device is never opened for reading, so the call cannot block). An empty regular
// file gives an empty MappedFile.
std::optional<MappedFile> mapWholeFile(const std::string& path);
