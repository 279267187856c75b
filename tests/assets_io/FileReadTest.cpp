// Reading whole files: only regular files of a sane size, and a reason for
// everything else, for every reader that shares it (meshes, textures, music).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScratchDir.h"
#include "assets/ObjMesh.h"
#include "common/Memory.h"

namespace {

TEST(FileReading, OnlyRegularFilesOfASaneSize) {
    ScratchDir dir;
    const std::string text = dir.write("text.txt", "abc");
    const std::string empty = dir.write("empty.txt", "");
    std::filesystem::create_directory(dir.path("folder"));
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file just past the limit takes no room on the disk.
    const std::string huge = dir.path("huge.bin");
    { std::ofstream(huge, std::ios::binary); }
    std::filesystem::resize_file(huge, MaxFileBytes + 1);

    struct Case {
        std::string path;
        const char* reason;  // null: read
        std::size_t size;
    };
    const Case cases[] = {
        {text, nullptr, 3},
        {empty, nullptr, 0},
        {dir.path("absent.txt"), "no such file", 0},
        {dir.path("folder"), "is a directory", 0},
        {fifo, "is not a regular file", 0},
        {huge, "is larger than 256 MiB", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::size_t size = 12345;
        const char* reason = "unset";
        unsigned char* bytes = readWholeFile(c.path.c_str(), &size, &reason);
        EXPECT_EQ(size, c.size);
        if (c.reason) {
            EXPECT_EQ(bytes, nullptr);
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, c.reason);
        } else {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(reason, nullptr);
            EXPECT_EQ(bytes[size], 0) << "the extra zero byte";
            if (size == 3) {
                EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
            }
        }
        zeroFree(bytes);
    }
}

// A folder where a mesh should be: refused, naming it and why.
TEST(FileReading, MeshThatIsAFolderIsRefused) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("ufo1.obj"));
    const std::string path = dir.path("ufo1.obj");
    ObjMeshData data;
    std::string error;
    EXPECT_FALSE(readObjFile(path.c_str(), data, &error));
    EXPECT_EQ(error, "cannot read mesh " + path + " (is a directory)");
}

}  // namespace
