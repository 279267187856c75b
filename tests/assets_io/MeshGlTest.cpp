// Meshes in GL: the buffer layout with three or four buffers, the state left
// behind, drawing, and the generated meshes of the run folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GlTestContext.h"
#include "ScratchDir.h"
#include "assets/ObjMesh.h"

namespace {

using GetVertexAttribiv = void (*)(GLuint, GLenum, GLint*);
using GetBufferParameteriv = void (*)(GLenum, GLenum, GLint*);

// Starts at -1 because a failed query leaves the value untouched, and no binding compared here can
// be -1.
GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Reads the vertex array bound at the time of the call, so the caller binds the mesh's array
// first. The entry point is looked up once, on the first call, which needs the context that SetUp
// has made.
GLint attributeEnabled(GLuint attribute) {
    static const auto getVertexAttribiv = testGlFunction<GetVertexAttribiv>("glGetVertexAttribiv");
    GLint value = -1;
    getVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    return value;
}

// Size in bytes of whatever buffer is bound to target. For GL_ELEMENT_ARRAY_BUFFER that binding
// belongs to the bound vertex array.
GLint boundBufferSize(GLenum target) {
    static const auto getBufferParameteriv = testGlFunction<GetBufferParameteriv>("glGetBufferParameteriv");
    GLint value = -1;
    getBufferParameteriv(target, GL_BUFFER_SIZE, &value);
    return value;
}

class MeshGl : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override { ASSERT_TRUE(ensureGlContext()); }
};

// A square over the whole clip space, with or without a vt line.
std::string square(bool withTexcoords) {
    // One four-cornered face, which loads as two triangles. With texture coordinates, all four
    // corners share the single vt, so the vertex count stays at four either way.
    return std::string("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n") +
           (withTexcoords ? "vt 0 0\nf 1/1 2/1 3/1 4/1\n" : "f 1 2 3 4\n");
}

}  // namespace

TEST_F(MeshGl, BufferLayoutWithThreeOrFourBuffers) {
    ScratchDir dir;
    for (bool withTexcoords : {false, true}) {
        SCOPED_TRACE(withTexcoords ? "with vt" : "without vt");
        const std::string file = dir.write("square.obj", square(withTexcoords));
        Mesh mesh;
        loadObjMesh(&mesh, file.c_str());
        // The index buffer comes last, so its slot moves from 2 to 3 when texture coordinates take
        // slot 2.
        const int32_t expectedBuffers = withTexcoords ? 4 : 3;
        ASSERT_NE(mesh.vao, 0u);
        EXPECT_EQ(mesh.bufferCount, expectedBuffers);
        EXPECT_EQ(mesh.triangleCount, 2);
        for (int32_t i = 0; i < expectedBuffers; ++i) EXPECT_NE(mesh.buffers[i], 0u);
        if (!withTexcoords) {
            EXPECT_EQ(mesh.buffers[3], 0u);
        }

        // Left behind: no vertex array, the array buffer on the last vertex
        // buffer.
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
        // Slot 1 of three buffers, or slot 2 of four: the one just before the indices.
        EXPECT_EQ(static_cast<GLuint>(integer(GL_ARRAY_BUFFER_BINDING)), mesh.buffers[expectedBuffers - 2]);

        // The element buffer binding and the attribute switches are state of the vertex array, so
        // it has to be bound before they are queried.
        glBindVertexArray(mesh.vao);
        EXPECT_EQ(static_cast<GLuint>(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)), mesh.buffers[expectedBuffers - 1]);
        // Two triangles of three 4-byte indices: 24 bytes.
        EXPECT_EQ(boundBufferSize(GL_ELEMENT_ARRAY_BUFFER), 6 * 4);
        EXPECT_EQ(attributeEnabled(0), 1);
        EXPECT_EQ(attributeEnabled(1), 1);
        EXPECT_EQ(attributeEnabled(2), withTexcoords ? 1 : 0);
        glBindVertexArray(0);

        glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[0]);
        // Four vertices of three floats, 48 bytes: the corners shared by both triangles are stored
        // once.
        EXPECT_EQ(boundBufferSize(GL_ARRAY_BUFFER), 4 * 12);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[1]);
        EXPECT_EQ(boundBufferSize(GL_ARRAY_BUFFER), 4 * 12);
        if (withTexcoords) {
            glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[2]);
            // Two floats per vertex, 32 bytes in all.
            EXPECT_EQ(boundBufferSize(GL_ARRAY_BUFFER), 4 * 8);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(MeshGl, DrawMeshFillsWhatTheTrianglesCover) {
    ScratchDir dir;
    const std::string file = dir.write("square.obj", square(true));
    Mesh mesh;
    loadObjMesh(&mesh, file.c_str());

    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // Fixed-function drawing: attribute 0 is the vertex position.
    glUseProgram(0);
    // White on a cleared black target, so a red byte of 255 marks a covered pixel.
    glColor4f(1, 1, 1, 1);
    drawMesh(&mesh);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);

    unsigned char pixels[8 * 8 * 4];
    // A row is 8 * 4 = 32 bytes, a multiple of every pack alignment, so the rows arrive without
    // padding.
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (int i = 0; i < 8 * 8; ++i) ASSERT_EQ(pixels[i * 4], 255) << "pixel " << i;

    // A mesh never loaded draws nothing.
    Mesh empty;
    // Wipes the square drawn before, whose white pixels would otherwise still be there.
    glClear(GL_COLOR_BUFFER_BIT);
    drawMesh(&empty);
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Pixel 27 is column 3 of row 3, near the middle, which the square had covered.
    EXPECT_EQ(pixels[4 * 27], 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The meshes the build generates into the run folder.
TEST_F(MeshGl, GeneratedMeshesLoadWithEveryIndexInRange) {
    const std::filesystem::path runDir = QUORVANE_RUN_DIR_PATH;
    // Looks for all the files before loading any, so an incomplete set skips the test instead of
    // failing halfway.
    for (int32_t i = 0; i < MeshCount; ++i) {
        if (!std::filesystem::exists(runDir / meshFileNames[i])) {
            GTEST_SKIP() << "no generated meshes in " << runDir << " (build the assets target)";
        }
    }
    for (int32_t i = 0; i < MeshCount; ++i) {
        const std::string path = (runDir / meshFileNames[i]).string();
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A vt line counts at the very start of the text or right after a line break; rfind with
        // position 0 only matches at the start.
        const bool hasVt = text.str().rfind("vt", 0) == 0 || text.str().find("\nvt") != std::string::npos;

        ObjMeshData data;
        std::string error;
        ASSERT_TRUE(readObjFile(path.c_str(), data, &error)) << error;
        EXPECT_GT(data.triangleCount, 0);
        EXPECT_EQ(data.indices.count(), data.triangleCount * 3);
        const int32_t vertexCount = data.positions.count();
        EXPECT_EQ(data.normals.count(), vertexCount);
        if (hasVt) {
            EXPECT_EQ(data.texcoords.count(), vertexCount);
        }
        // The largest index stands for all of them: with n vertices it may be at most n - 1, or
        // drawing would read past the vertex buffers.
        uint32_t maxIndex = 0;
        for (uint32_t index : data.indices) maxIndex = std::max(maxIndex, index);
        EXPECT_LT(maxIndex, static_cast<uint32_t>(vertexCount));
        for (const MeshVec3& n : data.normals) {
            ASSERT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
        }

        Mesh mesh;
        // Loads the same file again, this time into GL, so the counts can be compared with the
        // data read above.
        loadObjMesh(&mesh, path.c_str());
        EXPECT_NE(mesh.vao, 0u);
        EXPECT_EQ(mesh.bufferCount, hasVt ? 4 : 3);
        EXPECT_EQ(mesh.triangleCount, data.triangleCount);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
