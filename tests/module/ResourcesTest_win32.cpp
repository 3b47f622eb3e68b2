// The module's own resources: the logo bitmap of every effect and icon 100.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExA(CORVANDEL_MODULE_FILE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        if (module != nullptr)
            FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(ModuleResources, EveryEffectHasItsLogoAsAPaletteBitmap) {
    // AutoPanner, Chorus, Echo, Leveler, Reverb, StereoExpander, Leveler Multi.
    for (int id : {104, 105, 106, 107, 110, 112, 114}) {
        HRSRC found =
            FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));   // RT_BITMAP
        ASSERT_NE(found, nullptr) << "logo " << id;
        const auto* header =
            static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, 64) << id;
        EXPECT_EQ(header->biHeight, 66) << id;    // two rows of the editor
        EXPECT_EQ(header->biBitCount, 8) << id;   // the editor makes its palette from it
        EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB)) << id;
    }
}

// Read from the resource data itself: the group directory names one icon image
// per size, each a 32-bit image with its mask.
TEST_F(ModuleResources, IconGroup100HoldsA16And32PixelImage) {
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
    struct GroupHeader {
        WORD reserved, type, count;
        GroupEntry entries[1];
    };
#pragma pack(pop)
    HRSRC group =
        FindResourceA(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14));   // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 2);
    int sizes = 0;
    for (int i = 0; i < header->count; ++i) {
        const GroupEntry& e = header->entries[i];
        HRSRC image =
            FindResourceA(module, MAKEINTRESOURCEA(e.id), MAKEINTRESOURCEA(3));   // RT_ICON
        ASSERT_NE(image, nullptr);
        const auto* bitmap =
            static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, image)));
        EXPECT_EQ(bitmap->biWidth, e.width);
        EXPECT_EQ(bitmap->biHeight, 2 * e.width);   // colour and mask
        EXPECT_EQ(bitmap->biBitCount, 32);
        EXPECT_EQ(SizeofResource(module, image), e.bytes);
        sizes |= e.width;
    }
    EXPECT_EQ(sizes, 16 | 32);
}

}   // namespace
