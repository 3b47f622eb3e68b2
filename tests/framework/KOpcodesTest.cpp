// The parameter model through its OpcodesInterface, as hosts and engines use it.
#include "host/module/ModuleState.h"
#include "tests/support/TestOpcodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using test_support::kTestDefault;
using test_support::kTestParameterCount;
using test_support::SmallTestOpcodes;
using test_support::TestOpcodes;

// Reads every value once, leaving no changed mark.
void ReadAll(OpcodesInterface* set) {
    // Relies on the selection not being frozen, since a read under VC_SELECT_CHANGED_FROZEN leaves
    // its mark. The count comes from the interface, so a set of another size works too.
    for (int32_t i = 0; i < set->parameterCount; ++i)
        set->getValue(set, i);
}

// Asks either admitsRead or admitsWrite about each of the eight indices, so a whole rule can be
// compared as one vector of 0 and 1.
std::vector<int32_t> Admitted(OpcodesInterface* set,
                              int32_t(VC_CDECL* entry)(OpcodesInterface*, int32_t)) {
    std::vector<int32_t> answers;
    for (int32_t i = 0; i < kTestParameterCount; ++i)
        answers.push_back(entry(set, i));
    return answers;
}

TEST(KOpcodes, NewSetHasEveryMarkSetUntilItsValuesAreRead) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    EXPECT_EQ(i->object, &set);
    EXPECT_EQ(i->parameterCount, 8);
    // Counts the values not yet read. The loop below reads each one once, which brings it from 8
    // to 0.
    EXPECT_EQ(i->changedCount, 8);
    EXPECT_EQ(i->getSelection(i), VC_SELECT_ALL);
    EXPECT_EQ(i->version, 4096);
    EXPECT_EQ(std::memcmp(i->tag, "kWvC", 4), 0);
    EXPECT_STREQ(i->name, "Test Set");
    EXPECT_EQ(i->reserved, 0);
    for (int32_t k = 0; k < kTestParameterCount; ++k)
        EXPECT_EQ(i->getValue(i, k), kTestDefault[k]) << "index " << k;
    EXPECT_EQ(i->changedCount, 0);
    EXPECT_EQ(set.ChangedCount(), 0);
}

TEST(KOpcodes, ValuePositionPointsAtTheStoredValue) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    for (int32_t k = 0; k < kTestParameterCount; ++k) {
        // A different value for each index, so a position that pointed to a neighbour would be
        // noticed.
        i->setValue(i, k, 100.0f + static_cast<float>(k));
        ParamInfo info{};
        // A pattern the call must leave alone, as this word belongs to the caller.
        info.untouched = 0x5A5A5A5A;
        i->info(i, k, &info);
        float stored = 0.0f;
        // The position is a byte offset from the start of the set object, not from its interface.
        // Copying the bytes avoids reading a float through an unrelated pointer type.
        std::memcpy(&stored, reinterpret_cast<const char*>(&set) + info.valuePosition,
                    sizeof stored);
        EXPECT_EQ(stored, 100.0f + static_cast<float>(k)) << "index " << k;
        EXPECT_EQ(info.untouched, 0x5A5A5A5A) << "word 24 is the caller's";
    }
    ParamInfo last{};
    i->info(i, 7, &last);
#if INTPTR_MAX == INT32_MAX
    EXPECT_EQ(last.valuePosition, 152) << "index 7 is stored first, right after the base";
#endif
    EXPECT_EQ(last.flags, 1);
    EXPECT_STREQ(i->paramName(i, 4), "Param 4");
    EXPECT_STREQ(i->shortId(i, 4), "p4");
}

// Parameter 3 is the only one changed when the selection is chosen.
struct SelectionCase {
    // Either one of the VC_SELECT constants or a plain parameter index.
    int32_t selection;
    std::vector<int32_t> read;
    std::vector<int32_t> write;
};

class SelectionRule : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionRule, AdmitsByMarksUserFlagOrIndex) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    // The order matters: reading clears the eight marks, the write then sets only that of index 3,
    // and the selection is chosen last, so a frozen one cannot suppress that mark.
    ReadAll(i);
    i->setValue(i, 3, 1.0f);
    i->setSelection(i, GetParam().selection);
    EXPECT_EQ(Admitted(i, i->admitsRead), GetParam().read);
    EXPECT_EQ(Admitted(i, i->admitsWrite), GetParam().write);
    // Refused under each selection, even VC_SELECT_ALL. The extremes would expose a check that
    // tests only one end of the range.
    for (int32_t invalid : {8, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(i->admitsRead(i, invalid), 0) << "index " << invalid;
        EXPECT_EQ(i->admitsWrite(i, invalid), 0) << "index " << invalid;
    }
}

// With changed values selected, reading and writing are opposites: index 3 may be read, and the
// other seven may be written, so a pending change is not overwritten. The user flag splits the set
// into 0 to 5 and 6 to 7. A plain index admits itself alone, and 8 or -6, naming nothing, admit
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectionRule,
    ::testing::Values(
        SelectionCase{VC_SELECT_CHANGED, {0, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 1, 1, 1}},
        SelectionCase{VC_SELECT_CHANGED_FROZEN, {0, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 1, 1, 1}},
        SelectionCase{VC_SELECT_ALL, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
        SelectionCase{VC_SELECT_USER, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 0, 0}},
        SelectionCase{VC_SELECT_OTHER, {0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 1, 1}},
        SelectionCase{2, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
        SelectionCase{7, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
        SelectionCase{8, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        SelectionCase{-6, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}));

TEST(KOpcodes, FrozenSelectionKeepsMarksAndCountWhateverIsReadOrWritten) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    ReadAll(i);
    i->setValue(i, 3, 1.0f);
    i->setSelection(i, VC_SELECT_CHANGED_FROZEN);
    // Under the frozen selection this read does not clear the mark of 3 and the write to 5 sets
    // none, so the count stays 1.
    i->getValue(i, 3);
    i->setValue(i, 5, 2.0f);
    EXPECT_EQ(i->changedCount, 1);
    EXPECT_EQ(i->getValue(i, 5), 2.0f) << "values still travel while frozen";
    // Back in the normal changed selection only 3 is admitted: the write to 5 left its value but
    // no mark to catch up on. Reading 3 now clears the last mark.
    i->setSelection(i, VC_SELECT_CHANGED);
    EXPECT_EQ(Admitted(i, i->admitsRead), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0}));
    i->getValue(i, 3);
    EXPECT_EQ(i->changedCount, 0);
}

class InvalidIndex : public ::testing::TestWithParam<int32_t> {};

TEST_P(InvalidIndex, IsIgnoredByEveryEntry) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    // Starts from a count of 0, so that a mark set by an invalid write would show.
    ReadAll(i);
    const int32_t index = GetParam();
    i->setValue(i, index, 99.0f);
    EXPECT_EQ(i->getValue(i, index), 0.0f);
    EXPECT_EQ(i->changedCount, 0);
    for (int32_t k = 0; k < kTestParameterCount; ++k)
        EXPECT_EQ(set.Peek(k), kTestDefault[k]) << "index " << k;
    EXPECT_EQ(i->paramName(i, index), nullptr);
    EXPECT_EQ(i->shortId(i, index), nullptr);
    EXPECT_EQ(i->isUserParameter(i, index), 0);
    ParamInfo info;
    // Filling the whole record, padding included, makes the byte comparison below meaningful.
    std::memset(&info, 0x77, sizeof info);
    i->info(i, index, &info);
    ParamInfo untouched;
    std::memset(&untouched, 0x77, sizeof untouched);
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    // The text must stay as it was; an entry that emptied the buffer for a bad index would fail
    // here.
    char text[8] = "keep";
    i->valueText(i, index, text, sizeof text);
    EXPECT_STREQ(text, "keep");
}

// 8 is the first index past the end of the eight parameters.
INSTANTIATE_TEST_SUITE_P(Indices, InvalidIndex, ::testing::Values(8, -1, INT32_MIN, INT32_MAX));

TEST(KOpcodes, EveryEntryIgnoresANullInterfaceOrRecord) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    i->release(nullptr);
    EXPECT_EQ(i->clone(nullptr), nullptr);
    EXPECT_EQ(i->isValid(nullptr), 0);
    // Either side may be null. The checks at the end show that the valid set kept its marks and
    // selection through both calls.
    i->copyFrom(nullptr, i);
    i->copyFrom(i, nullptr);
    EXPECT_EQ(i->getValue(nullptr, 0), 0.0f);
    i->setValue(nullptr, 0, 1.0f);
    i->info(nullptr, 0, nullptr);
    i->info(i, 0, nullptr);
    // Index 4 is valid and the size is 40, so only the missing buffer can stop this call.
    i->valueText(i, 4, nullptr, 40);
    EXPECT_EQ(i->admitsRead(nullptr, 0), 0);
    i->setSelection(nullptr, 2);
    EXPECT_EQ(i->getSelection(i), VC_SELECT_ALL);
    EXPECT_EQ(i->changedCount, 8);
    EXPECT_EQ(i->isValid(i), 1);
}

TEST(KOpcodes, CopyFromASmallerSetCopiesOnlyTheSourceCount) {
    TestOpcodes target;
    SmallTestOpcodes source;
    OpcodesInterface* t = target.Interface();
    OpcodesInterface* s = source.Interface();
    // Clears the target's marks, so that those found afterwards were set by the copy.
    ReadAll(t);
    t->copyFrom(t, s);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(target.Peek(k), source.Peek(k)) << "index " << k;
    for (int32_t k = 3; k < kTestParameterCount; ++k)
        EXPECT_EQ(target.Peek(k), kTestDefault[k]) << "index " << k;
    // Copied values count as changed in the target, and the five beyond the source's three keep
    // both value and cleared mark.
    EXPECT_EQ(t->changedCount, 3);
    t->setSelection(t, VC_SELECT_CHANGED);
    EXPECT_EQ(Admitted(t, t->admitsRead), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s->changedCount, 0) << "reading the source clears its marks";
}

TEST(KOpcodes, CloneCopiesValuesAndHeaderAndIsCountedUntilReleased) {
    TestOpcodes source;
    OpcodesInterface* s = source.Interface();
    s->setValue(s, 2, -3.5f);
    s->setValue(s, 6, 0.25f);
    std::memcpy(s->reserved2, "ABCDEFGH", 8);
    // A selection other than VC_SELECT_ALL, to show below that the clone starts with its own and
    // does not inherit this one.
    s->setSelection(s, 2);
    // The count covers the whole module and already includes the source, so only the difference is
    // checked.
    const int32_t setsBefore = module_state::Read().parameterSets;

    OpcodesInterface* c = s->clone(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(module_state::Read().parameterSets, setsBefore + 1);
    EXPECT_NE(c, s);
    EXPECT_NE(c->object, s->object);
    // A bytewise copy of the interface would still carry the source's object address, and calls on
    // the clone would then reach the source.
    EXPECT_EQ(static_cast<KOpcodes*>(c->object)->Interface(), c)
        << "object word points to the clone";
    EXPECT_EQ(c->getSelection(c), VC_SELECT_ALL);
    EXPECT_EQ(c->changedCount, 8);
    EXPECT_EQ(c->version, 4096);
    EXPECT_EQ(std::memcmp(c->tag, "kWvC", 4), 0);
    EXPECT_EQ(std::memcmp(c->name, s->name, sizeof c->name), 0);
    EXPECT_EQ(std::memcmp(c->reserved2, "ABCDEFGH", 8), 0);
    EXPECT_EQ(c->parameterCount, 8);
    // Checks the marks one by one through admitsRead, beyond the bare count of 8 above.
    c->setSelection(c, VC_SELECT_CHANGED);
    EXPECT_EQ(Admitted(c, c->admitsRead), (std::vector<int32_t>(8, 1)));
    for (int32_t k = 0; k < kTestParameterCount; ++k)
        EXPECT_EQ(c->getValue(c, k), source.Peek(k)) << "index " << k;

    c->setValue(c, 2, 9.0f);
    EXPECT_EQ(source.Peek(2), -3.5f) << "the clone has values of its own";
    // Ends the clone's life, so c must not be used after this; the module count falls back to its
    // earlier value.
    c->release(c);
    EXPECT_EQ(module_state::Read().parameterSets, setsBefore);
}

TEST(KOpcodes, NameIsCutAtThirtyTwoBytesWithoutTouchingWhatFollows) {
    TestOpcodes set;
    OpcodesInterface* i = set.Interface();
    // Fills the bytes behind the name with a pattern, so a write past 32 bytes is seen.
    std::memset(i->reserved2, 0x5A, sizeof i->reserved2);
    // 41 characters: the first 32 fill the field completely and leave no room for a terminator,
    // which is why the name is compared by length and not as a string.
    set.SetName("0123456789abcdef0123456789ABCDEF-overlong");
    EXPECT_EQ(std::memcmp(i->name, "0123456789abcdef0123456789ABCDEF", 32), 0);
    for (unsigned char byte : i->reserved2)
        EXPECT_EQ(byte, 0x5A);
    // A shorter name after a full one: bytes 5 to 31 must be cleared, or the tail of the old name
    // would remain.
    set.SetName("Short");
    EXPECT_STREQ(i->name, "Short");
    for (size_t k = 5; k < sizeof i->name; ++k)
        EXPECT_EQ(i->name[k], 0) << "zero padding at " << k;
}

}   // namespace
