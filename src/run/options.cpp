// The options a command line begins with: quiet, the log, the questions asked of the program, and -- before lists named with a '-'.
#include "run/options.h"

#include "system/text_part.h"

namespace {

// Marks a text of the table for the catalogue, where xgettext finds it by
// its name; it is looked up when it is said, in the run's language.
namespace later {
constexpr const char* tr(const char* msgid)
{
    return msgid;
}
} // namespace later

// Adding an option is adding a row, and a field of run_options for it to set.
constexpr option_row OPTIONS[] = {
    {.name = "quiet",
     .letters = "q",
     .help = later::tr("ничего не выводить, кроме предупреждений и ошибок (для cron)"),
     .flag = &run_options::quiet},
    {.name = "log",
     .argument = later::tr("ФАЙЛ"),
     .help = later::tr("дописывать в ФАЙЛ строки с датой и временем: что прочитано,\n"
                       "сколько имен добавлено, предупреждения и ошибки, статус выхода"),
     .argument_missing = later::tr("После ключа --log указывается файл лога, ничего не сделано.\n"),
     .value = &run_options::log},
    {.name = "help", .letters = "h?", .asks = options_result::help},
    {.name = "version", .asks = options_result::version},
};

// Each row sets one thing: a flag, a value with the words for its absence, or a question's answer.
constexpr bool rows_are_whole()
{
    for (const option_row& row : OPTIONS) {
        const bool takes_value = row.value != nullptr;
        const int sets = (row.flag != nullptr ? 1 : 0) + (takes_value ? 1 : 0) + (row.asks != options_result::taken ? 1 : 0);
        if (sets != 1 || (row.argument != nullptr) != takes_value || (row.argument_missing != nullptr) != takes_value)
            return false;
    }
    return true;
}
static_assert(rows_are_whole());

// An option as the command line spells it: its row, and the argument
// written into it ("--log=FILE", "-xARG"), if any.
struct spelled_option {
    const option_row* row;
    bool attached;
    std::string_view argument;
};

spelled_option spelling_of(std::string_view arg)
{
    if (text_part(arg, 0, 2) == "--") {
        const std::string_view name_and_rest = text_from(arg, 2);
        const std::size_t equals = name_and_rest.find('=');
        const bool attached = equals != std::string_view::npos;
        const std::string_view name = text_part(name_and_rest, 0, equals);
        for (const option_row& row : OPTIONS)
            if (row.name == name)
                return {&row, attached, attached ? text_from(name_and_rest, equals + 1) : std::string_view{}};
        return {nullptr, false, {}};
    }
    if (arg.size() < 2 || arg.front() != '-')
        return {nullptr, false, {}};
    for (const option_row& row : OPTIONS)
        if (row.letters.find(arg[1]) != std::string_view::npos)
            return {&row, arg.size() > 2, text_from(arg, 2)};
    return {nullptr, false, {}};
}

} // namespace

std::span<const option_row> option_rows()
{
    return OPTIONS;
}

const option_row* option_named(std::string_view argument)
{
    return spelling_of(argument).row;
}

bool looks_like_option(std::string_view argument)
{
    // "-" alone is a file's name, as most tools take it.
    return argument.size() > 1 && argument.front() == '-';
}

options_result parse_options(int argc, char** argv, run_options& options)
{
    options = run_options{};
    options.user_list = USER_LIST_NAME;
    int at = 1;
    for (; at < argc; ++at) {
        std::string_view arg = argv[at];
        if (arg == "--") {
            options.lists_after_dashes = true;
            ++at;
            break;
        }
        // "/?" is how help is asked for on Windows.
        if (arg == "/?")
            arg = "-?";
        if (!looks_like_option(arg))
            break;
        const spelled_option given = spelling_of(arg);
        const option_row* row = given.row;
        if (row == nullptr || (given.attached && row->argument == nullptr)) {
            options.bad = argv[at];
            return options_result::unknown;
        }
        if (row->asks != options_result::taken)
            return row->asks;
        if (row->argument == nullptr) {
            options.*row->flag = true;
            continue;
        }
        // The word after a long option is its argument whatever it looks like, as getopt_long takes it.
        const std::string_view value = given.attached ? given.argument : at + 1 < argc ? std::string_view(argv[++at]) : std::string_view{};
        if (value.empty()) {
            options.bad = arg;
            return options_result::argument_missing;
        }
        options.*row->value = value;
    }
    options.first_list = at;
    return options_result::taken;
}
