// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exif_tags.hpp"

#include <algorithm>

using namespace std::string_view_literals;

namespace {

using enum ValueShape;
using enum XmpShape;

constexpr ExifTagRef exifTag(std::uint16_t number) {
    return {ExifDirectory::exif, number};
}
constexpr ExifTagRef gpsTag(std::uint16_t number) {
    return {ExifDirectory::gps, number};
}

// The service's keys are the strings of its kCGImageProperty… constants: kCGImagePropertyTIFF…
// in {TIFF}, kCGImagePropertyExif… in {Exif}, kCGImagePropertyGPS… in {GPS} and
// kCGImagePropertyDNG… in {DNG}. Most equal Exiv2's tag names; a row whose key equals it
// records that the key is the service's own. The interoperability IFD has none.
//
// XMP names: the tiff:, exif:, xmp:, dc: and photoshop: properties of Adobe's XMP standard
// (their places in the listing follow its schema tables), then the Exif 2.3 and later tags
// with their exifEX: names (CIPA DC-010 and DC-X010). StandardOutputSensitivity is CIPA's
// spelling: Exiv2's own XMP tables write it with a hyphen, a known typo.

constexpr ExifTagRow kTiffRows[] = {
    tagRow(kTiffTagImageWidth).asXmp(101, "tiff:ImageWidth"sv),
    tagRow(kTiffTagImageLength).asXmp(102, "tiff:ImageLength"sv),
    tagRow(kTiffTagBitsPerSample).asXmp(103, "tiff:BitsPerSample"sv, seq, XmpValue::items),
    tagRow(kTiffTagCompression).withKey("Compression"sv).asXmp(104, "tiff:Compression"sv),
    tagRow(kTiffTagPhotometricInterpretation)
        .withKey("PhotometricInterpretation"sv)
        .asXmp(105, "tiff:PhotometricInterpretation"sv),
    tagRow(0x010d).withKey("DocumentName"sv),
    tagRow(kTiffTagImageDescription).withKey("ImageDescription"sv).asXmp(120, "dc:description"sv, langAlt),
    tagRow(kTiffTagMake).withKey(kCGImagePropertyTIFFMake).asXmp(121, "tiff:Make"sv),
    tagRow(kTiffTagModel).withKey(kCGImagePropertyTIFFModel).asXmp(122, "tiff:Model"sv),
    tagRow(kTiffTagStripOffsets).leftOut(),
    tagRow(kTiffTagOrientation).withKey(kCGImagePropertyTIFFOrientation).asXmp(106, "tiff:Orientation"sv),
    tagRow(kTiffTagSamplesPerPixel).asXmp(107, "tiff:SamplesPerPixel"sv),
    tagRow(kTiffTagStripByteCounts).leftOut(),
    tagRow(kTiffTagXResolution).withKey(kCGImagePropertyTIFFXResolution).asXmp(111, "tiff:XResolution"sv),
    tagRow(kTiffTagYResolution).withKey(kCGImagePropertyTIFFYResolution).asXmp(112, "tiff:YResolution"sv),
    tagRow(0x011c).asXmp(108, "tiff:PlanarConfiguration"sv),
    tagRow(0x011e).withKey("XPosition"sv),
    tagRow(0x011f).withKey("YPosition"sv),
    tagRow(kTiffTagResolutionUnit).withKey(kCGImagePropertyTIFFResolutionUnit).asXmp(113, "tiff:ResolutionUnit"sv),
    tagRow(0x012d).withKey("TransferFunction"sv).asXmp(114, "tiff:TransferFunction"sv, seq, XmpValue::items),
    tagRow(0x0131).withKey("Software"sv).asXmp(123, "tiff:Software"sv),
    tagRow(0x0132)
        .withKey("DateTime"sv)
        .asXmp(119, "xmp:ModifyDate"sv, text, XmpValue::date, exifTag(kExifTagSubsecTime)),
    tagRow(0x013b).withKey("Artist"sv).asXmp(124, "dc:creator"sv, seq),
    tagRow(0x013c).withKey("HostComputer"sv),
    tagRow(0x013e).withKey("WhitePoint"sv).asXmp(115, "tiff:WhitePoint"sv, seq, XmpValue::items),
    tagRow(0x013f).withKey("PrimaryChromaticities"sv).asXmp(116, "tiff:PrimaryChromaticities"sv, seq, XmpValue::items),
    tagRow(0x0142).withKey("TileWidth"sv),
    tagRow(0x0143).withKey("TileLength"sv),
    tagRow(kTiffTagTileOffsets).leftOut(),
    tagRow(kTiffTagTileByteCounts).leftOut(),
    tagRow(kTiffTagSubIfds).leftOut(),
    tagRow(kTiffTagJpegInterchangeFormat).leftOut(),
    tagRow(kTiffTagJpegInterchangeFormatLength).leftOut(),
    tagRow(0x0211).asXmp(117, "tiff:YCbCrCoefficients"sv, seq, XmpValue::items),
    tagRow(0x0212).asXmp(109, "tiff:YCbCrSubSampling"sv, seq, XmpValue::items),
    tagRow(0x0213).asXmp(110, "tiff:YCbCrPositioning"sv),
    tagRow(0x0214).asXmp(118, "tiff:ReferenceBlackWhite"sv, seq, XmpValue::items),
    tagRow(kTiffTagXmlPacket).leftOut(),
    // Microsoft's Rating and RatingPercent hold one value; Exiv2's table gives no count.
    tagRow(0x4746).shapedAs(single).asXmp(125, "xmp:Rating"sv),
    tagRow(0x4749).shapedAs(single),
    tagRow(0x8298).withKey("Copyright"sv).asXmp(126, "dc:rights"sv, langAlt),
    tagRow(kTiffTagIptc).leftOut(),
    tagRow(kTiffTagImageResources).leftOut(),
    tagRow(kTiffTagExifIfd).leftOut(),
    tagRow(kTiffTagIccProfile).leftOut(),
    tagRow(kTiffTagGpsIfd).leftOut(),
    tagRow(0x9c9b).shapedAs(windowsText), // XPTitle
    tagRow(0x9c9c).shapedAs(windowsText), // XPComment
    tagRow(0x9c9d).shapedAs(windowsText), // XPAuthor
    tagRow(0x9c9e).shapedAs(windowsText), // XPKeywords
    tagRow(0x9c9f).shapedAs(windowsText), // XPSubject
};

constexpr ExifTagRow kExifRows[] = {
    tagRow(0x829a).withKey("ExposureTime"sv).asXmp(212, "exif:ExposureTime"sv),
    tagRow(0x829d).withKey("FNumber"sv).asXmp(213, "exif:FNumber"sv),
    tagRow(0x8822).withKey("ExposureProgram"sv).asXmp(214, "exif:ExposureProgram"sv),
    tagRow(0x8824).withKey("SpectralSensitivity"sv).asXmp(215, "exif:SpectralSensitivity"sv),
    tagRow(0x8827)
        .withKey("ISOSpeedRatings"sv)
        .asXmp(216, "exif:ISOSpeedRatings"sv, seq, XmpValue::items)
        .alsoAsXmp(401, "exifEX:PhotographicSensitivity"sv),
    tagRow(0x8828).withKey("OECF"sv).asXmp(217, "exif:OECF"sv, structure, XmpValue::oecf),
    tagRow(0x8830).withKey("SensitivityType"sv).asXmp(402, "exifEX:SensitivityType"sv),
    tagRow(0x8831).withKey("StandardOutputSensitivity"sv).asXmp(403, "exifEX:StandardOutputSensitivity"sv),
    tagRow(0x8832).withKey("RecommendedExposureIndex"sv).asXmp(404, "exifEX:RecommendedExposureIndex"sv),
    tagRow(0x8833).withKey("ISOSpeed"sv).asXmp(405, "exifEX:ISOSpeed"sv),
    tagRow(0x8834).withKey("ISOSpeedLatitudeyyy"sv).asXmp(406, "exifEX:ISOSpeedLatitudeyyy"sv),
    tagRow(0x8835).withKey("ISOSpeedLatitudezzz"sv).asXmp(407, "exifEX:ISOSpeedLatitudezzz"sv),
    tagRow(0x9000).withKey("ExifVersion"sv).shapedAs(version).asXmp(201, "exif:ExifVersion"sv, text, XmpValue::version),
    tagRow(kExifTagDateTimeOriginal)
        .withKey("DateTimeOriginal"sv)
        .asXmp(210, "photoshop:DateCreated"sv, text, XmpValue::date, exifTag(kExifTagSubsecTimeOriginal)),
    tagRow(kExifTagDateTimeDigitized)
        .withKey("DateTimeDigitized"sv)
        .asXmp(211, "xmp:CreateDate"sv, text, XmpValue::date, exifTag(kExifTagSubsecTimeDigitized)),
    tagRow(0x9010).withKey("OffsetTime"sv).asXmp(408, "exifEX:OffsetTime"sv),
    tagRow(0x9011).withKey("OffsetTimeOriginal"sv).asXmp(409, "exifEX:OffsetTimeOriginal"sv),
    tagRow(0x9012).withKey("OffsetTimeDigitized"sv).asXmp(410, "exifEX:OffsetTimeDigitized"sv),
    tagRow(0x9101)
        .withKey("ComponentsConfiguration"sv)
        .shapedAs(byteCodes)
        .asXmp(204, "exif:ComponentsConfiguration"sv, seq, XmpValue::items),
    tagRow(0x9102).withKey("CompressedBitsPerPixel"sv).asXmp(205, "exif:CompressedBitsPerPixel"sv),
    tagRow(0x9201).withKey("ShutterSpeedValue"sv).asXmp(218, "exif:ShutterSpeedValue"sv),
    tagRow(0x9202).withKey("ApertureValue"sv).asXmp(219, "exif:ApertureValue"sv),
    tagRow(0x9203).withKey("BrightnessValue"sv).asXmp(220, "exif:BrightnessValue"sv),
    tagRow(0x9204).withKey("ExposureBiasValue"sv).asXmp(221, "exif:ExposureBiasValue"sv),
    tagRow(0x9205).withKey("MaxApertureValue"sv).asXmp(222, "exif:MaxApertureValue"sv),
    tagRow(0x9206).withKey("SubjectDistance"sv).asXmp(223, "exif:SubjectDistance"sv),
    tagRow(0x9207).withKey("MeteringMode"sv).asXmp(224, "exif:MeteringMode"sv),
    tagRow(0x9208).withKey("LightSource"sv).asXmp(225, "exif:LightSource"sv),
    tagRow(0x9209).withKey("Flash"sv).asXmp(226, "exif:Flash"sv, structure, XmpValue::flash),
    tagRow(0x920a).withKey("FocalLength"sv).asXmp(227, "exif:FocalLength"sv),
    tagRow(0x9214).withKey("SubjectArea"sv).asXmp(228, "exif:SubjectArea"sv, seq, XmpValue::items),
    tagRow(kTiffTagMakerNote).withKey("MakerNote"sv).leftOut(),
    tagRow(0x9286)
        .withKey("UserComment"sv)
        .shapedAs(characterCodeText)
        .asXmp(208, "exif:UserComment"sv, langAlt, XmpValue::characterCodeText),
    tagRow(kExifTagSubsecTime).withKey("SubsecTime"sv),
    tagRow(kExifTagSubsecTimeOriginal).withKey("SubsecTimeOriginal"sv),
    tagRow(kExifTagSubsecTimeDigitized).withKey("SubsecTimeDigitized"sv),
    tagRow(0xa000).withKey("FlashPixVersion"sv).shapedAs(version).asXmp(202, "exif:FlashpixVersion"sv, text, XmpValue::version),
    tagRow(0xa001).withKey("ColorSpace"sv).asXmp(203, "exif:ColorSpace"sv),
    tagRow(kExifTagPixelXDimension).withKey(kCGImagePropertyExifPixelXDimension).asXmp(206, "exif:PixelXDimension"sv),
    tagRow(kExifTagPixelYDimension).withKey(kCGImagePropertyExifPixelYDimension).asXmp(207, "exif:PixelYDimension"sv),
    tagRow(0xa004).withKey("RelatedSoundFile"sv).asXmp(209, "exif:RelatedSoundFile"sv),
    tagRow(kTiffTagInteroperabilityIfd).leftOut(),
    tagRow(0xa20b).withKey("FlashEnergy"sv).asXmp(229, "exif:FlashEnergy"sv),
    tagRow(0xa20c)
        .withKey("SpatialFrequencyResponse"sv)
        .asXmp(230, "exif:SpatialFrequencyResponse"sv, structure, XmpValue::spatialFrequency),
    tagRow(0xa20e).withKey("FocalPlaneXResolution"sv).asXmp(231, "exif:FocalPlaneXResolution"sv),
    tagRow(0xa20f).withKey("FocalPlaneYResolution"sv).asXmp(232, "exif:FocalPlaneYResolution"sv),
    tagRow(0xa210).withKey("FocalPlaneResolutionUnit"sv).asXmp(233, "exif:FocalPlaneResolutionUnit"sv),
    tagRow(0xa214).withKey("SubjectLocation"sv).asXmp(234, "exif:SubjectLocation"sv, seq, XmpValue::items),
    tagRow(0xa215).withKey("ExposureIndex"sv).asXmp(235, "exif:ExposureIndex"sv),
    tagRow(0xa217).withKey("SensingMethod"sv).asXmp(236, "exif:SensingMethod"sv),
    tagRow(0xa300).withKey("FileSource"sv).shapedAs(byteCodes).asXmp(237, "exif:FileSource"sv),
    tagRow(0xa301).withKey("SceneType"sv).shapedAs(byteCodes).asXmp(238, "exif:SceneType"sv),
    tagRow(0xa302)
        .withKey("CFAPattern"sv)
        .shapedAs(byteCodes)
        .asXmp(239, "exif:CFAPattern"sv, structure, XmpValue::cfaPattern),
    tagRow(0xa401).withKey("CustomRendered"sv).asXmp(240, "exif:CustomRendered"sv),
    tagRow(0xa402).withKey("ExposureMode"sv).asXmp(241, "exif:ExposureMode"sv),
    tagRow(0xa403).withKey("WhiteBalance"sv).asXmp(242, "exif:WhiteBalance"sv),
    tagRow(0xa404).withKey("DigitalZoomRatio"sv).asXmp(243, "exif:DigitalZoomRatio"sv),
    tagRow(0xa405).withKey("FocalLenIn35mmFilm"sv).asXmp(244, "exif:FocalLengthIn35mmFilm"sv),
    tagRow(0xa406).withKey("SceneCaptureType"sv).asXmp(245, "exif:SceneCaptureType"sv),
    tagRow(0xa407).withKey("GainControl"sv).asXmp(246, "exif:GainControl"sv),
    tagRow(0xa408).withKey("Contrast"sv).asXmp(247, "exif:Contrast"sv),
    tagRow(0xa409).withKey("Saturation"sv).asXmp(248, "exif:Saturation"sv),
    tagRow(0xa40a).withKey("Sharpness"sv).asXmp(249, "exif:Sharpness"sv),
    tagRow(0xa40b)
        .withKey("DeviceSettingDescription"sv)
        .asXmp(250, "exif:DeviceSettingDescription"sv, structure, XmpValue::deviceSettings),
    tagRow(0xa40c).withKey("SubjectDistRange"sv).asXmp(251, "exif:SubjectDistanceRange"sv),
    tagRow(0xa420).withKey("ImageUniqueID"sv).asXmp(252, "exif:ImageUniqueID"sv),
    tagRow(0xa430).withKey("CameraOwnerName"sv).asXmp(411, "exifEX:CameraOwnerName"sv),
    tagRow(0xa431).withKey("BodySerialNumber"sv).asXmp(412, "exifEX:BodySerialNumber"sv),
    tagRow(0xa432).withKey("LensSpecification"sv).asXmp(413, "exifEX:LensSpecification"sv, seq, XmpValue::items),
    tagRow(0xa433).withKey("LensMake"sv).asXmp(414, "exifEX:LensMake"sv),
    tagRow(0xa434).withKey("LensModel"sv).asXmp(415, "exifEX:LensModel"sv),
    tagRow(0xa435).withKey("LensSerialNumber"sv).asXmp(416, "exifEX:LensSerialNumber"sv),
    tagRow(0xa460).withKey("CompositeImage"sv).asXmp(417, "exifEX:CompositeImage"sv),
    tagRow(0xa461)
        .withKey("SourceImageNumberOfCompositeImage"sv)
        .asXmp(418, "exifEX:SourceImageNumberOfCompositeImage"sv, seq, XmpValue::items),
    tagRow(0xa462)
        .withKey("SourceExposureTimesOfCompositeImage"sv)
        .asXmp(419, "exifEX:SourceExposureTimesOfCompositeImage"sv),
    tagRow(0xa500).withKey("Gamma"sv).asXmp(420, "exifEX:Gamma"sv),
};

// The constant for 0x1e is spelt "…GPSDifferental", its string "Differential".
constexpr ExifTagRow kGpsRows[] = {
    tagRow(0x0000).withKey("GPSVersion"sv).asXmp(301, "exif:GPSVersionID"sv, text, XmpValue::gpsVersion),
    tagRow(kGpsTagLatitudeRef).withKey(kCGImagePropertyGPSLatitudeRef),
    tagRow(0x0002)
        .withKey(kCGImagePropertyGPSLatitude)
        .shapedAs(degrees)
        .asXmp(302, "exif:GPSLatitude"sv, text, XmpValue::gpsCoordinate, gpsTag(kGpsTagLatitudeRef)),
    tagRow(kGpsTagLongitudeRef).withKey(kCGImagePropertyGPSLongitudeRef),
    tagRow(0x0004)
        .withKey(kCGImagePropertyGPSLongitude)
        .shapedAs(degrees)
        .asXmp(303, "exif:GPSLongitude"sv, text, XmpValue::gpsCoordinate, gpsTag(kGpsTagLongitudeRef)),
    tagRow(0x0005).withKey("AltitudeRef"sv).asXmp(304, "exif:GPSAltitudeRef"sv),
    tagRow(0x0006).withKey("Altitude"sv).asXmp(305, "exif:GPSAltitude"sv),
    tagRow(0x0007)
        .withKey("TimeStamp"sv)
        .shapedAs(timeOfDay)
        .asXmp(306, "exif:GPSTimeStamp"sv, text, XmpValue::gpsTimeStamp, gpsTag(kGpsTagDateStamp)),
    tagRow(0x0008).withKey("Satellites"sv).asXmp(307, "exif:GPSSatellites"sv),
    tagRow(0x0009).withKey("Status"sv).asXmp(308, "exif:GPSStatus"sv),
    tagRow(0x000a).withKey("MeasureMode"sv).asXmp(309, "exif:GPSMeasureMode"sv),
    tagRow(0x000b).withKey("DOP"sv).asXmp(310, "exif:GPSDOP"sv),
    tagRow(0x000c).withKey("SpeedRef"sv).asXmp(311, "exif:GPSSpeedRef"sv),
    tagRow(0x000d).withKey("Speed"sv).asXmp(312, "exif:GPSSpeed"sv),
    tagRow(0x000e).withKey("TrackRef"sv).asXmp(313, "exif:GPSTrackRef"sv),
    tagRow(0x000f).withKey("Track"sv).asXmp(314, "exif:GPSTrack"sv),
    tagRow(0x0010).withKey("ImgDirectionRef"sv).asXmp(315, "exif:GPSImgDirectionRef"sv),
    tagRow(0x0011).withKey("ImgDirection"sv).asXmp(316, "exif:GPSImgDirection"sv),
    tagRow(0x0012).withKey("MapDatum"sv).asXmp(317, "exif:GPSMapDatum"sv),
    tagRow(kGpsTagDestLatitudeRef).withKey("DestLatitudeRef"sv),
    tagRow(0x0014)
        .withKey("DestLatitude"sv)
        .shapedAs(degrees)
        .asXmp(318, "exif:GPSDestLatitude"sv, text, XmpValue::gpsCoordinate, gpsTag(kGpsTagDestLatitudeRef)),
    tagRow(kGpsTagDestLongitudeRef).withKey("DestLongitudeRef"sv),
    tagRow(0x0016)
        .withKey("DestLongitude"sv)
        .shapedAs(degrees)
        .asXmp(319, "exif:GPSDestLongitude"sv, text, XmpValue::gpsCoordinate, gpsTag(kGpsTagDestLongitudeRef)),
    tagRow(0x0017).withKey("DestBearingRef"sv).asXmp(320, "exif:GPSDestBearingRef"sv),
    tagRow(0x0018).withKey("DestBearing"sv).asXmp(321, "exif:GPSDestBearing"sv),
    tagRow(0x0019).withKey("DestDistanceRef"sv).asXmp(322, "exif:GPSDestDistanceRef"sv),
    tagRow(0x001a).withKey("DestDistance"sv).asXmp(323, "exif:GPSDestDistance"sv),
    tagRow(0x001b)
        .withKey("ProcessingMethod"sv)
        .shapedAs(characterCodeText)
        .asXmp(324, "exif:GPSProcessingMethod"sv, text, XmpValue::characterCodeText),
    tagRow(0x001c)
        .withKey("AreaInformation"sv)
        .shapedAs(characterCodeText)
        .asXmp(325, "exif:GPSAreaInformation"sv, text, XmpValue::characterCodeText),
    tagRow(kGpsTagDateStamp).withKey("DateStamp"sv),
    tagRow(0x001e).withKey("Differential"sv).asXmp(326, "exif:GPSDifferential"sv),
    tagRow(0x001f).withKey("HPositioningError"sv),
};

constexpr ExifTagRow kInteroperabilityRows[] = {
    tagRow(0x0001).asXmp(421, "exifEX:InteroperabilityIndex"sv),
    tagRow(0x0002).shapedAs(version), // InteroperabilityVersion
};

// {DNG}: the kCGImagePropertyDNG… constants that name a tag. Text that Exiv2 declares as
// bytes: the DNG tags whose text is UTF-8 stored as BYTE or ASCII.
constexpr ExifTagRow kDngRows[] = {
    tagRow(0xc612).withKey("DNGVersion"sv),
    tagRow(0xc613).withKey("DNGBackwardVersion"sv),
    tagRow(0xc614).withKey("UniqueCameraModel"sv),
    tagRow(0xc615).withKey("LocalizedCameraModel"sv).shapedAs(storedText),
    tagRow(0xc616).withKey("CFAPlaneColor"sv),
    tagRow(0xc617).withKey("CFALayout"sv),
    tagRow(0xc618).withKey("LinearizationTable"sv),
    tagRow(0xc619).withKey("BlackLevelRepeatDim"sv),
    tagRow(0xc61a).withKey("BlackLevel"sv),
    tagRow(0xc61b).withKey("BlackLevelDeltaH"sv),
    tagRow(0xc61c).withKey("BlackLevelDeltaV"sv),
    tagRow(0xc61d).withKey("WhiteLevel"sv),
    tagRow(0xc61e).withKey("DefaultScale"sv),
    tagRow(kTiffTagDefaultCropOrigin).withKey("DefaultCropOrigin"sv),
    tagRow(kTiffTagDefaultCropSize).withKey("DefaultCropSize"sv),
    tagRow(0xc621).withKey("ColorMatrix1"sv),
    tagRow(0xc622).withKey("ColorMatrix2"sv),
    tagRow(0xc623).withKey("CameraCalibration1"sv),
    tagRow(0xc624).withKey("CameraCalibration2"sv),
    tagRow(0xc625).withKey("ReductionMatrix1"sv),
    tagRow(0xc626).withKey("ReductionMatrix2"sv),
    tagRow(0xc627).withKey("AnalogBalance"sv),
    tagRow(0xc628).withKey("AsShotNeutral"sv),
    tagRow(0xc629).withKey("AsShotWhiteXY"sv),
    tagRow(0xc62a).withKey("BaselineExposure"sv),
    tagRow(0xc62b).withKey("BaselineNoise"sv),
    tagRow(0xc62c).withKey("BaselineSharpness"sv),
    tagRow(0xc62d).withKey("BayerGreenSplit"sv),
    tagRow(0xc62e).withKey("LinearResponseLimit"sv),
    tagRow(0xc62f).withKey("CameraSerialNumber"sv),
    tagRow(0xc630).withKey("LensInfo"sv),
    tagRow(0xc631).withKey("ChromaBlurRadius"sv),
    tagRow(0xc632).withKey("AntiAliasStrength"sv),
    tagRow(0xc633).withKey("ShadowScale"sv),
    // A maker's private block (often the original maker note), declared BYTE.
    tagRow(kTiffTagDngPrivateData).withKey("DNGPrivateData"sv).shapedAs(bytes),
    tagRow(0xc635).withKey("MakerNoteSafety"sv),
    tagRow(0xc65a).withKey("CalibrationIlluminant1"sv),
    tagRow(0xc65b).withKey("CalibrationIlluminant2"sv),
    tagRow(0xc65c).withKey("BestQualityScale"sv),
    tagRow(0xc65d).withKey("DNGRawDataUniqueID"sv),
    tagRow(0xc68b).withKey("OriginalRawFileName"sv).shapedAs(storedText),
    tagRow(0xc68c).withKey("OriginalRawFileData"sv),
    tagRow(0xc68d).withKey("ActiveArea"sv),
    tagRow(0xc68e).withKey("MaskedAreas"sv),
    tagRow(0xc68f).withKey("AsShotICCProfile"sv),
    tagRow(0xc690).withKey("AsShotPreProfileMatrix"sv),
    tagRow(0xc691).withKey("CurrentICCProfile"sv),
    tagRow(0xc692).withKey("CurrentPreProfileMatrix"sv),
    tagRow(0xc6bf).withKey("ColorimetricReference"sv),
    tagRow(0xc6f3).withKey("CameraCalibrationSignature"sv).shapedAs(storedText),
    tagRow(0xc6f4).withKey("ProfileCalibrationSignature"sv).shapedAs(storedText),
    tagRow(0xc6f5).withKey("ExtraCameraProfiles"sv),
    tagRow(0xc6f6).withKey("AsShotProfileName"sv).shapedAs(storedText),
    tagRow(0xc6f7).withKey("NoiseReductionApplied"sv),
    tagRow(0xc6f8).withKey("DNGProfileName"sv).shapedAs(storedText),
    tagRow(0xc6f9).withKey("ProfileHueSatMapDims"sv),
    tagRow(0xc6fa).withKey("ProfileHueSatMapData1"sv),
    tagRow(0xc6fb).withKey("ProfileHueSatMapData2"sv),
    tagRow(0xc6fc).withKey("ProfileToneCurve"sv),
    tagRow(0xc6fd).withKey("ProfileEmbedPolicy"sv),
    tagRow(0xc6fe).withKey("ProfileCopyright"sv).shapedAs(storedText),
    tagRow(0xc714).withKey("ForwardMatrix1"sv),
    tagRow(0xc715).withKey("ForwardMatrix2"sv),
    tagRow(0xc716).withKey("PreviewApplicationName"sv).shapedAs(storedText),
    tagRow(0xc717).withKey("PreviewApplicationVersion"sv).shapedAs(storedText),
    tagRow(0xc718).withKey("PreviewSettingsName"sv).shapedAs(storedText),
    tagRow(0xc719).withKey("PreviewSettingsDigest"sv),
    tagRow(0xc71a).withKey("PreviewColorSpace"sv),
    tagRow(0xc71b).withKey("PreviewDateTime"sv),
    tagRow(0xc71c).withKey("RawImageDigest"sv),
    tagRow(0xc71d).withKey("OriginalRawFileDigest"sv),
    tagRow(0xc71e).withKey("SubTileBlockSize"sv),
    tagRow(0xc71f).withKey("RowInterleaveFactor"sv),
    tagRow(0xc725).withKey("ProfileLookTableDims"sv),
    tagRow(0xc726).withKey("ProfileLookTableData"sv),
    tagRow(0xc740).withKey("OpcodeList1"sv),
    tagRow(0xc741).withKey("DNGOpcodeList2"sv),
    tagRow(0xc74e).withKey("DNGOpcodeList3"sv),
    tagRow(0xc761).withKey("NoiseProfile"sv),
    tagRow(0xc791).withKey("OriginalDefaultFinalSize"sv),
    tagRow(0xc792).withKey("OriginalBestQualityFinalSize"sv),
    tagRow(0xc793).withKey("OriginalDefaultCropSize"sv),
    tagRow(0xc7a3).withKey("ProfileHueSatMapEncoding"sv),
    tagRow(0xc7a4).withKey("ProfileLookTableEncoding"sv),
    tagRow(0xc7a5).withKey("BaselineExposureOffset"sv),
    tagRow(0xc7a6).withKey("DefaultBlackRender"sv),
    tagRow(0xc7a7).withKey("NewRawImageDigest"sv),
    tagRow(0xc7a8).withKey("RawToPreviewGain"sv),
    tagRow(0xc7b5).withKey("DefaultUserCrop"sv),
};

struct DirectoryRows {
    ExifDirectory directory;
    std::span<const ExifTagRow> rows;
};

constexpr DirectoryRows kDirectoryRows[] = {
    {ExifDirectory::tiff, kTiffRows},
    {ExifDirectory::exif, kExifRows},
    {ExifDirectory::gps, kGpsRows},
    {ExifDirectory::interoperability, kInteroperabilityRows},
    {ExifDirectory::dng, kDngRows},
};

constexpr std::span<const ExifTagRow> rowsOf(ExifDirectory directory) {
    for (const auto& entry : kDirectoryRows) {
        if (entry.directory == directory) return entry.rows;
    }
    return {};
}

constexpr const ExifTagRow* findRow(std::span<const ExifTagRow> rows, std::uint16_t number) {
    const auto at = std::lower_bound(rows.begin(), rows.end(), number,
                                     [](const ExifTagRow& row, std::uint16_t n) { return row.number < n; });
    return at != rows.end() && at->number == number ? &*at : nullptr;
}

constexpr bool isSortedAndUnique(std::span<const ExifTagRow> rows) {
    return std::adjacent_find(rows.begin(), rows.end(), [](const ExifTagRow& a, const ExifTagRow& b) {
               return a.number >= b.number;
           }) == rows.end();
}

// ---- Maker notes ---------------------------------------------------------------------------
//
// The maker-note tags whose facts are the service's or ours, by Exiv2's group. Keys: the
// strings of the service's kCGImagePropertyMakerCanon… and kCGImagePropertyMakerNikon…
// constants, each on the Exiv2 tag of the same meaning. Text: the tags that cameras fill with
// text though Exiv2 declares them undefined (a maker-note version of four ASCII digits, a
// serial number, a place name), read as text where the bytes are printable then NULs, so that
// bytes that are no text stay byte data.

constexpr ExifTagRow kCanonRows[] = {
    tagRow(0x0007).withKey("Firmware"sv),           // FirmwareVersion
    tagRow(0x0008).withKey("ImageSerialNumber"sv),  // FileNumber
    tagRow(0x0009).withKey("OwnerName"sv),          // Exiv2's name already
    tagRow(0x000c).withKey("CameraSerialNumber"sv), // SerialNumber, "camera serial number"
    tagRow(0x0095).withKey("LensModel"sv),          // Exiv2's name already
    tagRow(0x009a).withKey("AspectRatioInfo"sv),    // AspectInfo
};

constexpr ExifTagRow kCanonCameraSettingsRows[] = {
    tagRow(0x0005).withKey("ContinuousDrive"sv), // DriveMode, "drive mode setting"
};

constexpr ExifTagRow kCanonFileInfoRows[] = {
    tagRow(0x0001).withKey("ImageSerialNumber"sv), // FileNumber, where newer cameras keep it
};

constexpr ExifTagRow kCanonShotInfoRows[] = {
    tagRow(0x000f).withKey("FlashExposureComp"sv), // FlashBias
};

// Nikon's first and third maker-note formats number their tags alike (the first has fewer).
// FlashExposureComp and
// CameraSerialNumber have no row: each fits two Exiv2 tags (0x0012 and 0x0017, 0x001d and
// 0x00a0).
constexpr ExifTagRow kNikonRows[] = {
    tagRow(0x0001).shapedAs(storedText),       // Version, "0210"
    tagRow(0x0002).withKey("ISOSetting"sv),    // ISOSpeed, "ISO speed setting"
    tagRow(0x0003).withKey("ColorMode"sv),
    tagRow(0x0004).withKey("Quality"sv),
    tagRow(0x0005).withKey("WhiteBalanceMode"sv), // WhiteBalance
    tagRow(0x0006).withKey("SharpenMode"sv),      // Sharpening, "image sharpening setting"
    tagRow(0x0007).withKey("FocusMode"sv),        // Focus, "focus mode"
    tagRow(0x0008).withKey("FlashSetting"sv),
    tagRow(0x000f).withKey("ISOSelection"sv),
    tagRow(0x0080).withKey("ImageAdjustment"sv),
    tagRow(0x0082).withKey("LensAdapter"sv), // AuxiliaryLens, "auxiliary lens (adapter)"
    tagRow(0x0083).withKey("LensType"sv),
    tagRow(0x0084).withKey("LensInfo"sv), // Lens: focal lengths and apertures
    tagRow(0x0085).withKey("FocusDistance"sv),
    tagRow(0x0086).withKey("DigitalZoom"sv),
    tagRow(0x0089).withKey("ShootingMode"sv),
    tagRow(0x00a7).withKey("ShutterCount"sv),
};

// The binary records of Nikon's and Olympus's notes, and Fujifilm's and Minolta's notes, open
// with the version of their layout: four ASCII digits ("0100"), or Minolta's "MLT0".
constexpr ExifTagRow kVersionFirstRows[] = {
    tagRow(0x0000).shapedAs(storedText), // Version
};

constexpr ExifTagRow kFujifilmRows[] = {
    tagRow(0x0000).shapedAs(storedText), // Version, "0130"
    // Where the raw data of a RAF's FujiIFD lies.
    tagRow(0xf007).leftOut(), // StripOffsets
    tagRow(0xf008).leftOut(), // StripByteCounts
};

// Coefficients that cameras store as SHORT though they are signed, where Exiv2's tables
// declare them unsigned: Olympus's colour matrices hold negative values.
constexpr ExifTagRow kOlympusRows[] = {
    tagRow(0x1011).shapedAs(signedShorts), // ColorMatrix
};

constexpr ExifTagRow kOlympusImageProcessingRows[] = {
    tagRow(0x0000).shapedAs(storedText),   // ImageProcessingVersion
    tagRow(0x0200).shapedAs(signedShorts), // ColorMatrix
};

constexpr ExifTagRow kPanasonicRows[] = {
    tagRow(0x0002).shapedAs(storedText), // FirmwareVersion, where it is text
    tagRow(0x0025).shapedAs(storedText), // InternalSerialNumber
    tagRow(0x0026).shapedAs(storedText), // ExifVersion
    tagRow(0x0065).shapedAs(storedText), // Title
    tagRow(0x0066).shapedAs(storedText), // BabyName
    tagRow(0x0067).shapedAs(storedText), // Location
    tagRow(0x0069).shapedAs(storedText), // Country
    tagRow(0x006b).shapedAs(storedText), // State
    tagRow(0x006d).shapedAs(storedText), // City
    tagRow(0x006f).shapedAs(storedText), // Landmark
    tagRow(0x0080).shapedAs(storedText), // City2
    tagRow(0x8000).shapedAs(storedText), // MakerNoteVersion
};

constexpr ExifTagRow kSamsungRows[] = {
    tagRow(0x0001).shapedAs(storedText), // Version, "0100"
};

// IFD0 of a Panasonic RW2, which Exiv2 reads with a tag table of its own.
constexpr ExifTagRow kPanasonicRawRows[] = {
    tagRow(0x0001).shapedAs(storedText), // Version
    tagRow(kTiffTagStripOffsets).leftOut(),
    tagRow(kTiffTagStripByteCounts).leftOut(),
    tagRow(kTiffTagExifIfd).leftOut(),
    tagRow(kTiffTagGpsIfd).leftOut(),
};

constexpr ExifGroupRows kGroupRows[] = {
    {"Canon"sv, kCanonRows},
    {"CanonCs"sv, kCanonCameraSettingsRows},
    {"CanonFi"sv, kCanonFileInfoRows},
    {"CanonSi"sv, kCanonShotInfoRows},
    {"Fujifilm"sv, kFujifilmRows},
    {"Minolta"sv, kVersionFirstRows},
    {"SonyMinolta"sv, kVersionFirstRows},
    {"Nikon1"sv, kNikonRows},
    {"Nikon3"sv, kNikonRows},
    {"NikonAf2"sv, kVersionFirstRows},
    {"NikonAf22"sv, kVersionFirstRows},
    {"NikonCb1"sv, kVersionFirstRows},
    {"NikonCb2"sv, kVersionFirstRows},
    {"NikonCb2a"sv, kVersionFirstRows},
    {"NikonCb2b"sv, kVersionFirstRows},
    {"NikonCb3"sv, kVersionFirstRows},
    {"NikonCb4"sv, kVersionFirstRows},
    {"NikonFi"sv, kVersionFirstRows},
    {"NikonFl1"sv, kVersionFirstRows},
    {"NikonFl2"sv, kVersionFirstRows},
    {"NikonFl3"sv, kVersionFirstRows},
    {"NikonLd1"sv, kVersionFirstRows},
    {"NikonLd2"sv, kVersionFirstRows},
    {"NikonLd3"sv, kVersionFirstRows},
    {"NikonLd4"sv, kVersionFirstRows},
    {"NikonMe"sv, kVersionFirstRows},
    {"NikonPc"sv, kVersionFirstRows},
    {"NikonVr"sv, kVersionFirstRows},
    {"Olympus"sv, kOlympusRows},
    {"Olympus2"sv, kOlympusRows},
    {"OlympusCs"sv, kVersionFirstRows},
    {"OlympusEq"sv, kVersionFirstRows},
    {"OlympusFi"sv, kVersionFirstRows},
    {"OlympusIp"sv, kOlympusImageProcessingRows},
    {"OlympusRd"sv, kVersionFirstRows},
    {"OlympusRd2"sv, kVersionFirstRows},
    {"OlympusRi"sv, kVersionFirstRows},
    {"Panasonic"sv, kPanasonicRows},
    {"PanasonicRaw"sv, kPanasonicRawRows},
    {"Samsung2"sv, kSamsungRows},
};

// ---- Exiv2's groups --------------------------------------------------------------------------

constexpr ExifDirectoryGroup kDirectoryGroups[] = {
    {ExifDirectory::tiff, "Image", TiffDirectoryKind::chain, kCGImagePropertyTIFFDictionary},
    {ExifDirectory::exif, "Photo", TiffDirectoryKind::exif, kCGImagePropertyExifDictionary},
    {ExifDirectory::gps, "GPSInfo", TiffDirectoryKind::gps, kCGImagePropertyGPSDictionary},
    {ExifDirectory::interoperability, "Iop", TiffDirectoryKind::interoperability, kCGImagePropertyExifDictionary},
    {ExifDirectory::dng, "Image", TiffDirectoryKind::chain, kCGImagePropertyDNGDictionary},
};

// ---- The XMP view's listing -----------------------------------------------------------------

constexpr std::size_t countXmpConversions() {
    std::size_t count = 0;
    for (const auto& entry : kDirectoryRows) {
        for (const auto& row : entry.rows) {
            for (const auto& conversion : row.xmp) count += conversion.name.empty() ? 0 : 1;
        }
    }
    return count;
}

constexpr auto kXmpListing = [] {
    std::array<XmpListing, countXmpConversions()> listing{};
    std::size_t next = 0;
    for (const auto& entry : kDirectoryRows) {
        for (const auto& row : entry.rows) {
            for (const auto& conversion : row.xmp) {
                if (!conversion.name.empty()) listing[next++] = {{entry.directory, row.number}, &conversion};
            }
        }
    }
    std::sort(listing.begin(), listing.end(), [](const XmpListing& a, const XmpListing& b) {
        return a.conversion->listed < b.conversion->listed;
    });
    return listing;
}();

// ---- Checks ----------------------------------------------------------------------------------

static_assert(std::all_of(std::begin(kDirectoryRows), std::end(kDirectoryRows),
                          [](const DirectoryRows& entry) { return isSortedAndUnique(entry.rows); }),
              "each directory's rows are sorted by number, each number once");
static_assert(std::all_of(std::begin(kGroupRows), std::end(kGroupRows),
                          [](const ExifGroupRows& entry) { return isSortedAndUnique(entry.rows); }),
              "each maker group's rows are sorted by number, each number once");
static_assert([] {
    for (std::size_t a = 0; a < std::size(kGroupRows); ++a) {
        for (std::size_t b = a + 1; b < std::size(kGroupRows); ++b) {
            if (kGroupRows[a].exiv2Group == kGroupRows[b].exiv2Group) return false;
        }
    }
    return true;
}(), "each maker group has one table");
static_assert(std::adjacent_find(kXmpListing.begin(), kXmpListing.end(),
                                 [](const XmpListing& a, const XmpListing& b) {
                                     return a.conversion->listed == b.conversion->listed;
                                 }) == kXmpListing.end(),
              "each XMP property has a place of its own in the listing");
static_assert(std::all_of(kXmpListing.begin(), kXmpListing.end(),
                          [](const XmpListing& entry) {
                              const auto& partner = entry.conversion->partner;
                              return !partner || findRow(rowsOf(partner->directory), partner->number) != nullptr;
                          }),
              "every partner tag has a row");
static_assert(std::all_of(kXmpListing.begin(), kXmpListing.end(),
                          [](const XmpListing& entry) {
                              const XmpValue value = entry.conversion->value;
                              const bool needsPartner = value == XmpValue::date || value == XmpValue::gpsCoordinate ||
                                                        value == XmpValue::gpsTimeStamp;
                              return needsPartner == entry.conversion->partner.has_value();
                          }),
              "dates, coordinates and time stamps name their partner, and only they");
static_assert(std::all_of(std::begin(kDirectoryRows), std::end(kDirectoryRows),
                          [](const DirectoryRows& entry) {
                              return std::none_of(entry.rows.begin(), entry.rows.end(), [](const ExifTagRow& row) {
                                  return row.xmp[0].name.empty() && !row.xmp[1].name.empty();
                              });
                          }),
              "a second XMP property comes with a first");

} // namespace

std::span<const ExifTagRow> listDirectoryRows(ExifDirectory directory) {
    return rowsOf(directory);
}

const ExifTagRow* findDirectoryRow(ExifDirectory directory, std::uint16_t number) {
    return findRow(rowsOf(directory), number);
}

std::span<const ExifGroupRows> listGroupRows() {
    return kGroupRows;
}

const ExifTagRow* findGroupRow(std::string_view exiv2Group, std::uint16_t number) {
    for (const auto& entry : kGroupRows) {
        if (entry.exiv2Group == exiv2Group) return findRow(entry.rows, number);
    }
    return nullptr;
}

std::span<const ExifDirectoryGroup> listDirectoryGroups() {
    return kDirectoryGroups;
}

std::optional<ExifDirectory> findGroupDirectory(std::string_view exiv2Group) {
    for (const auto& entry : kDirectoryGroups) {
        if (std::string_view(entry.exiv2Group) == exiv2Group) return entry.directory;
    }
    return std::nullopt;
}

const char* findDirectoryGroup(ExifDirectory directory) {
    for (const auto& entry : kDirectoryGroups) {
        if (entry.directory == directory) return entry.exiv2Group;
    }
    return nullptr;
}

const char* findWalkerGroup(TiffDirectoryKind kind) {
    for (const auto& entry : kDirectoryGroups) {
        if (entry.walkerKind == kind) return entry.exiv2Group;
    }
    return nullptr;
}

const char* findDirectoryDictionary(ExifDirectory directory) {
    for (const auto& entry : kDirectoryGroups) {
        if (entry.directory == directory) return entry.dictionary;
    }
    return nullptr;
}

std::span<const XmpListing> listXmpConversions() {
    return kXmpListing;
}
