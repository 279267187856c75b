// The OBJ reader on small files written by the tests: tokenizing, number
// parsing, corner sharing and split vertices, fan triangulation, computed
// normals, and corners or triangles that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ScratchDir.h"
#include "assets/ObjMesh.h"

namespace {

// Writes text to a file and reads it back through the reader.
ObjMeshData readText(const std::string& text) {
    ScratchDir dir;
    ObjMeshData data;
    EXPECT_TRUE(readObjFile(dir.write("fixture.obj", text).c_str(), data));
    return data;
}

std::vector<uint32_t> indicesOf(const ObjMeshData& data) { return {data.indices.begin(), data.indices.end()}; }

const char* const CubePositions =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";

// Outward, counter-clockwise quads: -z, +z, -x, +x, -y, +y.
const char* const CubeFacesWithNormals =
    "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
    "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 5//3 8//3 4//3\n"
    "f 2//4 3//4 7//4 6//4\nf 1//5 2//5 6//5 5//5\nf 4//6 8//6 7//6 3//6\n";

const char* const CubeFaces = "f 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 1 2 6 5\nf 4 8 7 3\n";

MeshVec3 faceNormal(const ObjMeshData& d, int32_t triangle) {
    const MeshVec3& a = d.positions[static_cast<int32_t>(d.indices[triangle * 3])];
    const MeshVec3& b = d.positions[static_cast<int32_t>(d.indices[triangle * 3 + 1])];
    const MeshVec3& c = d.positions[static_cast<int32_t>(d.indices[triangle * 3 + 2])];
    const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    return {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x};
}

}  // namespace

TEST(ObjNumbers, ParseFloatRoundsAfterEveryDigitAndStep) {
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"1.5", 1.5f},
        {"0.1", 0.1f},                     // the float nearest 0.1
        {"0.001", 0.0009999999310821295f},  // three rounded divisions, not the nearest float
        {"1e3", 1000.0f},
        {"-2.5E-1", -0.25f},
        {"+.5", 0.5f},
        {"3.14x", 3.1399998664855957f},  // one step below the float nearest 3.14
        {"", 0.0f},
        {"\n", 0.0f},
        {"1.2.3", 1.2f},  // a second point ends the number
        {"7e", 7.0f},
        {"1e99999999999999999999", INFINITY},
        {"-1e-99999999999999999999", -0.0f},
    };
    for (const Case& c : cases) {
        const float got = parseFloat(c.text);
        EXPECT_EQ(got, c.expected) << "\"" << c.text << "\"";
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "\"" << c.text << "\"";
    }
    EXPECT_NE(parseFloat("0.001"), 0.001f);
    EXPECT_NE(parseFloat("3.14x"), 3.14f);
}

TEST(ObjNumbers, ParseIndexReadsSignedDigitsUpToTheFirstOtherCharacter) {
    const std::tuple<const char*, int32_t> cases[] = {
        {"12", 12}, {"-3", -3}, {"+7", 7}, {"", 0}, {"x", 0}, {"4/5", 4}, {"0", 0}, {"9\r", 9},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseIndex(text), expected) << "\"" << text << "\"";
}

TEST(ObjTokens, BlanksBecomeZerosAndTokensStopBeforeNewlines) {
    char text[] = " \tab c\n";
    char* cursor = text;
    char* first = nextToken(cursor);
    EXPECT_STREQ(first, "ab c\n") << "the blank after a token is zeroed only by the next call";
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ(nextToken(cursor), first + 3);
    EXPECT_STREQ(first, "ab");
    char* third = nextToken(cursor);
    EXPECT_EQ(*third, '\n');
    skipLine(cursor);
    EXPECT_EQ(*cursor, '\0');
    skipLine(cursor);
    EXPECT_EQ(*cursor, '\0');
}

// Five positions, then one face statement (or a few lines) per case.
TEST(ObjFaces, TriangulationAndCornerRules) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<uint32_t> indices;
        int32_t vertexCount;
    };
    const Case cases[] = {
        {"quad", "f 1 2 3 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"pentagon", "f 1 2 3 4 5\n", {0, 1, 2, 0, 2, 3, 0, 3, 4}, 5},
        {"two corners", "f 1 2\n", {}, 5},
        {"no newline at the end", "f 3 4 5", {2, 3, 4}, 5},
        {"crlf and blanks", "f 1\t2  3 \r\n\r\n", {0, 1, 2}, 5},
        {"p/t/n forms", "vt 0 0\nvn 0 0 1\nf 1/1 2//1 3/1/1 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"usemtl fin", "usemtl fin\nf 1 2 3\n", {0, 1, 2}, 5},
        {"word starting with v", "o vane\nf 1 2 6\n", {0, 1, 5}, 6},
        {"comment", "# f 1 2 3\nf 4 5 1\n", {3, 4, 0}, 5},
        {"corner 0/1/1", "vt 0 0\nvn 0 0 1\nf 0/1/1 1 2 3\n", {0, 1, 2}, 5},
        {"negative position", "f -1 1 2 3\n", {0, 1, 2}, 5},
        {"position not read yet", "f 1 2 6\nv 9 9 9\n", {}, 6},
        {"position beyond", "f 1 2 3 99\n", {0, 1, 2}, 5},
        {"texture index without vt", "f 1/1 2 3 4\n", {1, 2, 3}, 5},
        {"negative texture index", "vt 0 0\nf 1/-1 2 3 4\n", {1, 2, 3}, 5},
        {"normal index beyond", "vn 0 0 1\nf 1//2 2 3 4\n", {1, 2, 3}, 5},
        {"negative normal index", "vn 0 0 1\nf 1//-1 2 3 4\n", {1, 2, 3}, 5},
        {"index that wraps beyond", "f 1 2 3 99999999999\n", {0, 1, 2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjMeshData d = readText(square + c.body);
        EXPECT_EQ(indicesOf(d), c.indices);
        EXPECT_EQ(d.triangleCount * 3, d.indices.count());
        EXPECT_EQ(d.positions.count(), c.vertexCount);
        EXPECT_EQ(d.normals.count(), c.vertexCount);
        for (uint32_t index : d.indices) EXPECT_LT(index, static_cast<uint32_t>(d.positions.count()));
    }
}

TEST(ObjVertices, CubeWithSixNormalsSplitsIntoTwentyFourVertices) {
    const ObjMeshData d = readText(std::string(CubePositions) + CubeFacesWithNormals);
    ASSERT_EQ(d.positions.count(), 24);
    ASSERT_EQ(d.normals.count(), 24);
    EXPECT_EQ(d.triangleCount, 12);
    EXPECT_EQ(d.indices.count(), 36);
    EXPECT_EQ(d.bufferCount, 3);
    EXPECT_EQ(d.texcoords.count(), 0);

    std::set<std::tuple<float, float, float, float, float, float>> distinct;
    for (int32_t i = 0; i < 24; ++i) {
        const MeshVec3& p = d.positions[i];
        const MeshVec3& n = d.normals[i];
        EXPECT_NE(n.x, UnsetMarker) << "vertex " << i;
        distinct.insert({p.x, p.y, p.z, n.x, n.y, n.z});
    }
    EXPECT_EQ(distinct.size(), 24u);

    // Each triangle's corners carry its face's normal, which faces the way
    // the triangle winds.
    for (int32_t t = 0; t < 12; ++t) {
        const MeshVec3& n = d.normals[static_cast<int32_t>(d.indices[t * 3])];
        for (int k = 1; k < 3; ++k) {
            const MeshVec3& other = d.normals[static_cast<int32_t>(d.indices[t * 3 + k])];
            EXPECT_EQ(std::make_tuple(other.x, other.y, other.z), std::make_tuple(n.x, n.y, n.z));
        }
        const MeshVec3 f = faceNormal(d, t);
        EXPECT_GT(f.x * n.x + f.y * n.y + f.z * n.z, 0.0f) << "triangle " << t;
    }
}

TEST(ObjVertices, SecondNormalSplitsAndFirstNormalSharesAgain) {
    const ObjMeshData d = readText(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 -1\n"
        "f 1//1 2//1 3//1\n"
        "f 1//2 3//2 2//2\n"
        "f 1//1 2//1 3//1\n"
        "f 1//2 3//2 2//2\n");
    // Split vertices are never shared, not even with an equal split vertex.
    EXPECT_EQ(indicesOf(d), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 0, 1, 2, 6, 7, 8}));
    ASSERT_EQ(d.positions.count(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(d.normals[i].z, i < 3 ? 1.0f : -1.0f) << "vertex " << i;
    }
    EXPECT_EQ(d.positions[3].x, 0.0f);
    EXPECT_EQ(d.positions[4].y, 1.0f);
    EXPECT_EQ(d.positions[5].x, 1.0f);
}

TEST(ObjVertices, SplitByTexcoordKeepsThePositionsNormal) {
    const ObjMeshData d = readText(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
        "f 1/1/1 2/1/1 3/1/1\n"
        "f 1/2 2/1 3/1\n");
    EXPECT_EQ(indicesOf(d), (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
    ASSERT_EQ(d.positions.count(), 4);
    EXPECT_EQ(d.bufferCount, 4);
    EXPECT_EQ(d.texcoords[3].x, 1.0f);
    EXPECT_EQ(d.texcoords[3].y, 1.0f);
    EXPECT_EQ(d.normals[3].z, 1.0f);
}

TEST(ObjVertices, TexcoordsAndNormalsNoCornerGives) {
    // Unused vt lines still make four buffers; the coordinates stay unset.
    const ObjMeshData unusedVt = readText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1 2 3\n");
    EXPECT_EQ(unusedVt.bufferCount, 4);
    ASSERT_EQ(unusedVt.texcoords.count(), 3);
    for (const MeshVec2& t : unusedVt.texcoords) {
        EXPECT_EQ(t.x, UnsetMarker);
        EXPECT_EQ(t.y, UnsetMarker);
    }

    const ObjMeshData noVt = readText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(noVt.bufferCount, 3);
    EXPECT_EQ(noVt.texcoords.count(), 0);

    // With vn lines, a vertex that no corner gives a normal keeps the marker.
    const ObjMeshData partial = readText("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nvn 0 0 1\nf 1//1 2//1 3\n");
    ASSERT_EQ(partial.normals.count(), 4);
    EXPECT_EQ(partial.normals[0].z, 1.0f);
    EXPECT_EQ(partial.normals[2].x, UnsetMarker);
    EXPECT_EQ(partial.normals[3].x, UnsetMarker);
    EXPECT_EQ(partial.normals[3].y, 0.0f);
}

TEST(ObjVertices, MissingAndExtraNumbersAndTheLastLine) {
    const ObjMeshData d = readText("v 1 2\nv 4 5 6 7\nvt 0.25\nv 1.5 -2 3e1");
    ASSERT_EQ(d.positions.count(), 3);
    EXPECT_EQ(std::make_tuple(d.positions[0].x, d.positions[0].y, d.positions[0].z), std::make_tuple(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(std::make_tuple(d.positions[1].x, d.positions[1].y, d.positions[1].z), std::make_tuple(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(std::make_tuple(d.positions[2].x, d.positions[2].y, d.positions[2].z), std::make_tuple(1.5f, -2.0f, 30.0f));
    EXPECT_EQ(d.bufferCount, 4);
    EXPECT_EQ(d.triangleCount, 0);
}

TEST(ObjNormals, ComputedNormalsPointOutOfTheCube) {
    const ObjMeshData d = readText(std::string(CubePositions) + CubeFaces);
    ASSERT_EQ(d.positions.count(), 8);
    ASSERT_EQ(d.normals.count(), 8);
    EXPECT_EQ(d.triangleCount, 12);
    for (int32_t i = 0; i < 8; ++i) {
        const MeshVec3& p = d.positions[i];
        const MeshVec3& n = d.normals[i];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << "vertex " << i;
        EXPECT_GT(n.x * p.x, 0.0f) << "vertex " << i;
        EXPECT_GT(n.y * p.y, 0.0f) << "vertex " << i;
        EXPECT_GT(n.z * p.z, 0.0f) << "vertex " << i;
    }
}

TEST(ObjNormals, EveryTriangleCountsEquallyWhateverItsArea) {
    // Vertex 0 is in a large triangle facing +z and a small one facing +x.
    const ObjMeshData d = readText("v 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 -0.01\nv 0 0.01 0\nf 1 2 3\nf 1 4 5\n");
    const MeshVec3& n = d.normals[0];
    EXPECT_NEAR(n.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 0.70710677f, 1e-6f);
}

TEST(ObjNormals, TrianglesWithoutAreaAddNothingAndLoneVerticesPointUp) {
    const ObjMeshData d = readText(
        "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 7 7 7\nv 1e-30 0 0\nv 0 1e-30 0\n"
        "f 1 2 3\n"   // collinear
        "f 1 2 4\n"   // faces +z
        "f 3 3 3\n"   // one point
        "f 1 6 7\n");  // too small for its cross product to be seen
    ASSERT_EQ(d.normals.count(), 7);
    const auto normal = [&](int32_t i) {
        const MeshVec3& n = d.normals[i];
        return std::make_tuple(n.x, n.y, n.z);
    };
    EXPECT_EQ(normal(0), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(1), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(3), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(2), std::make_tuple(0.0f, 1.0f, 0.0f)) << "only in triangles without area";
    EXPECT_EQ(normal(4), std::make_tuple(0.0f, 1.0f, 0.0f)) << "in no triangle";
    EXPECT_EQ(normal(5), std::make_tuple(0.0f, 1.0f, 0.0f));
    for (const MeshVec3& n : d.normals) {
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    }
}

TEST(ObjFiles, MissingFileWarnsOnceAndLeavesTheMeshEmpty) {
    ScratchDir dir;
    const std::string missing = dir.path("absent.obj");
    ObjMeshData data;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readObjFile(missing.c_str(), data));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(data.positions.count(), 0);
    EXPECT_EQ(data.indices.count(), 0);

    // Without a GL context: loadObjMesh must not touch GL for a missing file.
    Mesh mesh;
    testing::internal::CaptureStderr();
    loadObjMesh(&mesh, missing.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mesh.vao, 0u);
    EXPECT_EQ(mesh.triangleCount, 0);
    EXPECT_EQ(mesh.bufferCount, 0);
}
