// Test helpers for texts: code page 866, lists and records made to order, and the program's own texts as the tests expect them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Code page 866 bytes of a UTF-8 text (Cyrillic and ASCII only).
std::string cp866(std::string_view utf8);
// A list of net 2:50 whose entries first to last (nodes numbered modulo
// 30000) are run by PREFIX_first to PREFIX_last.
std::string net_list(int first, int last, std::string_view prefix = "Operator");
// A list that gives no record: a Zone line is a list's own line, and no name.
extern const std::string NO_RECORDS;
// The record, with its CR LF, of node 2:50/node run by name.
std::string net_record(int node, std::string_view name);
// The five header lines of a user list started anew, as bytes.
const std::string& user_list_header();
// The banner's credit line, as the program shows it.
const std::string& credit_line();
// The banner as plain text.
const std::string& banner_text();
// The usage text as plain text, without its closing full stop.
const std::string& usage_text();
// What --help shows, as plain text.
const std::string& help_text();
// Joins pieces into one text, without the chains of + on temporaries that
// draw a false warning of overlapping copies at -O3.
std::string join(std::initializer_list<std::string_view> pieces);
// Returns true when text is made of whole CR LF lines with no other CR or LF.
[[nodiscard]] bool whole_crlf_lines(const std::string& text);
