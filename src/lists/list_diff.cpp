// A NODEDIFF: telling one from a list, and the new issue it makes of the old one, built in memory and checked.
#include "lists/list_diff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/ascii_fold.h"
#include "lists/byte_scan.h"
#include "lists/list_check.h"
#include "lists/list_kind.h"
#include "system/text_part.h"

namespace {

// Reads a command line (Cn, Dn, An): its letter and its count, or what keeps it from being one.
enum class command_check { command, bad_letter, bad_count };
command_check read_command(std::string_view line, char& letter, std::size_t& count)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D'))
        return command_check::bad_letter;
    letter = line[0];
    if (line.size() == 1 || line.size() > 10)
        return command_check::bad_count;
    count = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (!is_ascii_digit(line[i]))
            return command_check::bad_count;
        count = count * 10 + static_cast<std::size_t>(line[i] - '0');
    }
    return command_check::command;
}

// Returns true when a whole line among bytes is a command: no list has one.
bool holds_command_line(std::string_view bytes)
{
    split_line line = next_line(bytes);
    for (; line.ended; line = next_line(line.rest)) {
        char letter = 0;
        std::size_t count = 0;
        if (read_command(line.text, letter, count) == command_check::command)
            return true;
    }
    return false;
}

bool grow(held_bytes& b, std::size_t need)
{
    if (need <= b.capacity)
        return true;
    std::size_t capacity = b.capacity < 65536 ? 65536 : b.capacity;
    while (capacity < need)
        capacity *= 2;
    void* more = std::realloc(b.data, capacity);
    if (more == nullptr)
        return false;
    b.data = static_cast<char*>(more);
    b.capacity = capacity;
    return true;
}

void put(held_bytes& out, std::string_view bytes)
{
    std::memcpy(out.data + out.size, bytes.data(), bytes.size());
    out.size += bytes.size();
}

} // namespace

split_line next_line(std::string_view bytes)
{
    const std::size_t end = find_either(bytes, '\r', '\n');
    if (end == bytes.size())
        return {bytes, {}, false};
    std::size_t after = end + 1;
    if (bytes[end] == '\r' && after < bytes.size() && bytes[after] == '\n')
        ++after;
    return {text_part(bytes, 0, end), text_from(bytes, after), true};
}

std::string_view first_line_of(std::string_view bytes)
{
    return next_line(list_text(bytes)).text;
}

// The first line of the issue a diff makes, as far as the diff alone tells:
// its first added line, or its own first line when it copies first.
bool made_first_line(std::string_view diff, std::string_view& made)
{
    split_line line = next_line(list_text(diff));
    const std::string_view own = line.text;
    bool deleted = false;
    while (line.ended) {
        line = next_line(line.rest);
        char letter = 0;
        std::size_t count = 0;
        // Blank lines are passed, so that a diff damaged so is told, and refused as it is applied.
        if (line.text.empty() && line.ended)
            continue;
        if (read_command(line.text, letter, count) != command_check::command)
            return false;
        if (count == 0)
            continue;
        if (letter == 'A') {
            made = next_line(line.rest).text;
            return true;
        }
        // A copy after a delete begins inside the old issue: the diff alone does not tell it.
        if (letter == 'C') {
            made = own;
            return !deleted;
        }
        deleted = true;
    }
    return false;
}

bool hold_bytes(held_bytes& out, std::string_view bytes)
{
    if (!grow(out, out.size + bytes.size()))
        return false;
    put(out, bytes);
    return true;
}

void set_diff_failure(diff_failure& failure, diff_problem problem)
{
    failure.problem = problem;
}

bool looks_like_diff(std::string_view head)
{
    const split_line first = next_line(list_text(head));
    if (!first.ended || first.text.empty())
        return false;
    char letter = 0;
    std::size_t count = 0;
    // A diff whose first line is lost begins with a command: no list does.
    if (read_command(first.text, letter, count) == command_check::command)
        return true;
    // A command whose count is no number still makes a diff, to be refused
    // as one: no line of a list begins with A, C or D and has no comma.
    // A blank line where the first command should stand is damage to a diff, not a list.
    split_line second_line = next_line(first.rest);
    while (second_line.text.empty() && second_line.ended && !second_line.rest.empty())
        second_line = next_line(second_line.rest);
    const std::string_view second = second_line.text;
    if (first.text.front() == ';' && read_command(second, letter, count) != command_check::bad_letter &&
        second.find(',') == std::string_view::npos)
        return true;
    // Behind a first line that is no list entry (a comment, or one damaged:
    // its ';' lost, a byte before it), a whole command line among the first
    // lines is a diff's, its first command damaged or lost: to be refused, never read as a list.
    return !begins_with_list_keyword(first.text) && holds_command_line(text_part(first.rest, 0, LIST_HEAD_BYTES));
}

void release_bytes(held_bytes& bytes)
{
    std::free(bytes.data);
    bytes = held_bytes{};
}

int day_of_first_line(std::string_view first_line)
{
    const std::size_t at = first_line.find("Day number ");
    if (at == std::string_view::npos)
        return -1;
    std::size_t i = at + 11;
    int day = 0;
    int digits = 0;
    for (; i < first_line.size() && is_ascii_digit(first_line[i]) && digits < 3; ++i, ++digits)
        day = day * 10 + (first_line[i] - '0');
    return digits == 0 ? -1 : day;
}

namespace {

// Where the application of a diff stands.
struct diff_reading {
    split_line line;          // the diff's line last read
    std::size_t diff_line;    // its number
    std::string_view old_rest; // the old issue's lines not yet passed
    std::size_t old_lines;    // how many were passed
};

// Carries out one command: count lines added from the diff, or copied or
// deleted from the old issue. Returns false with failure set when it cannot.
bool run_command(diff_reading& at, char letter, std::size_t count, held_bytes& out, diff_failure& failure)
{
    const std::size_t command_line = at.diff_line;
    for (std::size_t k = 0; k < count; ++k) {
        if (letter == 'A') {
            if (!at.line.ended || at.line.rest.empty()) {
                set_diff_failure(failure, diff_problem::add_cut_short);
                failure.line = static_cast<long long>(command_line);
                return false;
            }
            at.line = next_line(at.line.rest);
            ++at.diff_line;
            put(out, at.line.text);
            put(out, "\r\n");
            continue;
        }
        if (at.old_rest.empty()) {
            set_diff_failure(failure, diff_problem::past_end);
            failure.line = static_cast<long long>(command_line);
            failure.old_lines = static_cast<long long>(at.old_lines);
            return false;
        }
        const split_line old_line = next_line(at.old_rest);
        at.old_rest = old_line.rest;
        ++at.old_lines;
        if (letter == 'C') {
            put(out, old_line.text);
            put(out, "\r\n");
        }
    }
    return true;
}

} // namespace

bool apply_diff(std::string_view old, std::string_view diff, held_bytes& out, diff_failure& failure)
{
    old = list_text(old);
    diff = list_text(diff);
    // Every line of either grows by its CR at most.
    const std::size_t bound = 2 * (old.size() + diff.size()) + 2;
    out.size = 0;
    if (!grow(out, bound)) {
        set_diff_failure(failure, diff_problem::no_memory);
        return false;
    }
    diff_reading at{next_line(diff), 1, old, 0};
    while (at.line.ended && !at.line.rest.empty()) {
        at.line = next_line(at.line.rest);
        ++at.diff_line;
        char letter = 0;
        std::size_t count = 0;
        // An empty last line ends the diff as its end would.
        if (at.line.text.empty() && at.line.rest.empty())
            break;
        const command_check command = read_command(at.line.text, letter, count);
        if (command == command_check::bad_letter) {
            set_diff_failure(failure, diff_problem::bad_command);
            failure.line = static_cast<long long>(at.diff_line);
            return false;
        }
        if (command == command_check::bad_count) {
            set_diff_failure(failure, diff_problem::bad_count);
            failure.line = static_cast<long long>(at.diff_line);
            return false;
        }
        if (!run_command(at, letter, count, out, failure))
            return false;
    }
    std::uint16_t stated = 0;
    std::uint16_t counted = 0;
    if (!crc_of_list(std::string_view(out.data, out.size), stated, counted, true)) {
        set_diff_failure(failure, diff_problem::crc_unstated);
        return false;
    }
    if (stated != counted) {
        set_diff_failure(failure, diff_problem::crc_wrong);
        failure.crc_made = counted;
        failure.crc_stated = stated;
        return false;
    }
    return true;
}

