// What the operator's commands take from the system: its shell's words and how a path is quoted there.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct command_words {
    std::string_view remove;       // before the paths to remove
    std::string_view copy_before;  // before the file copied from
    std::string_view copy_between; // between it and the file copied into
    std::string_view unmark;       // before the file whose mark goes
    std::string_view allow_cut;    // before the file whose append-only flag goes
};

// The system shell's words for the commands.
[[nodiscard]] command_words shell_command_words();
// Appends path, quoted as the shell reads it whole, to out at len; false when it does not fit.
[[nodiscard]] bool put_quoted(std::span<char> out, std::size_t& len, std::string_view path);
