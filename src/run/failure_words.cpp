// The program's own words for why a call on a file or an archive failed, in the run's language, the system's and the libraries' words quoted behind them.
#include "run/failure_words.h"

#include <cerrno>
#include <cstdio>

#include "console/catalogue.h"
#include "system/text_part.h"

namespace {

// The program's words for the common errors a file call gives; nullptr
// for one the system alone can name.
const char* own_words(int error)
{
    switch (error) {
    case ENOENT:
        return tr("Нет такого файла или папки");
    case EACCES:
    case EPERM:
        return tr("Нет прав доступа");
    case ENOSPC:
        return tr("Нет места на диске");
#ifdef EDQUOT
    case EDQUOT:
        return tr("Превышена квота диска");
#endif
    case EIO:
        return tr("Ошибка ввода-вывода");
    case EISDIR:
        return tr("Это папка, а не файл");
    case ENOTDIR:
        return tr("Часть пути - не папка");
    case EMFILE:
    case ENFILE:
        return tr("Открыто слишком много файлов");
    case EROFS:
        return tr("Файловая система только для чтения");
    case ENAMETOOLONG:
        return tr("Слишком длинное имя файла");
    case EFBIG:
        return tr("Файл слишком велик");
    case EBUSY:
    case ETXTBSY:
        return tr("Файл занят другой программой");
    case ELOOP:
        return tr("Слишком много символических ссылок в пути");
    case ENOMEM:
        return tr("Не хватает памяти");
    case EEXIST:
        return tr("Файл уже существует");
    case ENXIO:
    case ENODEV:
        return tr("Нет такого устройства");
    case EPIPE:
        return tr("Канал закрыт читающей стороной");
    default:
        return nullptr;
    }
}

// Writes before, then the words quoted where there are any.
std::string_view with_quoted(std::span<char> text, std::string_view before, std::string_view words)
{
    words = reason_words(words);
    const int n = words.empty() ? std::snprintf(text.data(), text.size(), "%.*s", static_cast<int>(before.size()), before.data())
                                : std::snprintf(text.data(), text.size(), "%.*s: \"%.*s\"", static_cast<int>(before.size()),
                                                before.data(), static_cast<int>(words.size()), words.data());
    if (n < 0)
        return {};
    return std::string_view(text.data(), static_cast<std::size_t>(n) < text.size() ? static_cast<std::size_t>(n) : text.size() - 1);
}

const char* fault_words(walk_fault fault)
{
    switch (fault) {
    case walk_fault::no_memory:
        return tr("Не хватает памяти");
    case walk_fault::damaged_data:
        return tr("Сжатые данные повреждены");
    case walk_fault::damaged_archive:
        return tr("Архив поврежден");
    case walk_fault::not_an_archive:
        return tr("Это не архив");
    case walk_fault::too_many_streams:
        return tr("Открыто слишком много вложенных архивов");
    case walk_fault::zip_cut_short:
        return tr("Каталог ZIP-архива не в конце файла: архив обрезан или поврежден");
    case walk_fault::cpio_sum_wrong:
        return tr("Контрольная сумма файла в архиве cpio не совпадает с его данными");
    case walk_fault::packed_cut_short:
        return tr("Сжатые данные обрываются раньше своего конца");
    case walk_fault::packed_unreadable:
        return tr("Сжатые данные не читаются");
    case walk_fault::library_unloadable:
        return tr("Библиотека не загружается");
    case walk_fault::list_lines_late:
        return tr("Строки нод/поинтлиста начинаются только после 256 КБ другого текста: распакуйте архив и укажите сам список");
    case walk_fault::library_incomplete:
        return tr("В библиотеке нет вызова, нужного программе");
    case walk_fault::none:
    case walk_fault::unreadable:
        break;
    }
    return "";
}

} // namespace

std::string_view failure_words(failure_reason why, std::span<char> text)
{
    if ((why.error == 0 && why.system == 0) || text.empty())
        return {};
    const char* own = own_words(why.error);
    if (own != nullptr)
        return with_quoted(text, own, {});
    char system[FAILURE_TEXT_CAPACITY];
    return with_quoted(text, tr("Ошибка системы"), describe_failure(why, system));
}

std::string_view walk_fault_words(const walk_next& failed, std::span<char> text)
{
    char words[FAILURE_WORDS_CAPACITY];
    const std::string_view said = failed.fault == walk_fault::unreadable ? failure_words(failed.system, words)
                                                                           : with_quoted(words, fault_words(failed.fault), failed.words);
    if (failed.where.empty())
        return copy_text(text, said);
    const int n = std::snprintf(text.data(), text.size(), "%.*s: %.*s", static_cast<int>(failed.where.size()), failed.where.data(),
                                static_cast<int>(said.size()), said.data());
    if (n < 0)
        return {};
    return std::string_view(text.data(), static_cast<std::size_t>(n) < text.size() ? static_cast<std::size_t>(n) : text.size() - 1);
}
