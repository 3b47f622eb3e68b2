// The parameter tables of both levelers, read through the OpcodesInterface
// entries as a host reads them.
#include "effects/leveler/LevelerExOpcodes.h"
#include "effects/leveler/LevelerOpcodes.h"

#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using hosted::MakeSet;

// One expected parameter, with its fields in the order the tables below list them. `initial` is
// checked twice, through getValue and in the set's own memory, and `user` against an answer of 1
// or 0.
struct Row {
    const char* shortId;
    const char* name;
    int32_t kind;
    float minimum, maximum, step;
    const char* unit;
    int32_t flags;
    float initial;
    bool user;
};

// Walks the set by index and compares each answer with its row, then tries the indices just
// outside. Floats are compared exactly, so the table must use the same single-precision constants
// as the rows.
void ExpectTable(OpcodesInterface* set, const char* effectName, const std::vector<Row>& rows) {
    EXPECT_STREQ(set->name, effectName);
    // Fatal on purpose: with differing counts the loop below would ask for parameters the set does
    // not have.
    ASSERT_EQ(set->parameterCount, static_cast<int32_t>(rows.size()));
    EXPECT_EQ(set->changedCount, static_cast<int32_t>(rows.size()));   // defaults count as changes
    int32_t firstPosition = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
        const Row& r = rows[static_cast<size_t>(i)];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(set->shortId(set, i), r.shortId);
        EXPECT_STREQ(set->paramName(set, i), r.name);
        ParamInfo info{};
        // A marker that info() must leave alone. It is checked after the call, so an entry that
        // clears or overwrites the whole struct fails.
        info.untouched = 0x5A5A;
        set->info(set, i, &info);
        EXPECT_EQ(info.kind, r.kind);
        EXPECT_EQ(info.minimum, r.minimum);
        EXPECT_EQ(info.maximum, r.maximum);
        EXPECT_EQ(info.step, r.step);
        EXPECT_STREQ(info.unit, r.unit);
        EXPECT_EQ(info.flags, r.flags);
        EXPECT_EQ(info.untouched, 0x5A5A);
        if (i == 0)
            firstPosition = info.valuePosition;
        // Only the distance between values is fixed for every build, 4 bytes per float, since the
        // first position can move with the pointer size. With 32-bit pointers it is pinned too:
        // index 3 sits at 152 + 12 = 164.
        EXPECT_EQ(info.valuePosition, firstPosition + 4 * i);   // index order, packed
#if INTPTR_MAX == INT32_MAX
        EXPECT_EQ(info.valuePosition, 152 + 4 * i);
#endif
        float stored = 0.0f;
        // valuePosition is a byte offset from `object`, where a host may read the value directly.
        // memcpy copies the four bytes without assuming alignment or a float type at that address.
        std::memcpy(&stored, reinterpret_cast<const char*>(set->object) + info.valuePosition, 4);
        EXPECT_EQ(stored, r.initial);
        EXPECT_EQ(set->getValue(set, i), r.initial);
        EXPECT_EQ(set->isUserParameter(set, i), r.user ? 1 : 0);
    }
    const int32_t past = static_cast<int32_t>(rows.size());
    // The nearest index on either side of the table: -1 and the count itself. The text entries
    // answer null, the number entries 0, and info() writes nothing, so `kind` stays 77.
    for (int32_t bad : {-1, past}) {
        EXPECT_EQ(set->paramName(set, bad), nullptr);
        EXPECT_EQ(set->shortId(set, bad), nullptr);
        EXPECT_EQ(set->isUserParameter(set, bad), 0);
        EXPECT_EQ(set->getValue(set, bad), 0.0f);
        ParamInfo info{};
        info.kind = 77;
        set->info(set, bad, &info);
        EXPECT_EQ(info.kind, 77);
    }
}

TEST(LevelerOpcodes, TableAsPublished) {
    auto set = MakeSet(NewLevelerParameters);
    ASSERT_NE(set, nullptr);
    ExpectTable(set->Interface(), "Leveler",
                {{"left", "Volume Left", 2, -48.0f, 12.0f, 0.1f, "dB", 1, -6.0f, true},
                 {"right", "Volume Right", 5, -48.0f, 12.0f, 0.1f, "dB", 1, -6.0f, true},
                 {"lnk", "Stereo Link", 5, 0.0f, 1.0f, 1.0f, " ", 0, 1.0f, true},
                 {"mix", "Mix to mono", 5, 0.0f, 1.0f, 1.0f, " ", 0, 0.0f, true}});
}

TEST(LevelerExOpcodes, TableAsPublished) {
    auto set = MakeSet(NewLevelerMultiParameters);
    ASSERT_NE(set, nullptr);
    ExpectTable(set->Interface(), "Leveler Multi",
                {{"Gain", "Volume", 2, -48.0f, 12.0f, 0.1f, "dB", 1, 0.0f, true}});
    char text[16] = "keep";
    set->Interface()->valueText(set->Interface(), 0, text, sizeof text);
    EXPECT_STREQ(text, "keep");   // a number the editor formats itself
}

// Two switch values and the texts expected for indices 1 to 3. The right volume's text depends on
// the link, so it cannot be checked from its own value alone.
struct TextCase {
    float link;
    float mix;
    const char* right;
    const char* linkText;
    const char* mixText;
};

class LevelerTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(LevelerTexts, FollowTheSwitchesHeldByTheSet) {
    const TextCase& c = GetParam();
    auto set = MakeSet(NewLevelerParameters);
    OpcodesInterface* i = set->Interface();
    i->setValue(i, 1, -12.5f);
    i->setValue(i, 2, c.link);
    i->setValue(i, 3, c.mix);
    // The buffer is filled with '#' and closed at its last byte, so an entry that writes nothing
    // comes back as 39 '#' and the string always ends inside the buffer.
    auto text = [&](int32_t index) {
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        buffer[39] = '\0';
        i->valueText(i, index, buffer, 40);
        return std::string(buffer);
    };
    EXPECT_EQ(text(0), std::string(39, '#'));   // Volume Left: nothing written
    EXPECT_EQ(text(1), c.right);
    EXPECT_EQ(text(2), c.linkText);
    EXPECT_EQ(text(3), c.mixText);
    EXPECT_EQ(text(4), std::string(39, '#'));
}

// Both switches read as on from 0.5 upward and off at 0.49. The text and the engine differ at
// exactly 0.5: the set says LINKED there, while the engine ties the right gain only above it.
INSTANTIATE_TEST_SUITE_P(Switches, LevelerTexts,
                         ::testing::Values(TextCase{1.0f, 0.0f, "LINKED", "LINKED", "   OFF"},
                                           TextCase{0.0f, 1.0f, "-12.5000", " OFF", "   ON "},
                                           TextCase{0.5f, 0.5f, "LINKED", "LINKED", "   ON "},
                                           TextCase{0.49f, 0.49f, "-12.5000", " OFF", "   OFF"}));

TEST(LevelerOpcodes, TextsStayInsideTheCallersSize) {
    auto set = MakeSet(NewLevelerParameters);
    OpcodesInterface* i = set->Interface();
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // A size of 4 leaves room for three letters and the terminator, so "LINKED" is cut to "LIN".
    // buffer[4] is the first byte past the stated size and must keep its '#'.
    i->valueText(i, 2, buffer, 4);   // linked by default
    // Both strings are built with an explicit length of 4, so the terminator takes part in the
    // comparison.
    EXPECT_EQ(std::string(buffer, 4), std::string("LIN\0", 4));
    EXPECT_EQ(buffer[4], '#');
}

TEST(LevelerOpcodes, CloneCarriesValuesAndName) {
    auto set = MakeSet(NewLevelerParameters);
    OpcodesInterface* i = set->Interface();
    i->setValue(i, 0, -100.0f);   // stored as it comes
    // Clone hands out an interface that the caller owns; the unique_ptr deletes the object behind
    // it. -100 is below the table's -48, so the copy also shows that neither storing nor cloning
    // clamps.
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Interface()->name, "Leveler");
    EXPECT_EQ(copy->GetValue(0), -100.0f);
    EXPECT_EQ(copy->GetValue(2), 1.0f);
}

}   // namespace
