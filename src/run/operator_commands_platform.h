// What the operator's commands take from the system: its shell's words.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct command_words {
    std::string_view remove;       // before the paths to remove
    std::string_view copy_before;  // before the file copied from
    std::string_view copy_between; // between it and the file copied into
    std::string_view unmark;       // before the file whose mark goes
    std::string_view allow_change; // before the file whose append-only and immutable flags go
};

// The system shell's words for the commands; each path is quoted as
// run/command_text.h quotes a word there.
[[nodiscard]] command_words shell_command_words();
