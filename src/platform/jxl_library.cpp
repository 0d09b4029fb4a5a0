// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jxl_library.hpp"

#include <dlfcn.h>

namespace {

// The soname of Debian's libjxl, whose decoder interface the table is typed after.
constexpr char kJxlLibraryName[] = "libjxl.so.0.7";

const JxlLibrary* loadJxlLibrary() {
    // RTLD_NOW resolves the library's own symbols here, so an unresolvable one fails the load and
    // not a later decoder call.
    void* handle = dlopen(kJxlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    // Static, because the pointer returned is used after this function ends.
    static JxlLibrary functions;
    bool complete = true;
#define IMGMETA_JXL_LOOKUP(name)                                                                   \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                    \
    complete = complete && functions.name != nullptr;
    IMGMETA_JXL_FUNCTIONS(IMGMETA_JXL_LOOKUP)
#undef IMGMETA_JXL_LOOKUP
    return complete ? &functions : nullptr;
}

} // namespace

const JxlLibrary* findJxlLibrary() {
    // Initialised once even when first calls run concurrently; a failed load is remembered too and
    // not retried.
    static const JxlLibrary* const library = loadJxlLibrary();
    return library;
}
