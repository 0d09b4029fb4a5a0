// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_normalization.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/xmp/xmp_namespaces.hpp"

namespace {

constexpr std::string_view kDefaultLanguage = "x-default";
constexpr std::string_view kRepairedLanguage = "x-repair";

// ---- Nodes -----------------------------------------------------------------------------------

XmpSchema* findSchema(std::vector<XmpSchema>& schemas, std::string_view name) {
    for (auto& schema : schemas) {
        if (schema.name == name) return &schema;
    }
    return nullptr;
}

// The position of the schema's property of the tag name, or npos.
std::size_t findProperty(const XmpPacketTree& packet, const XmpSchema* schema, std::string_view name) {
    if (schema == nullptr) return std::string_view::npos;
    for (std::size_t i = 0; i < schema->properties.size(); ++i) {
        if (packet.names[packet.nodes[schema->properties[i]].name] == name) return i;
    }
    return std::string_view::npos;
}

std::uint32_t newNode(XmpPacketTree& packet) {
    packet.nodes.emplace_back();
    return static_cast<std::uint32_t>(packet.nodes.size() - 1);
}

std::vector<std::uint32_t> membersOf(const XmpPacketTree& packet, std::uint32_t container) {
    std::vector<std::uint32_t> members;
    for (std::uint32_t m = packet.nodes[container].firstMember; m != kNoXmpNode; m = packet.nodes[m].next)
        members.push_back(m);
    return members;
}

void setMembers(XmpPacketTree& packet, std::uint32_t container, const std::vector<std::uint32_t>& members) {
    XmpNode& node = packet.nodes[container];
    node.firstMember = members.empty() ? kNoXmpNode : members.front();
    node.lastMember = members.empty() ? kNoXmpNode : members.back();
    for (std::size_t i = 0; i < members.size(); ++i)
        packet.nodes[members[i]].next = i + 1 < members.size() ? members[i + 1] : kNoXmpNode;
}

// The simple property at the schema's position becomes the single item of an array of the
// form, which takes its name and place. An item of an alternative of languages without a
// language gets x-default.
void wrapInArray(XmpPacketTree& packet, XmpSchema& schema, std::size_t position, XmpArrayForm form) {
    const std::uint32_t item = schema.properties[position];
    const std::uint32_t array = newNode(packet);
    XmpNode& arrayNode = packet.nodes[array];
    arrayNode.kind = XmpNodeKind::array;
    arrayNode.form = form;
    arrayNode.name = std::exchange(packet.nodes[item].name, 0);
    arrayNode.firstMember = arrayNode.lastMember = item;
    packet.nodes[item].next = kNoXmpNode;
    if (form == XmpArrayForm::alternativeText && packet.nodes[item].language == 0) {
        packet.nodes[item].language = addXmpName(packet, kDefaultLanguage);
        packet.nodes[item].qualified = true;
    }
    schema.properties[position] = array;
}

// ---- Dates, as Adobe's XMP toolkit reads and writes them ------------------------------------

struct XmpDate {
    long long year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int nanosecond = 0;
    int zoneSign = 0, zoneHour = 0, zoneMinute = 0;
};

// Digits at the position, taken; nothing when there is none.
std::optional<long long> takeNumber(std::string_view text, std::size_t& at, std::size_t* digits = nullptr) {
    const std::size_t start = at;
    long long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (value < 1'000'000'000'000LL) value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (digits != nullptr) *digits = at - start;
    if (at == start) return std::nullopt;
    return value;
}

char charAt(std::string_view text, std::size_t at) { return at < text.size() ? text[at] : '\0'; }

// YYYY[-MM[-DD]][Thh:mm[:ss[.s]][TZD]], or a time alone (hh:mm…, with or without its T), which
// leaves the date zero. A missing month or day counts as 1; a time out of range is clamped.
std::optional<XmpDate> parseXmpDate(std::string_view text) {
    if (text.empty()) return std::nullopt;
    XmpDate date;
    std::size_t at = 0;
    const bool timeOnly = text[0] == 'T' || charAt(text, 1) == ':' || charAt(text, 2) == ':';
    if (!timeOnly) {
        const bool negative = text[0] == '-';
        if (negative) at = 1;
        const auto year = takeNumber(text, at);
        if (!year) return std::nullopt;
        date.year = negative ? -*year : *year;
        date.month = date.day = 1;
        int* const parts[] = {&date.month, &date.day};
        for (int* part : parts) {
            if (at == text.size() || text[at] == 'T') break;
            if (text[at] != '-') return std::nullopt;
            ++at;
            const auto value = takeNumber(text, at);
            if (!value) return std::nullopt;
            *part = static_cast<int>(std::min(*value, 99LL));
        }
        if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
        if (at == text.size()) return date;
        if (text[at] != 'T') return std::nullopt;
    }
    if (charAt(text, at) == 'T') ++at;
    const auto hour = takeNumber(text, at);
    if (!hour || charAt(text, at) != ':') return std::nullopt;
    date.hour = static_cast<int>(std::min(*hour, 23LL));
    ++at;
    const auto minute = takeNumber(text, at);
    if (!minute) return std::nullopt;
    date.minute = static_cast<int>(std::min(*minute, 59LL));
    if (charAt(text, at) == ':') {
        ++at;
        const auto second = takeNumber(text, at);
        if (!second) return std::nullopt;
        date.second = static_cast<int>(std::min(*second, 59LL));
        if (charAt(text, at) == '.') {
            ++at;
            std::size_t digits = 0;
            const auto fraction = takeNumber(text, at, &digits);
            if (!fraction || digits > 9) return std::nullopt;
            long long nanoseconds = *fraction;
            for (std::size_t d = digits; d < 9; ++d) nanoseconds *= 10;
            date.nanosecond = static_cast<int>(nanoseconds);
        }
    }
    if (at == text.size()) return date;
    if (text[at] == 'Z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        date.zoneSign = text[at] == '+' ? 1 : -1;
        ++at;
        const auto zoneHour = takeNumber(text, at);
        if (!zoneHour || *zoneHour > 23 || charAt(text, at) != ':') return std::nullopt;
        ++at;
        const auto zoneMinute = takeNumber(text, at);
        if (!zoneMinute || *zoneMinute > 59) return std::nullopt;
        date.zoneHour = static_cast<int>(*zoneHour);
        date.zoneMinute = static_cast<int>(*zoneMinute);
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    return date;
}

// A full date and time; seconds and their fraction only when not zero, and the zone "Z"
// where none is stated.
std::string formatXmpDate(const XmpDate& date) {
    char buffer[96];
    int length = std::snprintf(buffer, sizeof buffer, "%.4lld-%02d-%02dT%02d:%02d", date.year, date.month, date.day,
                               date.hour, date.minute);
    std::string text(buffer, static_cast<std::size_t>(length));
    if (date.second != 0 || date.nanosecond != 0) {
        length = std::snprintf(buffer, sizeof buffer, ":%02d", date.second);
        text.append(buffer, static_cast<std::size_t>(length));
        if (date.nanosecond != 0) {
            length = std::snprintf(buffer, sizeof buffer, ".%09d", date.nanosecond);
            std::string fraction(buffer, static_cast<std::size_t>(length));
            fraction.erase(fraction.find_last_not_of('0') + 1);
            text += fraction;
        }
    }
    if (date.zoneSign == 0) return text + 'Z';
    length = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", date.zoneSign < 0 ? '-' : '+', date.zoneHour,
                           date.zoneMinute);
    return text.append(buffer, static_cast<std::size_t>(length));
}

// ---- The touch-ups --------------------------------------------------------------------------

struct ArrayRule {
    std::string_view name;
    XmpArrayForm form;
};

// Dublin Core properties that are arrays, which early writers stored as simple values when
// they held one item.
constexpr ArrayRule kDublinCoreArrays[] = {
    {"dc:creator", XmpArrayForm::ordered},
    {"dc:date", XmpArrayForm::ordered},
    {"dc:description", XmpArrayForm::alternativeText},
    {"dc:rights", XmpArrayForm::alternativeText},
    {"dc:title", XmpArrayForm::alternativeText},
    {"dc:contributor", XmpArrayForm::unordered},
    {"dc:language", XmpArrayForm::unordered},
    {"dc:publisher", XmpArrayForm::unordered},
    {"dc:relation", XmpArrayForm::unordered},
    {"dc:subject", XmpArrayForm::unordered},
    {"dc:type", XmpArrayForm::unordered},
};

void normalizeDublinCoreArrays(XmpPacketTree& packet, std::vector<XmpSchema>& schemas) {
    XmpSchema* dc = findSchema(schemas, kDublinCoreNamespace);
    if (dc == nullptr) return;
    for (std::size_t i = 0; i < dc->properties.size(); ++i) {
        const XmpNode& node = packet.nodes[dc->properties[i]];
        if (node.kind != XmpNodeKind::text) continue;
        for (const auto& rule : kDublinCoreArrays) {
            if (packet.names[node.name] == rule.name) {
                wrapInArray(packet, *dc, i, rule.form);
                break;
            }
        }
    }
}

// A GPS time stamp without a date takes the date of the picture.
void completeGpsTimeStamp(XmpPacketTree& packet, XmpSchema* exif) {
    const std::size_t stamp = findProperty(packet, exif, "exif:GPSTimeStamp");
    if (stamp == std::string_view::npos) return;
    XmpNode& stampNode = packet.nodes[exif->properties[stamp]];
    std::optional<XmpDate> time = parseXmpDate(stampNode.text);
    if (!time || time->year != 0 || time->month != 0 || time->day != 0) return;
    std::size_t other = findProperty(packet, exif, "exif:DateTimeOriginal");
    if (other == std::string_view::npos) other = findProperty(packet, exif, "exif:DateTimeDigitized");
    if (other == std::string_view::npos) return;
    const std::optional<XmpDate> date = parseXmpDate(packet.nodes[exif->properties[other]].text);
    if (!date) return;
    time->year = date->year;
    time->month = date->month;
    time->day = date->day;
    packet.nodes[exif->properties[stamp]].text = formatXmpDate(*time);
}

// The item of the language, or kNoXmpNode.
std::uint32_t findLanguageItem(const XmpPacketTree& packet, std::uint32_t array, std::string_view language) {
    for (std::uint32_t item = packet.nodes[array].firstMember; item != kNoXmpNode; item = packet.nodes[item].next) {
        if (packet.nodes[item].language != 0 && packet.names[packet.nodes[item].language] == language) return item;
    }
    return kNoXmpNode;
}

std::uint32_t newLanguageItem(XmpPacketTree& packet, std::string text) {
    const std::uint32_t item = newNode(packet);
    packet.nodes[item].text = std::move(text);
    packet.nodes[item].language = addXmpName(packet, kDefaultLanguage);
    packet.nodes[item].qualified = true;
    return item;
}

// An audio copyright that early WAV support kept in xmpDM:copyright moves into the x-default
// item of dc:rights: after two line feeds, in place of what followed them there before.
void moveAudioCopyright(XmpPacketTree& packet, std::vector<XmpSchema>& schemas) {
    XmpSchema* dm = findSchema(schemas, kXmpDynamicMediaNamespace);
    const std::size_t position = findProperty(packet, dm, "xmpDM:copyright");
    if (position == std::string_view::npos) return;
    std::string copyright = packet.nodes[dm->properties[position]].text;
    XmpSchema* dc = findSchema(schemas, kDublinCoreNamespace);
    const std::size_t rightsAt = findProperty(packet, dc, "dc:rights");
    std::uint32_t rights = rightsAt == std::string_view::npos ? kNoXmpNode : dc->properties[rightsAt];
    if (rights != kNoXmpNode && (packet.nodes[rights].kind != XmpNodeKind::array ||
                                 (packet.nodes[rights].form != XmpArrayForm::alternativeText &&
                                  (packet.nodes[rights].form != XmpArrayForm::alternative ||
                                   packet.nodes[rights].firstMember != kNoXmpNode)))) {
        return; // no alternative of languages to hold it
    }
    if (rights == kNoXmpNode || packet.nodes[rights].firstMember == kNoXmpNode) {
        if (rights == kNoXmpNode) {
            if (dc == nullptr) {
                schemas.push_back(XmpSchema{std::string(kDublinCoreNamespace), {}});
                dm = findSchema(schemas, kXmpDynamicMediaNamespace);
                dc = &schemas.back();
            }
            rights = newNode(packet);
            packet.nodes[rights].name = addXmpName(packet, "dc:rights");
            packet.nodes[rights].kind = XmpNodeKind::array;
            dc->properties.push_back(rights);
        }
        packet.nodes[rights].form = XmpArrayForm::alternativeText;
        const std::uint32_t item = newLanguageItem(packet, "\n\n" + copyright);
        setMembers(packet, rights, {item});
    } else {
        std::uint32_t item = findLanguageItem(packet, rights, kDefaultLanguage);
        if (item == kNoXmpNode) {
            item = newLanguageItem(packet, packet.nodes[packet.nodes[rights].firstMember].text);
            std::vector<std::uint32_t> members = membersOf(packet, rights);
            members.insert(members.begin(), item);
            setMembers(packet, rights, members);
        }
        std::string& text = packet.nodes[item].text;
        const std::size_t lineFeeds = text.find("\n\n");
        if (lineFeeds == std::string::npos) {
            if (text != copyright) text += "\n\n" + copyright;
        } else if (text.compare(lineFeeds + 2, std::string::npos, copyright) != 0) {
            text.replace(lineFeeds + 2, std::string::npos, copyright);
        }
    }
    std::erase(dm->properties, dm->properties[position]);
}

// A known alternative of languages written as another array: items without a language get
// x-repair, empty ones and containers go.
void repairLanguageAlternative(XmpPacketTree& packet, XmpSchema* schema, std::string_view name) {
    const std::size_t position = findProperty(packet, schema, name);
    if (position == std::string_view::npos) return;
    const std::uint32_t array = schema->properties[position];
    if (packet.nodes[array].kind != XmpNodeKind::array ||
        packet.nodes[array].form == XmpArrayForm::alternativeText)
        return;
    packet.nodes[array].form = XmpArrayForm::alternativeText;
    const std::uint32_t repaired = addXmpName(packet, kRepairedLanguage);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t item : membersOf(packet, array)) {
        XmpNode& node = packet.nodes[item];
        if (node.kind != XmpNodeKind::text) continue;
        if (node.language == 0) {
            if (node.text.empty()) continue;
            node.language = repaired;
            node.qualified = true;
        }
        kept.push_back(item);
    }
    setMembers(packet, array, kept);
}

bool isUuid(std::string_view about) {
    if (about.starts_with("uuid:")) return true;
    if (about.size() != 36) return false;
    for (std::size_t i = 0; i < about.size(); ++i) {
        const char c = about[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Early XMP named the instance in rdf:about; it is xmpMM:InstanceID, whatever that held.
void moveInstanceId(XmpPacketTree& packet, std::vector<XmpSchema>& schemas, std::string_view about) {
    if (!isUuid(about)) return;
    XmpSchema* mm = findSchema(schemas, kXmpMediaManagementNamespace);
    if (mm == nullptr) {
        schemas.push_back(XmpSchema{std::string(kXmpMediaManagementNamespace), {}});
        mm = &schemas.back();
    }
    const std::size_t position = findProperty(packet, mm, "xmpMM:InstanceID");
    std::uint32_t node = kNoXmpNode;
    if (position == std::string_view::npos) {
        node = newNode(packet);
        packet.nodes[node].name = addXmpName(packet, "xmpMM:InstanceID");
        mm->properties.push_back(node);
    } else {
        node = mm->properties[position];
        const std::uint32_t name = packet.nodes[node].name;
        packet.nodes[node] = XmpNode();
        packet.nodes[node].name = name;
    }
    packet.nodes[node].text = about;
}

// exif:UserComment is an alternative of languages; a simple value becomes its one item.
void normalizeUserComment(XmpPacketTree& packet, XmpSchema* exif) {
    const std::size_t position = findProperty(packet, exif, "exif:UserComment");
    if (position == std::string_view::npos || packet.nodes[exif->properties[position]].kind != XmpNodeKind::text)
        return;
    wrapInArray(packet, *exif, position, XmpArrayForm::alternativeText);
}

// ---- Arrays as tags list them ----------------------------------------------------------------

// The items of an alternative of languages: x-default first, then by language; of items of
// one language the last counts.
void orderLanguageItems(XmpPacketTree& packet, std::uint32_t array) {
    std::vector<std::uint32_t> items = membersOf(packet, array);
    const auto language = [&](std::uint32_t item) -> const std::string& {
        return packet.names[packet.nodes[item].language];
    };
    std::stable_sort(items.begin(), items.end(), [&](std::uint32_t a, std::uint32_t b) {
        const bool aDefault = language(a) == kDefaultLanguage, bDefault = language(b) == kDefaultLanguage;
        if (aDefault != bDefault) return aDefault;
        return language(a) < language(b);
    });
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i + 1 < items.size() && language(items[i]) == language(items[i + 1])) continue;
        kept.push_back(items[i]);
    }
    setMembers(packet, array, kept);
}

// An array of unqualified texts only (Exiv2 reads it as one value) leaves its empty items out.
void dropEmptyItems(XmpPacketTree& packet, std::uint32_t array) {
    if (packet.nodes[array].qualified) return;
    std::vector<std::uint32_t> items = membersOf(packet, array);
    for (std::uint32_t item : items) {
        if (packet.nodes[item].kind != XmpNodeKind::text || packet.nodes[item].qualified) return;
    }
    std::erase_if(items, [&](std::uint32_t item) { return packet.nodes[item].text.empty(); });
    setMembers(packet, array, items);
}

void settleArrays(XmpPacketTree& packet) {
    std::vector<std::uint32_t> pending(packet.properties.rbegin(), packet.properties.rend());
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        if (packet.nodes[node].kind == XmpNodeKind::array) {
            if (packet.nodes[node].form == XmpArrayForm::alternativeText) {
                orderLanguageItems(packet, node);
            } else {
                dropEmptyItems(packet, node);
            }
        }
        for (std::uint32_t m = packet.nodes[node].firstMember; m != kNoXmpNode; m = packet.nodes[m].next)
            pending.push_back(m);
    }
}

} // namespace

std::string normalizeXmpLanguage(std::string_view language) {
    std::string normalized(language);
    for (char& c : normalized) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t first = normalized.find('-');
    if (first == std::string::npos) return normalized;
    const std::size_t second = normalized.find('-', first + 1);
    const std::size_t end = second == std::string::npos ? normalized.size() : second;
    if (end - first - 1 == 2) {
        for (std::size_t i = first + 1; i < end; ++i) {
            if (normalized[i] >= 'a' && normalized[i] <= 'z') normalized[i] = static_cast<char>(normalized[i] - 'a' + 'A');
        }
    }
    return normalized;
}

std::uint32_t addXmpName(XmpPacketTree& packet, std::string_view name) {
    for (std::size_t i = 1; i < packet.names.size(); ++i) {
        if (packet.names[i] == name) return static_cast<std::uint32_t>(i);
    }
    packet.names.emplace_back(name);
    return static_cast<std::uint32_t>(packet.names.size() - 1);
}

void normalizeXmpPacket(XmpPacketTree& packet, std::vector<XmpSchema>& schemas, std::string_view about) {
    normalizeDublinCoreArrays(packet, schemas);
    completeGpsTimeStamp(packet, findSchema(schemas, kExifNamespace));
    normalizeUserComment(packet, findSchema(schemas, kExifNamespace));
    moveAudioCopyright(packet, schemas);
    XmpSchema* dc = findSchema(schemas, kDublinCoreNamespace);
    repairLanguageAlternative(packet, dc, "dc:description");
    repairLanguageAlternative(packet, dc, "dc:rights");
    repairLanguageAlternative(packet, dc, "dc:title");
    repairLanguageAlternative(packet, findSchema(schemas, kXmpRightsNamespace), "xmpRights:UsageTerms");
    repairLanguageAlternative(packet, findSchema(schemas, kExifNamespace), "exif:UserComment");
    moveInstanceId(packet, schemas, about);

    packet.properties.clear();
    for (const auto& schema : schemas) {
        packet.properties.insert(packet.properties.end(), schema.properties.begin(), schema.properties.end());
    }
    settleArrays(packet);
}
