// An Arranger's matrix in the program's own window under the virtual display, opened from its
// file: the song its tracker feeds it, with sections, the loop and a jump, at the saved zoom and
// zoomed out to a quarter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/golden.hpp"
#include "window_run.hpp"

using vantel_test::fresh_folder;

using namespace vantel;
using namespace vantel::window_test;

namespace {

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WindowEditors, AnArrangersMatrixShowsItsSongAtItsZoomAndAtAQuarter) {
    const std::filesystem::path file = fixture("editors-matrix.vntl");
    auto folder = fresh_folder("editors-matrix");
    app_folder(folder);
    const auto shot = capture({file.string()}, folder);
    ASSERT_TRUE(shot);
    test::expect_golden(*shot, "window_editors_matrix");

    // The same project saved at a quarter of the zoom.
    auto quarter_folder = fresh_folder("editors-matrix-quarter");
    app_folder(quarter_folder);
    std::string text = text_of(file);
    const auto at = text.find("scale: None");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "scale: Some(0.25)");
    const std::filesystem::path quarter = quarter_folder / "editors-matrix-quarter.vntl";
    std::ofstream(quarter) << text;
    const auto small = capture({quarter.string()}, quarter_folder);
    ASSERT_TRUE(small);
    test::expect_golden(*small, "window_editors_matrix_quarter");
}
