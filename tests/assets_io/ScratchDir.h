// A fresh directory under the test temp folder, removed at the end, for
// fixture files the tests write.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "quorvane_assets_XXXXXX").string();
        if (mkdtemp(pattern.data())) root_ = pattern;
        EXPECT_FALSE(root_.empty()) << "cannot create a scratch directory";
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    // Writes contents byte for byte, creating parent folders; returns the
    // full path.
    std::string write(const std::string& relative, const std::string& contents) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << contents;
        return file.string();
    }

private:
    std::filesystem::path root_;
};
