// What the operator is told: every message of a run, with its paths, numbers and the system's reasons.
#include "run/messages.h"

#include <cerrno>
#include <cstdio>

#include "console/console.h"
#include "lists/text_part.h"
#include "run/progress_sign.h"

namespace {

// The system's own words for why a file could not be used, on a line of their own.
void print_reason(std::string_view reason)
{
    // Libraries end their words with a line end of their own; the line is ended here once.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.remove_suffix(1);
    if (reason.empty())
        return;
    console_path(reason);
    console_text("\r\n");
}

} // namespace

void print_number_text(std::string_view format, std::int64_t value)
{
    const std::size_t at = format.find('%');
    const std::size_t end = at == std::string_view::npos ? at : format.find("lld", at);
    if (end == std::string_view::npos || end - at > 8) {
        console_text(format);
        return;
    }
    char conversion[16];
    char number[32];
    static_cast<void>(copy_text(conversion, text_part(format, at, end + 3 - at)));
    const int n = std::snprintf(number, sizeof number, conversion, static_cast<long long>(value));
    console_text(text_part(format, 0, at));
    if (n > 0 && static_cast<std::size_t>(n) < sizeof number)
        console_text(std::string_view(number, static_cast<std::size_t>(n)));
    console_text(text_from(format, end + 3));
}

void print_with_path(std::string_view before, std::string_view path, std::string_view after)
{
    console_text(before);
    console_path(path);
    console_text(after);
}

void print_failure(failure_reason why)
{
    char words[FAILURE_TEXT_CAPACITY];
    print_reason(describe_failure(why, words));
}

void say_mode(bool overwriting)
{
    print_with_path(overwriting ? "Открываем файл списка пользователей в режиме перезаписи: "
                                : "Открываем файл списка пользователей в режиме добавления: ",
                    USER_LIST_PATH, "\r\n");
    console_flush();
}

void say_command_line_refused(bool too_many_lists)
{
    console_text(too_many_lists ? "Можно указать не больше 50 поинт/нод листов, ничего не сделано.\r\n"
                                : "Поинт/нод листы указываются перед ключом /r, а не после него, ничего не сделано.\r\n");
    console_flush();
}

void say_other_switch(std::string_view argument)
{
    console_text("Внимание: ");
    console_path(argument);
    console_text(" принят за ключ, а не за список; файл в корне пишется так: /");
    console_path(argument);
    console_text("\r\n");
    console_flush();
}

void say_no_issues(std::string_view base)
{
    print_with_path("Выпусков этого списка тоже нет: ", base, ".NNN, ");
    console_path(base);
    console_text(".?NN\r\n");
}

void say_missing_list(std::string_view argument, failure_reason why)
{
    print_with_path("Не удается открыть нод/поинтлист: ", argument, "\r\n");
    print_failure(why);
    // The Unix habit: "-r" is a list by the rules, and the switch is "/r".
    if (why.error == ENOENT && (argument == "-r" || argument == "-R"))
        print_with_path("Ключ перезаписи пишется так: /r, а не ", argument, "\r\n");
    else if (why.error == ENOENT && !argument.empty())
        say_no_issues(argument);
}

void say_user_list_untouched()
{
    char cpath[PATH_CAPACITY];
    path_facts facts{};
    const bool exists = copy_path(cpath, USER_LIST_PATH) && path_facts_of(cpath, facts) && facts.exists;
    print_with_path(exists ? "Список пользователей оставлен как был: " : "Список пользователей не создан: ", USER_LIST_PATH,
                    "\r\n");
    console_flush();
}

void say_what_became_of_the_list(bool overwriting, std::int64_t names_added, bool existed, bool stopped)
{
    if (console_column() > 0)
        console_text("\r\n");
    if (!overwriting && names_added > 0 && (existed || stopped)) {
        print_number_text(stopped ? "Список пользователей сохранен с добавленными до остановки именами: %lld.\r\n"
                                  : "Список пользователей сохранен с добавленными до ошибки именами: %lld.\r\n",
                          names_added);
        return;
    }
    print_with_path(existed ? "Список пользователей оставлен как был: " : "Список пользователей не создан: ", USER_LIST_PATH,
                    "\r\n");
}

bool say_user_list_problem(user_list_problem problem, failure_reason why)
{
    if (problem == user_list_problem::none)
        return true;
    console_text("Не удается открыть файл.\r\n");
    if (problem == user_list_problem::not_regular)
        print_with_path("Файл списка пользователей не является обычным файлом: ", USER_LIST_PATH, "\r\n");
    else if (problem == user_list_problem::foreign_link)
        print_with_path("Файл списка пользователей - чужая ссылка в общей папке: ", USER_LIST_PATH, "\r\n");
    else
        print_failure(why);
    return false;
}

void say_waiting_for_lock()
{
    print_with_path("Ожидаем освобождения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
    console_flush();
}

void say_lock_warning(lock_result got)
{
    if (got == lock_result::locked_in_session)
        print_with_path("Внимание: блокировка действует только в этом сеансе, запуски из других сеансов не разделены: ",
                        USER_LIST_PATH, "\r\n");
    if (got == lock_result::unlockable)
        print_with_path("Внимание: файл списка пользователей не заблокирован, одновременные запуски не разделены: ",
                        USER_LIST_PATH, "\r\n");
    console_flush();
}

void say_user_list_not_opened(failure_reason why, std::string_view refused_folder)
{
    say_cannot_open("");
    if (why.error == EBUSY)
        print_with_path("Файл списка пользователей занят другой программой: ", USER_LIST_PATH, "\r\n");
    if (!refused_folder.empty())
        print_with_path("Новый список пользователей пишется рядом со старым, а в эту папку писать нельзя: ", refused_folder,
                        "\r\n");
    print_failure(why);
}

void say_old_list_unreadable(failure_reason why)
{
    print_with_path("Ошибка чтения файла списка пользователей: ", USER_LIST_PATH, "\r\n");
    print_failure(why);
}

void say_write_failure(failure_reason why)
{
    print_with_path("Ошибка записи в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    print_failure(why);
}

void say_no_memory()
{
    console_text("Не хватает памяти для списка имен.\r\n");
}

void say_processing(progress_sign& sign, std::string_view path, std::string_view member)
{
    console_text("Обрабатываем файл нод/поинтлиста: ");
    console_path(path);
    if (!member.empty()) {
        console_text(":");
        console_path(member);
    }
    console_text(" ");
    sign_begin(sign);
    console_flush();
}

void say_list_read(std::int64_t seconds, std::int64_t name_matches)
{
    print_number_text(" %lld сек.\r\n", seconds);
    print_number_text(" Всего найдено %lld совпадений имен.\r\n", name_matches);
    console_flush();
}

void say_cannot_open(std::string_view reason)
{
    console_text("Не удается открыть файл.\r\n");
    print_reason(reason);
}

void say_cannot_open(failure_reason why)
{
    char words[FAILURE_TEXT_CAPACITY];
    say_cannot_open(describe_failure(why, words));
}

void say_issue_passed_over(std::string_view issue)
{
    print_with_path("Внимание: более новый выпуск списка программа не читает, распакуйте его: ", issue, "\r\n");
    console_flush();
}

void say_built(const list_source& source)
{
    if (source.made_day >= 0)
        print_number_text("Собран выпуск списка %03lld: ", source.made_day);
    else
        console_text("Собран выпуск списка: ");
    console_path(made_from_text(source));
    console_text("\r\n");
    console_flush();
}

namespace {

// The words for why a diff could not be applied, with its numbers.
const char* diff_reason_format(const diff_failure& failure)
{
    switch (failure.problem) {
    case diff_problem::bad_command:
        return "В строке %lld нет команды C, D или A";
    case diff_problem::bad_count:
        return "В строке %lld число строк команды - не число";
    case diff_problem::past_end:
        return "Команда в строке %lld выходит за конец старого выпуска, в нем %lld строк";
    case diff_problem::add_cut_short:
        return "Файл кончается внутри добавления строк, команда в строке %lld";
    case diff_problem::crc_wrong:
        return "Контрольная сумма нового выпуска %05lld, а в его первой строке указана %05lld";
    case diff_problem::crc_unstated:
        return "В первой строке нового выпуска нет контрольной суммы, которую можно проверить";
    case diff_problem::no_issue:
        return failure.numbers[0] >= 0 ? "Нет выпуска, к которому он относится: день %03lld" : "Нет выпуска, к которому он относится";
    case diff_problem::none_fits:
        return "Ни один выпуск дня %03lld с нужной первой строкой не дает указанной контрольной суммы";
    case diff_problem::chain_too_costly:
        return "Цепочка разностных файлов требует собрать больше %lld МиБ";
    case diff_problem::chain_loops:
        return "Цепочка разностных файлов замыкается на выпуск, который уже собирает";
    case diff_problem::not_a_list:
        return "Файл этого дня - не нод/поинтлист и не разностный файл";
    case diff_problem::strangers_file:
        return "Файл этого дня в общей папке принадлежит другому пользователю";
    case diff_problem::unreadable_folder:
        return "Не удается прочитать папку до конца";
    case diff_problem::unreadable_issue:
        return "Не удается прочитать выпуск, к которому он относится";
    case diff_problem::unreadable_diff:
        return "Не удается прочитать разностный файл";
    case diff_problem::no_memory:
        return "Не хватает памяти для нового выпуска";
    case diff_problem::no_stream:
        return "Не хватает места для еще одного открытого файла";
    case diff_problem::none:
        break;
    }
    return "";
}

} // namespace

void say_diff_failure(const diff_failure& failure)
{
    print_with_path("Разностный файл не применен, список не принят: ", failure.diff, "\r\n");
    // Room for the longest of the words and two numbers of 20 digits.
    char reason[256];
    const int n = std::snprintf(reason, sizeof reason, diff_reason_format(failure), failure.numbers[0], failure.numbers[1]);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof reason)
        console_text(std::string_view(reason, static_cast<std::size_t>(n)));
    if (failure.file[0] != '\0')
        print_with_path(": ", failure.file, "");
    console_text("\r\n");
    if (failure.why.error != 0)
        print_failure(failure.why);
    if (failure.tried[0] != '\0' || failure.tried_left_out > 0) {
        print_with_path("Пробовали: ", failure.tried, "");
        if (failure.tried_left_out > 0)
            print_number_text(failure.tried[0] != '\0' ? " и еще %lld\r\n" : "%lld файлов\r\n", failure.tried_left_out);
        else
            console_text("\r\n");
    }
    if (failure.looked_for[0] != '\0')
        print_with_path("Первая строка искомого выпуска: ", failure.looked_for, "\r\n");
}

void say_list_notes(const list_verdict& verdict, std::string_view path)
{
    if (verdict.crc_wrong) {
        char numbers[96];
        const int n = std::snprintf(numbers, sizeof numbers, " (указана %05u, посчитана %05u): ", unsigned{verdict.stated},
                                    unsigned{verdict.counted});
        console_text("Внимание: контрольная сумма списка не совпадает с указанной в его первой строке");
        if (n > 0 && static_cast<std::size_t>(n) < sizeof numbers)
            console_text(numbers);
        console_path(path);
        console_text("\r\n");
    }
    if (verdict.stated_out_of_range > 0) {
        print_number_text("Внимание: в первой строке списка указана контрольная сумма %lld, а CRC-16 не бывает больше 65535: ",
                          verdict.stated_out_of_range);
        console_path(path);
        console_text("\r\n");
    }
    if (verdict.zone_borrowed) {
        console_text("Внимание: записи списка идут раньше его собственной строки Zone, их адреса взяли зону ");
        print_number_text("%lld", verdict.zone_taken);
        console_text(verdict.zone_taken == 0 ? ": " : " предыдущего списка: ");
        console_path(path);
        console_text("\r\n");
    }
    console_flush();
}

void say_passed_over(std::string_view path, std::string_view member, member_skip why)
{
    switch (why) {
    case member_skip::not_text:
        console_text("Пропускаем файл в архиве, это не нод/поинтлист: ");
        break;
    case member_skip::no_list_lines:
        console_text("Пропускаем файл в архиве, в нем нет строк нод/поинтлиста: ");
        break;
    case member_skip::foreign_archive:
        console_text("Пропускаем архив в архиве, такие программа не читает: ");
        break;
    case member_skip::too_deep:
        console_text("Пропускаем архив, вложенный слишком глубоко: ");
        break;
    case member_skip::needs_seeking:
        console_text("Пропускаем архив в архиве, он читается только из файла, распакуйте его: ");
        break;
    case member_skip::not_a_file:
        console_text("Пропускаем ссылку или устройство в архиве, данных в них нет: ");
        break;
    }
    console_path(path);
    console_text(":");
    console_path(member);
    console_text("\r\n");
    console_flush();
}

void say_list_without_records(std::string_view path)
{
    print_with_path("В нод/поинтлисте нет ни одной записи, список пользователей не перезаписан: ", path, "\r\n");
}

void say_walk_failed(std::string_view path, walk_step step, std::string_view reason)
{
    if (step == walk_step::read_failed) {
        say_cannot_open(reason);
        return;
    }
    if (console_column() > 0)
        console_text("\r\n");
    switch (step) {
    case walk_step::damaged:
        print_with_path("Архив поврежден или не читается, список не принят: ", path, "\r\n");
        print_reason(reason);
        break;
    case walk_step::no_list:
        print_with_path("В архиве нет ни одного нод/поинтлиста: ", path, "\r\n");
        break;
    case walk_step::not_text:
        print_with_path("Это не нод/поинтлист и не архив, который программа читает: ", path, "\r\n");
        break;
    case walk_step::needs_seeking:
        print_with_path("Архив читается только из файла, а не из канала: укажите сам файл или распакуйте его: ", path, "\r\n");
        break;
    case walk_step::no_library:
        print_with_path("Библиотека архивов не загружается, архив не прочитан: установите пакет libarchive13 или распакуйте список: ",
                        path, "\r\n");
        print_reason(reason);
        break;
    default:
        print_with_path("Архивы этого вида программа не читает, распакуйте список: ", path, "\r\n");
        break;
    }
}

void say_finish(replace_result result, failure_reason why, std::string_view file)
{
    switch (result) {
    case replace_result::failed:
        say_write_failure(why);
        break;
    case replace_result::failed_busy:
        print_with_path("Файл списка пользователей занят другой программой, старый список оставлен как был: ", USER_LIST_PATH,
                        "\r\n");
        break;
    case replace_result::failed_half_copied:
        say_write_failure(why);
        print_with_path("Файл списка пользователей изменен не до конца, целый новый список в файле: ", file, "\r\n");
        print_with_path("Следующий запуск сначала докопирует его в файл списка пользователей: ", USER_LIST_PATH, "\r\n");
        break;
    case replace_result::done_unsynced:
        print_with_path("Новый список пользователей на месте, но папку не удалось записать на диск: ", USER_LIST_PATH, "\r\n");
        print_failure(why);
        break;
    case replace_result::done_new_list_left:
        print_with_path("Внимание: не удается удалить файл нового списка: ", file, "\r\n");
        print_failure(why);
        break;
    case replace_result::done:
        break;
    }
}

void say_unjournaled()
{
    print_with_path("Внимание: рядом со списком пользователей нельзя записать журнал, запись, оборванную остановкой запуска, "
                    "следующий запуск не уберет: ",
                    USER_LIST_PATH, ".journal\r\n");
}

void say_closing()
{
    print_with_path("Закрываем файл списка пользователей: ", USER_LIST_PATH, "\r\n");
    console_flush();
}

void say_total(std::int64_t names_added)
{
    print_number_text("Всего добавлено %lld имен.\r\n", names_added);
    console_flush();
}
