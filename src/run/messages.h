// What the operator is told: every message of a run, with its paths, numbers and the system's reasons.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/file_calls.h"
#include "archives/list_archive.h"
#include "lists/list_check.h"
#include "lists/list_issue.h"
#include "lists/list_source.h"
#include "run/command_line.h"
#include "run/progress_sign.h"
#include "userlist/user_list.h"

// Prints format with value in place of its one conversion ("%lld",
// "%03lld"); the texts around it go out as they are.
void print_number_text(std::string_view format, std::int64_t value);
// Prints a reason on a line of its own; nothing for an empty one.
void print_reason(std::string_view reason);
// Prints before, the path (escaped as paths are), and after.
void print_with_path(std::string_view before, std::string_view path, std::string_view after);
// The words for why a file could not be used, on a line of their own.
void print_failure(failure_reason why);

// The mode the user list is opened in.
void say_mode(std::string_view user_list, bool overwriting);
// Why a command line is refused: too many lists, or lists behind the switch.
void say_command_line_refused(command_line refused);
// A switch other than /r, which a list at the root spelled with one '/' also is.
void say_other_switch(std::string_view argument);
// A list named on the command line that is not there, before the user list is touched.
void say_missing_list(std::string_view argument, failure_reason why);
// The line that ends a run which did not touch the user list.
void say_user_list_untouched(std::string_view user_list);
// The line that ends a run which did not finish: what became of the user list.
void say_what_became_of_the_list(std::string_view user_list, bool overwriting, std::int64_t names_added, bool existed, bool stopped);

// What stands in the way of the user list's file; returns true when nothing does.
bool say_user_list_problem(std::string_view user_list, user_list_problem problem, failure_reason why);
void say_waiting_for_lock(std::string_view user_list);
// A lock that shares less than every run: one session's, or none.
void say_lock_warning(std::string_view user_list, lock_result got);
// What a stopped run left and this one finished or undid; why is the
// reason where that could not be done.
void say_recovery(std::string_view user_list, const recovery_report& report, std::string_view cut_record, failure_reason why);
// Why the user list could not be opened: busy, a folder the run may not write, the reason.
void say_user_list_not_opened(std::string_view user_list, failure_reason why, std::string_view refused_folder);
void say_old_list_unreadable(std::string_view user_list, failure_reason why);
void say_write_failure(std::string_view user_list, failure_reason why);
void say_no_memory();

// The line of a list being read; the sign is drawn behind it.
void say_processing(progress_sign& sign, std::string_view path, std::string_view member);
// The end of a list's line: the seconds it took and the names dropped so far.
void say_list_read(std::int64_t seconds, std::int64_t name_matches);
// A list that could not be opened or read; reason in the system's words.
void say_cannot_open(std::string_view reason);
void say_cannot_open(failure_reason why);
// A base that matches no file, looked for as a list's issues too.
void say_no_issues(std::string_view base);
// The newer issues of a base (count of them, named in issues) in a kind of
// archive no build reads, or without a list line, passed over.
void say_issue_passed_over(std::string_view issues, int count);
void say_issue_without_list(std::string_view issues, int count);
// Why a base's newest issue could not be chosen.
void say_choice_failed(const list_choice& choice);
// A list read to its end that held no list line.
void say_no_list_lines(std::string_view path);
// A list whose entries came before any Zone, Host or Boss line: at 0:0 they have no address and are not taken.
void say_unaddressed(std::string_view path, std::int64_t count);
// A list with bytes behind its end-of-file byte, which are not read.
void say_text_after_end(std::string_view path);
// The issue a diff built, and from what.
void say_built(const list_source& source);
// Why a diff could not be applied.
void say_diff_failure(const diff_failure& failure);
// What a list's own bytes told of it: its CRC, zone taken from outside.
void say_list_notes(const list_verdict& verdict, std::string_view path);
// A list whose CRC is not the one it states, read for a /r run: the user list is not started anew from it.
void say_crc_refused(const list_verdict& verdict, std::string_view path);
// A member of an archive passed over, and why.
void say_passed_over(std::string_view path, std::string_view member, member_skip why);
// A list that gave not one record to a run that starts the user list anew.
void say_list_without_records(std::string_view path);
// Why a list file's walk failed.
void say_walk_failed(std::string_view path, const walk_next& failed);

// What finishing the user list came to, where it did not simply succeed;
// file is the new list's file where one is left.
void say_finish(std::string_view user_list, replace_result result, failure_reason why, std::string_view file);
void say_unjournaled(std::string_view user_list);
// Messages that did not reach standard output or standard error, and why.
void say_output_lost(bool output, bool errors, int error);
// A run that fails, or ends by a signal, once the user list holds all it
// made: the new list in place, or every name appended.
void say_list_in_place(std::string_view user_list, bool overwriting, std::int64_t names_added);
// A /r run that named no list: the user list now holds its header alone.
void say_header_only(std::string_view user_list);
void say_closing(std::string_view user_list);
void say_total(std::int64_t names_added);

// Why the options were refused.
enum class option_refusal { unknown, among_lists, argument_missing };
// An option the run does not take, one behind the lists, or one without
// its argument (option as the command line spells it); nothing is done.
void say_option_refused(option_refusal why, std::string_view option);
// The help's lines on the options, one for each the run takes.
void say_options_help();
// The log --log names cannot be opened, or a line of it could not be written.
// foreign_link: another user's link in a folder anyone may write to, not followed.
void say_log_not_opened(std::string_view path, failure_reason why, bool foreign_link);
void say_log_failed(std::string_view path, failure_reason why);
// The log --log names is the user list or a list of the run, or (journal) the user list's journal.
void say_log_is_a_run_file(std::string_view path, bool journal);
