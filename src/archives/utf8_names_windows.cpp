// The archive library's member names in UTF-8 whatever the program's locale: on Windows it keeps names wide, and its UTF-8 names come from those.
#include "archives/utf8_names.h"

void utf8_names_open(utf8_names& names)
{
    names.locale = nullptr;
    names.saved = nullptr;
}

void utf8_names_begin(utf8_names&) {}

void utf8_names_end(utf8_names&) {}

void utf8_names_close(utf8_names&) {}
