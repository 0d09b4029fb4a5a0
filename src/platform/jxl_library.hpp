// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: libjxl, loaded on first use. Only JPEG XL files need it, so no
// other file pays for loading it. The platform calls the library through this table only;
// nothing here is defined under libjxl's own names, so a process that links libjxl itself
// (the tests do, for its encoder) keeps its own functions.

#include <jxl/decode.h>

// Every decoder function the platform calls; the library counts as loaded only when all of
// them are found.
#define IMGMETA_JXL_FUNCTIONS(X)                                                                   \
    X(JxlDecoderCreate)                                                                            \
    X(JxlDecoderDestroy)                                                                           \
    X(JxlDecoderSubscribeEvents)                                                                   \
    X(JxlDecoderSetKeepOrientation)                                                                \
    X(JxlDecoderSetDecompressBoxes)                                                                \
    X(JxlDecoderSetInput)                                                                          \
    X(JxlDecoderCloseInput)                                                                        \
    X(JxlDecoderProcessInput)                                                                      \
    X(JxlDecoderGetBasicInfo)                                                                      \
    X(JxlDecoderGetICCProfileSize)                                                                 \
    X(JxlDecoderGetColorAsICCProfile)                                                              \
    X(JxlDecoderGetBoxType)                                                                        \
    X(JxlDecoderGetBoxSizeRaw)                                                                     \
    X(JxlDecoderSetBoxBuffer)                                                                      \
    X(JxlDecoderReleaseBoxBuffer)

// One pointer per function, each member named and typed after the function it points to.
struct JxlLibrary {
#define IMGMETA_JXL_POINTER(name) decltype(&::name) name = nullptr;
    IMGMETA_JXL_FUNCTIONS(IMGMETA_JXL_POINTER)
#undef IMGMETA_JXL_POINTER
};

// The library's functions, looked up once; nullptr when libjxl cannot be loaded or lacks
// one of them. The library stays loaded for the rest of the run.
const JxlLibrary* findJxlLibrary();
