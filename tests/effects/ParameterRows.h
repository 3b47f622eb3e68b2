// Checks of an effect's parameter set through its virtual slots: one row of
// the table as the editor reads it, and indices outside the table.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KOpcodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace parameter_rows {

struct Row {
    int32_t index;
    const char* shortId;
    const char* name;
    int32_t kind;
    float minimum, maximum, step;
    const char* unit;
    int32_t position;   // byte of the value in the i686 module
    int32_t flags;
    float initial;
};

// A user parameter described by `r`; the value sits where GetInfo says and
// reads back as the default.
inline void ExpectRow(KOpcodes& set, const Row& r) {
    EXPECT_STREQ(set.GetShortId(r.index), r.shortId);
    EXPECT_STREQ(set.GetName(r.index), r.name);
    EXPECT_TRUE(set.IsUserParameter(r.index));
    ParamInfo info{};
    info.untouched = 77;
    set.GetInfo(r.index, &info);
    EXPECT_EQ(info.kind, r.kind);
    EXPECT_EQ(info.minimum, r.minimum);
    EXPECT_EQ(info.maximum, r.maximum);
    EXPECT_EQ(info.step, r.step);
    EXPECT_STREQ(info.unit, r.unit);
    // i686 values begin at byte 152; the native build has a wider base.
    EXPECT_EQ(info.valuePosition, r.position - 152 + static_cast<int32_t>(sizeof(KOpcodes)));
    EXPECT_EQ(info.untouched, 77);
    EXPECT_EQ(info.flags, r.flags);
    float stored = 0.0f;
    std::memcpy(&stored, reinterpret_cast<const char*>(&set) + info.valuePosition, sizeof stored);
    EXPECT_EQ(stored, r.initial);
    EXPECT_EQ(set.GetValue(r.index), r.initial);
}

// -1 and `count` name no parameter: values are neither stored nor read, and
// names, kinds and info are left alone.
inline void ExpectOutsideIndicesIgnored(KOpcodes& set, int32_t count) {
    for (int32_t index : {-1, count}) {
        SCOPED_TRACE(index);
        set.SetValue(index, 5.0f);
        EXPECT_EQ(set.GetValue(index), 0.0f);
        EXPECT_EQ(set.GetName(index), nullptr);
        EXPECT_EQ(set.GetShortId(index), nullptr);
        EXPECT_FALSE(set.IsUserParameter(index));
        ParamInfo info{};
        info.kind = 42;
        set.GetInfo(index, &info);
        EXPECT_EQ(info.kind, 42);
    }
}

}   // namespace parameter_rows
