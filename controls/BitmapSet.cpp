/*
 * Turns bitmap resources of a module into device-dependent bitmaps, either one at a time or as a
 * set looked up by resource id. Both ways first check the packed DIB against its resource size,
 * then build a palette from its colour table if it has one, select that into the screen context
 * and create the bitmap through it. The set takes its one palette from its first picture and owns
 * everything it creates, while a single loaded picture and its palette pass to the caller.
 */
#include "controls/BitmapSet.h"

#include <cstddef>
#include <vector>

namespace {

// A packed DIB found in a module: header, colour table, pixels.
struct PackedBitmap {
    // Both pointers lead into the module's own resource memory, so they need no freeing but hold
    // only while the module stays loaded.
    const BITMAPINFOHEADER* header = nullptr;
    const void* pixels = nullptr;
};

// A non-zero biClrUsed overrides the depth; otherwise 8 bits give 256 entries and 24 bits give
// none.
uint32_t ColourTableEntries(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: return 1u << h.biBitCount;
    default: return 0;
    }
}

// Null unless the resource holds a complete header, colour table and pixel
// block: a short resource must not make bitmap creation read past its end.
PackedBitmap FindPacked(HMODULE module, int32_t id) {
    PackedBitmap found;
    HRSRC resource =
        FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (resource == nullptr)
        return found;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL handle = LoadResource(module, resource);
    const auto* bytes = static_cast<const uint8_t*>(handle ? LockResource(handle) : nullptr);
    if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER))
        return found;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size || h->biWidth <= 0 ||
        h->biHeight == 0 || h->biPlanes != 1)
        return found;
    // Summed in 64 bits, so a huge biClrUsed cannot wrap round and slip past the size check below.
    uint64_t offset = h->biSize + static_cast<uint64_t>(ColourTableEntries(*h)) * sizeof(RGBQUAD);
    if (h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER))
        offset += 3 * sizeof(DWORD);   // the three colour masks follow the short header
    // Kept only for compressed pixels, whose length cannot be worked out from the dimensions.
    uint64_t pixelBytes = h->biSizeImage;
    if (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS) {
        // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
        // = 4 words, 16 bytes.
        const uint64_t stride = ((static_cast<uint64_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
        // A negative height marks a top-down bitmap; widening before negating keeps even the
        // lowest 32-bit value valid.
        const uint64_t rows = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
        pixelBytes = stride * rows;
    }
    if (offset + pixelBytes > size)
        return found;
    found.header = h;
    found.pixels = bytes + offset;
    return found;
}

HBITMAP MakeDeviceBitmap(HDC screen, const PackedBitmap& packed) {
    return CreateDIBitmap(screen, packed.header, CBM_INIT, packed.pixels,
                          reinterpret_cast<const BITMAPINFO*>(packed.header), DIB_RGB_COLORS);
}

}   // namespace

// Reads the colour table straight after the header without a size check, so the header must come
// from a block known to be complete. The caller owns the result.
HPALETTE MakePalette(const BITMAPINFOHEADER* header) {
    if (header == nullptr || header->biBitCount > 8)
        return nullptr;
    const uint32_t entries = ColourTableEntries(*header);
    if (entries == 0 || entries > 256)
        return nullptr;
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(entries);
    const auto* table =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    for (uint32_t i = 0; i < entries; ++i) {
        logical->palPalEntry[i].peRed = table[i].rgbRed;
        logical->palPalEntry[i].peGreen = table[i].rgbGreen;
        logical->palPalEntry[i].peBlue = table[i].rgbBlue;
        logical->palPalEntry[i].peFlags = 0;
    }
    return CreatePalette(logical);
}

// A palette is made only when the caller passes a slot that holds null; a filled slot is left as
// it is and not selected.
HBITMAP LoadPicture(HMODULE module, int32_t resourceId, HPALETTE* palette, SIZE* size) {
    const PackedBitmap packed = FindPacked(module, resourceId);
    if (packed.header == nullptr)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HPALETTE oldPalette = nullptr;
    if (palette != nullptr && *palette == nullptr) {
        if (HPALETTE made = MakePalette(packed.header)) {
            *palette = made;
            oldPalette = SelectPalette(screen, made, FALSE);
            RealizePalette(screen);
        }
    }
    // Must follow the palette selection, since the colours are converted for what the context
    // holds at this moment.
    HBITMAP bitmap = MakeDeviceBitmap(screen, packed);
    if (size != nullptr) {
        size->cx = packed.header->biWidth;
        size->cy = packed.header->biHeight;
    }
    // The screen context must not keep our palette selected once it is released.
    if (oldPalette != nullptr)
        SelectPalette(screen, oldPalette, TRUE);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

BitmapSet::BitmapSet(int32_t idCount, const int32_t* resourceIds, HMODULE module) {
    if (idCount <= 0 || resourceIds == nullptr)
        return;
    count = idCount;
    ids.assign(resourceIds, resourceIds + idCount);
    bitmaps.assign(static_cast<size_t>(idCount), nullptr);

    // Without a usable first picture nothing is loaded, and every slot stays null.
    const PackedBitmap first = FindPacked(module, ids[0]);
    if (first.header == nullptr)
        return;
    HDC screen = GetDC(nullptr);
    HPALETTE oldPalette = nullptr;
    setPalette = MakePalette(first.header);
    if (setPalette != nullptr) {
        oldPalette = SelectPalette(screen, setPalette, FALSE);
        RealizePalette(screen);
    }
    for (int32_t i = 0; i < count; ++i) {
        // A picture that fails the checks leaves its slot null, so the slots stay in step with the
        // ids.
        const PackedBitmap packed = FindPacked(module, ids[i]);
        if (packed.header != nullptr)
            bitmaps[i] = MakeDeviceBitmap(screen, packed);
    }
    if (oldPalette != nullptr)
        SelectPalette(screen, oldPalette, TRUE);
    ReleaseDC(nullptr, screen);
}

BitmapSet::~BitmapSet() {
    for (HBITMAP b : bitmaps)
        if (b != nullptr)
            DeleteObject(b);
    if (setPalette != nullptr)
        DeleteObject(setPalette);
}

// The bitmap still belongs to the set and dies with it. Null means an unknown id or a picture that
// did not load; for a repeated id the first slot answers.
HBITMAP BitmapSet::Get(int32_t resourceId) const {
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] == resourceId)
            return bitmaps[i];
    return nullptr;
}
