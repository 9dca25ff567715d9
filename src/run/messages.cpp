// What the operator is told: every message of a run, with its paths, numbers and the system's reasons.
#include "run/messages.h"

#include <cerrno>
#include <cstdio>

#include "console/catalogue.h"
#include "console/console.h"
#include "system/text_part.h"
#include "run/failure_words.h"
#include "run/operator_commands.h"
#include "run/progress_sign.h"

void print_reason(std::string_view reason)
{
    // Libraries end their words with a line end of their own; the line is ended here once.
    reason = reason_words(reason);
    if (reason.empty())
        return;
    // The program's words, in the output's charset; quoted ones cannot steer the screen.
    console_escaped_text(reason);
    console_text("\r\n");
}

void print_number_text(std::string_view format, std::int64_t value)
{
    const std::size_t at = format.find('%');
    const std::size_t end = at == std::string_view::npos ? at : format.find("lld", at);
    char conversion[16];
    // A conversion that is no "%...lld" of a few flags is said as it stands.
    if (end == std::string_view::npos || end - at > 8 ||
        copy_text(conversion, text_part(format, at, end + 3 - at)).size() != end + 3 - at) {
        console_text(format);
        return;
    }
    char number[32];
    const int n = std::snprintf(number, sizeof number, conversion, static_cast<long long>(value));
    console_text(text_part(format, 0, at));
    if (n > 0 && static_cast<std::size_t>(n) < sizeof number)
        console_text(std::string_view(number, static_cast<std::size_t>(n)));
    console_text(text_from(format, end + 3));
}

// The three parts go out one after another with no format string, so a '%' in a path is not taken
// for a conversion and no buffer limits the path's length here.
void print_with_path(std::string_view before, std::string_view path, std::string_view after)
{
    console_text(before);
    console_path(path);
    console_text(after);
}

void print_failure(failure_reason why)
{
    char words[FAILURE_WORDS_CAPACITY];
    print_reason(failure_words(why, words));
}

void say_mode(std::string_view user_list, bool overwriting)
{
    console_begin(message_kind::note);
    print_with_path(overwriting ? tr("Открываем файл списка пользователей в режиме перезаписи: ")
                                : tr("Открываем файл списка пользователей в режиме добавления: "),
                    user_list, "\r\n");
    console_flush();
}

void say_command_line_refused(command_line refused)
{
    console_begin(message_kind::error);
    if (refused == command_line::too_many_lists)
        console_text(tr("Можно указать не больше 50 поинт/нод листов, ничего не сделано.\n"));
    else
        console_text(tr("Поинт/нод листы указываются перед ключом /r, а не после него, ничего не сделано.\n"));
    console_flush();
}

void say_other_switch(std::string_view argument)
{
    console_begin(message_kind::warning);
    // TRANSLATORS: "Warning: /x is taken for a switch, not a list; ...: //x", the argument in between.
    console_text(tr("Внимание: "));
    console_path(argument);
    console_text(tr(" принят за ключ, а не за список; файл в корне пишется так: "));
    char root[PATH_CAPACITY];
    console_path(root_file_path(argument, root));
    console_text("\r\n");
    console_flush();
}

void say_no_issues(std::string_view base)
{
    console_begin(message_kind::error);
    print_with_path(tr("Выпусков этого списка тоже нет: "), base, ".NNN, ");
    console_path(base);
    console_text(".?NN\r\n");
}

void say_missing_list(std::string_view argument, failure_reason why)
{
    console_begin(message_kind::error);
    print_with_path(tr("Не удается открыть нод/поинтлист: "), argument, "\r\n");
    print_failure(why);
    // The Unix habit: "-r" is a list by the rules, and the switch is "/r".
    if (why.error == ENOENT && (argument == "-r" || argument == "-R"))
        print_with_path(tr("Ключ перезаписи пишется так: /r, а не "), argument, "\r\n");
    else if (why.error == ENOENT && !argument.empty())
        say_no_issues(argument);
}

void say_user_list_untouched(std::string_view user_list)
{
    console_begin(message_kind::error);
    char cpath[PATH_CAPACITY];
    path_facts facts{};
    const bool exists = copy_path(cpath, user_list) && path_facts_of(cpath, facts) && facts.exists;
    print_with_path(exists ? tr("Список пользователей оставлен как был: ") : tr("Список пользователей не создан: "), user_list,
                    "\r\n");
    console_flush();
}

void say_what_became_of_the_list(std::string_view user_list, bool overwriting, std::int64_t names_added, bool existed, bool stopped)
{
    console_begin(message_kind::error);
    if (console_column() > 0)
        console_text("\r\n");
    if (!overwriting && names_added > 0 && (existed || stopped)) {
        print_number_text(stopped ? tr("Список пользователей сохранен с добавленными до остановки именами: %lld.\n")
                                  : tr("Список пользователей сохранен с добавленными до ошибки именами: %lld.\n"),
                          names_added);
        return;
    }
    print_with_path(existed ? tr("Список пользователей оставлен как был: ") : tr("Список пользователей не создан: "), user_list,
                    "\r\n");
}

bool say_user_list_problem(std::string_view user_list, user_list_problem problem, failure_reason why)
{
    if (problem == user_list_problem::none)
        return true;
    console_begin(message_kind::error);
    console_text(tr("Не удается открыть файл.\n"));
    if (problem == user_list_problem::not_regular)
        print_with_path(tr("Файл списка пользователей не является обычным файлом: "), user_list, "\r\n");
    else if (problem == user_list_problem::foreign_link)
        print_with_path(tr("Файл списка пользователей - чужая ссылка в общей папке: "), user_list, "\r\n");
    else
        print_failure(why);
    return false;
}

void say_waiting_for_lock(std::string_view user_list)
{
    console_begin(message_kind::note);
    print_with_path(tr("Ожидаем освобождения файла списка пользователей: "), user_list, "\r\n");
    console_flush();
}

void say_lock_warning(std::string_view user_list, lock_result got)
{
    console_begin(message_kind::warning);
    if (got == lock_result::locked_in_session)
        print_with_path(tr("Внимание: блокировка действует только в этом сеансе, запуски из других сеансов не разделены: "),
                        user_list, "\r\n");
    if (got == lock_result::unlockable)
        print_with_path(tr("Внимание: файл списка пользователей не заблокирован, одновременные запуски не разделены: "),
                        user_list, "\r\n");
    console_flush();
}

void say_user_list_not_opened(std::string_view user_list, failure_reason why, std::string_view refused_folder)
{
    console_begin(message_kind::error);
    say_cannot_open("");
    if (why.error == EBUSY)
        print_with_path(tr("Файл списка пользователей занят другой программой: "), user_list, "\r\n");
    if (!refused_folder.empty())
        print_with_path(tr("Новый список пользователей пишется рядом со старым, а в эту папку писать нельзя: "), refused_folder,
                        "\r\n");
    print_failure(why);
    // Not the file's rights, which say EACCES: an append-only or immutable flag.
    if (why.error == EPERM && refused_folder.empty()) {
        char command[COMMAND_CAPACITY];
        if (allow_change_command(command, user_list))
            print_with_path(tr("Файл списка пользователей защищен от изменений; чтобы снять защиту: "), command, "\r\n");
    }
}

void say_old_list_unreadable(std::string_view user_list, failure_reason why)
{
    console_begin(message_kind::error);
    print_with_path(tr("Ошибка чтения файла списка пользователей: "), user_list, "\r\n");
    print_failure(why);
}

void say_write_failure(std::string_view user_list, failure_reason why)
{
    console_begin(message_kind::error);
    print_with_path(tr("Ошибка записи в файл списка пользователей: "), user_list, "\r\n");
    print_failure(why);
}

void say_no_memory()
{
    console_begin(message_kind::error);
    console_text(tr("Не хватает памяти для списка имен.\n"));
}

void say_cannot_open(std::string_view reason)
{
    console_begin(message_kind::error);
    console_text(tr("Не удается открыть файл.\n"));
    print_reason(reason);
}

void say_cannot_open(failure_reason why)
{
    char words[FAILURE_WORDS_CAPACITY];
    say_cannot_open(failure_words(why, words));
}

void say_finish(std::string_view user_list, replace_result result, failure_reason why, std::string_view file)
{
    console_begin(result == replace_result::done_new_list_left ? message_kind::warning : message_kind::error);
    switch (result) {
    case replace_result::failed:
        say_write_failure(user_list, why);
        break;
    case replace_result::failed_busy:
        print_with_path(tr("Файл списка пользователей занят другой программой, старый список оставлен как был: "), user_list,
                        "\r\n");
        break;
    case replace_result::failed_half_copied:
        say_write_failure(user_list, why);
        print_with_path(tr("Файл списка пользователей изменен не до конца, целый новый список в файле: "), file, "\r\n");
        print_with_path(tr("Следующий запуск сначала докопирует его в файл списка пользователей: "), user_list, "\r\n");
        break;
    case replace_result::done_unsynced:
        print_with_path(tr("Новый список пользователей на месте, но папку не удалось записать на диск: "), user_list, "\r\n");
        print_failure(why);
        break;
    case replace_result::done_new_list_left:
        print_with_path(tr("Внимание: не удается удалить файл нового списка: "), file, "\r\n");
        print_failure(why);
        break;
    case replace_result::done:
        break;
    }
}

void say_unjournaled(std::string_view user_list)
{
    console_begin(message_kind::warning);
    print_with_path(tr("Внимание: рядом со списком пользователей нельзя записать журнал, запись, оборванную остановкой запуска, "
                    "следующий запуск не уберет: "),
                    user_list, ".journal\r\n");
}

void say_output_lost(bool output, bool errors, int error)
{
    console_begin(message_kind::error);
    if (console_column() > 0)
        console_text("\r\n");
    if (output)
        console_text(tr("Ошибка записи сообщений на стандартный вывод.\n"));
    if (errors)
        console_text(tr("Ошибка записи сообщений на стандартный вывод ошибок.\n"));
    print_failure(failure_reason{error, 0});
    console_flush();
}

void say_list_in_place(std::string_view user_list, bool overwriting, std::int64_t names_added)
{
    console_begin(message_kind::error);
    if (console_column() > 0)
        console_text("\r\n");
    if (overwriting)
        print_with_path(tr("Новый список пользователей уже на месте: "), user_list, "\r\n");
    else
        print_number_text(tr("Все добавленные имена уже в списке пользователей: %lld.\n"), names_added);
    console_flush();
}

void say_header_only(std::string_view user_list)
{
    console_begin(message_kind::warning);
    print_with_path(tr("Внимание: не указан ни один поинт/нод лист, в списке пользователей теперь только заголовок: "), user_list,
                    "\r\n");
}

void say_closing(std::string_view user_list)
{
    console_begin(message_kind::note);
    print_with_path(tr("Закрываем файл списка пользователей: "), user_list, "\r\n");
    console_flush();
}

void say_total(std::int64_t names_added)
{
    console_begin(message_kind::note);
    print_number_text(tr("Всего добавлено %lld имен.\n"), names_added);
    console_flush();
}
