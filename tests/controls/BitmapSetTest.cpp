// Pictures from the host's resource module: palettes from 8-bit pictures,
// none from deeper ones, sets looked up by id, and resources that are not
// what they claim to be.
#include "controls/BitmapSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads the resource module afresh for each test and offers two independent views to check
// against: the stored picture header and the dimensions GDI reports.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("fxhost_resources.dll");
        // A failure here skips the test's body, so the tests can rely on a loaded module.
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }

    // The packed DIB of a resource, as stored.
    const BITMAPINFOHEADER* Header(int32_t id) const {
        // The pointer leads into the mapped module: nothing is to be freed, and it is good only
        // until TearDown unloads the module. An id without a bitmap gives null.
        HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
        return r ? static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, r)))
                 : nullptr;
    }
    static SIZE SizeOf(HBITMAP bitmap) {
        BITMAP b{};
        GetObjectA(bitmap, sizeof b, &b);
        return SIZE{b.bmWidth, b.bmHeight};
    }

    HMODULE module = nullptr;
};

TEST_F(Pictures, EightBitPictureBringsItsColourTableAsPalette) {
    HPALETTE palette = nullptr;
    SIZE size{0, 0};
    HBITMAP bitmap = LoadPicture(module, 10010, &palette, &size);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(size.cx, 34);
    EXPECT_EQ(size.cy, 56);
    ASSERT_NE(palette, nullptr);

    const BITMAPINFOHEADER* header = Header(10010);
    // The colour table follows the header directly, and biSize is the header's length in bytes.
    const auto* table =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    // A zero would be legal in an 8-bit picture and stand for the full 256 colours; the
    // comparisons below need the count spelled out.
    ASSERT_GT(header->biClrUsed, 0u);
    // Room for one entry more than the table has, so that a palette that is too long shows: it
    // would fill the extra place and the returned count would be one too high.
    std::vector<PALETTEENTRY> entries(header->biClrUsed + 1);
    ASSERT_EQ(GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data()),
              header->biClrUsed);
    for (UINT i = 0; i < header->biClrUsed; ++i) {
        // Compared field by field, since RGBQUAD stores blue first and PALETTEENTRY red first.
        EXPECT_EQ(entries[i].peRed, table[i].rgbRed) << i;
        EXPECT_EQ(entries[i].peGreen, table[i].rgbGreen) << i;
        EXPECT_EQ(entries[i].peBlue, table[i].rgbBlue) << i;
        EXPECT_EQ(entries[i].peFlags, 0) << i;
    }

    // A palette already held is kept.
    HPALETTE kept = palette;
    // Passes the palette already filled in, and null for a size that is not wanted.
    HBITMAP second = LoadPicture(module, 10012, &palette, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(palette, kept);
    DeleteObject(second);
    // The bitmaps and the palette belong to the caller, who deletes them.
    DeleteObject(bitmap);
    DeleteObject(palette);
}

TEST_F(Pictures, DeepPictureLoadsWithoutAPalette) {
    HPALETTE palette = nullptr;
    HBITMAP knob = LoadPicture(module, 141, &palette, nullptr);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(SizeOf(knob).cx, 11);
    // Asks the palette maker directly too, so the null above is seen to come from the picture's
    // depth.
    EXPECT_EQ(MakePalette(Header(141)), nullptr);
    DeleteObject(knob);
}

TEST_F(Pictures, MissingPictureTouchesNothing) {
    // A marker, not a usable handle: with it even a write of null would be noticed. The size
    // starts at 7 by 8 for the same reason.
    HPALETTE palette = reinterpret_cast<HPALETTE>(0x1234);
    SIZE size{7, 8};
    EXPECT_EQ(LoadPicture(module, 9999, &palette, &size), nullptr);
    EXPECT_EQ(palette, reinterpret_cast<HPALETTE>(0x1234));
    EXPECT_EQ(size.cx, 7);
    // A null module is the main executable, which carries no pictures.
    EXPECT_EQ(LoadPicture(nullptr, 10010, nullptr, nullptr), nullptr);
}

TEST_F(Pictures, SetAnswersEachIdsBitmapAndNoneForOthers) {
    // The missing id stands in the middle on purpose: it must cost neither the picture before it
    // nor the one after.
    const int32_t ids[] = {10010, 9999, 140};
    BitmapSet set(3, ids, module);
    ASSERT_NE(set.Get(10010), nullptr);
    EXPECT_EQ(SizeOf(set.Get(10010)).cy, 56);
    EXPECT_EQ(set.Get(9999), nullptr);
    ASSERT_NE(set.Get(140), nullptr);
    EXPECT_EQ(SizeOf(set.Get(140)).cx, 349);
    EXPECT_EQ(set.Get(141), nullptr);    // not in the set
    EXPECT_NE(set.Palette(), nullptr);   // from the first, 8-bit picture

    // Neither the first picture nor the set it leads has a palette here, yet the pictures are
    // still found by id.
    const int32_t slider[] = {141, 140};
    BitmapSet deep(2, slider, module);
    EXPECT_EQ(deep.Palette(), nullptr);
    EXPECT_NE(deep.Get(140), nullptr);
}

TEST_F(Pictures, SetWhoseFirstPictureIsMissingHoldsNone) {
    // The same ids as in the test before, with the missing one first: now 10010 and 140 are not
    // available either, though both exist in the module.
    const int32_t ids[] = {9999, 10010, 140};
    BitmapSet set(3, ids, module);
    for (int32_t id : ids)
        EXPECT_EQ(set.Get(id), nullptr) << id;
    EXPECT_EQ(set.Palette(), nullptr);
}

// A module whose bitmap resources are shorter than their headers say: the
// loader must refuse them rather than read past the resource.
TEST_F(Pictures, TruncatedPictureIsRefused) {
    char directory[MAX_PATH] = {};
    GetTempPathA(sizeof directory, directory);
    // GetTempPathA ends its answer with a backslash, so the name can be appended directly.
    const std::string copy = std::string(directory) + "corvandel_truncated.dll";
    char source[MAX_PATH] = {};
    GetModuleFileNameA(module, source, sizeof source);
    // FALSE lets the copy replace one left behind by an interrupted run. A copy is edited because
    // the original is loaded.
    ASSERT_TRUE(CopyFileA(source, copy.c_str(), FALSE));

    const BITMAPINFOHEADER* good = Header(10010);
    const DWORD full = SizeofResource(module, FindResourceA(module, MAKEINTRESOURCEA(10010),
                                                            reinterpret_cast<LPCSTR>(RT_BITMAP)));
    // The header stays as it was and still describes the whole picture, but the last 100 bytes are
    // gone.
    std::vector<uint8_t> shortPicture(reinterpret_cast<const uint8_t*>(good),
                                      reinterpret_cast<const uint8_t*>(good) + full - 100);
    BITMAPINFOHEADER huge = *good;
    huge.biBitCount = 24;
    // No colour table, so what follows the header counts as pixels.
    huge.biClrUsed = 0;
    huge.biWidth = 4000;   // the header promises far more pixels than follow
    // At 24 bits one row of 4000 pixels takes 12,000 bytes; only 64 follow the header.
    std::vector<uint8_t> lying(sizeof huge + 64);
    std::memcpy(lying.data(), &huge, sizeof huge);

    // FALSE keeps the resources already in the file, which the check of picture 10010 below
    // depends on.
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    const WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    ASSERT_TRUE(UpdateResourceA(update, reinterpret_cast<LPCSTR>(RT_BITMAP), MAKEINTRESOURCEA(777),
                                language, shortPicture.data(),
                                static_cast<DWORD>(shortPicture.size())));
    ASSERT_TRUE(UpdateResourceA(update, reinterpret_cast<LPCSTR>(RT_BITMAP), MAKEINTRESOURCEA(778),
                                language, lying.data(), static_cast<DWORD>(lying.size())));
    // FALSE writes the changes out. They reach the file only here, so the copy must not be loaded
    // earlier.
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

    // Maps the file for its resources alone, without running its code.
    HMODULE patched = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(patched, nullptr);
    HPALETTE palette = nullptr;
    EXPECT_EQ(LoadPicture(patched, 777, &palette, nullptr), nullptr);
    EXPECT_EQ(LoadPicture(patched, 778, &palette, nullptr), nullptr);
    // The shortened picture has 8-bit colours, but a refused picture must not leave a palette
    // behind either.
    EXPECT_EQ(palette, nullptr);
    // The control case: an untouched picture loads from the same copy, so the refusals are due to
    // the two bad pictures and not to the edited file.
    HBITMAP intact = LoadPicture(patched, 10010, nullptr, nullptr);
    EXPECT_NE(intact, nullptr);
    DeleteObject(intact);
    // A refused first picture empties the set just as a missing one does.
    const int32_t ids[] = {777, 10010};
    BitmapSet set(2, ids, patched);
    EXPECT_EQ(set.Get(10010), nullptr);   // its first picture is unusable
    // Unloaded before the delete, because Windows does not delete a file that is still mapped.
    FreeLibrary(patched);
    DeleteFileA(copy.c_str());
}

}   // namespace
