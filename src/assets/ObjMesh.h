// OBJ meshes: the Wavefront OBJ reader and indexed triangle meshes in GPU
// buffers.
//
// Reading is split in two: parseObjText() turns the file text into vertex
// and index arrays on the CPU (no GL needed), uploadObjMesh() makes the GL
// objects from them. loadObjMesh() does both for a file.
#pragma once

#include <cstdint>
#include <string>

#include "common/GrowArray.h"

struct Mesh {
    uint32_t vao = 0;
    // 3 buffers: positions, normals, indices;
    // 4 buffers: positions, normals, texture coordinates, indices.
    uint32_t buffers[4] = {0, 0, 0, 0};
    int32_t triangleCount = 0;
    int32_t bufferCount = 0;  // 4 when the file has a vt statement, else 3
};

inline constexpr int32_t MeshCount = 8;

// Mesh index = position in the table = index into the demo state's meshes.
extern const char* const meshFileNames[MeshCount];

// A per-vertex normal or texture coordinate whose first component equals
// this has not been given by any face corner.
inline constexpr float UnsetMarker = -8000.0f;

struct MeshVec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct MeshVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// What the reader left out of one file.
struct ObjDropCounts {
    int32_t corners = 0;     // face corners with an index outside what was read, or to a bad entry
    int32_t faces = 0;       // faces left with fewer than three corners
    int32_t badNumbers = 0;  // v, vt and vn statements with a number beyond the float range
};

// The CPU side of a mesh, ready for upload: one entry per vertex in
// positions, normals and (when bufferCount is 4) texcoords; three indices
// per triangle.
struct ObjMeshData {
    GrowArray<MeshVec3> positions;
    GrowArray<MeshVec3> normals;
    GrowArray<MeshVec2> texcoords;
    GrowArray<uint32_t> indices;
    int32_t triangleCount = 0;
    int32_t bufferCount = 3;
    ObjDropCounts dropped;
    // The first thing that makes the text unusable ("'4,9' is not a
    // number"), on line badLine; empty when there is none.
    std::string problem;
    int32_t badLine = 0;
};

// Reader helpers on a cursor into NUL-terminated text.
// nextToken overwrites the blanks (space, tab) before the token with zero
// bytes and leaves the cursor on the blank, newline or end after it. The
// token may start with a newline or with the end of the text.
char* nextToken(char*& cursor);
// Moves past the next newline, or onto the end of the text.
void skipLine(char*& cursor);
// Optional sign and decimal digits; no digits give 0. Magnitudes beyond the
// 32-bit range stay at 2147483647 (with the sign).
int32_t parseIndex(const char* text);
// Decimal number with optional fraction and exponent, rounded to a float
// after every digit and every power-of-ten step.
float parseFloat(const char* text);

// Parses OBJ text in place (the text is modified) into out, which must be
// freshly constructed. Reads the v, vt, vn and f statements; every other line
// is passed over whole. Face indices are 1-based, or relative to the entries
// read so far when negative (-1 is the last). Corners whose indices name
// nothing read so far, or an entry with a number beyond the float range, are
// left out, and so are faces left with fewer than three corners; out.dropped
// counts them.
//
// A byte-order mark at the start is passed over; LF, CRLF and a CR alone
// all end a line. A v, vt or vn number that is not a decimal number (nan,
// inf, 4,9, 1.5x) stops the reading: false is returned, with out.problem
// and out.badLine set. A number that is missing reads as 0.
bool parseObjText(char* text, ObjMeshData& out);

// Reads and parses a file. False, with error set to one line naming the
// file, when it cannot be read, is empty, is not text (a NUL or another
// control byte), has a number that is not a decimal ("FILE:LINE: ...") or
// gives no triangle; out is then of no use. A file the reader left
// something out of gets one warning line on stderr with the counts.
bool readObjFile(const char* fileName, ObjMeshData& out, std::string* error);

// One unit normal per position: the sum of the unit face normals of the
// triangles that use it. Triangles without area add nothing; a vertex that
// gets no direction at all gets (0, 1, 0).
void computeVertexNormals(const GrowArray<int32_t>& indices, const GrowArray<MeshVec3>& positions,
                          GrowArray<MeshVec3>& normalsOut);

// GL objects for data: vertex array, three or four static buffers. Leaves
// vertex array 0 bound and the array buffer on the last vertex buffer.
void uploadObjMesh(Mesh* mesh, const ObjMeshData& data);

// Builds mesh (zeroed) from an OBJ file. A file that readObjFile refuses
// ends the run with its line (exit code 1).
void loadObjMesh(Mesh* mesh, const char* fileName);

// Draws all triangles of the mesh with the caller's program and state.
void drawMesh(const Mesh* mesh);

// The loading step for meshes: for every entry of meshFileNames in order, a
// zeroed Mesh is allocated, loaded and appended to meshes.
void loadMeshes(GrowArray<Mesh*>& meshes);

// Frees the meshes loadMeshes made and empties meshes. Their GL objects go
// with the context.
void releaseMeshes(GrowArray<Mesh*>& meshes);
