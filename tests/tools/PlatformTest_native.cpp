// The host refuses to write its output over its input; it knows the two are
// one file by the file system's identity, whatever the names.
#include "tools/host/platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

TEST(PlatformSameFile, SeesThroughHardAndSymbolicLinks) {
    const std::string dir = "tool_test_files/same-file";
    ASSERT_TRUE(platform::MakeDirectories(dir));
    const std::string a = dir + "/a.wav";
    const std::string b = dir + "/b.wav";
    for (const std::string& path : {a, b}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);
    }
    const std::string hard = dir + "/hard.wav";
    const std::string soft = dir + "/soft.wav";
    platform::RemoveFile(hard);
    platform::RemoveFile(soft);
    ASSERT_EQ(link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink("a.wav", soft.c_str()), 0);

    EXPECT_TRUE(platform::SameFile(a, a));
    EXPECT_TRUE(platform::SameFile(a, dir + "/../same-file/a.wav"));
    EXPECT_TRUE(platform::SameFile(a, hard));
    EXPECT_TRUE(platform::SameFile(soft, a));
    EXPECT_FALSE(platform::SameFile(a, b));
    EXPECT_FALSE(platform::SameFile(a, dir + "/missing.wav"));
}

}   // namespace
