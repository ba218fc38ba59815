// Loading and saving the window's settings.
#include "window/Announcer.h"

void TForm1::LoadSettings() {}

void TForm1::SaveSettings() {}
