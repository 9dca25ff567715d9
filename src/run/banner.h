// The start-up banner and the usage screen.
#pragma once

constexpr int SCREEN_BANNER = 0;
constexpr int SCREEN_USAGE = 1;

// Shows the banner (SCREEN_BANNER) and returns, or shows the usage screen
// (SCREEN_USAGE) and ends the program with status 1; other values do nothing.
void show_screen(int selector);
void show_banner();
[[noreturn]] void show_usage();
