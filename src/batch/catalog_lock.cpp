// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CatalogLockResult lockCatalogFile(const std::string& file) {
    CatalogLockResult result;
    result.descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (result.descriptor < 0) {
        result.problem = std::strerror(errno);
        return result;
    }
    int locked;
    do {
        locked = flock(result.descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        result.state = CatalogLock::held;
    } else {
        result.state = errno == EWOULDBLOCK ? CatalogLock::busy : CatalogLock::failed;
        result.problem = std::strerror(errno);
        close(result.descriptor);
        result.descriptor = -1;
    }
    return result;
}
