// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/icc_profile.hpp"

#include <lcms2.h>

#include <limits>
#include <memory>
#include <vector>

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

struct ProfileClose {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};

// Little CMS reports damaged profiles through its log handler; nothing may reach the
// terminal, so the handler discards them.
void muteLittleCMS() {
    static const bool muted = [] {
        cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
        return true;
    }();
    (void)muted;
}

std::optional<std::string> readDescription(cmsHPROFILE profile) {
    const cmsUInt32Number bytes =
        cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t)) return std::nullopt;
    std::vector<wchar_t> wide(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(),
                      static_cast<cmsUInt32Number>(wide.size() * sizeof(wchar_t)));
    // Little CMS hands over the profile's UTF-16 code units one by one.
    const std::u32string units(wide.begin(), wide.end());
    std::optional<std::string> text = decodeUTF16Units(units);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

} // namespace

std::optional<IccProfileSummary> readIccProfile(std::span<const std::uint8_t> profile) {
    if (profile.empty() || profile.size() > std::numeric_limits<cmsUInt32Number>::max())
        return std::nullopt;
    muteLittleCMS();
    std::unique_ptr<void, ProfileClose> handle(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!handle) return std::nullopt;
    IccProfileSummary summary;
    summary.description = readDescription(handle.get());
    const cmsColorSpaceSignature space = cmsGetColorSpace(handle.get());
    for (const auto& entry : kColorModels) {
        if (entry.space == space) summary.colorModel = entry.name;
    }
    return summary;
}
