// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/exif_structures.hpp"

#include <algorithm>
#include <utility>

#include "text/text_decoding.hpp"

namespace {

// A table read in one byte order, and whether it took every byte after the counts (for the
// device settings: whether there is one setting per cell).
template <class Table> struct OrderedReading {
    Table table;
    bool exact = false;
};

template <class Table>
using OrderedReader = std::optional<OrderedReading<Table>> (*)(ByteSpan bytes, ByteOrder order);

// An exact reading before a loose one, big-endian before little-endian.
template <class Table>
std::optional<Table> readInAgreeingOrder(ByteSpan bytes, OrderedReader<Table> read) {
    auto big = read(bytes, ByteOrder::bigEndian);
    if (big && big->exact) return std::move(big->table);
    auto little = read(bytes, ByteOrder::littleEndian);
    if (little && little->exact) return std::move(little->table);
    if (big) return std::move(big->table);
    if (little) return std::move(little->table);
    return std::nullopt;
}

struct TableSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint64_t cells() const { return std::uint64_t{columns} * rows; }
};

std::optional<TableSize> takeTableSize(ByteCursor& cursor) {
    const auto columns = takeU16(cursor);
    const auto rows = takeU16(cursor);
    if (!columns || !rows) return std::nullopt;
    return TableSize{*columns, *rows};
}

std::optional<OrderedReading<CfaPattern>> readCfaPatternInOrder(ByteSpan bytes, ByteOrder order) {
    ByteCursor cursor{bytes, 0, order};
    const auto size = takeTableSize(cursor);
    if (!size) return std::nullopt;
    const auto colors = takeSpan(cursor, size->cells());
    if (!colors) return std::nullopt;
    return OrderedReading<CfaPattern>{{size->columns, size->rows, {colors->begin(), colors->end()}},
                                      remaining(cursor) == 0};
}

// A NUL-terminated string; nothing when no NUL follows within the bytes.
std::optional<std::string> takeTerminatedText(ByteCursor& cursor) {
    const ByteSpan rest = spanFrom(cursor.bytes, cursor.at);
    const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (nul == rest.end()) return std::nullopt;
    const auto text = takeSpan(cursor, static_cast<std::uint64_t>(nul - rest.begin()));
    if (!text || !skip(cursor, 1)) return std::nullopt;
    return std::string(asChars(*text));
}

std::optional<OrderedReading<MeasuredTable>> readMeasuredTableInOrder(ByteSpan bytes,
                                                                      ByteOrder order) {
    ByteCursor cursor{bytes, 0, order};
    const auto size = takeTableSize(cursor);
    if (!size) return std::nullopt;
    MeasuredTable table{size->columns, size->rows, {}, {}};
    // Each name takes at least its NUL, so a count the bytes cannot hold fails early.
    for (std::uint16_t column = 0; column < size->columns; ++column) {
        auto name = takeTerminatedText(cursor);
        if (!name) return std::nullopt;
        table.names.push_back(std::move(*name));
    }
    const auto valueBytes = multiplyCounts(size->cells(), 8);
    if (!valueBytes || remaining(cursor) < *valueBytes) return std::nullopt;
    table.values.reserve(static_cast<std::size_t>(size->cells()));
    for (std::uint64_t cell = 0; cell < size->cells(); ++cell) {
        const auto numerator = takeU32(cursor);
        const auto denominator = takeU32(cursor);
        if (!numerator || !denominator) return std::nullopt;
        table.values.push_back({*numerator, *denominator});
    }
    return OrderedReading<MeasuredTable>{std::move(table), remaining(cursor) == 0};
}

std::optional<OrderedReading<DeviceSettings>> readDeviceSettingsInOrder(ByteSpan bytes,
                                                                        ByteOrder order) {
    ByteCursor cursor{bytes, 0, order};
    const auto size = takeTableSize(cursor);
    if (!size) return std::nullopt;
    DeviceSettings table{size->columns, size->rows, {}};
    const bool littleEndian = order == ByteOrder::littleEndian;
    std::uint64_t start = cursor.at;
    const auto addSetting = [&](std::uint64_t end) {
        if (const auto setting = readSpan(bytes, start, end - start)) {
            table.settings.push_back(decodeUTF16(asChars(*setting), littleEndian));
        }
    };
    // Every step takes two bytes, so the loop ends with the bytes.
    while (const auto unit = takeU16(cursor)) {
        if (*unit != 0) continue;
        addSetting(cursor.at - 2);
        start = cursor.at;
    }
    if (cursor.at > start) addSetting(cursor.at); // a last setting without its NUL
    while (!table.settings.empty() && table.settings.back() && table.settings.back()->empty())
        table.settings.pop_back();
    const bool exact = table.settings.size() == size->cells();
    return OrderedReading<DeviceSettings>{std::move(table), exact};
}

} // namespace

std::optional<CfaPattern> readCFAPattern(ByteSpan bytes) {
    return readInAgreeingOrder<CfaPattern>(bytes, readCfaPatternInOrder);
}

std::optional<MeasuredTable> readMeasuredTable(ByteSpan bytes) {
    return readInAgreeingOrder<MeasuredTable>(bytes, readMeasuredTableInOrder);
}

std::optional<DeviceSettings> readDeviceSettings(ByteSpan bytes) {
    return readInAgreeingOrder<DeviceSettings>(bytes, readDeviceSettingsInOrder);
}
