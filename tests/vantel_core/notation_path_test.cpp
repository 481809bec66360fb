/*
 * Checks that file system paths are written as quoted texts and read back equal, and that a path
 * whose bytes are not valid UTF-8 gives an error.
 */
#include "vantel_core/notation/path.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace n = vantel_core::notation;

TEST(NotationPath, PathsAreTextAndMustBeUtf8) {
    std::vector<std::filesystem::path> recent{"/home/u/song.vntl", "/tmp/\xC3\xA9t\xC3\xA9.vntl"};
    auto text = n::to_compact(recent);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "[\"/home/u/song.vntl\",\"/tmp/\xC3\xA9t\xC3\xA9.vntl\"]");
    EXPECT_EQ(n::from_text<std::vector<std::filesystem::path>>(*text).value(), recent);

    auto bad = n::to_text(std::filesystem::path("/tmp/\xff.vntl"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
