// The mapping convention other code writes its records against.
#include <gtest/gtest.h>

#include "vantel_core/notation/notation.hpp"

namespace {

namespace n = vantel_core::notation;

struct Foo {
    float amp = 0.5f;
    std::vector<int> xs;
    template <class V>
    void fields(V& v) {
        v("amp", amp);
        v("xs", xs);
    }
};

TEST(NotationMapping, RecordWritesCompactAndPrettyAndReadsBack) {
    Foo f;
    f.xs = {1, 2};
    EXPECT_EQ(n::to_compact(f).value(), "(amp:0.5,xs:[1,2])");
    EXPECT_EQ(n::to_text(f).value(), "(\r\n    amp: 0.5,\r\n    xs: [\r\n        1,\r\n        2,\r\n    ],\r\n)");
    auto back = n::from_text<Foo>("(xs: [3])");
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->amp, 0.5f);  // a missing field keeps its default
    EXPECT_EQ(back->xs, std::vector<int>{3});
}

}  // namespace
