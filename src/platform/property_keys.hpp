// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The keys of the image metadata service's property dictionaries: the top-level image
// properties and the dictionaries of each metadata and file format.

inline constexpr char kCGImagePropertyFileSize[] = "FileSize";
// Readers add these with emplace, which keeps a value already present, so the first source to
// state a size wins.
inline constexpr char kCGImagePropertyPixelWidth[] = "PixelWidth";
inline constexpr char kCGImagePropertyPixelHeight[] = "PixelHeight";
// What is counted depends on the format: the BMP reader gives bits per pixel, 24 for three 8-bit
// channels, while the OpenEXR reader gives the deepest channel's bits, 16 for half floats.
inline constexpr char kCGImagePropertyDepth[] = "Depth";
inline constexpr char kCGImagePropertyOrientation[] = "Orientation";
// Pixels per inch, so metric resolutions are converted first: a BMP's 2835 pixels per metre times
// 0.0254 gives about 72.
inline constexpr char kCGImagePropertyDPIWidth[] = "DPIWidth";
inline constexpr char kCGImagePropertyDPIHeight[] = "DPIHeight";
inline constexpr char kCGImagePropertyColorModel[] = "ColorModel";
inline constexpr char kCGImagePropertyProfileName[] = "ProfileName";
inline constexpr char kCGImagePropertyHasAlpha[] = "HasAlpha";
inline constexpr char kCGImagePropertyPrimaryImage[] = "PrimaryImage";
inline constexpr char kCGImagePropertyIsFloat[] = "IsFloat";

// These are values stored under ColorModel, not keys. Indexed BMP and GIF pixels count as RGB,
// since their palettes hold RGB colours.
inline constexpr char kCGImagePropertyColorModelRGB[] = "RGB";
inline constexpr char kCGImagePropertyColorModelGray[] = "Gray";
inline constexpr char kCGImagePropertyColorModelCMYK[] = "CMYK";
inline constexpr char kCGImagePropertyColorModelLab[] = "Lab";

// These keys name nested dictionaries; the braces are part of the text and keep them apart from
// plain properties.
inline constexpr char kCGImagePropertyTIFFDictionary[] = "{TIFF}";
inline constexpr char kCGImagePropertyExifDictionary[] = "{Exif}";
inline constexpr char kCGImagePropertyGPSDictionary[] = "{GPS}";
inline constexpr char kCGImagePropertyIPTCDictionary[] = "{IPTC}";
inline constexpr char kCGImagePropertyJFIFDictionary[] = "{JFIF}";
// Used at two levels: the container's dictionary holds LoopCount, an image's holds DelayTime.
inline constexpr char kCGImagePropertyPNGDictionary[] = "{PNG}";
inline constexpr char kCGImagePropertyGIFDictionary[] = "{GIF}";
inline constexpr char kCGImagePropertyDNGDictionary[] = "{DNG}";
inline constexpr char kCGImagePropertyHEIFDictionary[] = "{HEIF}";
inline constexpr char kCGImagePropertyWebPDictionary[] = "{WebP}";
inline constexpr char kCGImagePropertyMakerCanonDictionary[] = "{MakerCanon}";
inline constexpr char kCGImagePropertyMakerNikonDictionary[] = "{MakerNikon}";
inline constexpr char kCGImagePropertyMakerMinoltaDictionary[] = "{MakerMinolta}";
inline constexpr char kCGImagePropertyMakerFujiDictionary[] = "{MakerFuji}";
inline constexpr char kCGImagePropertyMakerOlympusDictionary[] = "{MakerOlympus}";
inline constexpr char kCGImagePropertyMakerPentaxDictionary[] = "{MakerPentax}";
inline constexpr char kCGImagePropertyMakerAppleDictionary[] = "{MakerApple}";
// The text is shorter than the constant's name suggests, so look the dictionary up through the
// constant.
inline constexpr char kCGImagePropertyOpenEXRDictionary[] = "{EXR}";
inline constexpr char kCGImagePropertyTGADictionary[] = "{TGA}";

inline constexpr char kCGImagePropertyTIFFModel[] = "Model";
inline constexpr char kCGImagePropertyTIFFMake[] = "Make";
// The same text as the top-level orientation key; the enclosing dictionary alone tells the two
// apart.
inline constexpr char kCGImagePropertyTIFFOrientation[] = "Orientation";
inline constexpr char kCGImagePropertyTIFFXResolution[] = "XResolution";
inline constexpr char kCGImagePropertyTIFFYResolution[] = "YResolution";
// The two resolutions mean nothing without this unit: 2 is inches, 3 centimetres, so 118 per
// centimetre is about 300 per inch.
inline constexpr char kCGImagePropertyTIFFResolutionUnit[] = "ResolutionUnit";

// The size the Exif data state, which can differ from the real pixel size once software has
// resized the image.
inline constexpr char kCGImagePropertyExifPixelXDimension[] = "PixelXDimension";
inline constexpr char kCGImagePropertyExifPixelYDimension[] = "PixelYDimension";

inline constexpr char kCGImagePropertyOpenEXRAspectRatio[] = "AspectRatio";
inline constexpr char kCGImagePropertyOpenEXRCompression[] = "Compression";
inline constexpr char kCGImagePropertyTGACompression[] = "Compression";

inline constexpr char kCGImagePropertyGPSLatitude[] = "Latitude";
inline constexpr char kCGImagePropertyGPSLatitudeRef[] = "LatitudeRef";
inline constexpr char kCGImagePropertyGPSLongitude[] = "Longitude";
inline constexpr char kCGImagePropertyGPSLongitudeRef[] = "LongitudeRef";
