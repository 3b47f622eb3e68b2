/*
 * Supplies the fixed parameter tables behind the two test sets. Each constructor hands its table
 * to the KParameterSet base, which does the rest of the work. The tables are constants at
 * namespace scope, so they outlast the sets built on them.
 */
#include "tests/support/TestOpcodes.h"

namespace test_support {
namespace {

// A row's position is the parameter's index, and its eighth field runs the other way, from 7 down
// to 0.
constexpr ParamSpec kTestParams[kTestParameterCount] = {
    {"p0", "Param 0", VC_PARAM_NUMBER, 0.0f, 100.0f, 1.0f, "ms", 7, kTestDefault[0], 0, true},
    {"p1", "Param 1", VC_PARAM_NUMBER, 0.0f, 100.0f, 1.0f, "ms", 6, kTestDefault[1], 1, true},
    {"p2", "Param 2", VC_PARAM_NUMBER, -20.0f, 20.0f, 0.5f, "dB", 5, kTestDefault[2], 0, true},
    {"p3", "Param 3", VC_PARAM_NUMBER, -20.0f, 20.0f, 0.5f, "dB", 4, kTestDefault[3], 1, true},
    {"p4", "Param 4", VC_PARAM_TEXT, 0.0f, 1.0f, 1.0f, "", 3, kTestDefault[4], 0, true},
    {"p5", "Param 5", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 2, kTestDefault[5], 0, true},
    {"p6", "Param 6", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "", 1, kTestDefault[6], 0, false},
    {"p7", "Param 7", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "", 0, kTestDefault[7], 1, false},
};
// Must agree with the eighth field above: p2 has 5 there, and entry 5 here is 2.
constexpr int32_t kTestOrder[kTestParameterCount] = {7, 6, 5, 4, 3, 2, 1, 0};
constexpr ParamTable kTestTable{kTestSetName, kTestParameterCount, kTestParams, kTestOrder};

// Index and order coincide here, and the defaults differ from those of the larger set, so a copied
// value can be told from an untouched one.
constexpr ParamSpec kSmallParams[kSmallParameterCount] = {
    {"s0", "Small 0", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", 0, 0.25f, 0, true},
    {"s1", "Small 1", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", 1, 0.5f, 0, true},
    {"s2", "Small 2", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.1f, "", 2, 0.75f, 0, true},
};
constexpr int32_t kSmallOrder[kSmallParameterCount] = {0, 1, 2};
constexpr ParamTable kSmallTable{"Small Set", kSmallParameterCount, kSmallParams, kSmallOrder};

}   // namespace

TestOpcodes::TestOpcodes() : KParameterSet(kTestTable) {}

SmallTestOpcodes::SmallTestOpcodes() : KParameterSet(kSmallTable) {}

}   // namespace test_support
