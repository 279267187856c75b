// The GL tests' error check can fail: a deliberately wrong call fails the
// test that makes it and names the program that was current.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "GlTestContext.h"
#include "gpu/GlDebug.h"
#include "gpu/Programs.h"

TEST(GlDebugOutput, AWrongCallFailsTheTestAndNamesTheProgram) {
    REQUIRE_GL();
    gltest::ensurePrograms();
    ASSERT_FALSE(hasUniform(22, 777));
    const int64_t before = gldebug::errorCount();
    EXPECT_NONFATAL_FAILURE(
        {
            useProgram(22);
            glUniform1f(777, 1.0f);  // the copy program has no location 777
            glUseProgram(0);
        },
        "GL error with program 22 current");
    EXPECT_EQ(gldebug::errorCount(), before + 1);
    EXPECT_EQ(gltest::takeGlErrors().size(), 1u);
}

TEST(GlDebugOutput, FollowsTheCurrentProgram) {
    REQUIRE_GL();
    gltest::ensurePrograms();
    useProgram(15);
    EXPECT_EQ(gldebug::currentProgram(), 15);
    glUseProgram(0);
    EXPECT_EQ(gldebug::currentProgram(), -1);
}
