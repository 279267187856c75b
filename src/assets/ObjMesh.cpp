#include "assets/ObjMesh.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/GlApi.h"
#include "common/Memory.h"
#include "timeline/Timeline.h"

const char* const meshFileNames[MeshCount] = {
    "data/meshes/rocketship13.obj",
    "data/meshes/rocketship_nodoorsorgun.obj",
    "data/meshes/rocketship_lasergun.obj",
    "data/meshes/rocketship_doorL.obj",
    "data/meshes/rocketship_doorR.obj",
    "data/meshes/launchplatform.obj",
    "data/meshes/ufo1.obj",
    "data/meshes/spacestation2.obj",
};

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rounds to the nearest float, ties to even; magnitudes beyond the largest
// float round to infinity (written out so the conversion never leaves the
// float range).
float roundToFloat(double value) {
    constexpr double FirstInfinite = static_cast<double>(FLT_MAX) + 0x1p103;
    if (value >= FirstInfinite) return INFINITY;
    if (value <= -FirstInfinite) return -INFINITY;
    return static_cast<float>(value);
}

// Exponent digits beyond this magnitude cannot change a float any more.
constexpr int64_t ExponentLimit = 100000;

// Working lists of one file. positions, positionNormal and positionTexcoord
// are the output's own lists, so they need no copy at the end.
struct ObjReader {
    explicit ObjReader(ObjMeshData& out)
        : positions(out.positions), positionNormal(out.normals), positionTexcoord(out.texcoords) {}

    GrowArray<MeshVec3>& positions;
    GrowArray<MeshVec3>& positionNormal;
    GrowArray<MeshVec2>& positionTexcoord;
    GrowArray<MeshVec2> texcoords;
    GrowArray<MeshVec3> normals;
    GrowArray<MeshVec3> splitPositions;
    GrowArray<MeshVec3> splitNormals;
    GrowArray<MeshVec2> splitTexcoords;
    GrowArray<int32_t> indices;
    GrowArray<int32_t> corners;
    int32_t triangleCount = 0;

    void readFace(char*& cursor);
    void processCorner(const char* corner);
};

bool sameTexcoord(const MeshVec2& a, const MeshVec2& b) { return a.x == b.x && a.y == b.y; }
bool sameNormal(const MeshVec3& a, const MeshVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void ObjReader::processCorner(const char* corner) {
    // Fields: position, texture coordinate, normal.
    const char* fields[3] = {corner, nullptr, nullptr};
    int fieldCount = 1;
    for (const char* s = corner; *s != '\0' && *s != '\n' && !isBlank(*s); ++s) {
        if (*s == '/' && fieldCount < 3) fields[fieldCount++] = s + 1;
    }

    // 1-based in the file; 0 (empty, zero, not a number) becomes -1: none.
    const int64_t p = static_cast<int64_t>(parseIndex(fields[0])) - 1;
    const int64_t t = fields[1] ? static_cast<int64_t>(parseIndex(fields[1])) - 1 : -1;
    const int64_t n = fields[2] ? static_cast<int64_t>(parseIndex(fields[2])) - 1 : -1;

    // A corner that refers to anything not read so far (relative or too
    // large indices) is left out whole.
    if (p < 0 || p >= positions.count()) return;
    if (t < -1 || t >= texcoords.count()) return;
    if (n < -1 || n >= normals.count()) return;

    const auto pi = static_cast<int32_t>(p);
    const auto ti = static_cast<int32_t>(t);
    const auto ni = static_cast<int32_t>(n);
    MeshVec2& ownTexcoord = positionTexcoord[pi];
    MeshVec3& ownNormal = positionNormal[pi];

    const bool texcoordFits = ti < 0 || ownTexcoord.x == UnsetMarker || sameTexcoord(texcoords[ti], ownTexcoord);
    const bool normalFits = ni < 0 || ownNormal.x == UnsetMarker || sameNormal(normals[ni], ownNormal);

    if (texcoordFits && normalFits) {
        corners.push(pi);
        if (ti >= 0) ownTexcoord = texcoords[ti];
        if (ni >= 0) ownNormal = normals[ni];
        return;
    }

    // A split vertex: a copy of the position with this corner's attributes.
    // Split vertices are never shared; they are numbered after the file's
    // positions once the file is read.
    const int32_t k = splitPositions.count();
    corners.push(-(k + 1));
    splitPositions.push(positions[pi]);
    splitTexcoords.push(ti >= 0 ? texcoords[ti] : ownTexcoord);
    splitNormals.push(ni >= 0 ? normals[ni] : ownNormal);
}

void ObjReader::readFace(char*& cursor) {
    corners.clear();
    for (;;) {
        const char* corner = nextToken(cursor);
        if (*corner == '\n' || *corner == '\r' || *corner == '\0') break;
        processCorner(corner);
    }
    if (corners.count() < 3) return;
    // Fan around the first corner.
    for (int32_t k = 2; k < corners.count(); ++k) {
        indices.push(corners[0]);
        indices.push(corners[k - 1]);
        indices.push(corners[k]);
        ++triangleCount;
    }
}

MeshVec3 unitVector(float x, float y, float z) {
    const float lengthSquared = x * x + y * y + z * z;
    const float s = 1.0f / std::sqrt(lengthSquared);
    return MeshVec3{x * s, y * s, z * s};
}

// True when a direction can be made a unit vector: not zero, not lost to
// underflow or overflow, not NaN.
bool hasDirection(float x, float y, float z) {
    const float lengthSquared = x * x + y * y + z * z;
    return lengthSquared > 0.0f && std::isfinite(lengthSquared);
}

}  // namespace

char* nextToken(char*& cursor) {
    while (isBlank(*cursor)) {
        *cursor = '\0';
        ++cursor;
    }
    char* start = cursor;
    while (*cursor != '\0' && *cursor != '\n' && !isBlank(*cursor)) ++cursor;
    return start;
}

void skipLine(char*& cursor) {
    while (*cursor != '\0' && *cursor != '\n') ++cursor;
    if (*cursor == '\n') ++cursor;
}

int32_t parseIndex(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned arithmetic: the value wraps as a 32-bit integer would.
    uint32_t value = 0;
    while (isDigit(*text)) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

float parseFloat(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }

    float value = 0.0f;
    int64_t exponent = 0;
    bool seenPoint = false;
    for (;; ++text) {
        if (isDigit(*text)) {
            value = roundToFloat(static_cast<double>(value) * 10.0 + (*text - '0'));
            if (seenPoint) --exponent;
        } else if (*text == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (negative) value = -value;

    if (*text == 'e' || *text == 'E') {
        ++text;
        bool exponentNegative = false;
        if (*text == '+' || *text == '-') {
            exponentNegative = *text == '-';
            ++text;
        }
        int64_t written = 0;
        for (; isDigit(*text); ++text) {
            if (written < ExponentLimit) written = written * 10 + (*text - '0');
        }
        exponent += exponentNegative ? -written : written;
    }

    // One rounded step per power of ten. Zero and infinity no longer change,
    // so the steps stop there.
    for (; exponent < 0 && value != 0.0f && !std::isinf(value); ++exponent) {
        value = static_cast<float>(static_cast<double>(value) / 10.0);
    }
    for (; exponent > 0 && value != 0.0f && !std::isinf(value); --exponent) {
        value = roundToFloat(static_cast<double>(value) * 10.0);
    }
    return value;
}

void parseObjText(char* text, ObjMeshData& out) {
    out.positions.clear();
    out.normals.clear();
    out.texcoords.clear();
    out.indices.clear();
    out.triangleCount = 0;

    ObjReader r(out);
    char* cursor = text;
    for (;;) {
        char* token = nextToken(cursor);
        const char first = token[0];
        if (first == '\0') break;
        if (first == '#' || first == '\n' || first == '\r') {
            skipLine(cursor);
        } else if (first == 'v') {
            if (token[1] == 't') {
                MeshVec2 uv;
                uv.x = parseFloat(nextToken(cursor));
                uv.y = parseFloat(nextToken(cursor));
                r.texcoords.push(uv);
            } else if (token[1] == 'n') {
                MeshVec3 normal;
                normal.x = parseFloat(nextToken(cursor));
                normal.y = parseFloat(nextToken(cursor));
                normal.z = parseFloat(nextToken(cursor));
                r.normals.push(normal);
            } else {
                MeshVec3 position;
                position.x = parseFloat(nextToken(cursor));
                position.y = parseFloat(nextToken(cursor));
                position.z = parseFloat(nextToken(cursor));
                r.positions.push(position);
                r.positionNormal.push(MeshVec3{UnsetMarker, 0.0f, 0.0f});
                r.positionTexcoord.push(MeshVec2{UnsetMarker, UnsetMarker});
            }
            skipLine(cursor);
        } else if (first == 'f') {
            r.readFace(cursor);
            skipLine(cursor);
        }
        // Anything else: only the keyword itself is passed over; the words
        // after it are looked at as statements of their own.
    }

    // Split vertices follow the file's positions.
    const int32_t fileVertexCount = r.positions.count();
    const int32_t vertexCount = fileVertexCount + r.splitPositions.count();
    r.positions.reserve(static_cast<uint32_t>(vertexCount) + 1);
    r.positionNormal.reserve(static_cast<uint32_t>(vertexCount) + 1);
    r.positionTexcoord.reserve(static_cast<uint32_t>(vertexCount) + 1);
    for (int32_t k = 0; k < r.splitPositions.count(); ++k) {
        r.positions.push(r.splitPositions[k]);
        r.positionNormal.push(r.splitNormals[k]);
        r.positionTexcoord.push(r.splitTexcoords[k]);
    }
    for (int32_t& index : r.indices) {
        if (index < 0) index = fileVertexCount + (-index - 1);
    }

    out.triangleCount = r.triangleCount;
    out.bufferCount = r.texcoords.count() > 0 ? 4 : 3;
    if (r.normals.count() == 0) {
        GrowArray<MeshVec3> computed;
        computeVertexNormals(r.indices, r.positions, computed);
        out.normals = computed;
    }
    if (out.bufferCount == 3) out.texcoords.clear();

    out.indices.reserve(static_cast<uint32_t>(r.indices.count()) + 1);
    for (int32_t index : r.indices) out.indices.push(static_cast<uint32_t>(index));
}

bool readObjFile(const char* fileName, ObjMeshData& out) {
    std::size_t size = 0;
    unsigned char* text = readWholeFile(fileName, &size);
    if (!text) {
        std::fprintf(stderr, "quorvane: warning: cannot read mesh %s; it stays empty\n", fileName);
        return false;
    }
    parseObjText(reinterpret_cast<char*>(text), out);
    zeroFree(text);
    return true;
}

void computeVertexNormals(const GrowArray<int32_t>& indices, const GrowArray<MeshVec3>& positions,
                          GrowArray<MeshVec3>& normalsOut) {
    const int32_t base = normalsOut.count();
    const int32_t vertexCount = positions.count();
    normalsOut.reserve(static_cast<uint32_t>(base + vertexCount) + 1);
    for (int32_t i = 0; i < vertexCount; ++i) normalsOut.push(MeshVec3{});

    for (int32_t i = 0; i + 2 < indices.count(); i += 3) {
        const int32_t a = indices[i];
        const int32_t b = indices[i + 1];
        const int32_t c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const MeshVec3& pa = positions[a];
        const MeshVec3& pb = positions[b];
        const MeshVec3& pc = positions[c];
        const float e1x = pb.x - pa.x, e1y = pb.y - pa.y, e1z = pb.z - pa.z;
        const float e2x = pc.x - pa.x, e2y = pc.y - pa.y, e2z = pc.z - pa.z;
        const float cx = e1y * e2z - e1z * e2y;
        const float cy = e1z * e2x - e1x * e2z;
        const float cz = e1x * e2y - e1y * e2x;
        // A triangle without area has no direction and adds nothing.
        if (!hasDirection(cx, cy, cz)) continue;
        const MeshVec3 f = unitVector(cx, cy, cz);
        for (int32_t v : {a, b, c}) {
            MeshVec3& n = normalsOut[base + v];
            n.x += f.x;
            n.y += f.y;
            n.z += f.z;
        }
    }

    for (int32_t i = 0; i < vertexCount; ++i) {
        MeshVec3& n = normalsOut[base + i];
        // A vertex that no triangle gives a direction (unused, only in
        // degenerate triangles, or with opposite faces cancelling) points up.
        n = hasDirection(n.x, n.y, n.z) ? unitVector(n.x, n.y, n.z) : MeshVec3{0.0f, 1.0f, 0.0f};
    }
}

void uploadObjMesh(Mesh* mesh, const ObjMeshData& data) {
    mesh->triangleCount = data.triangleCount;
    glGenVertexArrays(1, &mesh->vao);
    glBindVertexArray(mesh->vao);
    mesh->bufferCount = data.bufferCount;
    glGenBuffers(mesh->bufferCount, mesh->buffers);

    glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.positions.count()) * GLsizeiptr(sizeof(MeshVec3)),
                 data.positions.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);

    glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.normals.count()) * GLsizeiptr(sizeof(MeshVec3)),
                 data.normals.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);

    if (mesh->bufferCount == 4) {
        glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[2]);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.texcoords.count()) * GLsizeiptr(sizeof(MeshVec2)),
                     data.texcoords.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(2);
    }

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->buffers[mesh->bufferCount - 1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.count()) * GLsizeiptr(sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);

    glBindVertexArray(0);
}

void loadObjMesh(Mesh* mesh, const char* fileName) {
    mesh->triangleCount = 0;
    ObjMeshData data;
    if (!readObjFile(fileName, data)) return;
    uploadObjMesh(mesh, data);
}

void drawMesh(const Mesh* mesh) {
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->triangleCount * 3, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void loadMeshes() {
    DemoState& state = demoState();
    for (int32_t i = 0; i < MeshCount; ++i) {
        Mesh* mesh = new (zeroAlloc(sizeof(Mesh))) Mesh();
        loadObjMesh(mesh, meshFileNames[i]);
        state.meshes.push(mesh);
    }
}
