#include "makernote/sony_shutter_count.hpp"

// Placeholder until the maker-note reader lands.
std::uint8_t decipherSonyByte(std::uint8_t stored) { return stored; }
std::optional<std::uint32_t> readSonyARWShutterCountFromBytes(std::span<const std::uint8_t>) { return {}; }
std::optional<std::uint32_t> readSonyARWShutterCount(const std::string&, const std::optional<std::string>&) {
    return {};
}
