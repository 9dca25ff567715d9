// The program's own words for why a call on a file failed, in the run's language, the system's words quoted where the program has none.
#pragma once

#include <span>
#include <string_view>

#include "system/file_calls.h"
#include "archives/list_archive.h"

// Room for the words of failure_words and walk_fault_words.
constexpr std::size_t FAILURE_WORDS_CAPACITY = FAILURE_TEXT_CAPACITY + 128;

// Writes the words for why into text and returns them: the common file
// errors (no such file, no right, no room, ...) in the program's words, any
// other with the system's own words quoted; empty for no failure.
[[nodiscard]] std::string_view failure_words(failure_reason why, std::span<char> text);
// Writes the words for a walk's failure into text: where it was found, the
// program's words for it, the library's own quoted behind them.
[[nodiscard]] std::string_view walk_fault_words(const walk_next& failed, std::span<char> text);
