/*
 * Wraps a DSP module so that the engine can drive it, translating between the two sides' types.
 * Settings are read straight through. After a block, the engine's optional output views become the
 * module's block views, kept in the reused `views_` array, and the engine's clock value becomes
 * seconds plus nanoseconds.
 */
#include "kind_body.hpp"

#include <chrono>

#include "vantel/headless_handler.hpp"

namespace vantel_bench {

// The kind is read from `m_`, since `module` has already been moved from.
KindBody::KindBody(vantel_dsp::modules::Module module)
    : m_(std::move(module)), kind_(vantel::schedule_kind(m_.kind())) {}

vantel::engine::ParamValue KindBody::param_setting(vantel::engine::ParamId p) const {
    // The engine's interface answers every number; a kind without that setting holds nothing.
    if (auto v = m_.param_setting(p)) return *v;
    return vantel::engine::ParamValue{vantel::engine::ParamValue::F32{0.0f}};
}

void KindBody::post_block(std::span<const std::optional<vantel::engine::OutputView>> views, std::size_t live,
                          bool kept, std::size_t samples, vantel::engine::Instant start) {
    // Views beyond the size of `views_` are ignored, and the module is handed just the first `n`
    // entries.
    const std::size_t n = std::min(views.size(), views_.size());
    for (std::size_t o = 0; o < n; ++o) {
        views_[o] = vantel_dsp::module::BlockView{};  // an unwired output shows an empty block
        // Borrows the engine's samples without copying them. With a stride of 4 and 64 samples,
        // the span covers 256 floats.
        if (const auto& v = views[o])
            views_[o] = vantel_dsp::module::BlockView{std::span<const float>(v->data, v->stride * v->samples),
                                                      v->stride, v->samples, v->shape};
    }
    m_.post_block(std::span<const vantel_dsp::module::BlockView>(views_.data(), n), static_cast<std::uint16_t>(live),
                  kept, samples, values(start));
}

vantel_dsp::module::io::SubBlockValues KindBody::values(vantel::engine::Instant at) noexcept {
    const auto since = at.time_since_epoch();
    // Whole seconds are taken off first, so the remainder stays below a billion nanoseconds and
    // fits in 32 bits: 12.5 s becomes 12 and 500,000,000.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    return {static_cast<std::uint64_t>(whole.count()), static_cast<std::uint32_t>(nanos.count())};
}

}  // namespace vantel_bench
