// What the operator is told of the options: their help, one refused, the log that cannot be kept.
#include "console/catalogue.h"
#include "console/console.h"
#include "run/messages.h"
#include "run/options.h"
#include "system/text_part.h"

namespace {

// The column the options' help texts begin at, and the least room between
// an option's spelling and its text.
constexpr int HELP_COLUMN = 16;
constexpr int HELP_GAP = 2;

void pad_to_help_column()
{
    while (console_column() < HELP_COLUMN)
        console_text(" ");
}

// An option's text at HELP_COLUMN, each of its lines there; a spelling too
// wide for the column puts the text on the next line.
void say_help_text(std::string_view text)
{
    if (console_column() > HELP_COLUMN - HELP_GAP)
        console_text("\n");
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        pad_to_help_column();
        console_text(text_part(text, from, end - from));
        console_text("\n");
        from = end + 1;
    }
}

} // namespace

void say_options_help()
{
    console_text(tr("Ключи, перед списками:\n"));
    for (const option_row& row : option_rows()) {
        if (row.help == nullptr)
            continue;
        console_text("  ");
        for (const char letter : row.letters) {
            const char spelled[] = {'-', letter, ',', ' '};
            console_text(std::string_view(spelled, sizeof spelled));
        }
        console_text("--");
        console_text(row.name);
        if (row.argument != nullptr) {
            console_text(" ");
            console_text(tr(row.argument));
        }
        say_help_text(tr(row.help));
    }
    console_text("  --");
    say_help_text(tr("дальше только списки (список с именем на -: ./-x или после --)"));
}

void say_option_refused(option_refusal why, std::string_view option)
{
    console_begin(message_kind::error);
    if (why == option_refusal::argument_missing) {
        const option_row* row = option_named(option);
        if (row != nullptr && row->argument_missing != nullptr)
            console_text(tr(row->argument_missing));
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
