#pragma once
// The mouse map file `vantel-mousemap.vset`: version 1 and the bindings in order. The loader
// never writes; a file that does not read stays untouched until the user changes a binding.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vantel/files/saved.hpp"
#include "vantel/mousemap/mousemap.hpp"

namespace vantel_core::paths {
class Paths;
}

namespace vantel::mousemap::persist {

inline constexpr std::uint32_t current_version = 1;

struct MousemapFile {
    std::uint32_t version = current_version;
    std::vector<Binding> bindings;
    template <class V>
    void fields(V& v) {
        v.required("version", version);
        v.required("bindings", bindings);
    }
};

saved::Saved<MouseMap> load_from(const std::filesystem::path& path);
saved::Saved<MouseMap> load_or_create(const vantel_core::paths::Paths& paths);

}  // namespace vantel::mousemap::persist

// The map is saved as its file record.
template <>
struct vantel_core::notation::Codec<vantel::mousemap::MouseMap> {
    static void write(Writer& w, const vantel::mousemap::MouseMap& m);
    static void read(Reader& r, vantel::mousemap::MouseMap& m);
};
