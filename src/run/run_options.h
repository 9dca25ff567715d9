// One run's options: what its command line asks for, made once by the command line and passed down to every step.
#pragma once

#include <string_view>

#include "userlist/user_list.h"

constexpr int MAX_LISTS = 50;

// The user list a run writes when none other is named.
constexpr std::string_view USER_LIST_NAME = "gate.usr";

struct run_options {
    std::string_view user_list;       // the user list's path
    list_mode mode;                   // appended to, or overwritten with a new list
    std::string_view lists[MAX_LISTS]; // point into the command line, in its order
    int list_count;
};
