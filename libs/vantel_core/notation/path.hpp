#pragma once
// File paths in the record notation: a quoted string of the path's bytes. A path whose bytes are
// not UTF-8 cannot be written, so a file keeps its old text rather than a mangled name.
#include <filesystem>

#include "vantel_core/notation/notation.hpp"

template <>
struct vantel_core::notation::Codec<std::filesystem::path> {
    static void write(Writer& w, const std::filesystem::path& p) {
        const std::string& bytes = p.native();
        if (find_invalid_utf8(bytes) != std::string::npos) w.fail("path contains invalid UTF-8 characters");
        w.write_str(bytes);
    }
    static void read(Reader& r, std::filesystem::path& p) { p = std::filesystem::path(r.read_string()); }
};
