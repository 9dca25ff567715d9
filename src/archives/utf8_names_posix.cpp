// The archive library's member names in UTF-8 whatever the program's locale: on POSIX systems a UTF-8 locale for the thread while headers are read.
#include "archives/utf8_names.h"

#include <clocale>

#include <locale.h>

void utf8_names_open(utf8_names& names)
{
    names.locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    names.saved = nullptr;
}

void utf8_names_begin(utf8_names& names)
{
    if (names.locale != nullptr)
        names.saved = uselocale(static_cast<locale_t>(names.locale));
}

void utf8_names_end(utf8_names& names)
{
    if (names.locale != nullptr && names.saved != nullptr)
        uselocale(static_cast<locale_t>(names.saved));
    names.saved = nullptr;
}

void utf8_names_close(utf8_names& names)
{
    if (names.locale != nullptr)
        freelocale(static_cast<locale_t>(names.locale));
    names.locale = nullptr;
}
