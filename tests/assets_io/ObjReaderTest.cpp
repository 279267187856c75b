// The OBJ reader on small files written by the tests: tokenizing, number
// parsing, corner sharing and split vertices, fan triangulation, computed
// normals, and corners or triangles that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ScratchDir.h"
#include "assets/ObjMesh.h"

namespace {

// Reads text through the reader (a copy of it, which the reader changes).
// Files with no triangle read too: what makes a whole file is told by
// readObjFile (the ObjFiles tests).
ObjMeshData readText(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    // The parser works on NUL-terminated text, and a vector built from begin to end of a string
    // carries no terminator of its own.
    copy.push_back('\0');
    ObjMeshData data;
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed parse is therefore
    // recorded with its problem text, and the data goes back to the caller as it stands.
    EXPECT_TRUE(parseObjText(copy.data(), data)) << data.problem;
    return data;
}

// Copies the indices into a std::vector so that EXPECT_EQ can compare them with a literal list and
// print both on a mismatch.
std::vector<uint32_t> indicesOf(const ObjMeshData& data) { return {data.indices.begin(), data.indices.end()}; }

// Positions 1 to 4 lie on z = -1 and 5 to 8 on z = 1. The cube is centred on the origin, so each
// position also points outward, which ComputedNormalsPointOutOfTheCube relies on.
const char* const CubePositions =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";

// Outward, counter-clockwise quads: -z, +z, -x, +x, -y, +y.
const char* const CubeFacesWithNormals =
    "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
    "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 5//3 8//3 4//3\n"
    "f 2//4 3//4 7//4 6//4\nf 1//5 2//5 6//5 5//5\nf 4//6 8//6 7//6 3//6\n";

// The same quads in the same order and winding as CubeFacesWithNormals, but without vn lines, so
// the reader has to compute the normals.
const char* const CubeFaces = "f 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 1 2 6 5\nf 4 8 7 3\n";

// The cross product of the two edges leaving the first corner, not normalized: only its direction
// matters to callers. For the -z quad's first triangle (corners 1, 4, 3) the edges are (0, 2, 0)
// and (2, 2, 0), giving (0, 0, -4).
MeshVec3 faceNormal(const ObjMeshData& d, int32_t triangle) {
    const MeshVec3& a = d.positions[static_cast<int32_t>(d.indices[triangle * 3])];
    const MeshVec3& b = d.positions[static_cast<int32_t>(d.indices[triangle * 3 + 1])];
    const MeshVec3& c = d.positions[static_cast<int32_t>(d.indices[triangle * 3 + 2])];
    const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    return {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x};
}

// The plain reading of a file of v, vt, vn and f statements with positive
// indices (and comments), the way the generated meshes are written: line by
// line with the standard library, the reader's number parsing and normals
// aside. Whatever else the reader handles must leave such files as this.
ObjMeshData plainReading(const std::string& text) {
    // ownNormals and ownTexcoords run parallel to positions and hold what each file vertex has
    // been given so far. The three split arrays run parallel to each other and are appended only
    // after the last line is read.
    std::vector<MeshVec3> positions, normals, ownNormals, splitPositions, splitNormals;
    std::vector<MeshVec2> texcoords, ownTexcoords, splitTexcoords;
    std::vector<int32_t> indices;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        std::vector<std::string> rest;
        for (std::string word; words >> word;) rest.push_back(word);
        // A missing number counts as 0 and words past the ones asked for are ignored. Using the
        // reader's own parseFloat keeps rounding differences out of the byte comparison.
        const auto number = [&](std::size_t i) { return i < rest.size() ? parseFloat(rest[i].c_str()) : 0.0f; };
        if (keyword == "v") {
            positions.push_back({number(0), number(1), number(2)});
            // An unset normal has the marker in x alone, with y and z zero, while an unset texture
            // coordinate has it in both parts. The exact pattern matters because the results are
            // compared as bytes.
            ownNormals.push_back({UnsetMarker, 0.0f, 0.0f});
            ownTexcoords.push_back({UnsetMarker, UnsetMarker});
        } else if (keyword == "vn") {
            normals.push_back({number(0), number(1), number(2)});
        } else if (keyword == "vt") {
            texcoords.push_back({number(0), number(1)});
        } else if (keyword == "f") {
            std::vector<int32_t> corners;
            for (const std::string& corner : rest) {
                std::string fields[3];
                std::istringstream parts(corner);
                // Empty fields stay empty strings: "3//7" gives "3", "", "7", and "3/5" gives "3",
                // "5", "". Fields that run out are left as they were constructed.
                for (std::string& field : fields) std::getline(parts, field, '/');
                // File indices count from 1, so they are shifted to count from 0. For t and n, -1
                // then means the corner gave none, and stoi is kept away from empty text, on which
                // it throws.
                const int32_t p = std::stoi(fields[0]) - 1;
                const int32_t t = fields[1].empty() ? -1 : std::stoi(fields[1]) - 1;
                const int32_t n = fields[2].empty() ? -1 : std::stoi(fields[2]) - 1;
                // References, because a corner that fits writes its values back to the vertex, and
                // later corners are measured against them.
                MeshVec2& ownT = ownTexcoords[static_cast<std::size_t>(p)];
                MeshVec3& ownN = ownNormals[static_cast<std::size_t>(p)];
                // A corner that names no texture coordinate or normal takes over whatever the
                // vertex has, which may still be the unset marker.
                const MeshVec2 tv = t >= 0 ? texcoords[static_cast<std::size_t>(t)] : ownT;
                const MeshVec3 nv = n >= 0 ? normals[static_cast<std::size_t>(n)] : ownN;
                // An attribute fits when the corner omits it, when the vertex has none yet, or
                // when the values are equal. Values are compared, not indices, so two identical vt
                // lines still share a vertex.
                const bool tFits = t < 0 || ownT.x == UnsetMarker || (tv.x == ownT.x && tv.y == ownT.y);
                const bool nFits = n < 0 || ownN.x == UnsetMarker || (nv.x == ownN.x && nv.y == ownN.y && nv.z == ownN.z);
                if (tFits && nFits) {
                    corners.push_back(p);
                    ownT = tv;
                    ownN = nv;
                } else {
                    // Later v lines may still add positions, so the final index of a split vertex
                    // is unknown here. Split vertex k is stored as -k - 1, which is negative even
                    // for k = 0 and so cannot be mistaken for a file vertex.
                    corners.push_back(-static_cast<int32_t>(splitPositions.size()) - 1);
                    splitPositions.push_back(positions[static_cast<std::size_t>(p)]);
                    splitTexcoords.push_back(tv);
                    splitNormals.push_back(nv);
                }
            }
            // A fan around the first corner: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
            // Fewer than three corners give nothing.
            for (std::size_t k = 2; k < corners.size(); ++k)
                indices.insert(indices.end(), {corners[0], corners[k - 1], corners[k]});
        }
    }
    ObjMeshData out;
    const auto fileVertices = static_cast<int32_t>(positions.size());
    // Turns each placeholder into its place behind the file's vertices. With 8 positions, -1
    // becomes 8 - (-1) - 1 = 8 and -3 becomes 10.
    for (int32_t& index : indices)
        if (index < 0) index = fileVertices - index - 1;
    // The split entries must be appended in the order they were made, and to all three arrays
    // alike, or the indices just resolved would point at other vertices.
    positions.insert(positions.end(), splitPositions.begin(), splitPositions.end());
    ownNormals.insert(ownNormals.end(), splitNormals.begin(), splitNormals.end());
    ownTexcoords.insert(ownTexcoords.end(), splitTexcoords.begin(), splitTexcoords.end());
    for (const MeshVec3& v : positions) out.positions.push(v);
    // computeVertexNormals is given the indices as signed numbers, while the mesh data holds them
    // unsigned, so both forms are filled side by side.
    GrowArray<int32_t> signedIndices;
    for (int32_t index : indices) {
        signedIndices.push(index);
        out.indices.push(static_cast<uint32_t>(index));
    }
    // A single vn line anywhere turns computing off for the whole file. Vertices without a normal
    // then keep the marker.
    if (normals.empty()) {
        computeVertexNormals(signedIndices, out.positions, out.normals);
    } else {
        for (const MeshVec3& v : ownNormals) out.normals.push(v);
    }
    if (!texcoords.empty())
        for (const MeshVec2& v : ownTexcoords) out.texcoords.push(v);
    // Whether the fourth buffer exists depends on the file having vt lines, not on a corner using
    // one.
    out.bufferCount = texcoords.empty() ? 3 : 4;
    out.triangleCount = static_cast<int32_t>(indices.size() / 3);
    return out;
}

template <typename T>
bool sameBytes(const GrowArray<T>& a, const GrowArray<T>& b) {
    // Compares bytes rather than floats, so 0.0 and -0.0 count as different. Empty arrays are kept
    // from memcmp, which needs valid pointers even for a length of zero.
    return a.count() == b.count() &&
           (a.count() == 0 || std::memcmp(a.data(), b.data(), sizeof(T) * static_cast<std::size_t>(a.count())) == 0);
}

}  // namespace

TEST(ObjNumbers, ParseFloatRoundsAfterEveryDigitAndStep) {
    struct Case {
        const char* text;
        float expected;
    };
    // The twenty-digit exponents do not fit in 32 or 64 bits, so they show that a huge exponent
    // still ends in infinity or zero with the right sign instead of wrapping to a small one.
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
        // The sign needs its own check because -0.0f == 0.0f: the last case would otherwise pass
        // with a lost minus sign.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "\"" << c.text << "\"";
    }
    // Pins the rounding itself: a parser that returned the nearest float would fail here, even if
    // someone adjusted the table above to match it.
    EXPECT_NE(parseFloat("0.001"), 0.001f);
    EXPECT_NE(parseFloat("3.14x"), 3.14f);
}

TEST(ObjNumbers, ParseIndexReadsSignedDigitsUpToTheFirstOtherCharacter) {
    // Text without leading digits gives 0, which no position has, so such a corner counts as bad.
    // 4294967295 is 2^32 - 1 and would be -1 if cut to 32 bits, that is, the last position read.
    const std::tuple<const char*, int32_t> cases[] = {
        {"12", 12}, {"-3", -3}, {"+7", 7}, {"", 0}, {"x", 0}, {"4/5", 4}, {"0", 0}, {"9\r", 9},
        // Beyond the range the magnitude stays at the largest: never a wrap
        // into a small or a relative index.
        {"4294967295", 2147483647}, {"-4294967297", -2147483647}, {"99999999999999999999", 2147483647},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseIndex(text), expected) << "\"" << text << "\"";
}

TEST(ObjTokens, BlanksBecomeZerosAndTokensStopBeforeNewlines) {
    // An array and not a pointer to a literal, since nextToken writes zeros into the text.
    char text[] = " \tab c\n";
    char* cursor = text;
    char* first = nextToken(cursor);
    EXPECT_STREQ(first, "ab c\n") << "the blank after a token is zeroed only by the next call";
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], '\0');
    // The second token starts at text[5]. Finding it zeroed the blank at text[4], which is what
    // ends "ab" in the next check.
    EXPECT_EQ(nextToken(cursor), first + 3);
    EXPECT_STREQ(first, "ab");
    char* third = nextToken(cursor);
    // At the end of a line the token is the newline itself, still in place. A statement with too
    // few words therefore cannot take words from the following line.
    EXPECT_EQ(*third, '\n');
    skipLine(cursor);
    EXPECT_EQ(*cursor, '\0');
    // Skipping again at the end of the text must stay on the terminator rather than run past it.
    skipLine(cursor);
    EXPECT_EQ(*cursor, '\0');
}

// Five positions, then one face statement (or a few lines) per case.
TEST(ObjFaces, TriangulationAndCornerRules) {
    // Every case starts from these five positions. Faces in the bodies count from 1 while the
    // expected indices count from 0, so "f 3 4 5" gives 2, 3, 4.
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<uint32_t> indices;
        int32_t vertexCount;
    };
    // A bad corner is left out and the fan is built from the others: "f 1/1 2 3 4" without vt
    // gives 1, 2, 3. Relative indices count back from the positions read so far, so -1 is index 4
    // at first and 5 once a sixth v line is read. For the same reason "f 1 2 6" before that line
    // keeps two corners and gives no triangle.
    const Case cases[] = {
        {"quad", "f 1 2 3 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"pentagon", "f 1 2 3 4 5\n", {0, 1, 2, 0, 2, 3, 0, 3, 4}, 5},
        {"two corners", "f 1 2\n", {}, 5},
        {"no newline at the end", "f 3 4 5", {2, 3, 4}, 5},
        {"crlf and blanks", "f 1\t2  3 \r\n\r\n", {0, 1, 2}, 5},
        {"p/t/n forms", "vt 0 0\nvn 0 0 1\nf 1/1 2//1 3/1/1 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"usemtl fin", "usemtl fin\nf 1 2 3\n", {0, 1, 2}, 5},
        {"words after other keywords", "o vane\ng visor\nusemtl velvet\ns 1\nl 1 2\nf 1 2 5\n", {0, 1, 4}, 5},
        {"vp line", "vp 0.5 0.5\nf 5 4 3\n", {4, 3, 2}, 5},
        {"keyword alone with crlf", "f\r\nf 1 2 3\r\n", {0, 1, 2}, 5},
        {"comment", "# f 1 2 3\nf 4 5 1\n", {3, 4, 0}, 5},
        {"corner 0/1/1", "vt 0 0\nvn 0 0 1\nf 0/1/1 1 2 3\n", {0, 1, 2}, 5},
        {"relative positions", "f -1 -5 -4 -3\n", {4, 0, 1, 4, 1, 2}, 5},
        {"relative to what is read so far", "f -3 -2 -1\nv 9 9 9\nf -1 -2 -3\n", {2, 3, 4, 5, 4, 3}, 6},
        {"relative beyond the first", "f -6 1 2 3\n", {0, 1, 2}, 5},
        {"position not read yet", "f 1 2 6\nv 9 9 9\n", {}, 6},
        {"position beyond", "f 1 2 3 99\n", {0, 1, 2}, 5},
        {"texture index without vt", "f 1/1 2 3 4\n", {1, 2, 3}, 5},
        {"relative texture index", "vt 0 0\nf 1/-1 2 3 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"relative texture index beyond", "vt 0 0\nf 1/-2 2 3 4\n", {1, 2, 3}, 5},
        {"normal index beyond", "vn 0 0 1\nf 1//2 2 3 4\n", {1, 2, 3}, 5},
        {"relative normal index", "vn 0 0 1\nf 1//-1 2 3 4\n", {0, 1, 2, 0, 2, 3}, 5},
        {"index that wraps beyond", "f 1 2 3 99999999999\n", {0, 1, 2}, 5},
        {"index that would wrap to -1", "f 1 2 3 4294967295\n", {0, 1, 2}, 5},
        {"coordinate beyond the float range",
         "v 1" + std::string(40, '0') + " 0 0\nf 6 1 2\nf 1 2 3\n", {0, 1, 2}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjMeshData d = readText(square + c.body);
        EXPECT_EQ(indicesOf(d), c.indices);
        EXPECT_EQ(d.triangleCount * 3, d.indices.count());
        EXPECT_EQ(d.positions.count(), c.vertexCount);
        // There is one normal per vertex whether the case has vn lines or not, since the normals
        // are computed when it has none.
        EXPECT_EQ(d.normals.count(), c.vertexCount);
        // An index past the last position would make a draw read outside the vertex buffers, so
        // this must hold for the malformed faces too.
        for (uint32_t index : d.indices) EXPECT_LT(index, static_cast<uint32_t>(d.positions.count()));
    }
}

TEST(ObjVertices, CubeWithSixNormalsSplitsIntoTwentyFourVertices) {
    const ObjMeshData d = readText(std::string(CubePositions) + CubeFacesWithNormals);
    // Each of the 8 positions lies in three faces with different normals. The first keeps the
    // file's vertex and the other two split off, so 8 + 16 = 24. The loops below index that far,
    // hence ASSERT.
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
    // All 24 pairs of position and normal differ, so no vertex was split without need.
    EXPECT_EQ(distinct.size(), 24u);

    // Each triangle's corners carry its face's normal, which faces the way
    // the triangle winds.
    for (int32_t t = 0; t < 12; ++t) {
        const MeshVec3& n = d.normals[static_cast<int32_t>(d.indices[t * 3])];
        for (int k = 1; k < 3; ++k) {
            const MeshVec3& other = d.normals[static_cast<int32_t>(d.indices[t * 3 + k])];
            EXPECT_EQ(std::make_tuple(other.x, other.y, other.z), std::make_tuple(n.x, n.y, n.z));
        }
        // A positive dot product means that the winding and the stored normal agree on which side
        // is outside.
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
    // Three file vertices plus three splits for each of the two faces that use the second normal.
    // The third face matches the normals the file vertices got first, so it returns to 0, 1, 2.
    ASSERT_EQ(d.positions.count(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(d.normals[i].z, i < 3 ? 1.0f : -1.0f) << "vertex " << i;
    }
    // The second face lists its corners as 1, 3, 2, so the split vertices 3, 4 and 5 copy (0, 0,
    // 0), (0, 1, 0) and (1, 0, 0) in that order.
    EXPECT_EQ(d.positions[3].x, 0.0f);
    EXPECT_EQ(d.positions[4].y, 1.0f);
    EXPECT_EQ(d.positions[5].x, 1.0f);
}

TEST(ObjVertices, SplitByTexcoordKeepsThePositionsNormal) {
    const ObjMeshData d = readText(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
        "f 1/1/1 2/1/1 3/1/1\n"
        "f 1/2 2/1 3/1\n");
    // Only corner 1/2 differs from what its vertex holds, (1, 1) against (0, 0), so it becomes
    // vertex 3. Corners 2/1 and 3/1 give no normal and an equal texture coordinate, so they share.
    EXPECT_EQ(indicesOf(d), (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
    ASSERT_EQ(d.positions.count(), 4);
    EXPECT_EQ(d.bufferCount, 4);
    EXPECT_EQ(d.texcoords[3].x, 1.0f);
    EXPECT_EQ(d.texcoords[3].y, 1.0f);
    // The corner named no normal, so the split vertex takes the one the first face gave to
    // position 1.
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
    // Vertex 2 is used by a face, but its corner names no normal. Vertex 3 is in no face at all.
    // Neither gets a computed normal, because the file has a vn line.
    EXPECT_EQ(partial.normals[2].x, UnsetMarker);
    EXPECT_EQ(partial.normals[3].x, UnsetMarker);
    EXPECT_EQ(partial.normals[3].y, 0.0f);
}

TEST(ObjVertices, MissingAndExtraNumbersAndTheLastLine) {
    // The first line lacks z, the second has one number too many, and the last ends without a
    // newline and has an exponent: 3e1 is 30.
    const ObjMeshData d = readText("v 1 2\nv 4 5 6 7\nvt 0.25\nv 1.5 -2 3e1");
    ASSERT_EQ(d.positions.count(), 3);
    EXPECT_EQ(std::make_tuple(d.positions[0].x, d.positions[0].y, d.positions[0].z), std::make_tuple(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(std::make_tuple(d.positions[1].x, d.positions[1].y, d.positions[1].z), std::make_tuple(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(std::make_tuple(d.positions[2].x, d.positions[2].y, d.positions[2].z), std::make_tuple(1.5f, -2.0f, 30.0f));
    EXPECT_EQ(d.bufferCount, 4);
    // A text without faces still parses. Refusing it is left to readObjFile.
    EXPECT_EQ(d.triangleCount, 0);
}

TEST(ObjNormals, ComputedNormalsPointOutOfTheCube) {
    const ObjMeshData d = readText(std::string(CubePositions) + CubeFaces);
    // Without vn or vt lines nothing can differ between corners, so the faces share the 8
    // positions and no vertex is split.
    ASSERT_EQ(d.positions.count(), 8);
    ASSERT_EQ(d.normals.count(), 8);
    EXPECT_EQ(d.triangleCount, 12);
    for (int32_t i = 0; i < 8; ++i) {
        const MeshVec3& p = d.positions[i];
        const MeshVec3& n = d.normals[i];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << "vertex " << i;
        // Only the signs are tested, since the fans weigh the faces unevenly. Position 2, for
        // example, is in two triangles of the +x face but one each of -z and -y, so its normal
        // leans towards +x.
        EXPECT_GT(n.x * p.x, 0.0f) << "vertex " << i;
        EXPECT_GT(n.y * p.y, 0.0f) << "vertex " << i;
        EXPECT_GT(n.z * p.z, 0.0f) << "vertex " << i;
    }
}

TEST(ObjNormals, EveryTriangleCountsEquallyWhateverItsArea) {
    // Vertex 0 is in a large triangle facing +z and a small one facing +x.
    const ObjMeshData d = readText("v 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 -0.01\nv 0 0.01 0\nf 1 2 3\nf 1 4 5\n");
    const MeshVec3& n = d.normals[0];
    // The cross products are (0, 0, 10000) and (0.0001, 0, 0). Added as they are, they would point
    // almost exactly along +z. Brought to length 1 first, they add up to (1, 0, 1), which
    // normalizes to 0.7071 in x and z.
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
    // The last face has edges of 1e-30, whose product 1e-60 is below the smallest float and
    // becomes 0. It must be treated like the collinear face and the single point.
    ASSERT_EQ(d.normals.count(), 7);
    const auto normal = [&](int32_t i) {
        const MeshVec3& n = d.normals[i];
        return std::make_tuple(n.x, n.y, n.z);
    };
    // Vertex 0 is also in the collinear and the tiny triangle. An exact +z shows that they added
    // nothing to the one real face.
    EXPECT_EQ(normal(0), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(1), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(3), std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(normal(2), std::make_tuple(0.0f, 1.0f, 0.0f)) << "only in triangles without area";
    EXPECT_EQ(normal(4), std::make_tuple(0.0f, 1.0f, 0.0f)) << "in no triangle";
    EXPECT_EQ(normal(5), std::make_tuple(0.0f, 1.0f, 0.0f));
    // Scaling a zero sum to length 1 would divide zero by zero. The loop also covers vertex 6,
    // which has no check of its own above.
    for (const MeshVec3& n : d.normals) {
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    }
}

// Every statement with a number beyond the float range stays in place (later
// indices keep their meaning) as zeros that no corner uses.
TEST(ObjVertices, NumbersBeyondTheFloatRangeMakeABadEntry) {
    const ObjMeshData d = readText(
        "v 0 0 0\nv 1 0 0\nv -1e39 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 1e40 0\nvt 0 0\nvt 4e38 0\n"
        "f 1 2 3\n"            // uses the bad position: two corners left
        "f 1 2 4\n"            // fine
        "f 1//2 2 4\n"         // the bad normal
        "f 1/2 2/1 4/1\n");    // the bad texture coordinate
    // The bad third position keeps its slot, so "4" in the faces still means (0, 1, 0), at index
    // 3.
    ASSERT_EQ(d.positions.count(), 4);
    EXPECT_EQ(std::make_tuple(d.positions[2].x, d.positions[2].y, d.positions[2].z),
              std::make_tuple(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(indicesOf(d), (std::vector<uint32_t>{0, 1, 3}));
    // One bad number each in a v, a vn and a vt line. Each spoils one corner of a different
    // triangle, which leaves two corners, so corners and faces also count 3.
    EXPECT_EQ(d.dropped.badNumbers, 3);
    EXPECT_EQ(d.dropped.corners, 3);
    EXPECT_EQ(d.dropped.faces, 3);
    for (const MeshVec3& p : d.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// What the reader leaves out is counted and told in one line per file; a
// clean file reads in silence.
TEST(ObjFiles, LeftOutCornersAndFacesGiveOneWarningLine) {
    ScratchDir dir;
    const std::string clean = dir.write("clean.obj", std::string(CubePositions) + "o cube\ng sides\n" + CubeFaces);
    const std::string faulty = dir.write("faulty.obj", std::string(CubePositions) +
                                                           "f 1 2 9 10\n"   // two bad corners: face left out
                                                           "f 1 2 3 0\n"    // there is no position 0
                                                           "f 1 -9 2 3\n"   // one bad corner
                                                           "f 1/5 2 3 4\n"  // no vt at all
                                                           "v 1e39 1 1\n");
    ObjMeshData data;
    std::string error;
    testing::internal::CaptureStderr();
    // The error text is for refused files only. Left-out corners and faces do not make the read
    // fail, as the second file shows.
    EXPECT_TRUE(readObjFile(clean.c_str(), data, &error));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(data.triangleCount, 12);

    ObjMeshData faultyData;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(readObjFile(faulty.c_str(), faultyData, &error));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // rfind with start position 0 can match only at the beginning, so this tests that the line
    // starts with the warning and the file's path.
    EXPECT_EQ(err.rfind("quorvane: warning: mesh " + faulty + ":", 0), 0u) << err;
    // The corners add up to 2 + 1 + 1 + 1 = 5. Only the first face falls below three corners, and
    // the one bad vertex is the 1e39 line.
    EXPECT_NE(err.find("5 face corner(s) with bad indices, 1 face(s) with fewer than three corners, 1 vertex"),
              std::string::npos)
        << err;
    // The three other faces each lose one of four corners, which leaves a single triangle apiece.
    EXPECT_EQ(faultyData.triangleCount, 1 + 1 + 1);
}

// The project's own meshes come out of the reader byte for byte as their
// plain reading gives them, without a warning.
TEST(ObjFiles, GeneratedMeshesReadExactlyAsWritten) {
    const std::filesystem::path runDir = QUORVANE_RUN_DIR_PATH;
    int32_t checked = 0;
    for (const char* name : meshFileNames) {
        const std::filesystem::path file = runDir / name;
        // The meshes are products of another build target. The first one missing skips the whole
        // test instead of failing it.
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "no generated meshes in " << runDir << " (build the assets target)";
        SCOPED_TRACE(name);
        // Binary mode hands plainReading the bytes exactly as they are on disk.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const ObjMeshData expected = plainReading(text.str());
        ObjMeshData got;
        std::string error;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(readObjFile(file.c_str(), got, &error)) << error;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Guards against a comparison of two empty meshes, which would match byte for byte.
        EXPECT_GT(got.triangleCount, 0);
        EXPECT_EQ(got.triangleCount, expected.triangleCount);
        EXPECT_EQ(got.bufferCount, expected.bufferCount);
        EXPECT_TRUE(sameBytes(got.positions, expected.positions));
        EXPECT_TRUE(sameBytes(got.normals, expected.normals));
        EXPECT_TRUE(sameBytes(got.texcoords, expected.texcoords));
        EXPECT_TRUE(sameBytes(got.indices, expected.indices));
        ++checked;
    }
    // Ties the list of names to the mesh count, so a mesh left out of the list cannot go
    // unchecked.
    EXPECT_EQ(checked, MeshCount);
}

// A mesh file that cannot give a mesh is refused with one line naming it
// (and the line, where one line is at fault); the run then ends with exit
// code 1 before anything is drawn.
TEST(ObjFiles, FilesThatGiveNoMeshAreRefusedNamingThem) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("folder.obj"));
    dir.write("huge.obj", "v 0 0 0\n");
    // One byte over 256 MiB, the smallest size that must be refused. Growing the file leaves a
    // hole instead of writing all those bytes.
    std::filesystem::resize_file(dir.path("huge.obj"), (std::uintmax_t(256) << 20) + 1);  // sparse
    struct Case {
        const char* what;
        const char* name;
        std::string text;  // written unless the case is about the file itself
        std::string says;  // the line after the file's name (or before it)
    };
    const std::string cube = std::string(CubePositions) + CubeFaces;
    // An @ stands for the full path, known only at run time. The NUL and random texts are given
    // with a length because a plain literal would end at the NUL. The line numbers also show that
    // CRLF counts as one line end ("inf") and that a lone CR counts as one ("a letter after the
    // digits").
    const Case cases[] = {
        {"missing", "absent.obj", "", "cannot read mesh @ (no such file)"},
        {"a folder", "folder.obj", "", "cannot read mesh @ (is a directory)"},
        {"oversized", "huge.obj", "", "cannot read mesh @ (is larger than 256 MiB)"},
        {"empty", "empty.obj", "", "mesh @ is empty"},
        {"comments only", "comments.obj", "# made by hand\n# nothing yet\n", "mesh @ has no triangle"},
        {"points only", "points.obj", CubePositions, "mesh @ has no triangle"},
        {"a NUL byte", "nul.obj", std::string("v 0 0 0\nv 1 0 0\0\nv 0 1 0\nf 1 2 3\n", 32),
         "mesh @ is not text (a control byte 0x00 on line 2)"},
        {"random bytes", "random.obj", std::string("\x9c\x01\xfe\x11\x80\x02zq\x1b[", 10),
         "mesh @ is not text (a control byte 0x01 on line 1)"},
        {"nan", "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", "@:2: 'nan' is not a number"},
        {"inf", "inf.obj", "v 0 0 0\nv 1 0 0\nvn 0 0 1\r\nvn 0 -inf 1\r\nv 0 1 0\nf 1 2 3\n",
         "@:4: '-inf' is not a number"},
        {"decimal comma", "comma.obj", "# exported\nv 0 0 0\nv 4,9 0 0\nv 0 1 0\nf 1 2 3\n", "@:3: '4,9' is not a number"},
        {"a letter after the digits", "letter.obj", "v 0 0 0\rv 1 0 0\rvt 0.5 1.5x\rv 0 1 0\rf 1 2 3\r",
         "@:3: '1.5x' is not a number"},
        {"two points", "points2.obj", "v 0 0 0\nv 1.2.3 0 0\nv 0 1 0\nf 1 2 3\n", "@:2: '1.2.3' is not a number"},
    };
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit under test. It makes its own scratch directory and writes the files again on the way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path(c.name);
        // An empty text normally means there is nothing to write: a file must stay absent, or a
        // folder or the huge file is already there. The "empty" case is the exception, since it
        // needs a real file of zero bytes.
        if (!c.text.empty() || std::string(c.what) == "empty") dir.write(c.name, c.text);
        std::string says = c.says;
        says.replace(says.find('@'), 1, path);
        ObjMeshData data;
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readObjFile(path.c_str(), data, &error));
        // readObjFile hands its message back and prints nothing. Printing it and ending the run
        // belongs to loadObjMesh, tested below.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(error, says);
        // Without a GL context: the run ends before the mesh would be made.
        Mesh mesh;
        // The pattern spans the whole of stderr: one line with the program's prefix and nothing
        // after it.
        EXPECT_EXIT(loadObjMesh(&mesh, path.c_str()), testing::ExitedWithCode(1), "^quorvane: [^\n]*\n$");
    }
}

// A byte-order mark and every kind of line end read as the plain file does,
// the project's own meshes included.
TEST(ObjFiles, ByteOrderMarkAndLineEndsChangeNothing) {
    // This text covers texture coordinates, a comment and split vertices, so the test has
    // something to compare even when no generated mesh is there.
    std::vector<std::string> texts = {std::string(CubePositions) + "vt 0 0\nvt 1 0\n# note\n" + CubeFacesWithNormals};
    const std::filesystem::path runDir = QUORVANE_RUN_DIR_PATH;
    if (std::filesystem::exists(runDir / meshFileNames[6])) {
        std::ifstream in(runDir / meshFileNames[6], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    // Replaces each newline with the given line end. With "\r" the text then holds no newline at
    // all, so the reader has to end lines at CR alone.
    auto replaceAll = [](std::string text, const std::string& lineEnd) {
        std::string out;
        for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
        return out;
    };
    for (const std::string& text : texts) {
        const ObjMeshData plain = readText(text);
        // Without a triangle the comparisons below could succeed on empty arrays.
        ASSERT_GT(plain.triangleCount, 0);
        struct Variant {
            const char* what;
            std::string text;
        };
        const Variant variants[] = {
            {"byte-order mark", "\xef\xbb\xbf" + text},
            {"CRLF", replaceAll(text, "\r\n")},
            {"CR", replaceAll(text, "\r")},
            {"byte-order mark and CR", "\xef\xbb\xbf" + replaceAll(text, "\r")},
        };
        for (const Variant& v : variants) {
            SCOPED_TRACE(v.what);
            const ObjMeshData got = readText(v.text);
            EXPECT_EQ(got.triangleCount, plain.triangleCount);
            EXPECT_EQ(got.bufferCount, plain.bufferCount);
            EXPECT_TRUE(sameBytes(got.positions, plain.positions));
            EXPECT_TRUE(sameBytes(got.normals, plain.normals));
            EXPECT_TRUE(sameBytes(got.texcoords, plain.texcoords));
            EXPECT_TRUE(sameBytes(got.indices, plain.indices));
        }
    }
}
