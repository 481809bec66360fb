#pragma once
// Two text forms per value type: the shown form ("{}"), used in messages, panel texts and logs,
// and the debugging form ("{:?}"), used in log lines and the text of fatal assertions.
#include <string>

#include <fmt/format.h>

namespace vantel_core {

// The parse step every formatter of ours shares: an empty spec or "?".
struct ShownSpec {
    bool debug = false;
    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}') throw fmt::format_error("only {} and {:?} are supported");
        return it;
    }
};

// A 32-bit float in its debugging form: the shortest text that reads back as the same float,
// with ".0" when it is whole (1.0, 0.5, -3.0), an exponent for very small or large magnitudes
// (1e-7, 1e16), and NaN, inf, -inf.
std::string debug_f32(float value);

}  // namespace vantel_core
