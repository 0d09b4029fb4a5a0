#include "platform/heif_structure.hpp"

#include <libheif/heif.h>

#include <memory>

namespace {

struct ContextFree {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};

struct HandleRelease {
    void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};

} // namespace

std::optional<HeifStructure> readHeifStructure(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return std::nullopt;
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                   nullptr)
            .code != heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);

    HeifStructure structure;
    // The ispe size is the image as coded; rotation and mirroring are the file's
    // orientation, which the Exif data also states. Without ispe, the displayed size.
    structure.pixelWidth = heif_image_handle_get_ispe_width(handle.get());
    structure.pixelHeight = heif_image_handle_get_ispe_height(handle.get());
    if (structure.pixelWidth <= 0 || structure.pixelHeight <= 0) {
        structure.pixelWidth = heif_image_handle_get_width(handle.get());
        structure.pixelHeight = heif_image_handle_get_height(handle.get());
    }
    structure.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    structure.lumaBitDepth = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    structure.chromaBitDepth = heif_image_handle_get_chroma_bits_per_pixel(handle.get());
    const std::size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (profileSize > 0) {
        structure.iccProfile.resize(profileSize);
        if (heif_image_handle_get_raw_color_profile(handle.get(), structure.iccProfile.data())
                .code != heif_error_Ok) {
            structure.iccProfile.clear();
        }
    }
    structure.topLevelImageCount = heif_context_get_number_of_top_level_images(context.get());
    structure.thumbnailCount = heif_image_handle_get_number_of_thumbnails(handle.get());
    structure.hasDepthImage = heif_image_handle_has_depth_image(handle.get()) != 0;
    return structure;
}
