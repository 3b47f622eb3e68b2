// Parameter sets for the framework tests. TestOpcodes has eight parameters:
// 0-5 are user parameters, 6 and 7 are not; values are stored in reverse
// index order so a slip between index and storage order shows up.
// SmallTestOpcodes has three, for copies between sets of different sizes.
#pragma once

#include "framework/KParameterSet.h"

#include <cstdint>

namespace test_support {

constexpr int32_t kTestParameterCount = 8;
constexpr int32_t kSmallParameterCount = 3;
constexpr char kTestSetName[] = "Test Set";

// Defaults of TestOpcodes, by index.
constexpr float kTestDefault[kTestParameterCount] = {10.0f, 11.0f, 12.0f, 13.0f,
                                                     14.0f, 15.0f, 16.0f, 17.0f};

class TestOpcodes : public KParameterSet<TestOpcodes, kTestParameterCount> {
public:
    TestOpcodes();
};

class SmallTestOpcodes : public KParameterSet<SmallTestOpcodes, kSmallParameterCount> {
public:
    SmallTestOpcodes();
};

}   // namespace test_support
