#pragma once
// The projects the window tests open from their files in tests/window/fixtures.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vantel/files/project.hpp"
#include "vantel/files/saved.hpp"

namespace vantel::test {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(VANTEL_SOURCE_DIR) / "tests" / "window" / "fixtures" / name;
}

// The project a file holds; an empty one (and a failure) when it does not read.
inline project::Project project_from(const std::filesystem::path& file) {
    auto p = saved::load_from_file<project::Project>(file);
    EXPECT_TRUE(p) << file;
    return p ? std::move(*p) : project::Project{};
}

}  // namespace vantel::test
