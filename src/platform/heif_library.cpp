// libheif is loaded on first use instead of being linked: its start-up work (registering
// its codec plugins, which pull in x265, libde265, dav1d and aom) costs more than reading
// a whole JPEG, and only HEIF files need it. Each libheif function the platform layer calls
// is defined here with the signature its header declares, and forwards to the library's
// own through a pointer looked up once.

#include <dlfcn.h>

#include <libheif/heif.h>

namespace {

// Every function below; the library counts as loaded only when all of them are found.
#define IMGMETA_HEIF_FUNCTIONS(X)                                                                  \
    X(heif_context_alloc)                                                                          \
    X(heif_context_free)                                                                           \
    X(heif_context_get_image_handle)                                                               \
    X(heif_context_get_list_of_top_level_image_IDs)                                                \
    X(heif_context_get_number_of_top_level_images)                                                 \
    X(heif_context_get_primary_image_ID)                                                           \
    X(heif_context_get_primary_image_handle)                                                       \
    X(heif_context_read_from_memory_without_copy)                                                  \
    X(heif_image_handle_get_chroma_bits_per_pixel)                                                 \
    X(heif_image_handle_get_height)                                                                \
    X(heif_image_handle_get_ispe_height)                                                           \
    X(heif_image_handle_get_ispe_width)                                                            \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                            \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                   \
    X(heif_image_handle_get_metadata)                                                              \
    X(heif_image_handle_get_metadata_content_type)                                                 \
    X(heif_image_handle_get_metadata_size)                                                         \
    X(heif_image_handle_get_number_of_metadata_blocks)                                             \
    X(heif_image_handle_get_number_of_thumbnails)                                                  \
    X(heif_image_handle_get_raw_color_profile)                                                     \
    X(heif_image_handle_get_raw_color_profile_size)                                                \
    X(heif_image_handle_get_width)                                                                 \
    X(heif_image_handle_has_alpha_channel)                                                         \
    X(heif_image_handle_has_depth_image)                                                           \
    X(heif_image_handle_release)

struct HeifLibrary {
#define IMGMETA_HEIF_POINTER(name) decltype(&::name) name = nullptr;
    IMGMETA_HEIF_FUNCTIONS(IMGMETA_HEIF_POINTER)
#undef IMGMETA_HEIF_POINTER
};

// The library's functions, or nullptr when it cannot be loaded; the handle stays open for
// the rest of the run.
const HeifLibrary* heifLibrary() {
    static const HeifLibrary* const library = []() -> const HeifLibrary* {
        void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        static HeifLibrary functions;
        bool complete = true;
#define IMGMETA_HEIF_LOOKUP(name)                                                                  \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                    \
    complete = complete && functions.name != nullptr;
        IMGMETA_HEIF_FUNCTIONS(IMGMETA_HEIF_LOOKUP)
#undef IMGMETA_HEIF_LOOKUP
        return complete ? &functions : nullptr;
    }();
    return library;
}

// Only a context leads to the other functions, so the allocation is the one place that
// answers for a missing library.
const HeifLibrary& loaded() { return *heifLibrary(); }

} // namespace

extern "C" {

heif_context* heif_context_alloc(void) {
    return heifLibrary() != nullptr ? heifLibrary()->heif_context_alloc() : nullptr;
}
void heif_context_free(heif_context* context) { loaded().heif_context_free(context); }
heif_error heif_context_get_image_handle(heif_context* context, heif_item_id id, heif_image_handle** handle) {
    return loaded().heif_context_get_image_handle(context, id, handle);
}
int heif_context_get_list_of_top_level_image_IDs(heif_context* context, heif_item_id* ids, int count) {
    return loaded().heif_context_get_list_of_top_level_image_IDs(context, ids, count);
}
heif_error heif_context_get_primary_image_ID(heif_context* context, heif_item_id* id) {
    return loaded().heif_context_get_primary_image_ID(context, id);
}
int heif_context_get_number_of_top_level_images(heif_context* context) {
    return loaded().heif_context_get_number_of_top_level_images(context);
}
heif_error heif_context_get_primary_image_handle(heif_context* context, heif_image_handle** handle) {
    return loaded().heif_context_get_primary_image_handle(context, handle);
}
heif_error heif_context_read_from_memory_without_copy(heif_context* context, const void* memory, size_t size,
                                                      const heif_reading_options* options) {
    return loaded().heif_context_read_from_memory_without_copy(context, memory, size, options);
}
int heif_image_handle_get_chroma_bits_per_pixel(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_chroma_bits_per_pixel(handle);
}
int heif_image_handle_get_height(const heif_image_handle* handle) { return loaded().heif_image_handle_get_height(handle); }
int heif_image_handle_get_ispe_height(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_ispe_height(handle);
}
int heif_image_handle_get_ispe_width(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_ispe_width(handle);
}
int heif_image_handle_get_list_of_metadata_block_IDs(const heif_image_handle* handle, const char* typeFilter,
                                                     heif_item_id* ids, int count) {
    return loaded().heif_image_handle_get_list_of_metadata_block_IDs(handle, typeFilter, ids, count);
}
heif_error heif_image_handle_get_metadata(const heif_image_handle* handle, heif_item_id id, void* data) {
    return loaded().heif_image_handle_get_metadata(handle, id, data);
}
const char* heif_image_handle_get_metadata_content_type(const heif_image_handle* handle, heif_item_id id) {
    return loaded().heif_image_handle_get_metadata_content_type(handle, id);
}
size_t heif_image_handle_get_metadata_size(const heif_image_handle* handle, heif_item_id id) {
    return loaded().heif_image_handle_get_metadata_size(handle, id);
}
int heif_image_handle_get_number_of_metadata_blocks(const heif_image_handle* handle, const char* typeFilter) {
    return loaded().heif_image_handle_get_number_of_metadata_blocks(handle, typeFilter);
}
int heif_image_handle_get_luma_bits_per_pixel(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_luma_bits_per_pixel(handle);
}
int heif_image_handle_get_number_of_thumbnails(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_number_of_thumbnails(handle);
}
heif_error heif_image_handle_get_raw_color_profile(const heif_image_handle* handle, void* data) {
    return loaded().heif_image_handle_get_raw_color_profile(handle, data);
}
size_t heif_image_handle_get_raw_color_profile_size(const heif_image_handle* handle) {
    return loaded().heif_image_handle_get_raw_color_profile_size(handle);
}
int heif_image_handle_get_width(const heif_image_handle* handle) { return loaded().heif_image_handle_get_width(handle); }
int heif_image_handle_has_alpha_channel(const heif_image_handle* handle) {
    return loaded().heif_image_handle_has_alpha_channel(handle);
}
int heif_image_handle_has_depth_image(const heif_image_handle* handle) {
    return loaded().heif_image_handle_has_depth_image(handle);
}
void heif_image_handle_release(const heif_image_handle* handle) { loaded().heif_image_handle_release(handle); }

} // extern "C"
