// The start-up banner and the usage screen.
#include "run/banner.h"

#include "console/console.h"
#include "run/process.h"

// Three screens are written piece by piece to the console, each ending with a flush. Where colours
// are used they are set before the text they apply to, and light grey is put back last. The usage
// and help screens share one text on the arguments.
void show_banner()
{
    console_set_foreground(COLOUR_WHITE);
    console_set_background(COLOUR_BLACK);
    console_text("\r\n\n");
    console_text("prelvik " PRELVIK_VERSION "\r\n");
    console_text("Представляет:\r\n");
    console_set_foreground(COLOUR_GREEN);
    console_text("Программа конвертации нодлиста/поинтлиста в список имен");
    console_text(" для гейта Morvesa\r\n");
    console_set_foreground(COLOUR_LIGHT_GREY);
    console_flush();
}

namespace {

// Stops without a full stop or line break, and neither sets colours nor flushes: the caller does
// all of that.
void show_command_line()
{
    console_text(program_file_name());
    console_text(" [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\r\n");
    // The 50 is typed out, while parse_command_line refuses by MAX_LISTS; change both together.
    console_text("Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\r\n");
    console_text("В конце параметр /r говорит о создании нового списка и удалению старого,\r\n"
                 "по умолчанию будет добавление к старому.\r\n");
    console_text("При совпадении имен остается то имя которое встретилось первым");
}

} // namespace

void show_usage()
{
    console_set_foreground(COLOUR_LIGHT_BLUE);
    console_set_background(COLOUR_BLACK);
    console_text("Укажите пожалуйста аргументы:\r\n");
    show_command_line();
    // Set before the closing full stop, so grey is already in force when the screen is flushed.
    console_set_foreground(COLOUR_LIGHT_GREY);
    console_text(".\r\n");
    console_flush();
}

// Sets no colours, because answer_question prints this as plain text that may be piped.
void show_help()
{
    show_command_line();
    console_text(".\r\n");
    console_text("Список можно назвать по основе имени: nodelist читает самый новый выпуск рядом,\r\n"
                 "nodelist.NNN или его архив NODELIST.?NN.\r\n");
    console_text("Списки в архивах (ZIP, 7-Zip, RAR, LHA, tar, gzip, bzip2, xz, zstd, lz4)\r\n"
                 "читаются прямо из архива, архив должен быть цел.\r\n");
    console_text(program_file_name());
    console_text(" --version показывает версию программы. Все правила: ");
    console_text(manual_reference());
    console_text(".\r\n");
    console_flush();
}
