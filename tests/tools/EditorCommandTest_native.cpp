// Natively there are no editors: fxhost editor says so instead of opening one.
#include "tools/host/commands/Commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(FxhostEditor, AnswersThatThisBuildHasNoEditors) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunFxhost({"--module", FXHOST_MODULE_FILE, "editor", "Echo"}, out, err), 1);
    EXPECT_NE(err.str().find("no editors"), std::string::npos) << err.str();
}

}   // namespace
