// The system's own DLLs, from the system folder only. A program's own folder is searched first for a
// DLL named without a path, and a per-user install leaves that folder writable by anything the user
// runs: a DLL planted there under a system DLL's name would run inside the program.
#pragma once

#include <windows.h>

// The system DLL `name` (normaliz.dll, say), by its full path in the system folder; null without it.
HMODULE LoadSystemLibrary(const char* name);
// From now on every DLL loaded by name, the delay-loaded ones included, comes from the system folder,
// where the system offers that (Windows 8; Windows 7 and Vista with their update KB2533623).
void SearchSystemFolderOnly();
