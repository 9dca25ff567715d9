// What the operator is told of a list's issues as they are chosen: one passed over for want of a list line, a choice refused, a list with no list line or with text behind its end.
#include "run/messages.h"

#include "console/catalogue.h"
#include "console/console.h"

void say_issue_without_list(std::string_view issues, int count)
{
    console_begin(message_kind::warning);
    print_with_path(count > 1 ? tr("Внимание: в более новых выпусках списка нет ни одной строки нод/поинтлиста, они пропущены: ")
                              : tr("Внимание: в более новом выпуске списка нет ни одной строки нод/поинтлиста, он пропущен: "),
                    issues, "\r\n");
    console_flush();
}

void say_choice_failed(const list_choice& choice)
{
    console_begin(message_kind::error);
    if (choice.problem == choice_problem::folder_unreadable) {
        print_with_path(tr("Не удается прочитать папку до конца, новейший выпуск списка не найти: "), choice.path, "\r\n");
        print_failure(choice.why);
    } else if (choice.problem == choice_problem::strangers_issue) {
        print_with_path(tr("Выпуск списка в общей папке принадлежит другому пользователю, список не принят: "), choice.path, "\r\n");
    } else if (choice.problem == choice_problem::issue_unreadable) {
        print_with_path(tr("Не удается проверить выпуск списка, новейший выпуск списка не найти: "), choice.path, "\r\n");
        print_failure(choice.why);
    } else {
        print_with_path(tr("Разностный файл поврежден, в нем нет команд C, D или A, список не принят: "), choice.path, "\r\n");
    }
}

void say_no_list_lines(std::string_view path)
{
    console_begin(message_kind::error);
    if (console_column() > 0)
        console_text("\r\n");
    print_with_path(tr("В файле нет ни одной строки нод/поинтлиста, список не принят: "), path, "\r\n");
}

void say_unaddressed(std::string_view path, std::int64_t count)
{
    console_begin(message_kind::warning);
    print_number_text(tr("Внимание: записи раньше любой строки Zone, Host или Boss остались без адреса и не взяты: %lld"), count);
    print_with_path(": ", path, "\r\n");
    console_flush();
}

void say_text_after_end(std::string_view path)
{
    console_begin(message_kind::warning);
    print_with_path(tr("Внимание: за концом файла (байт 1A) в списке есть еще текст, он не прочитан: "), path, "\r\n");
    console_flush();
}
