// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: one reader per file format. Each walks the file's container
// once, has its metadata blocks decoded (Exiv2 decodes the TIFF-structured ones), and hands
// back every image with what describes it. A file whose images cannot be read comes back
// with none.

#include <string_view>

#include "formats/byte_cursor.hpp"
#include "platform/image_reading.hpp"
#include "platform/type_identifiers.hpp"

FileReading readJpegFile(ByteSpan bytes);
FileReading readPngFile(ByteSpan bytes);
FileReading readGifFile(ByteSpan bytes);
FileReading readWebPFile(ByteSpan bytes);
FileReading readBmpFile(ByteSpan bytes);
FileReading readPsdFile(ByteSpan bytes);

// JPEG 2000: a JP2 file, or a bare codestream with the size its SIZ segment states.
FileReading readJp2File(ByteSpan bytes);

// A TIFF, or a raw file laid out as one without a signature of its own (DNG, ARW, NEF, …),
// told apart by its first directory and the file name's extension. A BigTIFF, which Exiv2
// does not read, is read page by page from its directories.
FileReading readTiffFile(ByteSpan bytes, std::string_view extension);

// Canon CR3: one image, its Exif data from the CMT blocks of the Canon uuid box.
FileReading readCr3File(ByteSpan bytes);

// HEIC, HEIF and AVIF: the top-level images of the item structure.
FileReading readHeifFile(ByteSpan bytes, std::string_view type);

// Windows icons and cursors ("com.microsoft.ico", "com.microsoft.cur"): every image of the
// directory.
FileReading readIcoFile(ByteSpan bytes, std::string_view type);

// Apple icon image files: every icon element.
FileReading readIcnsFile(ByteSpan bytes);

// OpenEXR: one image per part.
FileReading readOpenExrFile(ByteSpan bytes);

FileReading readRadianceFile(ByteSpan bytes);

// PBM, PGM, PPM, PFM and PAM.
FileReading readNetpbmFile(ByteSpan bytes);

FileReading readTgaFile(ByteSpan bytes);

// JPEG XL, a bare codestream or a container, read with libjxl where it can be loaded. The
// second form takes libjxl's table itself: nullptr reads the file as if libjxl were missing.
struct JxlLibrary;
FileReading readJxlFile(ByteSpan bytes);
FileReading readJxlFile(ByteSpan bytes, const JxlLibrary* library);

// Fujifilm RAF: one raw image, its Exif data from the embedded JPEG preview and the FujiIFD
// of its raw data.
FileReading readRafFile(ByteSpan bytes);

// Minolta MRW: one raw image, its Exif data from the TTW block.
FileReading readMrwFile(ByteSpan bytes);

// Any other format Exiv2 reads whole (the TIFF-based raws with signatures of their own, and
// Canon's CIFF): one image, as Exiv2 finds it, a raw one with its developed size and depth
// (raw_image.hpp).
FileReading readExiv2File(ByteSpan bytes, std::string_view type);
