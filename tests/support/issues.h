// Test helpers for nodelist issues and their diffs: a small made-up issue of days 362, 003 and 010, each stating its CRC, and the diffs between them.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Lines joined, each with CR LF.
std::string lines_crlf(const std::vector<std::string>& lines);
// The first line of day's issue, stating the CRC of body (CR LF lines).
std::string issue_first_line(int day, const std::string& body);
// A whole issue of day: its first line, then the lines of body.
std::string issue(int day, const std::vector<std::string>& body);
// The first line of a list.
std::string first_of(const std::string& list);
// The bodies of the made-up issues 362, 003 (node 2 gone, node 3 new) and 010 (node 4 new).
extern const std::vector<std::string> BODY_362;
extern const std::vector<std::string> BODY_003;
extern const std::vector<std::string> BODY_010;
// The diffs 362 -> 003 and 003 -> 010, made by hand.
std::string diff_003();
std::string diff_010();
// The user list, header first, that the made-up issues give: zone 2, net
// 50, then the nodes given, each with its operator.
std::string issue_records(const std::vector<std::pair<int, std::string>>& nodes);
// The ways a diff arrives damaged: one byte changed, cut inside an added
// line, cut after its first line, empty, and a blank second line.
struct diff_damage {
    const char* what;
    std::string (*make)(const std::string& diff);
};
extern const std::vector<diff_damage> DIFF_DAMAGES;
// Sets a file's modification time, in seconds since 1970.
void set_modified(const std::string& path, long seconds);
