// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the reader of XMP packets. It reads the RDF/XML forms of the XMP
// serialization (x:xmpmeta optional; one or many rdf:Description elements; properties as
// attributes and as elements; rdf:Bag, rdf:Seq and rdf:Alt with rdf:li; rdf:parseType
// "Resource"; rdf:resource; rdf:value with qualifiers; xml:lang alternatives; nested
// structures and arrays) on expat, in one pass, within the bounds of xmp_packet.hpp, and
// builds the packet's tree as tags list it. Namespace prefixes belong to the packet: nothing
// is kept between packets.

#include <optional>

#include "formats/byte_cursor.hpp"
#include "platform/xmp/xmp_tree.hpp"

// The properties of one packet, possibly none. Nothing when the bytes are no readable XMP:
// not well-formed XML, a document type declaration, no rdf:RDF element, RDF that the XMP
// serialization does not allow, or a bound passed.
std::optional<XmpPacketTree> readXmpPacket(ByteSpan packet);

// Adds the properties of a packet to an image's XMP, after those it holds; nothing when the
// packet is no readable XMP.
void decodeXmpPacket(ByteSpan packet, XmpTree& xmp);
