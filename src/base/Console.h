// What a command-line tool gets from the system, as UTF-8 text on every platform: its arguments, its
// environment, its files, its standard streams and the console it prints to, and the operator's
// interrupt.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Windows: every DLL the tool loads by name comes from the system folder only, never the tool's own
// folder (where a DLL planted under a system DLL's name would run inside it).
void UseSystemLibrariesOnly();

// Makes the console show UTF-8 text as it is (Windows' console takes its own code page otherwise),
// until the tool ends: then the console has its code page back (also after an interrupt).
void UseUtf8Console();

// The tool's arguments, argv[0] included, as UTF-8 (on Windows from the system's Unicode command line,
// not the code page's).
std::vector<std::string> ProgramArguments(int argc, char** argv);
// An environment variable's value as UTF-8; none where it is not set.
std::optional<std::string> EnvironmentText(const char* name);
// Opens a file named in UTF-8, as std::fopen does (mode as it takes it); nullptr with errno set.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Standard input, output and error, open before the tool opens anything else: one that is closed
// (a wrapper's `>&-`) is opened on the null device, so that no connection or file takes its place and
// receives what the tool prints. Standard input is read as bytes (on Windows not as text, which would
// end at a Ctrl+Z and drop carriage returns).
void KeepStandardStreamsOpen();
// Whether standard input was closed when KeepStandardStreamsOpen looked: reading it would give nothing.
bool StandardInputWasClosed();

// Runs `interrupted` when the operator interrupts the tool (Ctrl+C, Ctrl+Break) or it is told to stop
// (SIGTERM, SIGHUP; Windows: the console's close, the user's logoff, the system's shutdown). It runs
// in a signal handler or a thread of the system's, so it may only signal a wake-up. After a console's
// end Windows ends the process as soon as the handler returns: there the handler waits (a few seconds
// at most, within what Windows allows) until the tool says RunEnded, so that its results and summary
// are written and its connections reset first.
void OnInterrupt(void (*interrupted)() noexcept);
// The tool has finished its run (results written): a console's end may let the process go.
void RunEnded() noexcept;
