// The camera: noise, rotation and the orthonormal basis written back.
#include <gtest/gtest.h>

#include <cmath>

#include "scenes/Camera.h"
#include "timeline/CatalogueParameters.h"
#include "timeline/Timeline.h"

using namespace camera;

namespace {

// Works on the shared parameter array: a test stores forward and up there, calls updateCamera and
// reads the same floats back.
class CameraTest : public ::testing::Test {
protected:
    // The shake test expects a position z of 5 and a field of view of 60 that no test here sets,
    // so both rest on this load.
    void SetUp() override { loadCatalogueParameters(); }
    // Stores the vectors as given, neither normalised nor made perpendicular, so a test can hand
    // updateCamera a skewed basis.
    static void setCamera(Vec3 f, Vec3 u, float amplitude) {
        float* p = demoState().params.data();
        p[ForwardFloat] = f.x, p[ForwardFloat + 1] = f.y, p[ForwardFloat + 2] = f.z;
        p[UpFloat] = u.x, p[UpFloat + 1] = u.y, p[UpFloat + 2] = u.z;
        p[ShakeAmplitudeFloat] = amplitude;
        p[ShakeRateFloat] = 0.7f;
    }
    static Vec3 read(int32_t offset) {
        const float* p = demoState().params.data();
        return {p[offset], p[offset + 1], p[offset + 2]};
    }
};

}  // namespace

TEST_F(CameraTest, LatticeHashValues) {
    EXPECT_NEAR(latticeHash(0.0f, 0.0f), -0.28179097f, 1e-6f);
    // Whole-number steps are exact in float, so each run hashes the same 81 points.
    for (float x = -40.0f; x <= 40.0f; x += 1.0f) {
        const float h = latticeHash(x, x * 3.0f + 7.0f);
        EXPECT_GT(h, -1.0f);
        EXPECT_LE(h, 1.0f);
    }
}

TEST_F(CameraTest, CosineInterpolateEndsAndSymmetry) {
    EXPECT_FLOAT_EQ(cosineInterpolate(2.0f, 5.0f, 0.0f), 2.0f);
    EXPECT_NEAR(cosineInterpolate(2.0f, 5.0f, 1.0f), 5.0f, 1e-6f);
    // Cosine is even, so a fraction of -0.5 blends the ends exactly as 0.5 does.
    EXPECT_NEAR(cosineInterpolate(0.0f, 1.0f, -0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(cosineInterpolate(0.0f, 1.0f, 0.5f), 0.5f, 1e-6f);
}

TEST_F(CameraTest, ValueNoiseJumpsAtTheHalfInteger) {
    // Cells chosen by the nearest integer: 0.49 and 0.51 use different cells.
    const float a = valueNoise2(0.49f, 0.0f), b = valueNoise2(0.51f, 0.0f);
    // The same 0.02 step inside one cell gives the scale that the jump must exceed tenfold.
    const float smooth = std::fabs(valueNoise2(0.30f, 0.0f) - valueNoise2(0.32f, 0.0f));
    EXPECT_GT(std::fabs(a - b), 10.0f * smooth);
}

TEST_F(CameraTest, RotationFollowsTheRightHandRule) {
    // The axis has length 2, yet the result must keep length 1; the angle is in degrees.
    const Vec3 r = rotateAboutAxis({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, 90.0f);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);
}

TEST_F(CameraTest, UpdateWritesAnOrthonormalBasisBack) {
    // With zero amplitude the time must not matter.
    for (float time : {0.0f, 13.5f}) {
        // Up has -0.5 along the unit forward (0, 0, -1); taking that out leaves (0, 3, 0), which
        // normalises to (0, 1, 0).
        setCamera({0.0f, 0.0f, -2.0f}, {0.0f, 3.0f, 0.5f}, 0.0f);
        animationTime = time;
        updateCamera();
        const Vec3 f = read(ForwardFloat), u = read(UpFloat);
        EXPECT_FLOAT_EQ(f.x, 0.0f);
        EXPECT_FLOAT_EQ(f.y, 0.0f);
        EXPECT_FLOAT_EQ(f.z, -1.0f);
        EXPECT_FLOAT_EQ(u.x, 0.0f);
        EXPECT_FLOAT_EQ(u.y, 1.0f);
        EXPECT_FLOAT_EQ(u.z, 0.0f);
    }
}

TEST_F(CameraTest, ShakeTurnsTheBasisButKeepsItOrthonormal) {
    setCamera({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, 5.0f);
    animationTime = 3.3f;
    updateCamera();
    const Vec3 f = read(ForwardFloat), u = read(UpFloat);
    // Forward started on -z, so x or y can only come from the shake.
    EXPECT_GT(std::fabs(f.x) + std::fabs(f.y), 1e-3f);  // it moved
    EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z, 1.0f, 1e-5f);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-5f);
    EXPECT_NEAR(f.x * u.x + f.y * u.y + f.z * u.z, 0.0f, 1e-5f);
    // Shaking never moves the position or the field of view.
    EXPECT_FLOAT_EQ(demoState().params[PositionFloat + 2], 5.0f);
    EXPECT_FLOAT_EQ(demoState().params[FovFloat], 60.0f);
}
