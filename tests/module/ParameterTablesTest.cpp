// Every parameter set's table through its OpcodesInterface, as the host and
// the generic editor read it.
#include "ModuleTest.h"

#include <cstring>
#include <set>
#include <string>

namespace {

using module_host::kRowNames;
using module_host::ParameterSet;

class ParameterTables : public ModuleTest {};

// Reads the float straight from the set's storage, `position` bytes into its object. This gives a
// second view of a value, independent of getValue, so the two can be checked against each other.
// Copying the bytes avoids reading a float through a pointer of another type.
float ValueAt(OpcodesInterface* set, int32_t position) {
    float v;
    std::memcpy(&v, static_cast<const char*>(set->object) + position, sizeof v);
    return v;
}

// Invariants every set keeps; sets of effects not built yet are skipped.
TEST_F(ParameterTables, EverySetDescribesItsValuesWhereTheyAre) {
    for (int32_t row = 0; row < 7; ++row) {
        SCOPED_TRACE(kRowNames[row]);
        ParameterSet set(row);
        if (!set)
            continue;
        OpcodesInterface* s = set.Get();
        const int32_t count = s->parameterCount;
        ASSERT_GT(count, 0);
        // Checked before the loop below, because getValue clears the mark of the value it reads.
        EXPECT_EQ(s->changedCount, count) << "every default is stored with a mark";
        EXPECT_EQ(s->getSelection(s), VC_SELECT_ALL);
        EXPECT_EQ(s->version, 4096);
        // The tag is compared by length, so it needs no terminator; the name below is likewise
        // bounded by its field size.
        EXPECT_EQ(std::string(s->tag, 4), "kWvC");
        EXPECT_EQ(std::string(s->name, strnlen(s->name, sizeof s->name)), kRowNames[row]);
        EXPECT_EQ(s->isValid(s), 1);

        std::set<int32_t> positions;
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(s->paramName(s, i), nullptr);
            ASSERT_NE(s->shortId(s, i), nullptr);
            ParamInfo info;
            // Filling the struct with a known byte shows which fields info leaves alone: four
            // bytes of 0x5A read back as 0x5A5A5A5A.
            std::memset(&info, 0x5A, sizeof info);
            s->info(s, i, &info);
            EXPECT_TRUE(info.kind == 1 || info.kind == 2 || info.kind == 5) << info.kind;
            EXPECT_LE(info.minimum, info.maximum);
            EXPECT_NE(info.unit, nullptr);
            EXPECT_EQ(info.untouched, 0x5A5A5A5A) << "word 24 is never written";
            EXPECT_TRUE(info.flags == 0 || info.flags == 1);
#if INTPTR_MAX == INT32_MAX
            EXPECT_GE(info.valuePosition, 152);
#endif
            // insert reports false in `second` when the position is already in the set, which
            // means two indices share storage.
            EXPECT_TRUE(positions.insert(info.valuePosition).second)
                << "two values share a position";
            const float stored = ValueAt(s, info.valuePosition);
            EXPECT_EQ(s->getValue(s, i), stored);
            // A written value lands at the reported position.
            s->setValue(s, i, 1234.5f);
            EXPECT_EQ(ValueAt(s, info.valuePosition), 1234.5f);
            // Puts the original back, so that the clone comparison further down runs on the set's
            // own values and not on the probe value.
            s->setValue(s, i, stored);
        }
        // The set is ordered, so its ends are the lowest and highest positions. Eight floats must
        // span 4 * 7 = 28 bytes from first to last; a gap between them would make the span larger.
        // Index order need not match storage order.
        EXPECT_EQ(*positions.rbegin() - *positions.begin(), 4 * (count - 1)) << "values are packed";

        // Past the last index nothing is answered or written.
        for (int32_t bad : {count, count + 1, -1}) {
            // `count` is the first index past the table, and -1 covers the low side.
            EXPECT_EQ(s->paramName(s, bad), nullptr);
            EXPECT_EQ(s->shortId(s, bad), nullptr);
            EXPECT_EQ(s->isUserParameter(s, bad), 0);
            EXPECT_EQ(s->admitsRead(s, bad), 0);
            EXPECT_EQ(s->admitsWrite(s, bad), 0);
            EXPECT_EQ(s->getValue(s, bad), 0.0f);
            ParamInfo info;
            std::memset(&info, 0x5A, sizeof info);
            s->info(s, bad, &info);
            // The fill pattern must survive, so a refused index leaves the caller's struct as it
            // was.
            EXPECT_EQ(info.kind, 0x5A5A5A5A);
            char text[8] = "keep";
            s->valueText(s, bad, text, sizeof text);
            EXPECT_STREQ(text, "keep");
        }

        // A clone answers the same values from its own object.
        ParameterSet clone(s->clone(s));
        ASSERT_TRUE(clone);
        // Separate storage is what lets either set be changed or released without touching the
        // other.
        EXPECT_NE(clone->object, s->object);
        EXPECT_EQ(clone->getSelection(clone.Get()), VC_SELECT_ALL);
        // Asked before the loop below reads the clone's values, since reading clears marks.
        EXPECT_EQ(clone->changedCount, count);
        EXPECT_EQ(std::memcmp(clone->name, s->name, sizeof s->name), 0);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(clone->getValue(clone.Get(), i), s->getValue(s, i));
    }
}

// One expected entry, listed by parameter index, while `slot` gives its place in storage. The two
// orders differ: \"dly1\" is index 0 but slot 1, so on i686 it sits at 152 + 4 = 156, and
// \"link\", index 2, comes first at 152.
struct EchoRow {
    const char* shortId;
    const char* name;
    int32_t kind;
    float minimum, maximum, step;
    const char* unit;
    float value;
    int32_t slot;   // storage order; the value sits at 152 + 4 * slot on i686
};

const EchoRow kEchoTable[8] = {
    {"dly1", "Delay 1", 2, 0.5f, 1000.0f, 0.5f, "ms", 500.0f, 1},
    {"fdb1", "Feedback 1", 2, 0.0f, 1.0f, 0.01f, "%", 0.5f, 3},
    {"link", "Link 1-2", 5, 0.0f, 1.0f, 1.0f, " ", 0.0f, 0},
    {"dly2", "Delay 2", 2, 0.5f, 1000.0f, 0.5f, "ms", 250.0f, 2},
    {"fdb2", "Feedback 2", 2, 0.0f, 1.0f, 0.01f, "%", 0.0f, 4},
    {"bal", "Del. Balance", 5, 0.0f, 1.0f, 0.01f, "%", 0.5f, 5},
    {"voll", "Vol Left", 2, -96.0f, 0.0f, 0.5f, "dB", -6.0f, 6},
    {"volr", "Vol Right", 2, -96.0f, 0.0f, 0.5f, "dB", -6.0f, 7},
};

TEST_F(ParameterTables, EchoTable) {
    ParameterSet set(module_host::kEchoRow);
    ASSERT_TRUE(set);
    OpcodesInterface* s = set.Get();
    ASSERT_EQ(s->parameterCount, 8);
    ParamInfo link{};
    // \"link\" holds slot 0, so its position serves as the base for the others. Comparing
    // distances keeps the check independent of pointer size: \"volr\" in slot 7 must lie 28 bytes
    // further on.
    s->info(s, 2, &link);
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const EchoRow& r = kEchoTable[i];
        EXPECT_STREQ(s->shortId(s, i), r.shortId);
        EXPECT_STREQ(s->paramName(s, i), r.name);
        EXPECT_EQ(s->isUserParameter(s, i), 1);
        ParamInfo info{};
        s->info(s, i, &info);
        EXPECT_EQ(info.kind, r.kind);
        EXPECT_EQ(info.minimum, r.minimum);
        EXPECT_EQ(info.maximum, r.maximum);
        EXPECT_EQ(info.step, r.step);
        EXPECT_STREQ(info.unit, r.unit);
        EXPECT_EQ(info.flags, 0);
        EXPECT_EQ(info.valuePosition - link.valuePosition, 4 * r.slot);
#if INTPTR_MAX == INT32_MAX
        EXPECT_EQ(info.valuePosition, 152 + 4 * r.slot);
#endif
        EXPECT_EQ(s->getValue(s, i), r.value);
    }
    // The loop above called getValue once for each of the eight indices, which takes the count
    // from 8 to 0.
    EXPECT_EQ(s->changedCount, 0) << "reading every value clears every mark";
    // No clamping: a volume far below its range is kept.
    s->setValue(s, 7, -120.0f);
    EXPECT_EQ(s->getValue(s, 7), -120.0f);
}

TEST_F(ParameterTables, EchoValueTextsThroughTheInterface) {
    ParameterSet set(module_host::kEchoRow);
    ASSERT_TRUE(set);
    OpcodesInterface* s = set.Get();
    char text[40];
    s->valueText(s, 5, text, 39);
    // The stored balance is 0.5, and its text is scaled to percent.
    EXPECT_STREQ(text, "50.00000");
    s->valueText(s, 2, text, 40);
    EXPECT_STREQ(text, " OFF");
    s->setValue(s, 2, 1.0f);
    s->valueText(s, 5, text, 40);
    // The balance text depends on another parameter: with the link switched on it shows a word in
    // place of its number, though the balance itself was not written.
    EXPECT_STREQ(text, "LINKED");
    std::memset(text, '#', sizeof text);
    // A size of 4 leaves room for three characters and the terminator. The fifth byte must still
    // be '#', which shows that nothing was written past the given size. Both strings get an
    // explicit length, because the embedded zero would otherwise end the comparison early.
    s->valueText(s, 2, text, 4);
    EXPECT_EQ(std::string(text, 5), std::string("LIN\0#", 5));
}

}   // namespace
