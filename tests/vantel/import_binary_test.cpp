// A tracker file given with --import on the real binary: one that fails to read or parse ends
// the run with its sentence before anything is rendered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_vantel.hpp"

namespace {
using vantel_test::fresh_folder;
using vantel_test::run_vantel;

TEST(ImportBinary, AFileThatDoesNotParseEndsTheRunBeforeTheRender) {
    const auto folder = fresh_folder("import_refused");
    const std::string xm = "Extended Module: " + std::string(20, 'a') + "\x1A" + std::string(20, ' ') + "\x03\x01";
    std::ofstream(folder / "old.xm", std::ios::binary) << xm;
    std::ofstream(folder / "tiny.mod", std::ios::binary) << "abc";
    struct Case {
        const char* file;
        std::string line;
    };
    const Case cases[] = {
        {"old.xm", "vantel: Failed to import XM file: XM parse error: unsupported XM version: 1.03\n"},
        {"tiny.mod", "vantel: Failed to import tracker file: file too small for MOD format\n"},
        {"missing.it", "vantel: Failed to read tracker file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto run = run_vantel({"--app-dir", "app", "--import", c.file, "--render", "out.wav:0.1"}, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

}  // namespace
