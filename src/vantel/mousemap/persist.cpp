/*
 * Loads the mouse map from its file and converts it to and from its saved form. A load takes its
 * list either from the file or from the defaults, passes it through MouseMap::make, and returns
 * the map in a Saved with the flags and notices that go with how the load went. Only the version
 * and the ordered list are stored, so the lookup tables are built again on each read.
 */
#include "vantel/mousemap/persist.hpp"

#include <fmt/format.h>

#include "vantel/mousemap/defaults.hpp"
#include "vantel_core/log.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_core/paths.hpp"

namespace vantel::mousemap::persist {

namespace nt = vantel_core::notation;

saved::Saved<MouseMap> load_from(const std::filesystem::path& path) {
    std::vector<Binding> bindings;
    bool dirty = false;
    bool keep_aside = false;
    std::string text;
    std::string why;
    // What the window shows of the file beside the log.
    std::string told;
    const saved::FileState state = saved::detail::read_text(path, text, nullptr, &why);
    switch (state) {
        case saved::FileState::Missing:
            bindings = defaults::default_bindings();
            dirty = true;
            break;
        case saved::FileState::Unreadable:
        // An unreadable file arrives with its reason already in `why`; a file that was read falls
        // through to the defaults only if parsing or the version check fails. A file of version 2
        // gives "version 2 where 1 was expected".
        case saved::FileState::Read: {
            std::string error = why;
            if (state == saved::FileState::Read) {
                auto read = nt::from_text<MousemapFile>(text);
                if (!read) {
                    error = read.error().message;
                } else if (read->version != current_version) {
                    error = fmt::format("version {} where {} was expected", read->version, current_version);
                } else {
                    bindings = std::move(read->bindings);
                    // Leaves the switch, not just the if, so a good file skips the fallback and
                    // keeps both flags false.
                    break;
                }
            }
            told =
                fmt::format("can't read mouse map {}: {}; using defaults (file left untouched)", path.string(), error);
            VANTEL_ERROR("vantel::mousemap::persist", "{}", told);
            bindings = defaults::default_bindings();
            // Kept aside before the first write, so that a typo never costs a hand-edited map.
            keep_aside = true;
            break;
        }
    }
    // Repeated triggers are dropped and logged, but `dirty` stays as the switch left it.
    auto [map, conflicts] = MouseMap::make(std::move(bindings));
    for (const Conflict& c : conflicts)
        VANTEL_WARN("vantel::mousemap::persist", "mouse map conflict: {} (kept) and {} (ignored) share a trigger",
                    c.kept.debug(), c.ignored.debug());
    saved::Saved<MouseMap> out(std::move(map), path, dirty, keep_aside);
    // The first write creates the file and says so then: a run that writes nothing says nothing.
    if (state == saved::FileState::Missing)
        out.before_first_write([](const std::filesystem::path& file) {
            VANTEL_INFO("vantel::mousemap::persist", "writing the default mouse map to {}", file.string());
            return true;
        });
    if (!told.empty()) out.tell(std::move(told));
    return out;
}

saved::Saved<MouseMap> load_or_create(const vantel_core::paths::Paths& paths) {
    return load_from(paths.mousemap_file());
}

}  // namespace vantel::mousemap::persist

namespace nt = vantel_core::notation;
using vantel::mousemap::persist::MousemapFile;

void nt::Codec<vantel::mousemap::MouseMap>::write(Writer& w, const vantel::mousemap::MouseMap& m) {
    write_value(w, MousemapFile{vantel::mousemap::persist::current_version, m.bindings()});
}

void nt::Codec<vantel::mousemap::MouseMap>::read(Reader& r, vantel::mousemap::MouseMap& m) {
    MousemapFile file;
    read_value(r, file);
    // Ignored repeats are discarded without a log here, and the map starts at generation 0.
    m = vantel::mousemap::MouseMap::make(std::move(file.bindings)).first;
}
