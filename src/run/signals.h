// Signals for one run's while: a run asked to end, and a run stopped with Ctrl-Z and continued.
#pragma once

// Catches the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT;
// Ctrl-C and Ctrl-Break on Windows) so that the run ends between two of
// its steps; ignores SIGPIPE and SIGXFSZ, whose failures come back as
// failed writes. A signal ignored at the start stays ignored.
void catch_signals();
// Puts back every handler catch_signals replaced, forgets a signal noted
// and lets the file calls' reads be: the process is as catch_signals found
// it. Call it at the run's end, the signals caught only for its while.
void release_signals();
// From here to the process's end no signal changes how the run ends: the
// signals that end a run are held (one that comes later is too late, and
// goes with the process), and the one that came before, or 0, is returned,
// so that the status said, logged and exited with is one.
[[nodiscard]] int hold_end_signals();
// Returns the signal that asked the run to end, or 0.
[[nodiscard]] int signal_pending();
// Returns true once after the program was stopped and continued.
[[nodiscard]] bool take_continued();
// Ends the process as signal sig would have: by the signal itself where the
// system can, else with the status SIGNAL_STATUS_BASE + n.
[[noreturn]] void end_by_signal(int sig);
