// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_namespaces.hpp"

namespace {

struct NamespacePrefix {
    std::string_view name;
    std::string_view prefix;
};

// Exiv2 0.27's table of XMP namespaces.
constexpr NamespacePrefix kTagPrefixes[] = {
    {"http://purl.org/dc/elements/1.1/", "dc"},
    {"http://www.digikam.org/ns/1.0/", "digiKam"},
    {"http://www.digikam.org/ns/kipi/1.0/", "kipi"},
    {"http://ns.adobe.com/xap/1.0/", "xmp"},
    {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
    {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
    {"http://ns.adobe.com/xap/1.0/bj/", "xmpBJ"},
    {"http://ns.adobe.com/xap/1.0/t/pg/", "xmpTPg"},
    {"http://ns.adobe.com/xmp/1.0/DynamicMedia/", "xmpDM"},
    {"http://ns.microsoft.com/photo/1.0/", "MicrosoftPhoto"},
    {"http://ns.adobe.com/lightroom/1.0/", "lr"},
    {"http://ns.adobe.com/pdf/1.3/", "pdf"},
    {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
    {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"},
    {"http://ns.adobe.com/camera-raw-saved-settings/1.0/", "crss"},
    {"http://ns.adobe.com/tiff/1.0/", "tiff"},
    {"http://ns.adobe.com/exif/1.0/", "exif"},
    {"http://cipa.jp/exif/1.0/", "exifEX"},
    {"http://ns.adobe.com/exif/1.0/aux/", "aux"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"},
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
    {"http://ns.useplus.org/ldf/xmp/1.0/", "plus"},
    {"http://ns.iview-multimedia.com/mediapro/1.0/", "mediapro"},
    {"http://ns.microsoft.com/expressionmedia/1.0/", "expressionmedia"},
    {"http://ns.microsoft.com/photo/1.2/", "MP"},
    {"http://ns.microsoft.com/photo/1.2/t/RegionInfo#", "MPRI"},
    {"http://ns.microsoft.com/photo/1.2/t/Region#", "MPReg"},
    {"http://www.metadataworkinggroup.com/schemas/regions/", "mwg-rs"},
    {"http://www.metadataworkinggroup.com/schemas/keywords/", "mwg-kw"},
    {"http://www.video/", "video"},
    {"http://www.audio/", "audio"},
    {"http://purl.org/dc/terms/", "dcterms"},
    {"http://ns.acdsee.com/iptc/1.0/", "acdsee"},
    {"http://ns.google.com/photos/1.0/panorama/", "GPano"},
    {"http://ns.adobe.com/xap/1.0/g/", "xmpG"},
    {"http://ns.adobe.com/xap/1.0/sType/Dimensions#", "stDim"},
    {"http://ns.adobe.com/xap/1.0/sType/Font#", "stFnt"},
    {"http://ns.adobe.com/xap/1.0/g/img/", "xmpGImg"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "stEvt"},
    {"http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "stRef"},
    {"http://ns.adobe.com/xap/1.0/sType/Version#", "stVer"},
    {"http://ns.adobe.com/xap/1.0/sType/Job#", "stJob"},
    {"http://ns.adobe.com/xmp/sType/Area#", "stArea"},
    {"http://ns.adobe.com/xmp/Identifier/qual/1.0/", "xmpidq"},
};

} // namespace

std::optional<std::string_view> findTagPrefix(std::string_view namespaceName) {
    const bool terminated = namespaceName.ends_with('/') || namespaceName.ends_with('#');
    for (const auto& [name, prefix] : kTagPrefixes) {
        const bool found = terminated ? name == namespaceName
                                      : name.size() == namespaceName.size() + 1 && name.starts_with(namespaceName) &&
                                            name.ends_with('/');
        if (found) return prefix;
    }
    return std::nullopt;
}
