// The Windows console: told that the text it gets is UTF-8.
#include "../Console.h"

#include <windows.h>

void UseUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
}
