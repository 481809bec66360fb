#pragma once
// File paths in the record notation: written as their text, which must be valid UTF-8.
#include <filesystem>

#include "vantel_core/notation/notation.hpp"

template <>
struct vantel_core::notation::Codec<std::filesystem::path> {
    static void write(Writer& w, const std::filesystem::path& p) {
        if (find_invalid_utf8(p.native()) != std::string_view::npos) w.fail("path contains invalid UTF-8 characters");
        w.write_str(p.native());
    }
    static void read(Reader& r, std::filesystem::path& p) { p = r.read_string(); }
};
