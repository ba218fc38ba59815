// The console a command-line tool prints to, and the operator's interrupt.
#pragma once

// Makes the console show UTF-8 text as it is (Windows' console takes its own code page otherwise).
void UseUtf8Console();

// Standard input, output and error, open before the tool opens anything else: one that is closed
// (a wrapper's `>&-`) is opened on the null device, so that no connection or file takes its place and
// receives what the tool prints.
void KeepStandardStreamsOpen();

// Runs `interrupted` when the operator interrupts the tool (Ctrl+C) or it is told to stop (SIGTERM,
// SIGHUP; Windows: the console's close and the session's end). It runs in a signal handler or a thread
// of the system's, so it may only signal a wake-up.
void OnInterrupt(void (*interrupted)() noexcept);
