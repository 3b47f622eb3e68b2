/*
 * Checks the auto-panner's parameter set against fixed expectations: its five table rows, the
 * waveform names it shows as text, and its handling of foreign indices and cloning. Every test
 * makes its own set and owns it through a unique_ptr, so no value or changed mark carries over
 * between tests. The waveform text is asked for both through the interface's function table and
 * through the method itself.
 */
#include "effects/autopanner/APannerOpcodes.h"
#include "effects/EffectRegistry.h"
#include "tests/effects/ParameterRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using parameter_rows::Row;

class APannerOpcodesRow : public ::testing::TestWithParam<Row> {};

TEST_P(APannerOpcodesRow, DescribesTheParameter) {
    std::unique_ptr<KOpcodes> set(NewAutoPannerParameters());
    ASSERT_NE(set, nullptr);
    parameter_rows::ExpectRow(*set, GetParam());
}

// Strings are compared exactly, padding spaces included. Positions advance by one 4-byte float per
// index, so row 3 sits at 152 + 3 * 4 = 164; ExpectRow converts them to the native layout.
INSTANTIATE_TEST_SUITE_P(
    Table, APannerOpcodesRow,
    ::testing::Values(Row{0, "freq", "LFO Freq", 2, 0.1f, 50.0f, 0.01f, "Hz ", 152, 1, 0.1f},
                      Row{1, "width", " Width  ", 2, 0.0f, 1.0f, 0.01f, "%", 156, 1, 0.75f},
                      Row{2, "type", "Waveform", 5, 0.0f, 0.5f, 0.5f, " ", 160, 1, 0.0f},
                      Row{3, "outl", "Out Left", 2, -96.0f, 6.0f, 0.5f, "dB", 164, 1, 0.0f},
                      Row{4, "outr", "Out Right", 2, -96.0f, 6.0f, 0.5f, "dB", 168, 1, 0.0f}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

struct TextCase {
    float value;
    const char* text;
};

class APannerWaveformText : public ::testing::TestWithParam<TextCase> {};

TEST_P(APannerWaveformText, NamesTheWaveform) {
    std::unique_ptr<KOpcodes> set(NewAutoPannerParameters());
    set->SetValue(2, GetParam().value);
    // Taken after SetValue, so a mark made by the store itself cannot pass for a change made by
    // the text call.
    const int32_t marks = set->ChangedCount();
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    set->Interface()->valueText(set->Interface(), 2, buffer, 40);
    EXPECT_STREQ(buffer, GetParam().text);
    EXPECT_EQ(buffer[9], '#');               // 9 bytes written, no more
    EXPECT_EQ(set->ChangedCount(), marks);   // the text does not read the value out
}

// 0.33 and 0.66 already belong to the upper name. -1 and 1 lie outside row 2's range of 0 to 0.5,
// yet still get the outermost names.
INSTANTIATE_TEST_SUITE_P(Thresholds, APannerWaveformText,
                         ::testing::Values(TextCase{0.0f, "  SINE  "}, TextCase{0.329f, "  SINE  "},
                                           TextCase{-1.0f, "  SINE  "}, TextCase{0.33f, " PULSE  "},
                                           TextCase{0.5f, " PULSE  "}, TextCase{0.659f, " PULSE  "},
                                           TextCase{0.66f, "TRIANGLE"},
                                           TextCase{1.0f, "TRIANGLE"}));

TEST(APannerWaveformText, IsCutToTheBufferSize) {
    std::unique_ptr<KOpcodes> set(NewAutoPannerParameters());
    set->SetValue(2, 1.0f);
    struct Cut {
        int32_t size;
        const char* text;
    };
    for (const Cut& c :
         {Cut{1, ""}, Cut{4, "TRI"}, Cut{8, "TRIANGL"}, Cut{9, "TRIANGLE"}, Cut{39, "TRIANGLE"}}) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        set->GetValueText(2, buffer, c.size);
        EXPECT_STREQ(buffer, c.text) << "size " << c.size;
        // Size 4 gives three letters and the terminator, so the filler must survive from byte 4;
        // sizes above 9 still end at byte 9, which is why 39 fits this 16-byte buffer.
        for (int32_t i = std::min(c.size, 9); i < 16; ++i)
            EXPECT_EQ(buffer[i], '#') << "size " << c.size << " byte " << i;
    }
    // Size 0, a parameter without text and an index past the table must not write even a
    // terminator, hence the comparison by length.
    char untouched[4] = {'#', '#', '#', '#'};
    set->GetValueText(2, untouched, 0);
    set->GetValueText(1, untouched, 4);
    set->GetValueText(5, untouched, 4);
    EXPECT_EQ(std::string(untouched, 4), "####");
}

TEST(APannerOpcodes, OutsideIndicesAreIgnoredAndCloneCopies) {
    std::unique_ptr<KOpcodes> set(NewAutoPannerParameters());
    EXPECT_EQ(std::string(set->Interface()->name), "AutoPanner");
    EXPECT_EQ(set->Interface()->changedCount, 5);
    parameter_rows::ExpectOutsideIndicesIgnored(*set, 5);
    // Above the row's maximum of 50 and unlike the default 0.1, so the clone must have copied the
    // stored value.
    set->SetValue(0, 123.0f);   // not clamped
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    EXPECT_EQ(std::string(copy->Interface()->name), "AutoPanner");
    EXPECT_EQ(copy->GetValue(0), 123.0f);
}

}   // namespace
