// The archive library's member names in UTF-8 whatever the program's locale: where it converts names by the thread's locale, a UTF-8 one while headers are read.
#pragma once

struct utf8_names {
    void* locale; // the UTF-8 locale, or nullptr where none is needed or there is none
    void* saved;
};

void utf8_names_open(utf8_names& names);
// Brackets the library's calls that convert names.
void utf8_names_begin(utf8_names& names);
void utf8_names_end(utf8_names& names);
void utf8_names_close(utf8_names& names);
