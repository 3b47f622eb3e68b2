// Pictures from bitmap resources: device-dependent bitmaps made from the packed
// DIBs of a module, with a palette from the first picture's colour table.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// A null module means the process's main executable. Answers null, touching
// nothing, when the module has no such bitmap. With `palette` given and still
// null, a palette is made from this picture and stored there. `size` receives
// the picture's width and height.
HBITMAP LoadPicture(HMODULE module, int32_t resourceId, HPALETTE* palette, SIZE* size);

// Null above 8 bits per pixel; else one entry per colour-table entry.
HPALETTE MakePalette(const BITMAPINFOHEADER* header);

class BitmapSet {
public:
    // Loads every id from `module`; when the first id is missing nothing is loaded.
    BitmapSet(int32_t idCount, const int32_t* resourceIds, HMODULE module);
    ~BitmapSet();
    BitmapSet(const BitmapSet&) = delete;
    BitmapSet& operator=(const BitmapSet&) = delete;

    // The bitmap of the first equal id; null for an id not in the set or not found.
    HBITMAP Get(int32_t resourceId) const;
    HPALETTE Palette() const { return setPalette; }

    int32_t count = 0;
    std::vector<int32_t> ids;
    std::vector<HBITMAP> bitmaps;
    HPALETTE setPalette = nullptr;
};
