#include "makernote/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mapping(std::exchange(other.mapping, nullptr)), mappedLength(std::exchange(other.mappedLength, 0)),
      buffer(std::move(other.buffer)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (mapping != nullptr) munmap(mapping, mappedLength);
        mapping = std::exchange(other.mapping, nullptr);
        mappedLength = std::exchange(other.mappedLength, 0);
        buffer = std::move(other.buffer);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (mapping != nullptr) munmap(mapping, mappedLength);
}

std::span<const std::uint8_t> MappedFile::bytes() const {
    if (mapping != nullptr) return {static_cast<const std::uint8_t*>(mapping), mappedLength};
    return {buffer.data(), buffer.size()};
}

std::optional<MappedFile> mapWholeFile(const std::string& path) {
    // The kind is checked before opening, so a FIFO or device is never opened; O_NONBLOCK
    // covers one swapped in between the two calls.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<MappedFile> file;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        file.emplace();
        const auto length = static_cast<std::size_t>(status.st_size);
        if (length > 0) {
            void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapping != MAP_FAILED) {
                file->mapping = mapping;
                file->mappedLength = length;
            } else {
                file->buffer.resize(length);
                std::size_t done = 0;
                while (done < length) {
                    const ssize_t got = read(fd, file->buffer.data() + done, length - done);
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) break;
                    done += static_cast<std::size_t>(got);
                }
                if (done < length) file.reset();
            }
        }
    }
    close(fd);
    return file;
}
