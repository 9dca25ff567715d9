// Checking gzip data whole: its CRC and length, which the archive library does not look at.
#pragma once

#include <string_view>

// The gzip data of one archive level, checked as the library reads it.
// Levels are numbered from 0; each is begun, fed and ended on its own.
constexpr int GZIP_CHECK_LEVELS = 4;

// Starts checking level's data afresh; bytes fed before a begin are not looked at.
void gzip_check_begin(int level);
// Stops checking level: its data is not gzip after all.
void gzip_check_drop(int level);
// Returns true while level is being checked.
[[nodiscard]] bool gzip_check_active(int level);
// Runs bytes, the next of level's compressed data, through the check;
// returns false once the data is found damaged.
[[nodiscard]] bool gzip_check_feed(int level, std::string_view bytes);
// Returns true when everything fed to level ended a whole gzip member (or
// level was not checked); false for damaged or cut-short data.
[[nodiscard]] bool gzip_check_end(int level);
// Returns zlib's words for level's damage.
[[nodiscard]] std::string_view gzip_check_failure(int level);
