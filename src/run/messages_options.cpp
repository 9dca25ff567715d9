// What the operator is told of the options: one refused, the log that cannot be kept.
#include "console/catalogue.h"
#include "console/console.h"
#include "run/messages.h"

void say_option_refused(option_refusal why, std::string_view option)
{
    console_begin(message_kind::error);
    if (why == option_refusal::log_without_file) {
        console_text(tr("После ключа --log указывается файл лога, ничего не сделано.\n"));
        console_flush();
        return;
    }
    print_with_path(why == option_refusal::unknown ? tr("Неизвестный ключ, ничего не сделано: ")
                                                   : tr("Ключи указываются перед списками, ничего не сделано: "),
                    option, "\r\n");
    // The Unix habit: "-r" for the switch, which is "/r".
    if (option == "-r" || option == "-R")
        print_with_path(tr("Ключ перезаписи пишется так: /r, а не "), option, "\r\n");
    print_with_path(tr("Список, имя которого начинается с -, указывается так: ./"), option, tr(" или после --\n"));
    console_flush();
}

void say_log_not_opened(std::string_view path, failure_reason why, bool foreign_link)
{
    console_begin(message_kind::error);
    if (foreign_link) {
        print_with_path(tr("Лог - чужая ссылка в общей папке, ничего не сделано: "), path, "\r\n");
        console_flush();
        return;
    }
    print_with_path(tr("Не удается открыть лог, ничего не сделано: "), path, "\r\n");
    print_failure(why);
    console_flush();
}

void say_log_is_a_run_file(std::string_view path, bool journal)
{
    console_begin(message_kind::error);
    print_with_path(journal ? tr("Лог не может быть журналом списка пользователей, ничего не сделано: ")
                            : tr("Лог не может быть списком пользователей или нод/поинтлистом, ничего не сделано: "),
                    path, "\r\n");
    console_flush();
}

void say_log_failed(std::string_view path, failure_reason why)
{
    console_begin(message_kind::error);
    print_with_path(tr("Ошибка записи в лог: "), path, "\r\n");
    print_failure(why);
    console_flush();
}
