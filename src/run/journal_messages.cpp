// What the operator is told of a stopped run's journal: what was finished or undone, and every journal, copy-in file or mark the run does not follow.
#include "run/messages.h"

#include <cerrno>

#include "console/catalogue.h"
#include "console/console.h"
#include "run/operator_commands.h"

namespace {

// Says what the operator does, and the command that does it, on a line of their own.
void say_command(std::string_view words, bool made, const char* command)
{
    if (made)
        print_with_path(words, command, "\r\n");
}

// What an odd file beside the user list is, and what the operator does with it.
void say_odd_file(beside_problem problem, failure_reason why)
{
    switch (problem) {
    case beside_problem::link:
        console_text(tr("Это ссылка, а не файл; если ее оставил не прерванный запуск, удалите ее.\n"));
        break;
    case beside_problem::not_regular:
        console_text(tr("Это не обычный файл (канал, устройство или папка); уберите его.\n"));
        break;
    case beside_problem::foreign:
        console_text(tr("Этот файл чужой: он принадлежит не вам и не владельцу списка пользователей; проверьте, откуда он, и удалите его.\n"));
        break;
    case beside_problem::none:
        console_text(tr("В нем не тот список, о котором говорит журнал; проверьте список пользователей, затем удалите журнал и этот файл.\n"));
        break;
    case beside_problem::missing:
    case beside_problem::unreadable:
        print_failure(why);
        break;
    }
}

// A journal, a copy-in file or a mark that the run does not follow: gate.usr stays as it is.
void say_journal_refused(std::string_view user_list, const recovery_report& report, failure_reason why)
{
    switch (report.what) {
    case recovery::journal_refused:
        print_with_path(tr("Журнал прерванного запуска не принят, список пользователей не тронут: "), report.copy_left, "\r\n");
        say_odd_file(report.problem, why);
        break;
    case recovery::copy_in_refused:
        print_with_path(tr("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: "),
                        user_list, "\r\n");
        print_with_path(tr("Файл нового списка не принят: "), report.copy_left, "\r\n");
        say_odd_file(report.problem, why);
        break;
    case recovery::copy_other_file:
        print_with_path(tr("Журнал прерванного копирования сделан не для этого списка пользователей и не применен: "),
                        report.copy_left, "\r\n");
        {
            char command[COMMAND_CAPACITY];
            say_command(tr("Если список пользователей верен, удалите журнал: "), remove_command(command, report.copy_left), command);
        }
        break;
    case recovery::copy_list_changed: {
        // Two whole lists and nothing to tell which is right: the operator keeps one.
        print_with_path(tr("Список пользователей изменен после прерванного копирования, старый новый список не пишется поверх него: "),
                        report.journal, "\r\n");
        char remove[COMMAND_CAPACITY];
        char copy[COMMAND_CAPACITY];
        const bool removes = remove_command(remove, report.journal, report.copy_left);
        say_command(tr("Чтобы оставить список пользователей как есть: "), removes, remove);
        say_command(tr("Чтобы взять вместо него новый список: "), removes && copy_into_command(copy, report.copy_left, user_list), copy);
        say_command(tr("и затем: "), removes, remove);
        break;
    }
    case recovery::copy_left_over:
        print_with_path(tr("Копирование нового списка пользователей закончено, но не удается удалить: "), report.copy_left, "\r\n");
        print_failure(why);
        console_text(tr("Удалите этот файл, затем запустите программу снова.\n"));
        break;
    case recovery::mark_orphaned:
        print_with_path(tr("На списке пользователей метка незаконченного копирования, а журнала при ней нет: "), report.copy_left,
                        "\r\n");
        if (report.new_list[0] != '\0') {
            // The whole new list is there: taking it settles the copy.
            char copy[COMMAND_CAPACITY];
            char remove[COMMAND_CAPACITY];
            print_with_path(tr("Целый новый список лежит рядом: "), report.new_list, "\r\n");
            say_command(tr("Чтобы взять вместо него новый список: "), copy_into_command(copy, report.new_list, user_list), copy);
            say_command(tr("и затем: "), remove_command(remove, report.new_list, report.journal), remove);
        }
        {
            char command[COMMAND_CAPACITY];
            say_command(tr("Проверьте список пользователей и снимите метку: "), unmark_command(command, user_list), command);
        }
        break;
    default:
        break;
    }
}

} // namespace

void say_recovery(std::string_view user_list, const recovery_report& report, std::string_view cut_record, failure_reason why)
{
    if (report.what == recovery::nothing)
        return;
    // A repair is worth a word to whoever reads the errors: the stop itself
    // said nothing. What the run cannot finish or follow fails it.
    const bool repaired = report.what == recovery::new_list_removed || report.what == recovery::copy_finished ||
        report.what == recovery::part_record_cut || report.what == recovery::journal_damaged;
    console_begin(repaired ? message_kind::warning : message_kind::error);
    switch (report.what) {
    case recovery::nothing:
        return;
    case recovery::new_list_removed:
        print_number_text(tr("Удалено недописанных списков от прерванных запусков: %lld\n"), report.removed);
        break;
    case recovery::copy_finished:
        print_with_path(tr("Закончено копирование нового списка пользователей, прерванное прошлым запуском: "), user_list,
                        "\r\n");
        break;
    case recovery::part_record_cut:
        print_with_path(tr("Последняя запись списка пользователей оборвана и удалена: "), cut_record, "\r\n");
        break;
    case recovery::journal_damaged:
        print_with_path(tr("Внимание: журнал прерванного запуска не читается и удален, ничего другого не тронуто: "),
                        user_list, ".journal\r\n");
        break;
    case recovery::copy_unfinished:
        print_with_path(tr("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: "),
                        user_list, "\r\n");
        print_failure(why);
        print_with_path(tr("Файл списка пользователей изменен не до конца, целый новый список в файле: "), report.copy_left, "\r\n");
        break;
    case recovery::journal_unreadable:
    case recovery::cut_failed:
        print_with_path(report.what == recovery::cut_failed
                            ? tr("Не удается удалить оборванную прерванным запуском запись списка пользователей: ")
                            : tr("Не удается прочитать журнал прерванного запуска: "),
                        report.copy_left[0] != '\0' ? std::string_view(report.copy_left) : user_list, "\r\n");
        print_failure(why);
        // An append-only or immutable list takes no cut until a person allows it.
        if (report.what == recovery::cut_failed && why.error == EPERM) {
            char command[COMMAND_CAPACITY];
            say_command(tr("Файл нельзя укоротить; разрешите это и запустите программу снова: "), allow_change_command(command, user_list),
                        command);
        }
        break;
    default:
        say_journal_refused(user_list, report, why);
        break;
    }
    console_flush();
}
