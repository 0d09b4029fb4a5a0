// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/mapped_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/file_access.hpp"
#include "io/mapping_guard.hpp"

namespace {

// Reads up to length bytes from the start of the file; nothing on a read error. A file
// that ends early gives what it holds.
std::optional<std::vector<std::uint8_t>> readFromStart(int fd, std::size_t length) {
    std::vector<std::uint8_t> buffer(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, buffer.data() + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    buffer.resize(done);
    return buffer;
}

// A read-only mapping of the file's first length bytes, guarded against the file
// shrinking; nullptr when the file cannot be mapped or the mapping cannot be guarded.
void* mapGuarded(int fd, std::size_t length) {
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) return nullptr;
    if (!guardMapping(mapping, length)) {
        munmap(mapping, length);
        return nullptr;
    }
    return mapping;
}

} // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mapping(std::exchange(other.mapping, nullptr)),
      mappedLength(std::exchange(other.mappedLength, 0)), buffer(std::move(other.buffer)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        mapping = std::exchange(other.mapping, nullptr);
        mappedLength = std::exchange(other.mappedLength, 0);
        buffer = std::move(other.buffer);
    }
    return *this;
}

MappedFile::~MappedFile() {
    release();
}

void MappedFile::release() noexcept {
    if (mapping == nullptr) return;
    unguardMapping(mapping);
    munmap(mapping, mappedLength);
    mapping = nullptr;
    mappedLength = 0;
}

std::span<const std::uint8_t> MappedFile::bytes() const {
    if (mapping != nullptr) return {static_cast<const std::uint8_t*>(mapping), mappedLength};
    return {buffer.data(), buffer.size()};
}

std::optional<MappedFile> mapWholeFile(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::optional<MappedFile> file;
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size >= 0) {
        const auto length = static_cast<std::size_t>(status.st_size);
        file.emplace();
        if (length > 0) {
            if (void* mapping = mapGuarded(fd, length)) {
                file->mapping = mapping;
                file->mappedLength = length;
            } else if (auto buffer = readFromStart(fd, length)) {
                file->buffer = std::move(*buffer);
            } else {
                file.reset();
            }
        }
    }
    close(fd);
    return file;
}
