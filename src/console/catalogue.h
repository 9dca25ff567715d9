// The program's texts in the run's language: the catalogues built into the program, and the language chosen as gettext chooses it.
#pragma once

#include <cstddef>
#include <string_view>

// A catalogue as msgfmt writes it (a .mo file), built into the program.
struct built_catalogue {
    const char* language; // "ru", "en"
    const unsigned char* bytes;
    std::size_t size;
};

// Chooses the language of every text from here on: LANGUAGE (a list
// split by ':', only where the locale is not C), else LC_ALL, LC_MESSAGES,
// LANG, else the system's own choice (the user's language on Windows);
// the first one the program has a catalogue of wins, Russian where none.
void catalogue_choose();
// Chooses the catalogue of language by its name ("en_GB.UTF-8" is English);
// false, with Russian kept, where there is none or it is damaged.
bool catalogue_choose_language(std::string_view language);
// Returns the text of the program msgid (its Russian, which the source
// holds) in the chosen language: msgid itself where the catalogue lacks it.
[[nodiscard]] const char* tr(const char* msgid);
// The language chosen: "ru" or "en".
[[nodiscard]] std::string_view catalogue_language();

// The catalogues the build made from po/, in po/LINGUAS's order.
extern const built_catalogue BUILT_CATALOGUES[];
extern const std::size_t BUILT_CATALOGUE_COUNT;
