// Resource numbers shared by the resource script and the window's design.
#pragma once

#define IDI_WINDOW 100  // the window's icon, also shown in the window's corner
