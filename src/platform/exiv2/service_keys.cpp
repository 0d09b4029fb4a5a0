// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/service_keys.hpp"

#include <span>

using namespace std::string_view_literals;

namespace {

// The key strings are the values of the service's kCGImageProperty… constants as the
// service itself answers them, and agree with its property dictionaries where those are
// seen printed. Most equal Exiv2's tag names; the entries that differ are what this table
// is for, the others record that the key is the service's own.
struct TagKey {
    std::uint16_t tag;
    std::string_view key;
};

constexpr TagKey kImageKeys[] = {
    // {TIFF}: the strings of the kCGImagePropertyTIFF… constants, IFD0 tags.
    {0x0103, "Compression"sv},
    {0x0106, "PhotometricInterpretation"sv},
    {0x010d, "DocumentName"sv},
    {0x010e, "ImageDescription"sv},
    {0x010f, "Make"sv},
    {0x0110, "Model"sv},
    {0x0112, "Orientation"sv},
    {0x011a, "XResolution"sv},
    {0x011b, "YResolution"sv},
    {0x011e, "XPosition"sv},
    {0x011f, "YPosition"sv},
    {0x0128, "ResolutionUnit"sv},
    {0x012d, "TransferFunction"sv},
    {0x0131, "Software"sv},
    {0x0132, "DateTime"sv},
    {0x013b, "Artist"sv},
    {0x013c, "HostComputer"sv},
    {0x013e, "WhitePoint"sv},
    {0x013f, "PrimaryChromaticities"sv},
    {0x0142, "TileWidth"sv},
    {0x0143, "TileLength"sv},
    {0x8298, "Copyright"sv},
    // {DNG}: the strings of the kCGImagePropertyDNG… constants that name a tag.
    {0xc612, "DNGVersion"sv},
    {0xc613, "DNGBackwardVersion"sv},
    {0xc614, "UniqueCameraModel"sv},
    {0xc615, "LocalizedCameraModel"sv},
    {0xc616, "CFAPlaneColor"sv},
    {0xc617, "CFALayout"sv},
    {0xc618, "LinearizationTable"sv},
    {0xc619, "BlackLevelRepeatDim"sv},
    {0xc61a, "BlackLevel"sv},
    {0xc61b, "BlackLevelDeltaH"sv},
    {0xc61c, "BlackLevelDeltaV"sv},
    {0xc61d, "WhiteLevel"sv},
    {0xc61e, "DefaultScale"sv},
    {0xc61f, "DefaultCropOrigin"sv},
    {0xc620, "DefaultCropSize"sv},
    {0xc621, "ColorMatrix1"sv},
    {0xc622, "ColorMatrix2"sv},
    {0xc623, "CameraCalibration1"sv},
    {0xc624, "CameraCalibration2"sv},
    {0xc625, "ReductionMatrix1"sv},
    {0xc626, "ReductionMatrix2"sv},
    {0xc627, "AnalogBalance"sv},
    {0xc628, "AsShotNeutral"sv},
    {0xc629, "AsShotWhiteXY"sv},
    {0xc62a, "BaselineExposure"sv},
    {0xc62b, "BaselineNoise"sv},
    {0xc62c, "BaselineSharpness"sv},
    {0xc62d, "BayerGreenSplit"sv},
    {0xc62e, "LinearResponseLimit"sv},
    {0xc62f, "CameraSerialNumber"sv},
    {0xc630, "LensInfo"sv},
    {0xc631, "ChromaBlurRadius"sv},
    {0xc632, "AntiAliasStrength"sv},
    {0xc633, "ShadowScale"sv},
    {0xc634, "DNGPrivateData"sv},
    {0xc635, "MakerNoteSafety"sv},
    {0xc65a, "CalibrationIlluminant1"sv},
    {0xc65b, "CalibrationIlluminant2"sv},
    {0xc65c, "BestQualityScale"sv},
    {0xc65d, "DNGRawDataUniqueID"sv},
    {0xc68b, "OriginalRawFileName"sv},
    {0xc68c, "OriginalRawFileData"sv},
    {0xc68d, "ActiveArea"sv},
    {0xc68e, "MaskedAreas"sv},
    {0xc68f, "AsShotICCProfile"sv},
    {0xc690, "AsShotPreProfileMatrix"sv},
    {0xc691, "CurrentICCProfile"sv},
    {0xc692, "CurrentPreProfileMatrix"sv},
    {0xc6bf, "ColorimetricReference"sv},
    {0xc6f3, "CameraCalibrationSignature"sv},
    {0xc6f4, "ProfileCalibrationSignature"sv},
    {0xc6f5, "ExtraCameraProfiles"sv},
    {0xc6f6, "AsShotProfileName"sv},
    {0xc6f7, "NoiseReductionApplied"sv},
    {0xc6f8, "DNGProfileName"sv},
    {0xc6f9, "ProfileHueSatMapDims"sv},
    {0xc6fa, "ProfileHueSatMapData1"sv},
    {0xc6fb, "ProfileHueSatMapData2"sv},
    {0xc6fc, "ProfileToneCurve"sv},
    {0xc6fd, "ProfileEmbedPolicy"sv},
    {0xc6fe, "ProfileCopyright"sv},
    {0xc714, "ForwardMatrix1"sv},
    {0xc715, "ForwardMatrix2"sv},
    {0xc716, "PreviewApplicationName"sv},
    {0xc717, "PreviewApplicationVersion"sv},
    {0xc718, "PreviewSettingsName"sv},
    {0xc719, "PreviewSettingsDigest"sv},
    {0xc71a, "PreviewColorSpace"sv},
    {0xc71b, "PreviewDateTime"sv},
    {0xc71c, "RawImageDigest"sv},
    {0xc71d, "OriginalRawFileDigest"sv},
    {0xc71e, "SubTileBlockSize"sv},
    {0xc71f, "RowInterleaveFactor"sv},
    {0xc725, "ProfileLookTableDims"sv},
    {0xc726, "ProfileLookTableData"sv},
    {0xc740, "OpcodeList1"sv},
    {0xc741, "DNGOpcodeList2"sv},
    {0xc74e, "DNGOpcodeList3"sv},
    {0xc761, "NoiseProfile"sv},
    {0xc791, "OriginalDefaultFinalSize"sv},
    {0xc792, "OriginalBestQualityFinalSize"sv},
    {0xc793, "OriginalDefaultCropSize"sv},
    {0xc7a3, "ProfileHueSatMapEncoding"sv},
    {0xc7a4, "ProfileLookTableEncoding"sv},
    {0xc7a5, "BaselineExposureOffset"sv},
    {0xc7a6, "DefaultBlackRender"sv},
    {0xc7a7, "NewRawImageDigest"sv},
    {0xc7a8, "RawToPreviewGain"sv},
    {0xc7b5, "DefaultUserCrop"sv},
};

// {Exif}: the kCGImagePropertyExif… constants. The interoperability IFD has none.
constexpr TagKey kPhotoKeys[] = {
    {0x829a, "ExposureTime"sv},
    {0x829d, "FNumber"sv},
    {0x8822, "ExposureProgram"sv},
    {0x8824, "SpectralSensitivity"sv},
    {0x8827, "ISOSpeedRatings"sv},
    {0x8828, "OECF"sv},
    {0x8830, "SensitivityType"sv},
    {0x8831, "StandardOutputSensitivity"sv},
    {0x8832, "RecommendedExposureIndex"sv},
    {0x8833, "ISOSpeed"sv},
    {0x8834, "ISOSpeedLatitudeyyy"sv},
    {0x8835, "ISOSpeedLatitudezzz"sv},
    {0x9000, "ExifVersion"sv},
    {0x9003, "DateTimeOriginal"sv},
    {0x9004, "DateTimeDigitized"sv},
    {0x9010, "OffsetTime"sv},
    {0x9011, "OffsetTimeOriginal"sv},
    {0x9012, "OffsetTimeDigitized"sv},
    {0x9101, "ComponentsConfiguration"sv},
    {0x9102, "CompressedBitsPerPixel"sv},
    {0x9201, "ShutterSpeedValue"sv},
    {0x9202, "ApertureValue"sv},
    {0x9203, "BrightnessValue"sv},
    {0x9204, "ExposureBiasValue"sv},
    {0x9205, "MaxApertureValue"sv},
    {0x9206, "SubjectDistance"sv},
    {0x9207, "MeteringMode"sv},
    {0x9208, "LightSource"sv},
    {0x9209, "Flash"sv},
    {0x920a, "FocalLength"sv},
    {0x9214, "SubjectArea"sv},
    {0x927c, "MakerNote"sv},
    {0x9286, "UserComment"sv},
    {0x9290, "SubsecTime"sv},
    {0x9291, "SubsecTimeOriginal"sv},
    {0x9292, "SubsecTimeDigitized"sv},
    {0xa000, "FlashPixVersion"sv},
    {0xa001, "ColorSpace"sv},
    {0xa002, "PixelXDimension"sv},
    {0xa003, "PixelYDimension"sv},
    {0xa004, "RelatedSoundFile"sv},
    {0xa20b, "FlashEnergy"sv},
    {0xa20c, "SpatialFrequencyResponse"sv},
    {0xa20e, "FocalPlaneXResolution"sv},
    {0xa20f, "FocalPlaneYResolution"sv},
    {0xa210, "FocalPlaneResolutionUnit"sv},
    {0xa214, "SubjectLocation"sv},
    {0xa215, "ExposureIndex"sv},
    {0xa217, "SensingMethod"sv},
    {0xa300, "FileSource"sv},
    {0xa301, "SceneType"sv},
    {0xa302, "CFAPattern"sv},
    {0xa401, "CustomRendered"sv},
    {0xa402, "ExposureMode"sv},
    {0xa403, "WhiteBalance"sv},
    {0xa404, "DigitalZoomRatio"sv},
    {0xa405, "FocalLenIn35mmFilm"sv},
    {0xa406, "SceneCaptureType"sv},
    {0xa407, "GainControl"sv},
    {0xa408, "Contrast"sv},
    {0xa409, "Saturation"sv},
    {0xa40a, "Sharpness"sv},
    {0xa40b, "DeviceSettingDescription"sv},
    {0xa40c, "SubjectDistRange"sv},
    {0xa420, "ImageUniqueID"sv},
    {0xa430, "CameraOwnerName"sv},
    {0xa431, "BodySerialNumber"sv},
    {0xa432, "LensSpecification"sv},
    {0xa433, "LensMake"sv},
    {0xa434, "LensModel"sv},
    {0xa435, "LensSerialNumber"sv},
    {0xa460, "CompositeImage"sv},
    {0xa461, "SourceImageNumberOfCompositeImage"sv},
    {0xa462, "SourceExposureTimesOfCompositeImage"sv},
    {0xa500, "Gamma"sv},
};

// {GPS}: the kCGImagePropertyGPS… constants. The constant for 0x1e is spelt
// "…GPSDifferental", its string "Differential".
constexpr TagKey kGpsKeys[] = {
    {0x0000, "GPSVersion"sv},      {0x0001, "LatitudeRef"sv},
    {0x0002, "Latitude"sv},        {0x0003, "LongitudeRef"sv},
    {0x0004, "Longitude"sv},       {0x0005, "AltitudeRef"sv},
    {0x0006, "Altitude"sv},        {0x0007, "TimeStamp"sv},
    {0x0008, "Satellites"sv},      {0x0009, "Status"sv},
    {0x000a, "MeasureMode"sv},     {0x000b, "DOP"sv},
    {0x000c, "SpeedRef"sv},        {0x000d, "Speed"sv},
    {0x000e, "TrackRef"sv},        {0x000f, "Track"sv},
    {0x0010, "ImgDirectionRef"sv}, {0x0011, "ImgDirection"sv},
    {0x0012, "MapDatum"sv},        {0x0013, "DestLatitudeRef"sv},
    {0x0014, "DestLatitude"sv},    {0x0015, "DestLongitudeRef"sv},
    {0x0016, "DestLongitude"sv},   {0x0017, "DestBearingRef"sv},
    {0x0018, "DestBearing"sv},     {0x0019, "DestDistanceRef"sv},
    {0x001a, "DestDistance"sv},    {0x001b, "ProcessingMethod"sv},
    {0x001c, "AreaInformation"sv}, {0x001d, "DateStamp"sv},
    {0x001e, "Differential"sv},    {0x001f, "HPositioningError"sv},
};

// {MakerCanon}: the kCGImagePropertyMakerCanon… constants, each tied to the Exiv2 tag of the
// same meaning. OwnerName and LensModel are Exiv2's names already.
constexpr TagKey kCanonKeys[] = {
    {0x0007, "Firmware"sv},          // FirmwareVersion
    {0x0008, "ImageSerialNumber"sv}, // FileNumber
    {0x0009, "OwnerName"sv},
    {0x000c, "CameraSerialNumber"sv}, // SerialNumber, "camera serial number"
    {0x0095, "LensModel"sv},
    {0x009a, "AspectRatioInfo"sv}, // AspectInfo
};

constexpr TagKey kCanonCameraSettingsKeys[] = {
    {0x0005, "ContinuousDrive"sv}, // DriveMode, "drive mode setting"
};

constexpr TagKey kCanonFileInfoKeys[] = {
    {0x0001, "ImageSerialNumber"sv}, // FileNumber, where newer cameras keep it
};

constexpr TagKey kCanonShotInfoKeys[] = {
    {0x000f, "FlashExposureComp"sv}, // FlashBias
};

// {MakerNikon}: the kCGImagePropertyMakerNikon… constants for the tags of Nikon's first and
// third maker-note formats, which number them alike, in the order of the constants.
// FlashExposureComp and CameraSerialNumber are left out: each fits two Exiv2 tags (0x0012
// and 0x0017, 0x001d and 0x00a0).
constexpr TagKey kNikonKeys[] = {
    {0x0002, "ISOSetting"sv}, // ISOSpeed, "ISO speed setting"
    {0x0003, "ColorMode"sv},
    {0x0004, "Quality"sv},
    {0x0005, "WhiteBalanceMode"sv}, // WhiteBalance
    {0x0006, "SharpenMode"sv},      // Sharpening, "image sharpening setting"
    {0x0007, "FocusMode"sv},        // Focus, "focus mode"
    {0x0008, "FlashSetting"sv},
    {0x000f, "ISOSelection"sv},
    {0x0080, "ImageAdjustment"sv},
    {0x0082, "LensAdapter"sv}, // AuxiliaryLens, "auxiliary lens (adapter)"
    {0x0083, "LensType"sv},
    {0x0084, "LensInfo"sv}, // Lens: focal lengths and apertures
    {0x0085, "FocusDistance"sv},
    {0x0086, "DigitalZoom"sv},
    {0x0089, "ShootingMode"sv},
    {0x00a7, "ShutterCount"sv},
};

struct GroupKeys {
    std::string_view group;
    std::span<const TagKey> keys;
};

constexpr GroupKeys kGroupKeys[] = {
    {"Image"sv, kImageKeys},
    {"Photo"sv, kPhotoKeys},
    {"GPSInfo"sv, kGpsKeys},
    {"Canon"sv, kCanonKeys},
    {"CanonCs"sv, kCanonCameraSettingsKeys},
    {"CanonSi"sv, kCanonShotInfoKeys},
    {"CanonFi"sv, kCanonFileInfoKeys},
    {"Nikon1"sv, kNikonKeys},
    {"Nikon3"sv, kNikonKeys},
};

struct DatasetKey {
    std::uint8_t dataset;
    std::string_view key;
};

// {IPTC}: the kCGImagePropertyIPTC… constants, by their dataset of the application record.
constexpr DatasetKey kIptcKeys[] = {
    {3, "ObjectTypeReference"sv},
    {4, "ObjectAttributeReference"sv},
    {5, "ObjectName"sv},
    {7, "EditStatus"sv},
    {8, "EditorialUpdate"sv},
    {10, "Urgency"sv},
    {12, "SubjectReference"sv},
    {15, "Category"sv},
    {20, "SupplementalCategory"sv},
    {22, "FixtureIdentifier"sv},
    {25, "Keywords"sv},
    {26, "ContentLocationCode"sv},
    {27, "ContentLocationName"sv},
    {30, "ReleaseDate"sv},
    {35, "ReleaseTime"sv},
    {37, "ExpirationDate"sv},
    {38, "ExpirationTime"sv},
    {40, "SpecialInstructions"sv},
    {42, "ActionAdvised"sv},
    {45, "ReferenceService"sv},
    {47, "ReferenceDate"sv},
    {50, "ReferenceNumber"sv},
    {55, "DateCreated"sv},
    {60, "TimeCreated"sv},
    {62, "DigitalCreationDate"sv},
    {63, "DigitalCreationTime"sv},
    {65, "OriginatingProgram"sv},
    {70, "ProgramVersion"sv},
    {75, "ObjectCycle"sv},
    {80, "Byline"sv},
    {85, "BylineTitle"sv},
    {90, "City"sv},
    {92, "SubLocation"sv},
    {95, "Province/State"sv},
    {100, "Country/PrimaryLocationCode"sv},
    {101, "Country/PrimaryLocationName"sv},
    {103, "OriginalTransmissionReference"sv},
    {105, "Headline"sv},
    {110, "Credit"sv},
    {115, "Source"sv},
    {116, "CopyrightNotice"sv},
    {118, "Contact"sv},
    {120, "Caption/Abstract"sv},
    {122, "Writer/Editor"sv},
    {130, "ImageType"sv},
    {131, "ImageOrientation"sv},
    {135, "LanguageIdentifier"sv},
};

} // namespace

std::optional<std::string_view> findServiceKey(std::string_view group, std::uint16_t tag) {
    for (const auto& table : kGroupKeys) {
        if (table.group != group) continue;
        for (const auto& entry : table.keys) {
            if (entry.tag == tag) return entry.key;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string_view> findIptcServiceKey(std::uint8_t dataset) {
    for (const auto& entry : kIptcKeys) {
        if (entry.dataset == dataset) return entry.key;
    }
    return std::nullopt;
}
