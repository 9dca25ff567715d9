// The start-up banner and the usage screen.
#pragma once

constexpr int SCREEN_BANNER = 0;
constexpr int SCREEN_USAGE = 1;

// Shows the banner (SCREEN_BANNER) or the usage screen (SCREEN_USAGE);
// other values do nothing.
void show_screen(int selector);
void show_banner();
void show_usage();
