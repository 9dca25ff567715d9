// The user list file's platform side, private to src/userlist/user_list_file: finding the file behind a path.
#pragma once

#include "userlist/user_list_file.h"

// Returns where the folder part of path ends: its last separator, npos for none.
[[nodiscard]] std::size_t last_separator(std::string_view path);
// Finds the file behind place.path, already copied there, as find_user_list_file does.
[[nodiscard]] user_list_problem find_behind_path(user_list_place& place, failure_reason& why);
