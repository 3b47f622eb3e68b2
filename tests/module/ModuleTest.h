// Base fixture of the module tests: the module must be loaded with all nine
// exports, and every test leaves as many live objects as it found.
#pragma once

#include "ModuleHost.h"

#include <gtest/gtest.h>

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_host::LoadFailure().empty()) << module_host::LoadFailure();
        liveBefore = Api().canUnload();
    }
    void TearDown() override {
        if (module_host::LoadFailure().empty()) {
            EXPECT_EQ(Api().canUnload(), liveBefore) << "objects left alive";
        }
    }
    static const module_host::Exports& Api() { return module_host::Module(); }

    int32_t liveBefore = 0;
};
