// The saved records list their fields under the names and in the order the files use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantel_core/ids.hpp"
#include "vantel_panel_decl/grid.hpp"
#include "vantel_panel_decl/role.hpp"

namespace {
// A visitor that keeps the field names and ignores the values. Fields announced through required
// are recorded the same way, so a name list doesn't show which fields are required.
struct Names {
    std::vector<std::string> seen;
    template <class T>
    void operator()(const char* name, T&) {
        seen.emplace_back(name);
    }
    template <class T>
    void required(const char* name, T& v) {
        (*this)(name, v);
    }
};
// Takes the record by value, so fields can bind non-const references even when a temporary is
// passed.
template <class R>
std::vector<std::string> names_of(R r) {
    Names n;
    r.fields(n);
    return n.seen;
}
using V = std::vector<std::string>;
}  // namespace

TEST(SavedFields, NamesInFileOrder) {
    using namespace vantel_core::ids;
    EXPECT_EQ(names_of(InputAddr{}), (V{"module_id", "port_idx"}));
    EXPECT_EQ(names_of(OutputAddr{}), (V{"module_id", "port_idx"}));
    EXPECT_EQ(names_of(CrossEnd{}), (V{"module", "channel"}));
    EXPECT_EQ(names_of(vantel_panel_decl::grid::GridPos{}), (V{"x", "y"}));
    EXPECT_EQ(names_of(vantel_panel_decl::role::SignalRole{}), (V{"kind", "band"}));
}
