// Lines as the program must read them, by the plainest code: the reference the line readers and the linear store share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Every line of bytes, ended by CR LF, a bare LF or a bare CR, each cut to
// keep bytes; a lone CR at the very end ends the last line and the reading.
[[nodiscard]] std::vector<std::string> plain_lines(std::string_view bytes, std::size_t keep);
