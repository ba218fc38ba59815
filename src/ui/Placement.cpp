// Where the window opens, the same on every platform: centred on the screen unless both Top and Left
// were set before; a set place outside every screen (one since removed, say) brought onto the nearest
// screen's work area, moved as little as possible.
#include "ui/Forms.h"

namespace {

TBounds KeepInside(TBounds frame, TBounds area)
{
    auto within = [](int start, int size, int areaStart, int areaSize) {
        int last = areaStart + areaSize - size;
        return start > last ? (last > areaStart ? last : areaStart) : start < areaStart ? areaStart : start;
    };
    return TBounds{within(frame.Left, frame.Width, area.Left, area.Width),
                   within(frame.Top, frame.Height, area.Top, area.Height), frame.Width, frame.Height};
}

}  // namespace

void TForm::Show()
{
    if (!shown_) {
        shown_ = true;
        if (HasPosition()) {
            Place();
        }
    }
    Present();
}

void TForm::Place()
{
    TBounds frame = FrameBounds();
    if (!(topSet_ && leftSet_)) {
        // Centred by hand: a lone Top or Left set before would otherwise win over the platform's centring.
        TBounds screen = CentringArea();
        MoveFrame(screen.Left + (screen.Width - frame.Width) / 2, screen.Top + (screen.Height - frame.Height) / 2);
    } else if (!OnAnyScreen(frame)) {
        TBounds placed = KeepInside(frame, NearestWorkArea(frame));
        MoveFrame(placed.Left, placed.Top);
    }
}

bool TForm::DoFirstActivate()
{
    if (activatedOnce_) {
        return false;
    }
    activatedOnce_ = true;
    Invoke(OnActivate);
    return true;
}
