// Every variable the build gives a test reaches its process: the test
// properties pass through several list expansions, and a lost separator
// silently keeps only the first variable.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Env(const char* Name) {
    const char* v = std::getenv(Name);
    return v ? v : "";
}

} // namespace

TEST(TestEnvironment, EveryVariableOfTheTestReachesTheProcess) {
    if (Env("MARLITH_TEST_LABEL").empty() && Env("XDG_CACHE_HOME").find("test-env") == std::string::npos)
        GTEST_SKIP() << "not started by CTest";
    EXPECT_EQ(Env("MARLITH_TEST_LABEL"), "unit");
    EXPECT_EQ(Env("LP_NUM_THREADS"), "2");
    EXPECT_NE(Env("GST_REGISTRY").find("gst-registry.bin"), std::string::npos);
}
