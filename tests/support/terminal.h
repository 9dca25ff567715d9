// Test helpers for the terminal: the program run in a tmux pane, its screen read back, keys typed into it; the console on a pseudo-terminal.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"

// The colours as the pane's screen shows them (capture-pane -e), by the
// console's own names: foreground from 30, bright ones from 90, background
// from 40, the terminal's own colours 39 and 49.
#define SCREEN_GREEN CSI "32m"
#define SCREEN_LIGHT_GREY CSI "37m"
#define SCREEN_LIGHT_BLUE CSI "94m"
#define SCREEN_WHITE CSI "97m"
#define SCREEN_ON_BLACK CSI "40m"
#define SCREEN_DEFAULT_COLOURS CSI "39m" CSI "49m"

// Runs draw in a child process whose standard output is a pseudo-terminal
// of width columns, its controlling terminal, with the console opened on
// it as a run opens it; returns every byte the child wrote there.
std::string drawn_on_a_terminal(int width, const std::function<void()>& draw);

// Tests that run the program on a terminal; each skips where tmux is missing.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
};

struct terminal_run {
    std::string screen;     // the screen with its attributes (capture-pane -e)
    std::string text;       // the screen as plain text
    int status;             // the command's exit status
    bool cursor_visible;    // whether the terminal shows its cursor afterwards
    std::string scrollback; // every line the pane held, scrolled off or not
    std::string title;      // the pane's title
    std::string output;     // every byte the programs wrote to the pane
};

// Runs command in a detached 120x40 tmux session in dir and waits until it
// ends; the shell then prints "<end>" on the next line.
terminal_run run_in_terminal(const std::string& dir, const std::string& command, int width = 120, int height = 40);

// The same in steps, for tests that type into the running program.
struct terminal_session {
    std::string name;
    std::string dir;
};
terminal_session start_in_terminal(const std::string& dir, const std::string& command, int width = 120, int height = 40);
// Starts an interactive shell with job control in a terminal; commands are typed with send_keys.
terminal_session start_shell_in_terminal(const std::string& dir);
// Returns what command prints.
std::string capture(const std::string& command);
// Returns the pane's text now.
std::string screen_text(const terminal_session& session);
// Returns whether the pane shows its cursor now.
bool cursor_shown(const terminal_session& session);
// Waits up to timeout_ms until the screen shows text; returns whether it did.
bool wait_for_screen(const terminal_session& session, const std::string& text, int timeout_ms);
void send_keys(const terminal_session& session, const std::string& keys);
// Waits until the command ends, reads the screen and closes the session.
terminal_run finish_in_terminal(const terminal_session& session);
