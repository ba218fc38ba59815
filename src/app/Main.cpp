// Program start: the application's title, its one window, and the message loop.
#include "window/Announcer.h"

int ProgramMain()
{
    Application.Initialize();
    Application.Title = "Halvane Announcer";
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
