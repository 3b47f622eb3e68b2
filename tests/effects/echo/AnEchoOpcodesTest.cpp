/*
 * Checks the texts written for the link and balance values, and the defaults a new set stores. A
 * link of 0.5 or more turns both texts into LINKED; below that the link reads OFF and the balance
 * is shown times 100. Buffers are filled with '#' first, so bytes left alone can be told from
 * written ones.
 */
#include "effects/echo/AnEchoOpcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TextCase {
    int32_t index;
    float link;
    float balance;
    const char* text;   // null: nothing written
};

class EchoValueText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EchoValueText, FollowsTheLinkSwitch) {
    const TextCase& c = GetParam();
    AnEchoOpcodes set;
    set.SetValue(AnEchoOpcodes::kLink, c.link);
    set.SetValue(AnEchoOpcodes::kBalance, c.balance);
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    set.GetValueText(c.index, buffer, sizeof buffer);
    if (c.text == nullptr)
        EXPECT_EQ(buffer[0], '#');
    else
        EXPECT_STREQ(buffer, c.text);
    // A new set already counts 8 changed values, so the two SetValue calls add nothing and the
    // count can only show a loss.
    EXPECT_EQ(set.ChangedCount(), 8) << "a value text must not unmark";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EchoValueText,
    ::testing::Values(TextCase{5, 0.0f, 0.5f, "50.00000"}, TextCase{5, 1.0f, 0.5f, "LINKED"},
                      TextCase{2, 0.0f, 0.5f, " OFF"}, TextCase{2, 0.5f, 0.5f, "LINKED"},
                      TextCase{2, 0.49f, 0.5f, " OFF"}, TextCase{5, 0.0f, 0.07f, "7.000000"},
                      TextCase{0, 0.0f, 0.5f, nullptr}, TextCase{8, 0.0f, 0.5f, nullptr},
                      TextCase{-1, 1.0f, 0.5f, nullptr}));

TEST(EchoValueText, NeverWritesPastTheCallerSize) {
    AnEchoOpcodes set;
    for (float link : {0.0f, 1.0f})
        for (int32_t index : {AnEchoOpcodes::kLink, AnEchoOpcodes::kBalance})
            for (int32_t size = 1; size <= 10; ++size) {
                set.SetValue(AnEchoOpcodes::kLink, link);
                char buffer[16];
                std::memset(buffer, '#', sizeof buffer);
                set.GetValueText(index, buffer, size);
                const std::string full = link >= 0.5f                    ? "LINKED"
                                         : index == AnEchoOpcodes::kLink ? " OFF"
                                                                         : "50.00000";
                // The size includes the terminator: size 1 gives an empty string, size 4 gives
                // "LIN", and "50.00000" fits whole from size 9.
                EXPECT_EQ(std::string(buffer), full.substr(0, size - 1))
                    << index << " size " << size;
                for (int32_t i = size; i < 16; ++i)
                    ASSERT_EQ(buffer[i], '#') << index << " size " << size << " byte " << i;
            }
}

TEST(AnEchoOpcodes, NewSetStoresDefaultsInStorageOrder) {
    AnEchoOpcodes set;
    // Storage order: Link, Delay 1, Delay 2, Feedback 1, Feedback 2, Balance, Vol Left, Vol Right.
    const float stored[8] = {0.0f, 500.0f, 250.0f, 0.5f, 0.0f, 0.5f, -6.0f, -6.0f};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&set);
    for (int32_t slot = 0; slot < 8; ++slot) {
        float v;
        // Reads each float from raw memory right after the KOpcodes part, so slot 5 sits 20 bytes
        // in. This ties the test to the object's layout: a reordered or inserted member breaks it.
        // Copying the bytes avoids reading them through a float pointer.
        std::memcpy(&v, bytes + sizeof(KOpcodes) + 4 * slot, sizeof v);
        EXPECT_EQ(v, stored[slot]) << "slot " << slot;
    }
    EXPECT_EQ(set.Interface()->changedCount, 8);
    EXPECT_STREQ(set.Interface()->name, "Echo");
}

}   // namespace
