// See-through mode: the check box in the corner keys out the window's grey.
#include "Announcer.h"

void TForm1::btnToggleClick()
{
    if (btnToggle.Checked()) {
        SetTransparentColor(true);
        return;
    }
    SetTransparentColor(false);
}
