// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/icc_profile.hpp"

#include <dlfcn.h>
#include <lcms2.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "formats/icc_tags.hpp"
#include "text/text_decoding.hpp"

namespace {

struct ColorModelName {
    cmsColorSpaceSignature space;
    const char* name;
};

constexpr ColorModelName kColorModels[] = {
    {cmsSigRgbData, "RGB"},
    {cmsSigGrayData, "Gray"},
    {cmsSigCmykData, "CMYK"},
    {cmsSigLabData, "Lab"},
};

// Little CMS is loaded on first use instead of being linked, as zlib and libjxl are: linked,
// it would stand in the order in which the loader looks up every symbol of every library at
// start-up, a cost each run would pay for the files that hold no profile. Nothing here is
// defined under its own names, so a process that links it itself (the tests do) keeps it.
struct LcmsLibrary {
    decltype(&::cmsOpenProfileFromMem) openProfileFromMem = nullptr;
    decltype(&::cmsCloseProfile) closeProfile = nullptr;
    decltype(&::cmsGetProfileInfo) getProfileInfo = nullptr;
    decltype(&::cmsGetColorSpace) getColorSpace = nullptr;
};

// The soname of the Little CMS whose interface the table is typed after.
constexpr char kLcmsLibraryName[] = "liblcms2.so.2";

const LcmsLibrary* loadLcmsLibrary() {
    void* handle = dlopen(kLcmsLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static LcmsLibrary functions;
    const auto find = [handle](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        return function != nullptr;
    };
    decltype(&::cmsSetLogErrorHandler) setLogErrorHandler = nullptr;
    const bool complete = find(functions.openProfileFromMem, "cmsOpenProfileFromMem") &&
                          find(functions.closeProfile, "cmsCloseProfile") &&
                          find(functions.getProfileInfo, "cmsGetProfileInfo") &&
                          find(functions.getColorSpace, "cmsGetColorSpace") &&
                          find(setLogErrorHandler, "cmsSetLogErrorHandler");
    if (!complete) return nullptr;
    // Little CMS reports damaged profiles through its log handler; nothing may reach the
    // terminal, so the handler discards them.
    setLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    return &functions;
}

// The library's functions, looked up once; nullptr when Little CMS cannot be loaded.
const LcmsLibrary* findLcmsLibrary() {
    static const LcmsLibrary* const library = loadLcmsLibrary();
    return library;
}

// Text up to its first NUL; nothing when that is empty.
std::optional<std::string> upToFirstNul(std::optional<std::string> text) {
    if (text) text->resize(std::min(text->find('\0'), text->size()));
    if (!text || text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> readDescription(const LcmsLibrary& lcms, cmsHPROFILE profile,
                                           std::span<const std::uint8_t> bytes) {
    // Little CMS 2.14 joins a surrogate pair of a 'mluc' tag into one wide character, yet
    // hands over as many characters as the tag has units, the last ones never written; so
    // the units of such a tag are taken from the profile's bytes.
    if (const std::optional<ByteSpan> units = findMlucDescription(bytes))
        return upToFirstNul(decodeUTF16(asChars(*units), false));
    const cmsUInt32Number size = lcms.getProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size < sizeof(wchar_t)) return std::nullopt;
    std::vector<wchar_t> wide(size / sizeof(wchar_t) + 1, L'\0');
    lcms.getProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(),
                        static_cast<cmsUInt32Number>(wide.size() * sizeof(wchar_t)));
    // A version 2 description: Little CMS hands over its text one character at a time.
    const std::u32string units(wide.begin(), wide.end());
    return upToFirstNul(decodeUTF16Units(units));
}

} // namespace

std::optional<IccProfileSummary> readIccProfile(std::span<const std::uint8_t> profile) {
    if (profile.empty() || profile.size() > std::numeric_limits<cmsUInt32Number>::max())
        return std::nullopt;
    const LcmsLibrary* lcms = findLcmsLibrary();
    if (lcms == nullptr) return std::nullopt;
    const auto close = [lcms](void* opened) { lcms->closeProfile(opened); };
    std::unique_ptr<void, decltype(close)> handle(
        lcms->openProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())), close);
    if (!handle) return std::nullopt;
    IccProfileSummary summary;
    summary.description = readDescription(*lcms, handle.get(), profile);
    const cmsColorSpaceSignature space = lcms->getColorSpace(handle.get());
    for (const auto& entry : kColorModels) {
        if (entry.space == space) summary.colorModel = entry.name;
    }
    return summary;
}
