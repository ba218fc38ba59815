// A POSIX terminal takes UTF-8 as it is: nothing to do.
#include "../Console.h"

void UseUtf8Console() {}
