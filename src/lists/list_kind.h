// Whether a text holds a nodelist's or pointlist's lines, as the list's own line rules read them.
#pragma once

#include <string_view>

// Returns true when the whole lines among bytes (and the last one, when
// complete says the bytes are all there are) hold a nodelist or pointlist
// line: a Boss line, or an entry with a keyword the nodelist format has and
// a number, as the list's own line rules read it.
[[nodiscard]] bool holds_list_lines(std::string_view bytes, bool complete);
