// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the namespace names the XMP reader knows by heart.

#include <optional>
#include <string_view>

inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmpMetaNamespace = "adobe:ns:meta/";
inline constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
// Early Flash wrote Dublin Core under this name; it means kDublinCoreNamespace.
inline constexpr std::string_view kOldDublinCoreNamespace = "http://purl.org/dc/1.1/";
inline constexpr std::string_view kExifNamespace = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kXmpRightsNamespace = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view kXmpMediaManagementNamespace = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view kXmpDynamicMediaNamespace = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";

// The prefix that top-level tag paths show for a well-known namespace, whatever prefix the
// packet binds it to: the one Exiv2 registers for it, with the IPTC namespaces under their
// common prefixes Iptc4xmpCore and Iptc4xmpExt. A name that does not end in "/" or "#" is
// looked up with a "/" appended, as Exiv2 does. Nothing for other namespaces, whose tags show
// the packet's own prefix.
std::optional<std::string_view> findTagPrefix(std::string_view namespaceName);
