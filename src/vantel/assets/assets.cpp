/*
 * Looks an asset up by exact path in a table of embedded entries and returns a view into the
 * table's own bytes, without copying.
 */
#include "vantel/assets/assets.hpp"

#include <cstddef>

namespace vantel::assets::detail {
struct Entry {
    std::string_view path;
    const char* data;
    std::size_t size;
};
extern const Entry entries[];
extern const std::size_t entry_count;
}  // namespace vantel::assets::detail

namespace vantel::assets {

std::optional<std::string_view> find(std::string_view path) noexcept {
    // Linear scan: the first match wins, and an empty table finds nothing.
    for (std::size_t i = 0; i < detail::entry_count; ++i)
        if (detail::entries[i].path == path) return std::string_view(detail::entries[i].data, detail::entries[i].size);
    return std::nullopt;
}

}  // namespace vantel::assets
