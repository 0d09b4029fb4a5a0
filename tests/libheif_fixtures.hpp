// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// libheif on both sides of the HEIF tests: its encoders write the fixtures (real coded
// pictures with thumbnails, alpha, profiles and metadata attached as libheif attaches them),
// and its context reading is the oracle that our reading of the item structure is held to.

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"

// What a reader of the file reports, in a form both readers fill alike: libheif through its
// context, ours from the item structure. Unknown bit depths are -1; sizes are 0 when the
// image has no ispe.
struct ImageView {
    std::uint32_t id = 0;
    int ispeWidth = 0, ispeHeight = 0;
    bool hasAlpha = false, hasDepth = false;
    std::vector<std::uint32_t> thumbnails, auxiliaryImages;
    int lumaBits = -1, chromaBits = -1;
    FixtureBytes icc;
    std::optional<std::array<int, 4>> nclx; // primaries, transfer, matrix, full range
    std::vector<FixtureBytes> exif, xmp;
};

struct StructureView {
    bool read = false;
    std::uint32_t primary = 0;
    std::vector<std::uint32_t> topLevel;
    std::vector<ImageView> images; // of the top-level images
};

// --- What libheif reads ---------------------------------------------------------------

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using ContextPointer = std::unique_ptr<heif_context, ContextFree>;
using HandlePointer = std::unique_ptr<heif_image_handle, HandleRelease>;

template <typename List> inline std::vector<std::uint32_t> idsFrom(int count, List list) {
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
    ids.resize(static_cast<std::size_t>(std::max(list(ids.data(), count), 0)));
    return {ids.begin(), ids.end()};
}

inline std::vector<FixtureBytes> metadataWithLibheif(heif_image_handle* handle, const char* type,
                                                     std::string_view contentType) {
    const auto ids =
        idsFrom(heif_image_handle_get_number_of_metadata_blocks(handle, type),
                [&](heif_item_id* out, int n) {
                    return heif_image_handle_get_list_of_metadata_block_IDs(handle, type, out, n);
                });
    std::vector<FixtureBytes> blocks;
    for (const auto id : ids) {
        const char* content = heif_image_handle_get_metadata_content_type(handle, id);
        if (!contentType.empty() && (content == nullptr || content != contentType)) continue;
        FixtureBytes block(heif_image_handle_get_metadata_size(handle, id));
        if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
            block.clear();
        blocks.push_back(block);
    }
    return blocks;
}

inline StructureView viewWithLibheif(ByteSpan file) {
    StructureView view;
    ContextPointer context(heif_context_alloc());
    if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr)
            .code != heif_error_Ok)
        return view;
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(context.get(), &primary).code != heif_error_Ok)
        return view;
    view.read = true;
    view.primary = primary;
    view.topLevel = idsFrom(
        heif_context_get_number_of_top_level_images(context.get()), [&](heif_item_id* out, int n) {
            return heif_context_get_list_of_top_level_image_IDs(context.get(), out, n);
        });
    for (const std::uint32_t id : view.topLevel) {
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(context.get(), id, &raw).code != heif_error_Ok) continue;
        const HandlePointer handle(raw);
        ImageView image;
        image.id = id;
        image.ispeWidth = heif_image_handle_get_ispe_width(raw);
        image.ispeHeight = heif_image_handle_get_ispe_height(raw);
        image.hasAlpha = heif_image_handle_has_alpha_channel(raw) != 0;
        image.hasDepth = heif_image_handle_has_depth_image(raw) != 0;
        image.thumbnails =
            idsFrom(heif_image_handle_get_number_of_thumbnails(raw), [&](heif_item_id* out, int n) {
                return heif_image_handle_get_list_of_thumbnail_IDs(raw, out, n);
            });
        image.auxiliaryImages =
            idsFrom(heif_image_handle_get_number_of_auxiliary_images(raw, 0),
                    [&](heif_item_id* out, int n) {
                        return heif_image_handle_get_list_of_auxiliary_image_IDs(raw, 0, out, n);
                    });
        image.lumaBits = heif_image_handle_get_luma_bits_per_pixel(raw);
        image.chromaBits = heif_image_handle_get_chroma_bits_per_pixel(raw);
        image.icc.resize(heif_image_handle_get_raw_color_profile_size(raw));
        if (!image.icc.empty() &&
            heif_image_handle_get_raw_color_profile(raw, image.icc.data()).code != heif_error_Ok)
            image.icc.clear();
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(raw, &nclx).code == heif_error_Ok &&
            nclx != nullptr)
            image.nclx = {{nclx->color_primaries, nclx->transfer_characteristics,
                           nclx->matrix_coefficients, nclx->full_range_flag}};
        heif_nclx_color_profile_free(nclx);
        image.exif = metadataWithLibheif(raw, "Exif", {});
        image.xmp = metadataWithLibheif(raw, "mime", "application/rdf+xml");
        view.images.push_back(std::move(image));
    }
    return view;
}

// --- What libheif writes --------------------------------------------------------------

// One image to encode and what to attach to it.
struct EncodedImage {
    int width = 64, height = 48;
    int bitDepth = 8;
    bool alpha = false;
    FixtureBytes icc{};
    bool nclx = false;
    int thumbnailBox = 0; // the bounding box of a thumbnail, 0 for none
    FixtureBytes exif{};
    std::string xmp{};
    heif_orientation orientation = heif_orientation_normal;
    bool primary = false;
};

inline heif_error writeToVector(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<FixtureBytes*>(userdata);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

inline void addPlane(heif_image* image, heif_channel channel, int width, int height, int bitDepth) {
    heif_image_add_plane(image, channel, width, height, bitDepth);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    const int bytesPerSample = bitDepth > 8 ? 2 : 1;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int value = (row * 7 + column * 3) << (bitDepth - 8);
            std::uint8_t* sample = plane + row * stride + column * bytesPerSample;
            sample[0] = static_cast<std::uint8_t>(value);
            if (bytesPerSample == 2)
                sample[1] = static_cast<std::uint8_t>((value >> 8) & ((1 << (bitDepth - 8)) - 1));
        }
}

struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

inline heif_image* makePicture(const EncodedImage& wanted) {
    heif_image* image = nullptr;
    heif_image_create(wanted.width, wanted.height, heif_colorspace_YCbCr, heif_chroma_420, &image);
    addPlane(image, heif_channel_Y, wanted.width, wanted.height, wanted.bitDepth);
    addPlane(image, heif_channel_Cb, (wanted.width + 1) / 2, (wanted.height + 1) / 2,
             wanted.bitDepth);
    addPlane(image, heif_channel_Cr, (wanted.width + 1) / 2, (wanted.height + 1) / 2,
             wanted.bitDepth);
    if (wanted.alpha)
        addPlane(image, heif_channel_Alpha, wanted.width, wanted.height, wanted.bitDepth);
    if (!wanted.icc.empty())
        heif_image_set_raw_color_profile(image, "prof", wanted.icc.data(), wanted.icc.size());
    if (wanted.nclx) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, 9);
        heif_nclx_color_profile_set_transfer_characteristics(nclx, 16);
        heif_nclx_color_profile_set_matrix_coefficients(nclx, 9);
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return image;
}

// The file libheif writes for the images, or the error it gave.
inline std::optional<FixtureBytes> encodeWithLibheif(heif_compression_format format,
                                                     const std::vector<EncodedImage>& images,
                                                     std::string& error) {
    ContextPointer context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &encoder).code !=
        heif_error_Ok) {
        error = "no encoder";
        return std::nullopt;
    }
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> ownedEncoder(encoder,
                                                                              heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, 50);
    heif_encoder_set_parameter(encoder, "speed", "9"); // the AV1 encoder's fastest; HEVC has none
    const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    for (const auto& wanted : images) {
        const std::unique_ptr<heif_image, ImageRelease> picture(makePicture(wanted));
        options->image_orientation = wanted.orientation;
        heif_image_handle* raw = nullptr;
        const heif_error encoded =
            heif_context_encode_image(context.get(), picture.get(), encoder, options.get(), &raw);
        if (encoded.code != heif_error_Ok) {
            error = encoded.message;
            return std::nullopt;
        }
        const HandlePointer handle(raw);
        if (wanted.thumbnailBox != 0) {
            heif_image_handle* thumbnail = nullptr;
            heif_context_encode_thumbnail(context.get(), picture.get(), raw, encoder, options.get(),
                                          wanted.thumbnailBox, &thumbnail);
            heif_image_handle_release(thumbnail);
        }
        if (!wanted.exif.empty())
            heif_context_add_exif_metadata(context.get(), raw, wanted.exif.data(),
                                           static_cast<int>(wanted.exif.size()));
        if (!wanted.xmp.empty())
            heif_context_add_XMP_metadata(context.get(), raw, wanted.xmp.data(),
                                          static_cast<int>(wanted.xmp.size()));
        if (wanted.primary) heif_context_set_primary_image(context.get(), raw);
    }
    FixtureBytes file;
    heif_writer writer{1, writeToVector};
    if (heif_context_write(context.get(), &writer, &file).code != heif_error_Ok) {
        error = "write failed";
        return std::nullopt;
    }
    return file;
}

// --- What the fixtures attach ----------------------------------------------------------

// Exif of one image: its maker, its model and a turned orientation, in TIFF form.
inline FixtureBytes exifFor(const std::string& model) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fixture";
    exif["Exif.Image.Model"] = model;
    exif["Exif.Image.Orientation"] = std::uint16_t{6};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return FixtureBytes(blob.begin(), blob.end());
}

inline std::string xmpTitled(const std::string& title) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           title +
           "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
           "<?xpacket end=\"w\"?>";
}

struct EncodeCase {
    const char* name;
    std::vector<EncodedImage> images;
};

// Encodes each case with each encoder libheif has (HEVC, AV1) and hands each file to check;
// false when there is no encoder at all. A case of high bit depths is passed over where the
// encoder cannot write them (this libaom aborts on them as libheif hands them over; an HEVC
// encoder may be built without them).
template <typename Check>
bool forEachEncodedFile(const std::vector<EncodeCase>& cases, Check check) {
    bool encoded = false;
    for (const auto format : {heif_compression_HEVC, heif_compression_AV1}) {
        if (!heif_have_encoder_for_format(format)) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (format == heif_compression_HEVC ? "HEVC: " : "AV1: ") << c.name);
            const bool highBitDepth = c.images.front().bitDepth > 8;
            if (highBitDepth && format == heif_compression_AV1) continue;
            std::string error;
            const auto file = encodeWithLibheif(format, c.images, error);
            if (!file && highBitDepth) continue;
            encoded = true;
            EXPECT_TRUE(file) << error;
            if (file) check(*file);
        }
    }
    return encoded;
}

// Hands each HEIF file of the shared sample folder that is there to check; false when none
// is.
template <typename Check> bool forEachHeifSample(Check check) {
    const std::filesystem::path samples = IMGMETA_SAMPLES_DIR;
    bool found = false;
    for (const char* name : {"camera/IMG_5195.HEIC", "format/QuickTime.heic"}) {
        std::ifstream in(samples / name, std::ios::binary);
        if (!in) continue;
        found = true;
        SCOPED_TRACE(name);
        check(FixtureBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    return found;
}
