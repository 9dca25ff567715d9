// What the operator is told of the lists: each one read, built, checked, passed over, or why it could not be.
#include <cstdio>

#include "console/catalogue.h"
#include "console/console.h"
#include "run/failure_words.h"
#include "run/messages.h"
#include "run/progress_sign.h"

void say_processing(progress_sign& sign, std::string_view path, std::string_view member)
{
    console_begin(message_kind::note);
    console_text(tr("Обрабатываем файл нод/поинтлиста: "));
    console_path(path);
    if (!member.empty()) {
        console_text(":");
        console_escaped_text(member);
    }
    console_text(" ");
    sign_begin(sign);
    console_flush();
}

void say_list_read(std::int64_t seconds, std::int64_t name_matches)
{
    console_begin(message_kind::note);
    print_number_text(tr(" %lld сек.\n"), seconds);
    print_number_text(tr(" Всего найдено %lld совпадений имен.\n"), name_matches);
    console_flush();
}

void say_issue_passed_over(std::string_view issues, int count)
{
    console_begin(message_kind::warning);
    print_with_path(count > 1 ? tr("Внимание: более новые выпуски списка программа не читает, распакуйте их: ")
                              : tr("Внимание: более новый выпуск списка программа не читает, распакуйте его: "),
                    issues, "\r\n");
    console_flush();
}

void say_built(const list_source& source)
{
    console_begin(message_kind::note);
    if (source.made_day >= 0)
        print_number_text(tr("Собран выпуск списка %03lld: "), source.made_day);
    else
        console_text(tr("Собран выпуск списка: "));
    console_path(made_from_text(source));
    console_text("\r\n");
    console_flush();
}

namespace {

// The words for why a diff could not be applied, and the numbers they name, in their order.
struct diff_reason {
    const char* format;
    long long first;
    long long second;
};

diff_reason diff_reason_of(const diff_failure& failure)
{
    switch (failure.problem) {
    case diff_problem::bad_command:
        return {tr("В строке %lld нет команды C, D или A"), failure.line, 0};
    case diff_problem::bad_count:
        return {tr("В строке %lld число строк команды - не число"), failure.line, 0};
    case diff_problem::past_end:
        return {tr("Команда в строке %lld выходит за конец старого выпуска, в нем %lld строк"), failure.line, failure.old_lines};
    case diff_problem::add_cut_short:
        return {tr("Файл кончается внутри добавления строк, команда в строке %lld"), failure.line, 0};
    case diff_problem::crc_wrong:
        return {tr("Контрольная сумма нового выпуска %05lld, а в его первой строке указана %05lld"), failure.crc_made, failure.crc_stated};
    case diff_problem::crc_unstated:
        return {tr("В первой строке нового выпуска нет контрольной суммы, которую можно проверить"), 0, 0};
    case diff_problem::no_issue:
        return {failure.day >= 0 ? tr("Нет выпуска, к которому он относится: день %03lld") : tr("Нет выпуска, к которому он относится"), failure.day, 0};
    case diff_problem::none_fits:
        return {tr("Ни один выпуск дня %03lld с нужной первой строкой не дает указанной контрольной суммы"), failure.day, 0};
    case diff_problem::many_fit:
        return {tr("Выпуску дня %03lld с нужной первой строкой подходят несколько разных файлов, неясно, какой из них верный"), failure.day, 0};
    case diff_problem::issue_crc_wrong:
        return {tr("Контрольная сумма выпуска %05lld, а в его первой строке указана %05lld"), failure.crc_made, failure.crc_stated};
    case diff_problem::chain_too_costly:
        return {tr("Цепочка разностных файлов требует прочитать и собрать больше %lld МиБ"), failure.bound, 0};
    case diff_problem::chain_too_long:
        return {tr("Цепочка разностных файлов длиннее %lld шагов"), failure.bound, 0};
    case diff_problem::chain_loops:
        return {tr("Цепочка разностных файлов замыкается на выпуск, который уже собирает"), 0, 0};
    case diff_problem::not_a_list:
        return {tr("Файл этого дня - не нод/поинтлист и не разностный файл"), 0, 0};
    case diff_problem::strangers_file:
        return {tr("Файл этого дня в общей папке принадлежит другому пользователю"), 0, 0};
    case diff_problem::unreadable_folder:
        return {tr("Не удается прочитать папку до конца"), 0, 0};
    case diff_problem::unreadable_issue:
        return {tr("Не удается прочитать выпуск, к которому он относится"), 0, 0};
    case diff_problem::unreadable_diff:
        return {tr("Не удается прочитать разностный файл"), 0, 0};
    case diff_problem::no_memory:
        return {tr("Не хватает памяти для нового выпуска"), 0, 0};
    case diff_problem::no_stream:
        return {tr("Не хватает места для еще одного открытого файла"), 0, 0};
    case diff_problem::none:
        break;
    }
    return {"", 0, 0};
}

} // namespace

void say_diff_failure(const diff_failure& failure)
{
    console_begin(message_kind::error);
    print_with_path(tr("Разностный файл не применен, список не принят: "), failure.diff, "\r\n");
    // Room for the longest of the words and two numbers of 20 digits.
    char reason[256];
    const diff_reason words = diff_reason_of(failure);
    const int n = std::snprintf(reason, sizeof reason, words.format, words.first, words.second);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof reason)
        console_text(std::string_view(reason, static_cast<std::size_t>(n)));
    if (failure.file[0] != '\0')
        print_with_path(": ", failure.file, "");
    console_text("\r\n");
    if (failure.why.error != 0)
        print_failure(failure.why);
    if (failure.tried[0] != '\0' || failure.tried_left_out > 0) {
        print_with_path(failure.problem == diff_problem::many_fit ? tr("Подходят: ") : tr("Пробовали: "), failure.tried, "");
        if (failure.tried_left_out > 0)
            print_number_text(failure.tried[0] != '\0' ? tr(" и еще %lld\n") : tr("%lld файлов\n"), failure.tried_left_out);
        else
            console_text("\r\n");
    }
    if (failure.looked_for[0] != '\0')
        print_with_path(tr("Первая строка искомого выпуска: "), failure.looked_for, "\r\n");
}

void say_crc_refused(const list_verdict& verdict, std::string_view path)
{
    console_begin(message_kind::error);
    if (console_column() > 0)
        console_text("\r\n");
    char text[256];
    const int n = std::snprintf(text, sizeof text,
                                tr("Контрольная сумма списка не совпадает с указанной в его первой строке (указана %05u, посчитана %05u), "
                                   "список пользователей не перезаписан: "),
                                unsigned{verdict.stated}, unsigned{verdict.counted});
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
        print_with_path(text, path, "\r\n");
    else
        print_with_path(tr("Контрольная сумма списка не совпадает с указанной в его первой строке: "), path, "\r\n");
}

void say_list_notes(const list_verdict& verdict, std::string_view path)
{
    if (verdict.crc_wrong || verdict.zone_borrowed || verdict.stated_out_of_range > 0)
        console_begin(message_kind::warning);
    if (verdict.crc_wrong) {
        char numbers[96];
        const int n = std::snprintf(numbers, sizeof numbers, tr(" (указана %05u, посчитана %05u): "), unsigned{verdict.stated},
                                    unsigned{verdict.counted});
        console_text(tr("Внимание: контрольная сумма списка не совпадает с указанной в его первой строке"));
        if (n > 0 && static_cast<std::size_t>(n) < sizeof numbers)
            console_text(numbers);
        console_path(path);
        console_text("\r\n");
    }
    if (verdict.stated_out_of_range > 0) {
        print_number_text(tr("Внимание: в первой строке списка указана контрольная сумма %lld, а CRC-16 не бывает больше 65535: "),
                          verdict.stated_out_of_range);
        console_path(path);
        console_text("\r\n");
    }
    if (verdict.zone_borrowed) {
        console_text(tr("Внимание: записи списка идут раньше его собственной строки Zone, их адреса взяли зону "));
        print_number_text("%lld", verdict.zone_taken);
        console_text(verdict.zone_taken == 0 ? ": " : tr(" предыдущего списка: "));
        console_path(path);
        console_text("\r\n");
    }
    console_flush();
}

void say_passed_over(std::string_view path, std::string_view member, member_skip why)
{
    // A member that is no list is a note; one whose lists may be missed is a warning.
    const bool lists_missed = why == member_skip::foreign_archive || why == member_skip::too_deep || why == member_skip::needs_seeking;
    console_begin(lists_missed ? message_kind::warning : message_kind::note);
    switch (why) {
    case member_skip::not_text:
        console_text(tr("Пропускаем файл в архиве, это не нод/поинтлист: "));
        break;
    case member_skip::no_list_lines:
        console_text(tr("Пропускаем файл в архиве, в нем нет строк нод/поинтлиста: "));
        break;
    case member_skip::foreign_archive:
        console_text(tr("Пропускаем архив в архиве, такие программа не читает: "));
        break;
    case member_skip::too_deep:
        console_text(tr("Пропускаем архив, вложенный слишком глубоко: "));
        break;
    case member_skip::needs_seeking:
        console_text(tr("Пропускаем архив в архиве, он читается только из файла, распакуйте его: "));
        break;
    case member_skip::not_a_file:
        console_text(tr("Пропускаем ссылку или устройство в архиве, данных в них нет: "));
        break;
    }
    console_path(path);
    console_text(":");
    console_escaped_text(member);
    console_text("\r\n");
    console_flush();
}

void say_list_without_records(std::string_view path)
{
    console_begin(message_kind::error);
    print_with_path(tr("В нод/поинтлисте нет ни одной записи, список пользователей не перезаписан: "), path, "\r\n");
}

void say_walk_failed(std::string_view path, const walk_next& failed)
{
    console_begin(message_kind::error);
    const walk_step step = failed.step;
    char words[FAILURE_WORDS_CAPACITY];
    const std::string_view reason = walk_fault_words(failed, words);
    if (step == walk_step::read_failed) {
        say_cannot_open(reason);
        return;
    }
    if (console_column() > 0)
        console_text("\r\n");
    switch (step) {
    case walk_step::damaged:
        print_with_path(tr("Архив поврежден или не читается, список не принят: "), path, "\r\n");
        print_reason(reason);
        break;
    case walk_step::no_list:
        print_with_path(tr("В архиве нет ни одного нод/поинтлиста: "), path, "\r\n");
        break;
    case walk_step::not_text:
        print_with_path(tr("Это не нод/поинтлист и не архив, который программа читает: "), path, "\r\n");
        break;
    case walk_step::needs_seeking:
        print_with_path(tr("Архив читается только из файла, а не из канала: укажите сам файл или распакуйте его: "), path, "\r\n");
        break;
    case walk_step::no_library:
        print_with_path(tr("Библиотека архивов не загружается, архив не прочитан: установите пакет libarchive13 или распакуйте список: "),
                        path, "\r\n");
        print_reason(reason);
        break;
    default:
        print_with_path(tr("Архивы этого вида программа не читает, распакуйте список: "), path, "\r\n");
        break;
    }
}
