// What the operator is told of a stopped run's journal: what was finished or undone, and every journal, copy-in file or mark the run does not follow.
#include "run/messages.h"

#include "console/console.h"

namespace {

// What an odd file beside the user list is, and what the operator does with it.
void say_odd_file(beside_problem problem, failure_reason why)
{
    switch (problem) {
    case beside_problem::link:
        console_text("Это ссылка, а не файл; если ее оставил не прерванный запуск, удалите ее.\r\n");
        break;
    case beside_problem::not_regular:
        console_text("Это не обычный файл (канал, устройство или папка); уберите его.\r\n");
        break;
    case beside_problem::foreign:
        console_text("Этот файл чужой: он принадлежит не вам и не владельцу списка пользователей; проверьте, откуда он, и удалите его.\r\n");
        break;
    case beside_problem::none:
        console_text("В нем не тот список, о котором говорит журнал; проверьте список пользователей, затем удалите журнал и этот файл.\r\n");
        break;
    case beside_problem::missing:
    case beside_problem::unreadable:
        print_failure(why);
        break;
    }
}

// A journal, a copy-in file or a mark that the run does not follow: gate.usr stays as it is.
void say_journal_refused(const recovery_report& report, failure_reason why)
{
    switch (report.what) {
    case recovery::journal_refused:
        print_with_path("Журнал прерванного запуска не принят, список пользователей не тронут: ", report.copy_left, "\r\n");
        say_odd_file(report.problem, why);
        break;
    case recovery::copy_in_refused:
        print_with_path("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: ",
                        USER_LIST_PATH, "\r\n");
        print_with_path("Файл нового списка не принят: ", report.copy_left, "\r\n");
        say_odd_file(report.problem, why);
        break;
    case recovery::copy_other_file:
        print_with_path("Журнал прерванного копирования сделан не для этого списка пользователей и не применен: ",
                        report.copy_left, "\r\n");
        console_text("Если список пользователей верен, удалите журнал.\r\n");
        break;
    case recovery::copy_list_changed:
        print_with_path("Список пользователей изменен после прерванного копирования, старый новый список не пишется поверх него: ",
                        report.copy_left, "\r\n");
        console_text("Проверьте список пользователей; если он верен, удалите журнал и файл нового списка рядом с ним.\r\n");
        break;
    case recovery::copy_left_over:
        print_with_path("Копирование нового списка пользователей закончено, но не удается удалить: ", report.copy_left, "\r\n");
        print_failure(why);
        console_text("Удалите этот файл, затем запустите программу снова.\r\n");
        break;
    case recovery::mark_orphaned:
        print_with_path("На списке пользователей метка незаконченного копирования, а журнала при ней нет: ", report.copy_left,
                        "\r\n");
        print_with_path("Проверьте список пользователей и снимите метку: setfattr -x user.prelvik.journal ", USER_LIST_PATH,
                        "\r\n");
        break;
    default:
        break;
    }
}

} // namespace

void say_recovery(const recovery_report& report, std::string_view cut_record, failure_reason why)
{
    switch (report.what) {
    case recovery::nothing:
        return;
    case recovery::new_list_removed:
        print_number_text("Удалено недописанных списков от прерванных запусков: %lld\r\n", report.removed);
        break;
    case recovery::copy_finished:
        print_with_path("Закончено копирование нового списка пользователей, прерванное прошлым запуском: ", USER_LIST_PATH,
                        "\r\n");
        break;
    case recovery::part_record_cut:
        print_with_path("Последняя запись списка пользователей оборвана и удалена: ", cut_record, "\r\n");
        break;
    case recovery::journal_damaged:
        print_with_path("Внимание: журнал прерванного запуска не читается и удален, ничего другого не тронуто: ",
                        USER_LIST_PATH, ".journal\r\n");
        break;
    case recovery::copy_unfinished:
        print_with_path("Не удается закончить копирование нового списка пользователей, прерванное прошлым запуском: ",
                        USER_LIST_PATH, "\r\n");
        print_failure(why);
        print_with_path("Файл списка пользователей изменен не до конца, целый новый список в файле: ", report.copy_left, "\r\n");
        break;
    case recovery::journal_unreadable:
    case recovery::cut_failed:
        print_with_path(report.what == recovery::cut_failed
                            ? "Не удается удалить оборванную прерванным запуском запись списка пользователей: "
                            : "Не удается прочитать журнал прерванного запуска: ",
                        report.copy_left[0] != '\0' ? std::string_view(report.copy_left) : USER_LIST_PATH, "\r\n");
        print_failure(why);
        break;
    default:
        say_journal_refused(report, why);
        break;
    }
    console_flush();
}
