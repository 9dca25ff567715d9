// The commands an operator types to settle what a run cannot settle itself: in the system's own shell, every path quoted as that shell reads it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Room for one command: two paths and the words around them.
constexpr std::size_t COMMAND_CAPACITY = 2 * 4096 + 128;

// Each writes one whole command into out; false (out empty) when it does not fit.
// Removes one file, or two.
[[nodiscard]] bool remove_command(std::span<char> out, std::string_view first, std::string_view second = {});
// Writes the bytes of from into the file to, which keeps its names and owner.
[[nodiscard]] bool copy_into_command(std::span<char> out, std::string_view from, std::string_view to);
// Takes the mark of an unfinished copy off the file at path.
[[nodiscard]] bool unmark_command(std::span<char> out, std::string_view path);
// Lets the file at path be changed and cut again: its append-only and immutable flags taken off.
[[nodiscard]] bool allow_change_command(std::span<char> out, std::string_view path);
