// The start-up banner and the usage screen.
#pragma once

// Shows the banner, in its colours; light grey stays for what follows.
void show_banner();
// Shows how to use the program, asking for the arguments it was not given.
void show_usage();
// Shows how to use the program, and where lists may come from, as asked for by --help.
void show_help();
