// The new list of an overwrite run: a file beside the user list that takes the old one's place once it is whole.
#include "userlist/replace.h"

namespace {

bool is_letter_or_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

bool is_new_list_name(std::string_view name, std::string_view base)
{
    if (base.empty() || name.size() != base.size() + NEW_LIST_MARK.size() + NEW_LIST_UNIQUE ||
        name.substr(0, base.size()) != base || name.substr(base.size(), NEW_LIST_MARK.size()) != NEW_LIST_MARK)
        return false;
    for (const char c : name.substr(base.size() + NEW_LIST_MARK.size()))
        if (!is_letter_or_digit(c))
            return false;
    return true;
}
