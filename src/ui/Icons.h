// The program's icon files (.ico bytes) by resource number, where the platform has no resources.
#pragma once

#include <cstddef>

struct IconFile {
    const unsigned char* data;  // nullptr when there is no such icon
    std::size_t size;
};

// The program's main icon (task bar, desktop menus), beside the design's numbered icons.
constexpr int MainIconResource = 1;

IconFile FindIcon(int resource);
