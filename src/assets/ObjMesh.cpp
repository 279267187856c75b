#include "assets/ObjMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "common/GlApi.h"
#include "common/Memory.h"
#include "common/Process.h"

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
    // One entry per position, texture coordinate and normal: 1 when a number
    // of its statement lies beyond the float range. Corners that use such an
    // entry are dropped; the entry itself stays so later indices keep their
    // meaning.
    GrowArray<uint8_t> badPosition;
    GrowArray<uint8_t> badTexcoord;
    GrowArray<uint8_t> badNormal;
    int32_t triangleCount = 0;
    ObjDropCounts dropped;

    void readFace(char*& cursor);
    void processCorner(const char* corner);
};

// An index that refers to nothing read so far.
constexpr int64_t BadIndex = -2;

// The 0-based entry a file index names among count entries read so far;
// -1 for 0 (none), BadIndex for anything outside them.
int64_t resolveIndex(int32_t index, int32_t count) {
    if (index == 0) return -1;
    const int64_t resolved = index > 0 ? int64_t(index) - 1 : int64_t(count) + index;
    return resolved >= 0 && resolved < count ? resolved : BadIndex;
}

bool sameTexcoord(const MeshVec2& a, const MeshVec2& b) { return a.x == b.x && a.y == b.y; }
bool sameNormal(const MeshVec3& a, const MeshVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void ObjReader::processCorner(const char* corner) {
    // Fields: position, texture coordinate, normal.
    const char* fields[3] = {corner, nullptr, nullptr};
    int fieldCount = 1;
    for (const char* s = corner; *s != '\0' && *s != '\n' && !isBlank(*s); ++s) {
        if (*s == '/' && fieldCount < 3) fields[fieldCount++] = s + 1;
    }

    // 1-based in the file, or relative to the entries read so far when
    // negative (-1 is the last one). 0 (empty, zero, not a number) means none,
    // which only a texture coordinate or a normal may be.
    const int64_t p = resolveIndex(parseIndex(fields[0]), positions.count());
    const int64_t t = fields[1] ? resolveIndex(parseIndex(fields[1]), texcoords.count()) : -1;
    const int64_t n = fields[2] ? resolveIndex(parseIndex(fields[2]), normals.count()) : -1;

    // A corner that refers to anything not read so far, or to an entry whose
    // numbers were out of range, is left out whole.
    const bool usable = p >= 0 && t != BadIndex && n != BadIndex && !badPosition[static_cast<int32_t>(p)] &&
                        (t < 0 || !badTexcoord[static_cast<int32_t>(t)]) &&
                        (n < 0 || !badNormal[static_cast<int32_t>(n)]);
    if (!usable) {
        ++dropped.corners;
        return;
    }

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
    if (corners.count() < 3) {
        ++dropped.faces;
        return;
    }
    // Fan around the first corner.
    for (int32_t k = 2; k < corners.count(); ++k) {
        indices.push(corners[0]);
        indices.push(corners[k - 1]);
        indices.push(corners[k]);
        ++triangleCount;
    }
}

// True when the token (ending at cursor) is exactly the keyword; a \r
// straight after it (a line of the keyword alone, with a CRLF end) counts as
// its end.
bool isKeyword(const char* token, const char* cursor, const char* keyword) {
    const auto length = static_cast<std::size_t>(cursor - token);
    const std::size_t wanted = std::strlen(keyword);
    if (length != wanted && !(length == wanted + 1 && token[wanted] == '\r')) return false;
    return std::memcmp(token, keyword, wanted) == 0;
}

// True when the token (ending at end) is a decimal number as parseFloat
// reads it whole: an optional sign, digits with at most one point (at
// least one digit), and an optional exponent of e or E, an optional sign
// and digits.
bool isDecimal(const char* token, const char* end) {
    const char* at = token;
    if (at < end && (*at == '+' || *at == '-')) ++at;
    bool digits = false, point = false;
    for (; at < end; ++at) {
        if (isDigit(*at)) {
            digits = true;
        } else if (*at == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) ++at;
        if (at == end || !isDigit(*at)) return false;
        while (at < end && isDigit(*at)) ++at;
    }
    return at == end;
}

// Reads the next numbers of the line into the given places. A number beyond
// the float range makes the whole statement bad: its values become 0 and
// false is returned. A token that is not a decimal number at all is kept in
// *wrong (the first one) for the caller to refuse.
bool readNumbers(char*& cursor, std::initializer_list<float*> places, const char** wrong) {
    bool finite = true;
    for (float* place : places) {
        const char* token = nextToken(cursor);
        const bool missing = *token == '\0' || *token == '\n';
        if (!missing && !isDecimal(token, cursor) && *wrong == nullptr) *wrong = token;
        *place = parseFloat(token);
        finite = finite && std::isfinite(*place);
    }
    if (!finite)
        for (float* place : places) *place = 0.0f;
    return finite;
}

// LF, CRLF and a CR alone all end a line: a CR before a LF becomes a blank,
// any other CR a LF, so that every line ends in one LF and keeps its number.
void unifyLineEnds(char* text) {
    for (char* at = text; *at != '\0'; ++at)
        if (*at == '\r') *at = at[1] == '\n' ? ' ' : '\n';
}

int32_t lineOf(const char* text, const char* at) {
    int32_t line = 1;
    for (const char* c = text; c < at; ++c) line += *c == '\n';
    return line;
}

// Why bytes are not OBJ text, with its line; empty when they are text. Tabs,
// line ends, vertical tabs and form feeds are the control bytes text has.
std::string textProblem(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c != 0x7f) continue;
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        int32_t line = 1;
        for (std::size_t k = 0; k < i; ++k) line += bytes[k] == '\n' || (bytes[k] == '\r' && bytes[k + 1] != '\n');
        char text[96];
        std::snprintf(text, sizeof text, "is not text (a control byte 0x%02x on line %d)", c, line);
        return text;
    }
    return "";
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
    // Digits beyond the range hold the value at the largest magnitude, so a
    // huge index can never wrap round into a small or relative one.
    constexpr int64_t Largest = INT32_MAX;
    int64_t value = 0;
    while (isDigit(*text)) {
        if (value < Largest) value = std::min(value * 10 + (*text - '0'), Largest);
        ++text;
    }
    return static_cast<int32_t>(negative ? -value : value);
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

bool parseObjText(char* text, ObjMeshData& out) {
    out.positions.clear();
    out.normals.clear();
    out.texcoords.clear();
    out.indices.clear();
    out.triangleCount = 0;
    out.problem.clear();
    out.badLine = 0;

    // A UTF-8 byte-order mark is no statement.
    if (text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf') text += 3;
    unifyLineEnds(text);

    ObjReader r(out);
    char* cursor = text;
    const char* wrong = nullptr;
    for (;;) {
        char* token = nextToken(cursor);
        if (*token == '\0') break;
        if (wrong != nullptr) break;
        if (isKeyword(token, cursor, "v")) {
            MeshVec3 position;
            const bool bad = !readNumbers(cursor, {&position.x, &position.y, &position.z}, &wrong);
            r.positions.push(position);
            r.badPosition.push(bad ? 1 : 0);
            r.dropped.badNumbers += bad ? 1 : 0;
            r.positionNormal.push(MeshVec3{UnsetMarker, 0.0f, 0.0f});
            r.positionTexcoord.push(MeshVec2{UnsetMarker, UnsetMarker});
        } else if (isKeyword(token, cursor, "vt")) {
            MeshVec2 uv;
            const bool bad = !readNumbers(cursor, {&uv.x, &uv.y}, &wrong);
            r.texcoords.push(uv);
            r.badTexcoord.push(bad ? 1 : 0);
            r.dropped.badNumbers += bad ? 1 : 0;
        } else if (isKeyword(token, cursor, "vn")) {
            MeshVec3 normal;
            const bool bad = !readNumbers(cursor, {&normal.x, &normal.y, &normal.z}, &wrong);
            r.normals.push(normal);
            r.badNormal.push(bad ? 1 : 0);
            r.dropped.badNumbers += bad ? 1 : 0;
        } else if (isKeyword(token, cursor, "f")) {
            r.readFace(cursor);
        }
        // Comments, empty lines and every statement the meshes do not use
        // (objects, groups, materials, smoothing, lines, ...) end here, words
        // and all.
        if (wrong == nullptr) skipLine(cursor);
    }
    if (wrong != nullptr) {
        // The token, as far as it goes, quoted on the message's one line.
        std::string shown;
        for (const char* c = wrong; *c != '\0' && *c != '\n' && !isBlank(*c) && shown.size() < 40; ++c)
            shown += static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) == 0x7f ? '?' : *c;
        out.problem = "'" + shown + "' is not a number";
        out.badLine = lineOf(text, wrong);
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
    out.dropped = r.dropped;
    out.bufferCount = r.texcoords.count() > 0 ? 4 : 3;
    if (r.normals.count() == 0) {
        GrowArray<MeshVec3> computed;
        computeVertexNormals(r.indices, r.positions, computed);
        out.normals = computed;
    }
    if (out.bufferCount == 3) out.texcoords.clear();

    out.indices.reserve(static_cast<uint32_t>(r.indices.count()) + 1);
    for (int32_t index : r.indices) out.indices.push(static_cast<uint32_t>(index));
    return out.problem.empty();
}

bool readObjFile(const char* fileName, ObjMeshData& out, std::string* error) {
    std::size_t size = 0;
    const char* reason = nullptr;
    unsigned char* text = readWholeFile(fileName, &size, &reason);
    if (!text) {
        *error = std::string("cannot read mesh ") + fileName + " (" + reason + ")";
        return false;
    }
    const std::string notText = textProblem(text, size);
    if (size == 0 || !notText.empty()) {
        zeroFree(text);
        *error = std::string("mesh ") + fileName + " " + (size == 0 ? "is empty" : notText);
        return false;
    }
    const bool parsed = parseObjText(reinterpret_cast<char*>(text), out);
    zeroFree(text);
    if (!parsed) {
        *error = std::string(fileName) + ":" + std::to_string(out.badLine) + ": " + out.problem;
        return false;
    }
    if (out.triangleCount == 0) {
        *error = std::string("mesh ") + fileName + " has no triangle";
        return false;
    }
    const ObjDropCounts& d = out.dropped;
    if (d.corners > 0 || d.faces > 0 || d.badNumbers > 0)
        std::fprintf(stderr,
                     "quorvane: warning: mesh %s: left out %d face corner(s) with bad indices, %d face(s) with fewer "
                     "than three corners, %d vertex statement(s) with numbers beyond the float range\n",
                     fileName, d.corners, d.faces, d.badNumbers);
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
    std::string error;
    if (!readObjFile(fileName, data, &error)) fatalError("%s", error.c_str());
    uploadObjMesh(mesh, data);
}

void drawMesh(const Mesh* mesh) {
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->triangleCount * 3, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void loadMeshes(GrowArray<Mesh*>& meshes) {
    for (int32_t i = 0; i < MeshCount; ++i) {
        Mesh* mesh = new (zeroAlloc(sizeof(Mesh))) Mesh();
        loadObjMesh(mesh, meshFileNames[i]);
        meshes.push(mesh);
    }
}

void releaseMeshes(GrowArray<Mesh*>& meshes) {
    for (Mesh* mesh : meshes) {
        mesh->~Mesh();
        zeroFree(mesh);
    }
    meshes.clear();
}
