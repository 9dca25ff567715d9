// Test helpers for texts: code page 866, lists and records made to order, and the program's own texts as the tests expect them.
#include "support/texts.h"

#include "support/files.h"

// Makes the texts that tests feed in or compare with: lists of one net, matching records, the
// program's messages and the user list's header. The messages are UTF-8, while the header's
// Russian lines pass through cp866. Each fixed text is a static inside its function, built at the
// first call, so banner_text can use credit_line whatever the order of initialisation between
// files.
std::string cp866(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII passes unchanged, and so does a last byte with nothing after it to pair with.
        if (b < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(b);
            continue;
        }
        // Each lead byte is taken with just one more, so the input must hold no longer sequences.
        // The bytes D0 90 give 0x10 << 6 | 0x10 = 0x410, which becomes 0x80 below.
        const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        unsigned c = '?';
        // The small letters are split in code page 866: 0x430 to 0x43F follow the capitals up to
        // 0xAF, and 0x440 starts again at 0xE0. Other characters stay '?'.
        if (cp >= 0x410 && cp <= 0x43F)
            c = 0x80 + (cp - 0x410);
        else if (cp >= 0x440 && cp <= 0x44F)
            c = 0xE0 + (cp - 0x440);
        else if (cp == 0x401)
            c = 0xF0;
        else if (cp == 0x451)
            c = 0xF1;
        out += static_cast<char>(c);
    }
    return out;
}

std::string net_list(int first, int last, std::string_view prefix)
{
    std::string list = "Zone,2\r\nHost,50\r\n";
    // Node numbers wrap but names do not: 30001 gives node 1 with a name ending in _30001, so
    // names stay distinct in long lists. If first is above last, the two heading lines stand
    // alone.
    for (int i = first; i <= last; ++i)
        list += join({",", std::to_string(i % 30000), ",Sys,Town,", prefix, "_", std::to_string(i), ",-,300\r\n"});
    return list;
}

std::string net_record(int node, std::string_view name)
{
    std::string address = join({" 2:50/", std::to_string(node), ".0"});
    // The name starts after 20 characters: " 2:50/7.0" has 9 and gets 11 spaces. No int is long
    // enough to be cut here.
    address.resize(20, ' ');
    return join({address, name, "\r\n"});
}

const std::string& credit_line()
{
    static const std::string line = "prelvik " PRELVIK_VERSION;
    return line;
}

const std::string& banner_text()
{
    static const std::string text = "\n\n" + credit_line() + "\nПредставляет:\n"
        "Программа конвертации нодлиста/поинтлиста в список имен для гейта Morvesa\n";
    return text;
}

const std::string& usage_text()
{
    // Unlike help_text, this ends with neither a full stop nor a line end, so the two cannot share
    // their common lines as they stand.
    static const std::string text = "Укажите пожалуйста аргументы:\n"
                                    "prelvik [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\n"
                                    "Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"
                                    "В конце параметр /r говорит о создании нового списка и удалению старого,\n"
                                    "по умолчанию будет добавление к старому.\n"
                                    "При совпадении имен остается то имя которое встретилось первым";
    return text;
}

const std::string& help_text()
{
    static const std::string text = "prelvik [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\n"
                                    "Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"
                                    "В конце параметр /r говорит о создании нового списка и удалению старого,\n"
                                    "по умолчанию будет добавление к старому.\n"
                                    "При совпадении имен остается то имя которое встретилось первым.\n"
                                    "Список можно назвать по основе имени: nodelist читает самый новый выпуск рядом,\n"
                                    "nodelist.NNN или его архив NODELIST.?NN.\n"
                                    "Списки в архивах (ZIP, 7-Zip, RAR, LHA, tar, gzip, bzip2, xz, zstd, lz4)\n"
                                    "читаются прямо из архива, архив должен быть цел.\n"
                                    "Ключи, перед списками:\n"
                                    "  -q, --quiet   ничего не выводить, кроме предупреждений и ошибок (для cron)\n"
                                    "  --log ФАЙЛ    дописывать в ФАЙЛ строки с датой и временем: что прочитано,\n"
                                    "                сколько имен добавлено, предупреждения и ошибки, статус выхода\n"
                                    "  --            дальше только списки (список с именем на -: ./-x или после --)\n"
                                    "Предупреждения и ошибки выводятся в поток ошибок (stderr), остальное в stdout.\n"
                                    "Статус выхода:\n"
                                    "  0      все списки прочитаны, список пользователей записан (и --help, --version)\n"
                                    "  1      аргументы не указаны или не приняты, ничего не тронуто\n"
                                    "  2      файл не открылся, не прочитался или не записался, архив поврежден,\n"
                                    "         не хватило памяти; последняя строка говорит, что стало со списком\n"
                                    "  128+n  остановлен сигналом n (130 - Ctrl-C)\n"
                                    "prelvik --version показывает версию программы. Все правила: man prelvik.\n";
    return text;
}

const std::string& user_list_header()
{
    static const std::string header = ";\r\n" + cp866("; Список пользователей гейта") + "\r\n" +
        cp866("; Формат строки: адрес имя") + "\r\n;\r\n\r\n";
    return header;
}

std::string join(std::initializer_list<std::string_view> pieces)
{
    // The pieces are copied here, so views of temporaries such as std::to_string's result need to
    // last just for the call.
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

bool whole_crlf_lines(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // Text after the last CR LF fails the check, while an empty text passes.
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        // The search stops at the first CR LF pair, so a lone CR or LF can still stand before it:
        // "a\r\r\n" leaves "a\r" and fails.
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            return false;
        at = end + 2;
    }
    return true;
}

const std::string NO_RECORDS = "Zone,2\r\n";
