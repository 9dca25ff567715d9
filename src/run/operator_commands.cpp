// The commands an operator types to settle what a run cannot: put together from the system shell's words and its quoted paths.
#include "run/operator_commands.h"

#include <initializer_list>

#include "run/command_text.h"
#include "run/operator_commands_platform.h"

namespace {

// Appends path quoted whole, as the system's shell takes it, a byte kept
// for the command's end; false when it does not fit.
bool put_quoted(std::span<char> out, std::size_t& len, std::string_view path)
{
    const std::size_t end = append_quoted_word(out.data(), len, out.size() - 1, path);
    if (end == len)
        return false;
    len = end;
    return true;
}

// One part of a command: a word as it stands, or a path to be quoted.
struct part {
    std::string_view text;
    bool path;
};

bool command(std::span<char> out, std::initializer_list<part> parts)
{
    if (out.empty())
        return false;
    std::size_t len = 0;
    for (const part& p : parts) {
        const bool fits = p.path ? put_quoted(out, len, p.text) : len + p.text.size() < out.size();
        if (!fits) {
            out[0] = '\0';
            return false;
        }
        if (!p.path) {
            for (const char c : p.text)
                out[len++] = c;
        }
    }
    out[len] = '\0';
    return true;
}

} // namespace

bool remove_command(std::span<char> out, std::string_view first, std::string_view second)
{
    const command_words words = shell_command_words();
    if (second.empty())
        return command(out, {{words.remove, false}, {first, true}});
    return command(out, {{words.remove, false}, {first, true}, {" ", false}, {second, true}});
}

bool copy_into_command(std::span<char> out, std::string_view from, std::string_view to)
{
    const command_words words = shell_command_words();
    return command(out, {{words.copy_before, false}, {from, true}, {words.copy_between, false}, {to, true}});
}

bool unmark_command(std::span<char> out, std::string_view path)
{
    return command(out, {{shell_command_words().unmark, false}, {path, true}});
}

bool allow_change_command(std::span<char> out, std::string_view path)
{
    return command(out, {{shell_command_words().allow_change, false}, {path, true}});
}
