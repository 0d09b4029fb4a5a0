#pragma once

#include <string>

// Writes everything the metadata service reads from the original, with each image's GPS
// line and, for ILCE-7RM5 raw files, the shutter count; or a "Status" record when the
// service cannot read the file.
void listOriginal(const std::string& fileLocation);
