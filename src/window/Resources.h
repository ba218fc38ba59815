// Resource numbers shared by the window's design and the resource script that puts the pictures in.
#pragma once

#define IDI_WINDOW 100  // the window's icon, also shown in the window's corner
