// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The mapping calls of a preload library for the tests: mmap and mmap64 map through the
// next definition (the C library's), then hand the descriptor of every successful mapping
// to the library's own afterMapping.

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

void afterMapping(int fd);

namespace {

// Whether the descriptor is open on the file at the path (a null path names none).
bool isFileAt(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return path != nullptr && fd >= 0 && fstat(fd, &opened) == 0 && stat(path, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

using MapFunction = void* (*)(void*, size_t, int, int, int, off_t);

void* mapThenHook(const char* symbol, void* address, size_t length, int protection, int flags,
                  int fd, off_t offset) {
    const auto next = reinterpret_cast<MapFunction>(dlsym(RTLD_NEXT, symbol));
    void* mapping = next(address, length, protection, flags, fd, offset);
    if (mapping != MAP_FAILED) afterMapping(fd);
    return mapping;
}

} // namespace

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd,
                      off_t offset) {
    return mapThenHook("mmap", address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                        off_t offset) {
    return mapThenHook("mmap64", address, length, protection, flags, fd, offset);
}
