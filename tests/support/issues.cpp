// Test helpers for nodelist issues and their diffs: a small made-up issue of days 362, 003 and 010, each stating its CRC, and the diffs between them.
#include "support/issues.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "lists/crc16.h"
#include "support/texts.h"

// Builds the CR LF text of list issues from bodies given as lines, and the edit scripts that turn
// one issue into the next. A body is joined first, its CRC goes into the first line, and the same
// joined text follows it. The diffs take their first lines from freshly built issues, so an edited
// body changes those by itself, but their counts and added lines must be changed by hand.
std::string lines_crlf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string issue_first_line(int day, const std::string& body)
{
    char line[96];
    // The CRC starts from 0 and covers the body with its line ends, not this line. Day 3 is
    // written as 003.
    std::snprintf(line, sizeof line, ";A Test Nodelist for Friday -- Day number %03d : %05u", day, crc16_update(0, body));
    return line;
}

std::string issue(int day, const std::vector<std::string>& body)
{
    const std::string text = lines_crlf(body);
    return issue_first_line(day, text) + "\r\n" + text;
}

std::string first_of(const std::string& list)
{
    // Without a CR LF, find gives npos and the whole text comes back.
    return list.substr(0, list.find("\r\n"));
}

const std::vector<std::string> BODY_362 = {";A", "Zone,2,Z,Place,Zone_Two,-,300", "Host,50,H,Place,Host_Fifty,-,300",
                                           ",1,S,T,Alpha_One,-,300", ",2,S,T,Beta_Two,-,300"};
const std::vector<std::string> BODY_003 = {";A", "Zone,2,Z,Place,Zone_Two,-,300", "Host,50,H,Place,Host_Fifty,-,300",
                                           ",1,S,T,Alpha_One,-,300", ",3,S,T,Gamma_Three,-,300"};
const std::vector<std::string> BODY_010 = {";A",
                                           "Zone,2,Z,Place,Zone_Two,-,300",
                                           "Host,50,H,Place,Host_Fifty,-,300",
                                           ",1,S,T,Alpha_One,-,300",
                                           ",4,S,T,Delta_Four,-,300",
                                           ",3,S,T,Gamma_Three,-,300"};

std::string diff_003()
{
    // D1 and A1 swap the first line, C4 keeps ;A to Alpha_One, then D1 drops Beta_Two and A1 adds
    // Gamma_Three.
    return lines_crlf({first_of(issue(362, BODY_362)), "D1", "A1", first_of(issue(3, BODY_003)), "C4", "D1", "A1",
                       ",3,S,T,Gamma_Three,-,300"});
}

std::string diff_010()
{
    // Here C4 is followed by A1 for Delta_Four, and C1 keeps Gamma_Three after it.
    return lines_crlf({first_of(issue(3, BODY_003)), "D1", "A1", first_of(issue(10, BODY_010)), "C4", "A1",
                       ",4,S,T,Delta_Four,-,300", "C1"});
}

std::string issue_records(const std::vector<std::pair<int, std::string>>& nodes)
{
    std::string text = user_list_header() + " 2:2/0.0            Zone Two\r\n 2:50/0.0           Host Fifty\r\n";
    for (const auto& [node, name] : nodes)
        text += net_record(node, name);
    return text;
}

void set_modified(const std::string& path, long seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const std::vector<diff_damage> DIFF_DAMAGES = {
    {"a changed byte", [](const std::string& d) {
         std::string out = d;
         out[out.rfind(",S,T,") + 1] = 's';
         return out;
     }},
    {"cut inside an added line", [](const std::string& d) { return d.substr(0, d.rfind(",S,T,") + 2); }},
    {"cut after its first line", [](const std::string& d) { return d.substr(0, d.find("\r\n") + 2); }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"a blank second line", [](const std::string& d) { return d.substr(0, d.find("\r\n") + 2) + "\r\n" + d.substr(d.find("\r\n") + 2); }},
};
