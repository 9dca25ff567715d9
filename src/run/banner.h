// The start-up banner and the usage screen.
#pragma once

// Shows the banner, in its colours; light grey stays for what follows.
void show_banner();
// Shows how to use the program.
void show_usage();
