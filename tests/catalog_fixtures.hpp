// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers of the catalogue's tests: a small collection of photos with known values, the
// catalogue read back through SQLite, and imgmeta-batch started in the background.

#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "tool_runner.hpp"

extern char** environ;

// The rows the query gives, each as its columns joined by "|" (NULL as "∅", a BLOB as
// "x'hex'"), opened read-only; one row "error: …" when SQLite fails.
inline std::vector<std::string> queryCatalog(const std::string& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return {"error: cannot open " + file};
    }
    sqlite3_busy_timeout(database, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back("error: " + std::string(sqlite3_errmsg(database)));
    } else {
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (column > 0) row += "|";
                const int type = sqlite3_column_type(statement, column);
                if (type == SQLITE_NULL) {
                    row += "∅";
                } else if (type == SQLITE_BLOB) {
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                    row += "x'";
                    for (int at = 0; at < sqlite3_column_bytes(statement, column); ++at) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        row += kHex[bytes[at] >> 4];
                        row += kHex[bytes[at] & 15];
                    }
                    row += "'";
                } else {
                    row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                }
            }
            rows.push_back(row);
        }
        if (result != SQLITE_DONE) rows.push_back("error: " + std::string(sqlite3_errmsg(database)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return rows;
}

inline std::string queryOne(const std::string& file, const std::string& sql) {
    const std::vector<std::string> rows = queryCatalog(file, sql);
    return rows.size() == 1 ? rows.front() : "rows: " + std::to_string(rows.size());
}

// Everything a catalogue holds of its files but the ids and the times of reading, in path
// order: two catalogues of the same files compare equal.
inline std::vector<std::string> dumpCatalog(const std::string& file) {
    std::vector<std::string> dump = queryCatalog(
        file, "SELECT quote(path), size, modified_ns, changed_ns, inode, device, quote(sidecar), sidecar_size, "
              "sidecar_modified_ns, sidecar_changed_ns, type, status FROM files ORDER BY path");
    for (const std::string& row : queryCatalog(file, "SELECT quote(f.path), r.position, r.section, r.key_path, "
                                                     "quote(r.value) FROM records r JOIN files f ON f.id = r.file "
                                                     "ORDER BY f.path, r.position"))
        dump.push_back(row);
    for (const std::string& row : queryCatalog(file, "SELECT quote(path), * FROM photos ORDER BY path"))
        dump.push_back(row);
    return dump;
}

// An XMP sidecar giving the rating.
inline std::string makeXmpRating(int rating) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='" +
           std::to_string(rating) + "'/></rdf:RDF></x:xmpmeta>";
}

// A small collection: a Canon whose lens only its maker note names, with a date holding
// sub-seconds and an offset; a photo with GPS below sea level, a lens model and a sidecar
// rating it; a photo without metadata in a subfolder; a file that is no image.
inline void writeCatalogCollection(const std::filesystem::path& top) {
    std::filesystem::create_directories(top / "sub");
    Exiv2::ExifData canon;
    canon["Exif.Image.Make"] = "Canon";
    canon["Exif.Image.Model"] = "Canon EOS 350D DIGITAL";
    canon["Exif.CanonCs.LensType"] = std::uint16_t(65535);
    Exiv2::UShortValue lens;
    lens.read("55 18 1");
    canon.add(Exiv2::ExifKey("Exif.CanonCs.Lens"), &lens);
    canon["Exif.Photo.DateTimeOriginal"] = "2021:04:11 15:47:53";
    canon["Exif.Photo.SubSecTimeOriginal"] = "054";
    canon["Exif.Photo.OffsetTimeOriginal"] = "-05:00";
    canon["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(800);
    writeImageWithMetadata(top / "a.jpg", makeJpeg(), canon, Exiv2::IptcData());

    Exiv2::ExifData gps;
    gps["Exif.Image.Make"] = "ACME";
    gps["Exif.Image.Model"] = "Diver";
    gps["Exif.Photo.LensModel"] = "23mm F2";
    gps["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    gps["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    gps["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    gps["Exif.GPSInfo.GPSLatitude"] = "33/1 51/1 0/1";
    gps["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    gps["Exif.GPSInfo.GPSLongitude"] = "151/1 12/1 0/1";
    gps["Exif.GPSInfo.GPSAltitudeRef"] = std::uint8_t(1);
    gps["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(25, 2);
    writeImageWithMetadata(top / "b.jpg", makeJpeg(), gps, Exiv2::IptcData());
    writeFile(top / "b.xmp", makeXmpRating(3));

    writeFile(top / "sub/c.jpg", makeJpeg());
    writeFile(top / "notes.txt", "not an image\n");
}

// imgmeta-batch started in the folder with the arguments, its output thrown away; the
// process id, or -1.
inline pid_t startBatch(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    std::vector<std::string> texts{IMGMETA_BATCH_BINARY};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t process = -1;
    if (posix_spawn(&process, texts.front().c_str(), &actions, nullptr, argv.data(), environ) != 0) process = -1;
    posix_spawn_file_actions_destroy(&actions);
    return process;
}

// The exit status of a process started by startBatch; -1 when it did not exit normally.
inline int waitForBatch(pid_t process) {
    int status = 0;
    if (waitpid(process, &status, 0) != process) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
