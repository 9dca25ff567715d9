// The start-up banner and the usage screen.
#include "run/banner.h"

#include "console/catalogue.h"
#include "console/console.h"
#include "run/messages.h"
#include "run/process.h"

void show_banner()
{
    console_begin(message_kind::banner);
    console_set_foreground(COLOUR_WHITE);
    console_set_background(COLOUR_BLACK);
    console_text("\r\n\n");
    console_text("prelvik " PRELVIK_VERSION "\r\n");
    console_text(tr("Представляет:\n"));
    console_set_foreground(COLOUR_GREEN);
    console_text(tr("Программа конвертации нодлиста/поинтлиста в список имен"));
    console_text(tr(" для гейта Morvesa\n"));
    console_set_foreground(COLOUR_LIGHT_GREY);
    console_flush();
}

namespace {

void show_command_line()
{
    console_text(program_file_name());
    console_text(" [nodelist.ndl pointlist.ndl] [...] .... [...] [/r]\r\n");
    console_text(tr("Можно указать сразу несколько поинт/нод листов через пробел до 50 штук.\n"));
    console_text(tr("В конце параметр /r говорит о создании нового списка и удалению старого,\n"
                 "по умолчанию будет добавление к старому.\n"));
    console_text(tr("При совпадении имен остается то имя которое встретилось первым"));
}

} // namespace

void show_usage()
{
    // Arguments not given are an error, told where errors are read.
    console_begin(message_kind::error);
    console_set_foreground(COLOUR_LIGHT_BLUE);
    console_set_background(COLOUR_BLACK);
    console_text(tr("Укажите пожалуйста аргументы:\n"));
    show_command_line();
    console_set_foreground(COLOUR_LIGHT_GREY);
    console_text(".\r\n");
    console_flush();
}

void show_help()
{
    console_begin(message_kind::note);
    show_command_line();
    console_text(".\r\n");
    console_text(tr("Список можно назвать по основе имени: nodelist читает самый новый выпуск рядом,\n"
                    "nodelist.NNN или его архив NODELIST.?NN.\n"));
    console_text(tr("Списки в архивах (ZIP, 7-Zip, RAR, LHA, tar, gzip, bzip2, xz, zstd, lz4)\n"
                    "читаются прямо из архива, архив должен быть цел.\n"));
    say_options_help();
    console_text(tr("Предупреждения и ошибки выводятся в поток ошибок (stderr), остальное в stdout.\n"));
    console_text(tr("Статус выхода:\n"
                    "  0      все списки прочитаны, список пользователей записан (и --help, --version)\n"
                    "  1      аргументы не указаны или не приняты, ничего не тронуто\n"
                    "  2      файл не открылся, не прочитался или не записался, архив поврежден,\n"
                    "         не хватило памяти; последняя строка говорит, что стало со списком\n"
                    "  128+n  остановлен сигналом n (130 - Ctrl-C)\n"));
    console_text(program_file_name());
    console_text(tr(" --version показывает версию программы. Все правила: "));
    console_text(manual_reference());
    console_text(".\r\n");
    console_flush();
}
