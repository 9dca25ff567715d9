// Test helpers for archives: lists packed every way the program reads, with the archive library's write side.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class packing { zip, zip_stored, seven_zip, gzip, tar_bzip2, tar_gzip, tar_xz, tar, zstd, lz4, tar_lz4, tar_zstd, xz };

// Writes an archive holding members (name, bytes) in order; a name ending
// in '/' is a folder, one beginning "link:" a link to its bytes.
void write_archive(const std::string& path, packing how, const std::vector<std::pair<std::string, std::string>>& members);
// The bytes of such an archive.
std::string archive_bytes(packing how, const std::vector<std::pair<std::string, std::string>>& members);
