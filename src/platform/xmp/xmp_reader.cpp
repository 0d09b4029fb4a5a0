// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_reader.hpp"

#include <expat.h>
#include <sys/random.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/xmp/xmp_namespaces.hpp"
#include "platform/xmp/xmp_normalization.hpp"
#include "platform/xmp/xmp_packet.hpp"
#include "record/report_budget.hpp"

// The reader follows the RDF grammar as the XMP serialization restricts it, and as Adobe's
// XMP toolkit reads it: each XML element is classified when it starts (node element, or
// property element of one of the forms: literal, resource, parseType="Resource", empty), from
// its attributes and, for a property element with neither, from its first content. Every open
// element has a frame on an explicit stack; nothing recurses on the packet's nesting.

namespace {

constexpr char kNameSeparator = '\x01';
// The prefix tags show for a name in a default namespace.
constexpr std::string_view kDefaultNamespacePrefix = "_dflt_";
constexpr std::string_view kWhiteSpace = " \t\r\n";

// An expanded element or attribute name as expat hands it: namespace name, local name and
// the prefix the packet wrote.
struct QName {
    std::string_view space; // empty for no namespace
    std::string_view local;
    std::string_view prefix; // empty for none
};

QName splitName(const XML_Char* name) {
    const std::string_view full(name);
    const std::size_t first = full.find(kNameSeparator);
    if (first == std::string_view::npos) return {{}, full, {}};
    QName q;
    q.space = full.substr(0, first);
    if (q.space == kOldDublinCoreNamespace) q.space = kDublinCoreNamespace;
    const std::size_t second = full.find(kNameSeparator, first + 1);
    if (second == std::string_view::npos) {
        q.local = full.substr(first + 1);
    } else {
        q.local = full.substr(first + 1, second - first - 1);
        q.prefix = full.substr(second + 1);
    }
    return q;
}

bool isRdf(const QName& q, std::string_view local) { return q.space == kRdfNamespace && q.local == local; }
bool isXmlLang(const QName& q) { return q.space == kXmlNamespace && q.local == "lang"; }

// The terms of the RDF syntax that may not name what the grammar reserves them from.
enum class RdfTerm : std::uint8_t { other, core, description, li, old };

RdfTerm findRdfTerm(const QName& q) {
    if (q.space != kRdfNamespace) return RdfTerm::other;
    static constexpr std::string_view kCore[] = {"RDF", "ID", "about", "parseType", "resource", "nodeID", "datatype"};
    static constexpr std::string_view kOld[] = {"aboutEach", "aboutEachPrefix", "bagID"};
    for (auto term : kCore) {
        if (q.local == term) return RdfTerm::core;
    }
    for (auto term : kOld) {
        if (q.local == term) return RdfTerm::old;
    }
    if (q.local == "Description") return RdfTerm::description;
    if (q.local == "li") return RdfTerm::li;
    return RdfTerm::other;
}

enum class Role : std::uint8_t {
    outside,        // outside the rdf:RDF element read
    root,           // the rdf:RDF element
    topDescription, // an rdf:Description element of rdf:RDF
    property,       // a property element
    nodeElement,    // the node element of a resource property element
    skipped,        // within a property left out
};

// How a property element holds its value, told by its attributes or else by its content.
enum class Form : std::uint8_t {
    undecided, // text so far: a literal unless an element follows
    literal,
    resource,  // one node element: rdf:Description, rdf:Bag, rdf:Seq, rdf:Alt or a typed node
    structure, // rdf:parseType="Resource": its elements are fields
    empty,     // its attributes say it all; it holds no content
};

struct Frame {
    Role role;
    Form form = Form::undecided;
    bool xmpMeta = false;      // outside: an x:xmpmeta element
    bool changeLog = false;    // property: a top-level iX:changes, which is left out
    bool sawNodeElement = false;
    std::uint32_t node = kNoXmpNode;        // property, nodeElement: the node it makes
    std::uint32_t valueMember = kNoXmpNode; // a structure's rdf:value, kept apart from its fields
    std::size_t pathLength = 0;             // the length of the node's tag path
};

enum class RootState : std::uint8_t { none, reading, read };

struct Reader {
    XML_Parser parser = nullptr;
    bool failed = false;

    RootState rootState = RootState::none;
    bool rootInXmpMeta = false;
    std::size_t openXmpMeta = 0;
    std::vector<Frame> stack;

    XmpPacketTree tree;
    std::vector<XmpSchema> schemas;
    std::vector<std::string> schemaPrefixes; // the prefix top-level tags show, by schema
    std::unordered_map<std::string, std::uint32_t> schemaIndex;
    // The prefix top-level tags show for a namespace without a well-known one: the first
    // written for it (names that differ only by a final "/" count as one).
    std::unordered_map<std::string, std::string> packetPrefixes;
    std::unordered_map<std::string, std::uint32_t> fieldNames; // names index of each field name
    // The named members so far, each as its container and expanded name, for duplicates.
    std::unordered_set<std::string> namedMembers;
    std::uint32_t lastSchema = 0;
    std::string about;

    std::unordered_set<std::string> namespaces;
    std::size_t elements = 0;
    std::size_t pathBytes = 0;
    std::size_t pathBudget = 0;
    std::size_t packetBytes = 0;
    std::string scratch;
};

// Texts past this size take room for the packet's size in one step.
constexpr std::size_t kLongTextBytes = 1u << 20;

bool fail(Reader& reader) {
    if (!reader.failed) {
        reader.failed = true;
        XML_StopParser(reader.parser, XML_FALSE);
    }
    return false;
}

// Starts over, for a better rdf:RDF element than the one read.
void forgetPacket(Reader& reader) {
    reader.tree = XmpPacketTree();
    reader.schemas.clear();
    reader.schemaPrefixes.clear();
    reader.schemaIndex.clear();
    reader.packetPrefixes.clear();
    reader.fieldNames.clear();
    reader.namedMembers.clear();
    reader.lastSchema = 0;
    reader.about.clear();
}

bool chargePath(Reader& reader, std::size_t length) {
    reader.pathBytes += length;
    return reader.pathBytes <= reader.pathBudget || fail(reader);
}

// Adds a name to the packet's names; 0 when the bound of names is passed.
std::uint32_t addName(Reader& reader, std::string name) {
    if (reader.tree.names.size() > kXmpMaxDistinctNames) {
        fail(reader);
        return 0;
    }
    reader.tree.names.push_back(std::move(name));
    return static_cast<std::uint32_t>(reader.tree.names.size() - 1);
}

// The names index of a field name or a language, which many members may share.
std::uint32_t internName(Reader& reader, std::string_view name) {
    reader.scratch.assign(name);
    if (auto found = reader.fieldNames.find(reader.scratch); found != reader.fieldNames.end()) return found->second;
    const std::uint32_t index = addName(reader, reader.scratch);
    if (index != 0) reader.fieldNames.emplace(reader.scratch, index);
    return index;
}

// False when the container (a node, or the top level of a namespace) already holds a member
// of the expanded name.
bool claimName(Reader& reader, std::uint32_t container, bool topLevel, const QName& q) {
    std::string key(topLevel ? "t" : "n");
    key.append(reinterpret_cast<const char*>(&container), sizeof container);
    key.append(q.space);
    key += kNameSeparator;
    key.append(q.local);
    return reader.namedMembers.insert(std::move(key)).second;
}

std::uint32_t newNode(Reader& reader) {
    reader.tree.nodes.emplace_back();
    return static_cast<std::uint32_t>(reader.tree.nodes.size() - 1);
}

void appendMember(XmpPacketTree& tree, std::uint32_t container, std::uint32_t member) {
    XmpNode& parent = tree.nodes[container];
    if (parent.lastMember == kNoXmpNode) {
        parent.firstMember = member;
    } else {
        tree.nodes[parent.lastMember].next = member;
    }
    parent.lastMember = member;
}

bool setLanguage(Reader& reader, std::uint32_t node, std::string_view value) {
    const std::uint32_t language = internName(reader, normalizeXmpLanguage(value));
    if (language == 0) return false;
    reader.tree.nodes[node].language = language;
    reader.tree.nodes[node].qualified = true;
    return true;
}

std::string writtenName(const QName& q) {
    std::string name(q.prefix.empty() ? kDefaultNamespacePrefix : q.prefix);
    name += ':';
    name.append(q.local);
    return name;
}

// The prefix top-level tags show for the namespace.
std::string tagPrefix(Reader& reader, const QName& q) {
    if (const auto known = findTagPrefix(q.space)) return std::string(*known);
    std::string key(q.space);
    if (!key.ends_with('/') && !key.ends_with('#')) key += '/';
    const std::string written(q.prefix.empty() ? kDefaultNamespacePrefix : q.prefix);
    return reader.packetPrefixes.emplace(std::move(key), written).first->second;
}

std::uint32_t findSchema(Reader& reader, const QName& q) {
    // Properties of one namespace mostly come together.
    if (reader.lastSchema < reader.schemas.size() && reader.schemas[reader.lastSchema].name == q.space)
        return reader.lastSchema;
    const auto [entry, added] =
        reader.schemaIndex.emplace(std::string(q.space), static_cast<std::uint32_t>(reader.schemas.size()));
    if (added) {
        reader.schemas.push_back(XmpSchema{std::string(q.space), {}});
        reader.schemaPrefixes.push_back(tagPrefix(reader, q));
    }
    reader.lastSchema = entry->second;
    return entry->second;
}

// A top-level property; kNoXmpNode when the namespace already holds one of the name (the
// first stays), or on failure.
std::uint32_t addTopLevelProperty(Reader& reader, const QName& q) {
    // rdf:li and rdf:value belong in arrays and structures.
    if (q.space.empty() || isRdf(q, "li") || isRdf(q, "value")) {
        fail(reader);
        return kNoXmpNode;
    }
    const std::uint32_t schema = findSchema(reader, q);
    if (!claimName(reader, schema, true, q)) return kNoXmpNode;
    // A top-level name is the only one of its namespace: no other node shares it.
    std::string name = reader.schemaPrefixes[schema];
    name += ':';
    name.append(q.local);
    const std::size_t pathLength = name.size();
    const std::uint32_t nameIndex = addName(reader, std::move(name));
    if (nameIndex == 0 || !chargePath(reader, pathLength)) return kNoXmpNode;
    const std::uint32_t node = newNode(reader);
    reader.tree.nodes[node].name = nameIndex;
    reader.schemas[schema].properties.push_back(node);
    return node;
}

// A member of the container node, which the frame opened: an item of an array, a field of a
// structure, or the structure's rdf:value (kept apart); pathLength becomes the length of its
// tag path. kNoXmpNode for a field the structure already holds (the first stays), or on
// failure.
std::uint32_t addMember(Reader& reader, Frame& owner, const QName& q, std::size_t languageLength,
                        std::size_t& pathLength) {
    const std::uint32_t container = owner.node;
    const bool array = reader.tree.nodes[container].kind == XmpNodeKind::array;
    const bool item = isRdf(q, "li");
    // Arrays hold items only, structures fields only, and there is one rdf:value.
    if (q.space.empty() || array != item || (isRdf(q, "value") && owner.valueMember != kNoXmpNode)) {
        fail(reader);
        return kNoXmpNode;
    }
    std::uint32_t nameIndex = 0;
    pathLength = owner.pathLength;
    if (item) {
        pathLength += 2 + std::max<std::size_t>(10, languageLength);
    } else if (!isRdf(q, "value")) {
        if (!claimName(reader, container, false, q)) return kNoXmpNode;
        const std::string name = writtenName(q);
        nameIndex = internName(reader, name);
        if (nameIndex == 0) return kNoXmpNode;
        pathLength += 1 + name.size();
    }
    if (!chargePath(reader, pathLength)) return kNoXmpNode;
    const std::uint32_t node = newNode(reader);
    reader.tree.nodes[node].name = nameIndex;
    if (isRdf(q, "value")) {
        owner.valueMember = node;
    } else {
        appendMember(reader.tree, container, node);
    }
    return node;
}

bool isWhiteSpace(std::string_view text) { return text.find_first_not_of(kWhiteSpace) == std::string_view::npos; }

// ---- Elements ----------------------------------------------------------------------------

// The attributes of a node element: at most one of rdf:about, rdf:ID and rdf:nodeID (an
// unqualified about or ID of rdf:Description counts as one), then property attributes. Top
// level, the property attributes are properties, and every rdf:about names the one resource
// the packet describes; below, they are members of the node.
bool readNodeAttributes(Reader& reader, const QName& element, const XML_Char** attributes, bool topLevel) {
    bool identified = false;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        QName q = splitName(attribute[0]);
        const std::string_view value(attribute[1]);
        if (q.space.empty() && isRdf(element, "Description") && (q.local == "about" || q.local == "ID")) {
            q.space = kRdfNamespace;
        }
        const RdfTerm term = findRdfTerm(q);
        if (isRdf(q, "about") || isRdf(q, "ID") || isRdf(q, "nodeID")) {
            if (identified) return fail(reader);
            identified = true;
            if (topLevel && isRdf(q, "about")) {
                if (reader.about.empty()) {
                    reader.about = value;
                } else if (!value.empty() && value != reader.about) {
                    return fail(reader);
                }
            }
            continue;
        }
        if (term != RdfTerm::other) return fail(reader);
        if (++reader.elements > kXmpMaxElements) return fail(reader);
        std::uint32_t node = kNoXmpNode;
        std::size_t pathLength = 0;
        if (topLevel) {
            node = addTopLevelProperty(reader, q);
        } else {
            node = addMember(reader, reader.stack.back(), q, 0, pathLength);
        }
        if (reader.failed) return false;
        if (node == kNoXmpNode) continue;
        reader.tree.nodes[node].text = isXmlLang(q) ? normalizeXmpLanguage(value) : std::string(value);
    }
    return true;
}

// An rdf:Description of rdf:RDF.
bool startTopDescription(Reader& reader, const QName& q, const XML_Char** attributes) {
    if (!isRdf(q, "Description")) return fail(reader);
    reader.stack.push_back(Frame{Role::topDescription});
    return readNodeAttributes(reader, q, attributes, true);
}

// The attributes of an empty property element: rdf:value or rdf:resource gives a text with
// the other attributes as qualifiers; else property attributes make it a structure of them;
// else it is an empty text.
bool readEmptyPropertyAttributes(Reader& reader, const XML_Char** attributes) {
    bool fields = false, resource = false, nodeId = false, value = false;
    const XML_Char** valueAttribute = nullptr;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        const QName q = splitName(attribute[0]);
        if (isRdf(q, "ID")) continue;
        if (isRdf(q, "resource")) {
            if (nodeId || value) return fail(reader);
            resource = true;
            valueAttribute = attribute;
        } else if (isRdf(q, "nodeID")) {
            if (resource) return fail(reader);
            nodeId = true;
        } else if (findRdfTerm(q) != RdfTerm::other) {
            return fail(reader);
        } else if (isRdf(q, "value")) {
            if (resource) return fail(reader);
            value = true;
            valueAttribute = attribute;
        } else if (!isXmlLang(q)) {
            fields = true;
        }
    }
    Frame& frame = reader.stack.back();
    const bool structure = !value && !resource && fields;
    if (valueAttribute != nullptr) reader.tree.nodes[frame.node].text = valueAttribute[1];
    if (structure) reader.tree.nodes[frame.node].kind = XmpNodeKind::structure;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        if (attribute == valueAttribute) continue;
        const QName q = splitName(attribute[0]);
        if (isRdf(q, "ID") || isRdf(q, "nodeID")) continue;
        if (q.space.empty()) return fail(reader);
        if (isXmlLang(q)) {
            if (!setLanguage(reader, frame.node, attribute[1])) return false;
        } else if (!structure) {
            reader.tree.nodes[frame.node].qualified = true; // a qualifier, which tags do not show
        } else {
            std::size_t pathLength = 0;
            const std::uint32_t field = addMember(reader, reader.stack.back(), q, 0, pathLength);
            if (reader.failed) return false;
            if (field != kNoXmpNode) reader.tree.nodes[field].text = attribute[1];
        }
    }
    return true;
}

// A property element of a top-level rdf:Description, of a structure, or of an array.
bool startProperty(Reader& reader, const QName& q, const XML_Char** attributes, bool topLevel) {
    const RdfTerm term = findRdfTerm(q);
    if (term == RdfTerm::core || term == RdfTerm::description || term == RdfTerm::old) return fail(reader);

    // The first attribute other than xml:lang and rdf:ID tells the form; more than three
    // attributes only an empty property element can have.
    std::size_t count = 0;
    const XML_Char** telling = nullptr;
    std::string_view language;
    bool hasLanguage = false;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        ++count;
        const QName a = splitName(attribute[0]);
        if (isXmlLang(a)) {
            language = attribute[1];
            hasLanguage = true;
        } else if (!isRdf(a, "ID") && telling == nullptr) {
            telling = attribute;
        }
    }
    reader.elements += count;
    if (reader.elements > kXmpMaxElements) return fail(reader);
    Form form = Form::undecided;
    if (count > 3) {
        form = Form::empty;
    } else if (telling != nullptr) {
        const QName a = splitName(telling[0]);
        const std::string_view value(telling[1]);
        if (isRdf(a, "datatype")) {
            form = Form::literal;
        } else if (!isRdf(a, "parseType")) {
            form = Form::empty;
        } else if (value == "Resource") {
            form = Form::structure;
        } else {
            return fail(reader); // Literal, Collection and others have no XMP form
        }
    }

    std::uint32_t node = kNoXmpNode;
    std::size_t pathLength = 0;
    if (topLevel) {
        node = addTopLevelProperty(reader, q);
    } else {
        node = addMember(reader, reader.stack.back(), q, language.size(), pathLength);
    }
    if (reader.failed) return false;
    if (node == kNoXmpNode) {
        reader.stack.push_back(Frame{Role::skipped});
        return true;
    }
    Frame frame{Role::property, form};
    frame.node = node;
    frame.pathLength = topLevel ? reader.tree.names[reader.tree.nodes[node].name].size() : pathLength;
    frame.changeLog = topLevel && q.prefix == "iX" && q.local == "changes";
    reader.stack.push_back(frame);
    if (form == Form::empty) return readEmptyPropertyAttributes(reader, attributes);
    if (form == Form::structure) reader.tree.nodes[node].kind = XmpNodeKind::structure;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        const QName a = splitName(attribute[0]);
        const bool allowed = isXmlLang(a) || isRdf(a, "ID") || (form == Form::literal && isRdf(a, "datatype")) ||
                             (form == Form::structure && isRdf(a, "parseType"));
        if (!allowed) return fail(reader);
    }
    return !hasLanguage || setLanguage(reader, node, language);
}

// The node element of a resource property element: an array, a structure, or a typed node
// (a structure whose type is a qualifier).
bool startNodeElement(Reader& reader, const QName& q, const XML_Char** attributes) {
    const RdfTerm term = findRdfTerm(q);
    if (term != RdfTerm::description && term != RdfTerm::other) return fail(reader);
    if (q.space.empty()) return fail(reader);
    Frame& property = reader.stack.back();
    property.sawNodeElement = true;
    XmpNode& node = reader.tree.nodes[property.node];
    if (isRdf(q, "Bag") || isRdf(q, "Seq") || isRdf(q, "Alt")) {
        node.kind = XmpNodeKind::array;
        node.form = isRdf(q, "Bag")   ? XmpArrayForm::unordered
                    : isRdf(q, "Seq") ? XmpArrayForm::ordered
                                      : XmpArrayForm::alternative;
    } else {
        node.kind = XmpNodeKind::structure;
        if (term != RdfTerm::description) node.qualified = true;
    }
    Frame frame{Role::nodeElement};
    frame.node = property.node;
    frame.pathLength = property.pathLength;
    reader.stack.push_back(frame);
    return readNodeAttributes(reader, q, attributes, false);
}

// The first element inside a property element whose form its content tells: it holds a node
// element. Text before it may only be white space.
bool startResource(Reader& reader, const QName& q, const XML_Char** attributes) {
    Frame& property = reader.stack.back();
    XmpNode& node = reader.tree.nodes[property.node];
    if (!isWhiteSpace(node.text)) return fail(reader);
    std::string().swap(node.text);
    property.form = Form::resource;
    if (property.changeLog) {
        // An old change log of Adobe's applications, without meaning for the image.
        for (auto& schema : reader.schemas) std::erase(schema.properties, property.node);
        property.role = Role::skipped;
        reader.stack.push_back(Frame{Role::skipped});
        return true;
    }
    return startNodeElement(reader, q, attributes);
}

// An rdf:value member moves into its structure, whose fields become qualifiers: the
// structure stands for the value.
bool foldValueMember(Reader& reader, const Frame& frame) {
    XmpPacketTree& tree = reader.tree;
    XmpNode& structure = tree.nodes[frame.node];
    XmpNode value = std::move(tree.nodes[frame.valueMember]);
    if (structure.language != 0 && value.language != 0) return fail(reader);
    std::uint32_t language = value.language != 0 ? value.language : structure.language;
    for (std::uint32_t field = structure.firstMember; field != kNoXmpNode; field = tree.nodes[field].next) {
        if (tree.names[tree.nodes[field].name] != "xml:lang") continue;
        if (language != 0) return fail(reader);
        language = internName(reader, tree.nodes[field].text);
        if (language == 0) return false;
    }
    XmpNode& folded = tree.nodes[frame.node];
    folded.qualified = folded.qualified || value.qualified || folded.firstMember != kNoXmpNode;
    folded.kind = value.kind;
    folded.form = value.form;
    folded.text = std::move(value.text);
    folded.firstMember = value.firstMember;
    folded.lastMember = value.lastMember;
    folded.language = language;
    return true;
}

// An alternative array whose items are all texts with a language is an alternative of
// languages.
void detectLanguageAlternative(XmpPacketTree& tree, std::uint32_t array) {
    XmpNode& node = tree.nodes[array];
    if (node.kind != XmpNodeKind::array || node.form != XmpArrayForm::alternative || node.firstMember == kNoXmpNode)
        return;
    for (std::uint32_t item = node.firstMember; item != kNoXmpNode; item = tree.nodes[item].next) {
        if (tree.nodes[item].kind != XmpNodeKind::text || tree.nodes[item].language == 0) return;
    }
    node.form = XmpArrayForm::alternativeText;
}

bool finishContainer(Reader& reader, const Frame& frame) {
    if (frame.valueMember != kNoXmpNode) return foldValueMember(reader, frame);
    detectLanguageAlternative(reader.tree, frame.node);
    return true;
}

bool startRoot(Reader& reader, const XML_Char** attributes) {
    if (*attributes != nullptr) return fail(reader);
    reader.rootState = RootState::reading;
    reader.rootInXmpMeta = reader.openXmpMeta > 0;
    reader.stack.push_back(Frame{Role::root});
    return true;
}

// ---- expat's handlers ----------------------------------------------------------------------

void XMLCALL onStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.failed) return;
    if (++reader.elements > kXmpMaxElements || reader.stack.size() >= kXmpMaxElementDepth) {
        fail(reader);
        return;
    }
    const QName q = splitName(name);
    const Role parent = reader.stack.empty() ? Role::outside : reader.stack.back().role;
    switch (parent) {
    case Role::outside:
        if (isRdf(q, "RDF")) {
            // The first rdf:RDF element is read; one inside x:xmpmeta replaces one that was not.
            if (reader.rootState == RootState::none) {
                startRoot(reader, attributes);
                return;
            }
            if (reader.rootState == RootState::read && !reader.rootInXmpMeta && reader.openXmpMeta > 0) {
                forgetPacket(reader);
                startRoot(reader, attributes);
                return;
            }
        }
        reader.stack.push_back(Frame{Role::outside});
        if (q.space == kXmpMetaNamespace && (q.local == "xmpmeta" || q.local == "xapmeta")) {
            reader.stack.back().xmpMeta = true;
            ++reader.openXmpMeta;
        }
        return;
    case Role::root:
        startTopDescription(reader, q, attributes);
        return;
    case Role::topDescription:
        startProperty(reader, q, attributes, true);
        return;
    case Role::nodeElement:
        startProperty(reader, q, attributes, false);
        return;
    case Role::property: {
        const Frame& property = reader.stack.back();
        if (property.form == Form::undecided) {
            startResource(reader, q, attributes);
        } else if (property.form == Form::structure) {
            startProperty(reader, q, attributes, false);
        } else {
            fail(reader); // a literal, an empty element, or a second node element
        }
        return;
    }
    case Role::skipped:
        reader.stack.push_back(Frame{Role::skipped});
        return;
    }
}

void XMLCALL onEndElement(void* data, const XML_Char*) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.failed || reader.stack.empty()) return;
    const Frame frame = reader.stack.back();
    reader.stack.pop_back();
    switch (frame.role) {
    case Role::outside:
        if (frame.xmpMeta) --reader.openXmpMeta;
        return;
    case Role::root:
        reader.rootState = RootState::read;
        return;
    case Role::nodeElement:
        finishContainer(reader, frame);
        return;
    case Role::property:
        if (frame.form == Form::structure) finishContainer(reader, frame);
        return;
    case Role::topDescription:
    case Role::skipped:
        return;
    }
}

void XMLCALL onCharacterData(void* data, const XML_Char* text, int length) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.failed || reader.stack.empty()) return;
    const std::string_view piece(text, static_cast<std::size_t>(length));
    const Frame& frame = reader.stack.back();
    switch (frame.role) {
    case Role::outside:
    case Role::skipped:
        return;
    case Role::property:
        if (frame.form == Form::undecided || frame.form == Form::literal) {
            std::string& value = reader.tree.nodes[frame.node].text;
            // A long text is given room for the whole packet at once: it then grows in place,
            // never copied to grow, and only the pages it fills become resident.
            if (value.size() + piece.size() > kLongTextBytes && value.capacity() < reader.packetBytes)
                value.reserve(reader.packetBytes);
            value.append(piece);
            return;
        }
        if (frame.form == Form::empty) {
            fail(reader);
            return;
        }
        [[fallthrough]];
    case Role::root:
    case Role::topDescription:
    case Role::nodeElement:
        // Between elements only white space may stand.
        if (!isWhiteSpace(piece)) fail(reader);
        return;
    }
}

void XMLCALL onNamespaceStart(void* data, const XML_Char*, const XML_Char* name) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.failed || name == nullptr) return;
    if (reader.namespaces.size() < kXmpMaxNamespaces || reader.namespaces.contains(name)) {
        reader.namespaces.emplace(name);
    } else {
        fail(reader);
    }
}

// Entities could expand without bound, and a document type is no part of XMP.
void XMLCALL onDoctypeStart(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    fail(*static_cast<Reader*>(data));
}

// One random salt for expat's hash tables per process, so that a packet cannot be made to
// collide in them; left to itself, expat asks the system for a new salt for every packet. A
// salt of 0 leaves the choice to expat.
unsigned long findHashSalt() {
    static const unsigned long salt = [] {
        unsigned long value = 0;
        if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) value = 0;
        return value;
    }();
    return salt;
}

struct ParserRelease {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

} // namespace

std::optional<XmpPacketTree> readXmpPacket(ByteSpan packet) {
    // The tree holds about the packet's text once, made for the report: a packet far larger
    // than the report may grow to is refused whole, before any of it is read.
    if (packet.empty() || packet.size() > kXmpMaxPacketBytes || !chargeReport(packet.size())) return std::nullopt;
    // The text reaches expat as UTF-8 whatever the packet's XML declaration says.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserRelease> parser(
        XML_ParserCreateNS("UTF-8", kNameSeparator));
    if (!parser) return std::nullopt;
    XML_SetHashSalt(parser.get(), findHashSalt());
    Reader reader;
    reader.parser = parser.get();
    reader.pathBudget = kXmpPathBytesAllowance + kXmpMaxPathBytesPerByte * packet.size();
    reader.packetBytes = packet.size();
    reader.stack.reserve(kXmpMaxElementDepth);
    XML_SetUserData(parser.get(), &reader);
    XML_SetReturnNSTriplet(parser.get(), XML_TRUE);
    XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
    XML_SetCharacterDataHandler(parser.get(), onCharacterData);
    XML_SetStartNamespaceDeclHandler(parser.get(), onNamespaceStart);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctypeStart);
    const bool fed = feedXmpPacketText(packet, [&](std::string_view text) {
        return XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_FALSE) == XML_STATUS_OK &&
               !reader.failed;
    });
    if (!fed || XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK || reader.failed) return std::nullopt;
    if (reader.rootState != RootState::read) return std::nullopt;
    normalizeXmpPacket(reader.tree, reader.schemas, reader.about);
    return std::move(reader.tree);
}

void decodeXmpPacket(ByteSpan packet, XmpTree& xmp) {
    if (std::optional<XmpPacketTree> tree = readXmpPacket(packet)) xmp.packets.push_back(std::move(*tree));
}
