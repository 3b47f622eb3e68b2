// The generic editor's row rules without a window, which the win32 editor
// and the LV2 editor both follow: which parameters get a row, the value
// text, and how a typed number becomes a stored value. Builds natively and
// for win32.
#include "editor/EasyRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using easy_rows::RowInfo;

RowInfo Row(int32_t kind, const char* unit, float minimum = 0.0f, float maximum = 1.0f) {
    RowInfo row;
    row.kind = kind;
    row.unit = unit;
    row.minimum = minimum;
    row.maximum = maximum;
    return row;
}

TEST(EasyRowsText, NumbersAsTheEditorShowsThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t kind;
        const char* unit;
        float value;
        const char* text;
    } cases[] = {
        {VC_PARAM_NUMBER_1, "", 3.9f, "3"},   // truncated toward zero
        {VC_PARAM_NUMBER_1, "", -3.9f, "-3"},
        {VC_PARAM_NUMBER_1, "", nan, "0"},
        {VC_PARAM_NUMBER_1, "", 1e20f, "2147483647"},
        {VC_PARAM_NUMBER, "%", 0.125f, "12.50"},
        {VC_PARAM_NUMBER, "ms", 375.0f, "375.00"},
        {VC_PARAM_NUMBER, "Hz", 0.01f, "480.00"},   // a fraction of the rate
        {VC_PARAM_NUMBER, "kHz", 0.01f, "0.48"},
        {VC_PARAM_NUMBER, "Hz ", 0.5f, "0.50"},   // with its blank: plain hertz
    };
    for (const auto& c : cases) {
        char text[easy_rows::kRowTextSize] = {};
        easy_rows::NumberText(Row(c.kind, c.unit), c.value, 48000.0f, text);
        EXPECT_STREQ(text, c.text) << c.unit << " " << c.value;
    }
}

TEST(EasyRowsEntry, TypedNumbersBecomeStoredValuesInTheRowsRange) {
    const struct {
        const char* unit;
        float rate;
        float typed;
        bool taken;
        float stored;
    } cases[] = {
        {"%", 48000.0f, 12.5f, true, 0.125f},
        {"%", 48000.0f, 250.0f, true, 1.0f},   // beyond the range: its end
        {"%", 48000.0f, -5.0f, true, 0.0f},
        {"kHz", 48000.0f, 0.48f, true, 0.01f},
        {"kHz", 0.0f, 1.0f, false, 0.0f},       // no rate yet: no value
        {"Hz", 48000.0f, 0.25f, true, 0.25f},   // the entry takes hertz rows as stored
    };
    for (const auto& c : cases) {
        float stored = -1.0f;
        EXPECT_EQ(easy_rows::EnteredToStored(Row(VC_PARAM_NUMBER, c.unit), c.typed, c.rate,
                                             &stored),
                  c.taken)
            << c.unit << " " << c.typed;
        if (c.taken) {
            EXPECT_FLOAT_EQ(stored, c.stored) << c.unit << " " << c.typed;
        }
    }
    RowInfo percent = Row(VC_PARAM_NUMBER, "%");
    percent.value = 0.38f;
    EXPECT_FLOAT_EQ(easy_rows::EntryShownValue(percent, 48000.0f), 38.0f);
}

// A set of three: a user number, a parameter that is no user one, and a user
// parameter whose info leaves the record as the previous one left it.
struct FakeSet {
    static int32_t IsUser(OpcodesInterface*, int32_t i) { return i != 1; }
    static const char* Name(OpcodesInterface*, int32_t i) { return i == 0 ? "Gain" : "Other"; }
    static void Info(OpcodesInterface*, int32_t i, ParamInfo* info) {
        if (i != 0)
            return;
        info->kind = VC_PARAM_NUMBER;
        info->minimum = -12.0f;
        info->maximum = 12.0f;
        info->step = 0.5f;
        info->unit = "dB";
    }
    static float Value(OpcodesInterface*, int32_t i) { return static_cast<float>(i) + 0.5f; }
};

TEST(EasyRowsRead, UserParametersOnlyAndOneInfoRecordForTheScan) {
    OpcodesInterface set{};
    set.isUserParameter = FakeSet::IsUser;
    set.paramName = FakeSet::Name;
    set.info = FakeSet::Info;
    set.getValue = FakeSet::Value;
    ParamInfo info = easy_rows::FirstInfo();
    RowInfo rows[3];
    EXPECT_TRUE(easy_rows::ReadRow(&set, 0, &info, &rows[0]));
    EXPECT_FALSE(easy_rows::ReadRow(&set, 1, &info, &rows[1]));
    EXPECT_TRUE(easy_rows::ReadRow(&set, 2, &info, &rows[2]));
    EXPECT_EQ(rows[0].name, "Gain");
    EXPECT_EQ(rows[0].unit, "dB");
    EXPECT_FLOAT_EQ(rows[0].value, 0.5f);
    // What the set left unwritten is the previous parameter's.
    EXPECT_EQ(rows[2].unit, "dB");
    EXPECT_FLOAT_EQ(rows[2].minimum, -12.0f);
    EXPECT_FLOAT_EQ(rows[2].value, 2.5f);
    EXPECT_EQ(rows[2].param, 2);
    info.kind = 3;   // a kind the editor cannot show
    set.info = nullptr;
    EXPECT_FALSE(easy_rows::ReadRow(&set, 2, &info, &rows[2]));
}

}   // namespace
