// The console a command-line tool prints to.
#pragma once

// Makes the console show UTF-8 text as it is (Windows' console takes its own code page otherwise).
void UseUtf8Console();
