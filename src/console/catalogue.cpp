// The program's texts in the run's language: a bounded reader of the catalogues built in, and the language chosen from the environment.
#include "console/catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console_platform.h"

namespace {

constexpr std::uint32_t MO_MAGIC = 0x950412de;
constexpr std::uint32_t MO_MAGIC_SWAPPED = 0xde120495;
constexpr std::size_t MO_HEADER_BYTES = 28;

// The catalogue in use; none keeps the source's Russian.
struct chosen_catalogue {
    const unsigned char* bytes;
    std::size_t size;
    bool swapped;
    std::uint32_t count;
    std::uint32_t originals;
    std::uint32_t translations;
    const char* language;
};

chosen_catalogue chosen{nullptr, 0, false, 0, 0, 0, "ru"};

std::uint32_t word_at(const chosen_catalogue& c, std::size_t at)
{
    std::uint32_t w = 0;
    std::memcpy(&w, c.bytes + at, sizeof w);
    return c.swapped ? __builtin_bswap32(w) : w;
}

// The string of entry i in the table at table: its bytes, or false where
// the file would not hold it whole with its terminator.
bool entry_at(const chosen_catalogue& c, std::uint32_t table, std::uint32_t i, std::string_view& text)
{
    const std::size_t at = std::size_t{table} + std::size_t{i} * 8;
    if (at + 8 > c.size)
        return false;
    const std::size_t len = word_at(c, at);
    const std::size_t offset = word_at(c, at + 4);
    if (offset > c.size || len >= c.size - offset || c.bytes[offset + len] != '\0')
        return false;
    text = std::string_view(reinterpret_cast<const char*>(c.bytes) + offset, len);
    return true;
}

// Takes a catalogue when every entry of it lies within its bytes.
bool take_catalogue(const built_catalogue& built)
{
    chosen_catalogue c{built.bytes, built.size, false, 0, 0, 0, built.language};
    if (c.size < MO_HEADER_BYTES)
        return false;
    std::uint32_t magic = 0;
    std::memcpy(&magic, c.bytes, sizeof magic);
    if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED)
        return false;
    c.swapped = magic == MO_MAGIC_SWAPPED;
    c.count = word_at(c, 8);
    c.originals = word_at(c, 12);
    c.translations = word_at(c, 16);
    if (word_at(c, 4) != 0)
        return false;
    std::string_view text;
    for (std::uint32_t i = 0; i < c.count; ++i)
        if (!entry_at(c, c.originals, i, text) || !entry_at(c, c.translations, i, text))
            return false;
    chosen = c;
    return true;
}

// The language part of a locale name: "en" of "en_GB.UTF-8@euro".
std::string_view language_of(std::string_view name)
{
    const std::size_t end = name.find_first_of("_.@");
    return std::string_view(name.data(), end < name.size() ? end : name.size());
}

// The C locale itself, for which gettext reads no LANGUAGE; C.UTF-8 is
// another locale, and LANGUAGE is read for it.
bool is_c_locale(std::string_view name)
{
    return name == "C" || name == "POSIX";
}

// The locale's name for messages, as the environment gives it.
std::string_view messages_locale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

} // namespace

bool catalogue_choose_language(std::string_view language)
{
    const std::string_view wanted = language_of(language);
    chosen = chosen_catalogue{nullptr, 0, false, 0, 0, 0, "ru"};
    for (std::size_t i = 0; i < BUILT_CATALOGUE_COUNT; ++i)
        if (wanted == BUILT_CATALOGUES[i].language)
            return take_catalogue(BUILT_CATALOGUES[i]);
    // The source's own texts are Russian.
    return wanted == "ru";
}

void catalogue_choose()
{
    const std::string_view locale = messages_locale();
    const std::string_view in_force = locale.empty() ? std::string_view(platform_user_language()) : locale;
    const char* list = std::getenv("LANGUAGE");
    if (!is_c_locale(in_force) && list != nullptr) {
        for (std::string_view rest = list; !rest.empty();) {
            const std::size_t colon = rest.find(':');
            const std::size_t len = colon < rest.size() ? colon : rest.size();
            if (len > 0 && catalogue_choose_language(std::string_view(rest.data(), len)))
                return;
            rest = len < rest.size() ? std::string_view(rest.data() + len + 1, rest.size() - len - 1) : std::string_view{};
        }
    }
    if (!catalogue_choose_language(in_force))
        static_cast<void>(catalogue_choose_language("ru"));
}

const char* tr(const char* msgid)
{
    if (chosen.bytes == nullptr || msgid == nullptr)
        return msgid;
    const std::string_view wanted = msgid;
    std::uint32_t low = 0;
    std::uint32_t high = chosen.count;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        std::string_view original;
        static_cast<void>(entry_at(chosen, chosen.originals, mid, original));
        // msgfmt sorts the originals as strcmp does: by unsigned bytes.
        const int order = original.compare(wanted);
        if (order == 0) {
            std::string_view translation;
            static_cast<void>(entry_at(chosen, chosen.translations, mid, translation));
            return translation.empty() ? msgid : translation.data();
        }
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return msgid;
}

std::string_view catalogue_language()
{
    return chosen.language;
}
