// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/iptc_properties.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "formats/iptc_datasets.hpp"
#include "platform/exiv2/service_keys.hpp"
#include "platform/property_keys.hpp"
#include "text/utf8.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kApplicationRecord = 2;

Bytes copyValueBytes(const Exiv2::Metadatum& datum, Exiv2::ByteOrder order) {
    Bytes bytes(static_cast<std::size_t>(std::max(datum.size(), 0L)));
    if (!bytes.empty()) datum.copy(bytes.data(), order);
    return bytes;
}

bool isDateOrTime(const Exiv2::Iptcdatum& datum) {
    return datum.typeId() == Exiv2::date || datum.typeId() == Exiv2::time;
}

// Text in the record's character set: Exiv2 finds UTF-8 when the record declares it or every
// text is valid UTF-8; otherwise the texts are ISO 8859-1.
std::string decodeText(std::string_view bytes, bool utf8) {
    return utf8 ? utf8OrLatin1(bytes) : decodeLatin1(bytes);
}

// True when Exiv2 reads the stored text as the same date or time as the datum, so that the
// text is the datum's own.
bool readsAlike(const Exiv2::Iptcdatum& datum, ByteSpan stored) {
    try {
        const Exiv2::Value::AutoPtr value = Exiv2::Value::create(datum.typeId());
        if (value->read(stored.data(), static_cast<long>(stored.size()), Exiv2::bigEndian) != 0)
            return false;
        return value->toString() == datum.toString();
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return false;
}

// The stored datasets of the application record by dataset number, each in file order.
std::map<std::uint8_t, std::vector<ByteSpan>> findStoredDatasets(ByteSpan block) {
    std::map<std::uint8_t, std::vector<ByteSpan>> datasets;
    for (const IptcDataset& dataset : readIptcDatasets(block)) {
        if (dataset.record == kApplicationRecord) datasets[dataset.number].push_back(dataset.data);
    }
    return datasets;
}

// A date or time: the stored text where it is the datum's own, else Exiv2's reading in the
// IIM form (Exiv2 writes dates as CCYYMMDD and times as HHMMSS±HHMM).
MetadataValue readDateOrTime(const Exiv2::Iptcdatum& datum, const std::vector<ByteSpan>* stored,
                             std::size_t occurrence, bool utf8) {
    if (stored != nullptr && occurrence < stored->size() &&
        readsAlike(datum, (*stored)[occurrence]))
        return decodeText(asChars((*stored)[occurrence]), utf8);
    const Bytes canonical = copyValueBytes(datum, Exiv2::bigEndian);
    return decodeText(asChars(canonical), utf8);
}

MetadataValue readIptcValue(const Exiv2::Iptcdatum& datum, bool utf8) {
    switch (datum.typeId()) {
    case Exiv2::string:
        return decodeText(datum.toString(), utf8);
    case Exiv2::unsignedShort:
        if (datum.count() == 0) return {};
        return static_cast<std::int64_t>(datum.toLong());
    default:
        return MetadataValue::Bytes(copyValueBytes(datum, Exiv2::bigEndian));
    }
}

// The stored block: the reader's, else the one the Exif data holds.
Bytes findStoredBlock(const ImageReading& reading) {
    if (!reading.iptcBlock.empty()) return reading.iptcBlock;
    return findIptcNaaBlock(reading.exif);
}

} // namespace

void addIptcProperties(const ImageReading& reading, MetadataValue::Dictionary& properties) {
    const Exiv2::IptcData& iptc = reading.iptc;
    if (iptc.empty()) return;
    const bool utf8 = iptc.detectCharset() != nullptr;
    const Bytes block = holdsIptcDateOrTime(iptc) ? findStoredBlock(reading) : Bytes();
    const std::map<std::uint8_t, std::vector<ByteSpan>> stored = findStoredDatasets(block);
    std::map<std::uint16_t, std::size_t> occurrences;

    MetadataValue::Dictionary datasets;
    for (const auto& datum : iptc) {
        if (datum.record() != kApplicationRecord) continue;
        const std::string name = datum.tagName();
        if (name.starts_with("0x")) continue;
        MetadataValue value;
        if (isDateOrTime(datum)) {
            const auto found = stored.find(static_cast<std::uint8_t>(datum.tag()));
            value = readDateOrTime(datum, found != stored.end() ? &found->second : nullptr,
                                   occurrences[datum.tag()]++, utf8);
        } else {
            value = readIptcValue(datum, utf8);
        }
        if (isAbsent(value)) continue;
        const std::optional<std::string_view> serviceKey =
            findIptcServiceKey(static_cast<std::uint8_t>(datum.tag()));
        const std::string key = serviceKey ? std::string(*serviceKey) : name;
        if (Exiv2::IptcDataSets::dataSetRepeatable(datum.tag(), datum.record())) {
            MetadataValue& slot = datasets[key];
            if (asArray(slot) == nullptr) slot = MetadataValue::Array{};
            std::get<MetadataValue::Array>(slot.content).push_back(std::move(value));
        } else {
            datasets.emplace(key, std::move(value));
        }
    }
    if (!datasets.empty()) properties.emplace(kCGImagePropertyIPTCDictionary, std::move(datasets));
}

bool holdsIptcDateOrTime(const Exiv2::IptcData& iptc) {
    return std::any_of(iptc.begin(), iptc.end(), isDateOrTime);
}

Bytes findIptcNaaBlock(const Exiv2::ExifData& exif) {
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA"));
    if (found == exif.end()) return {};
    // Writers store the block as LONG values as often as BYTE or UNDEFINED data, and Exiv2
    // keeps LONG values as numbers: of the two byte orders, the one that puts a dataset's
    // tag marker first gives the stored bytes back.
    for (const Exiv2::ByteOrder order : {Exiv2::bigEndian, Exiv2::littleEndian}) {
        Bytes bytes = copyValueBytes(*found, order);
        if (!bytes.empty() && bytes.front() == kIptcTagMarker) return bytes;
    }
    return {};
}
