// The in-place spawn card: one frame of the card (animation, geometry, both lists laid out and
// drawn) in each style over a set of twelve kinds, and a one-letter search over every offered
// kind. Time a call, and what it allocates and frees.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/alloc_count.hpp"
#include "support/fonts.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/elevation/shadow.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/spawn_card/card.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

namespace card = vantel::spawn_card;
using vantel::config::previews::Mode;
using Layout = vantel::config::spawn_card::CardLayout;

// Arms the counter just before the loop, so whatever the caller set up or warmed beforehand stays
// out of the figure. The total is averaged over the iterations: 300 counted events in 100
// iterations show as 3.
template <class F>
void measured(benchmark::State& state, F&& f) {
    namespace count = vantel_test_support;
    count::count_this_thread(true);
    count::arm();
    for (auto _ : state) f();
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(count::disarm()), benchmark::Counter::kAvgIterations);
}

// `offer` is built from the two members above it. Members are initialised in declaration order, so
// `usage` and `keys` must stay ahead of it.
struct Offered {
    vantel::usage::Usage usage;
    vantel::keymap::KeyMap keys;
    vantel::browser::offer::Offer offer{usage, keys, false};
};

card::SpawnCard card_of(const Offered& o, Mode mode, Layout layout) {
    std::vector<card::Kind> kinds = o.offer.kinds();
    // Cuts two neighbouring ranges from the offered kinds: indexes 0 to 11 as used, 12 to 19 as
    // typical. At least 20 kinds must be offered, or the iterators run past the end.
    std::vector<card::Kind> used(kinds.begin(), kinds.begin() + 12);
    std::vector<card::Kind> typical(kinds.begin() + 12, kinds.begin() + 20);
    return card::SpawnCard::open({vantel_core::ids::ModuleId{1}, vantel::widgets::port_handle::SignalOut{0}},
                                 std::nullopt, used, typical, kinds, o.offer.candidates(),
                                 card::CardStyle{.layout = layout, .mode = mode, .scale = 1.0f}, card::Set::Used,
                                 {400.0f, 300.0f});
}

void BM_CardFrame(benchmark::State& state, Mode mode, Layout layout) {
    Offered o;
    card::SpawnCard c = card_of(o, mode, layout);
    vantel::theme::Theme theme;
    vantel::previews::Previews previews;
    vantel::elevation::ShadowRenderer shadows;
    const vantel::config::PreviewStyle style;
    auto& fonts = vantel::test::shared_fonts();
    // The scene and the graphics are made anew in each call, so what they allocate counts towards
    // the frame. The card, previews and shadows live outside and carry their state from frame to
    // frame.
    const auto frame = [&] {
        vantel::graphics::Scene scene;
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1280.0f, 800.0f);
        card::DrawContext ctx{g, fonts, theme, previews, style, 1280.0f, 800.0f, 1.0f / 60.0f, 1.0f};
        benchmark::DoNotOptimize(c.draw(ctx));
    };
    // The previews and the labels are built once, as in the window.
    for (int i = 0; i < 3; ++i) frame();
    measured(state, frame);
}
// The captured name becomes part of the benchmark's name, and the two values after it are passed
// on as `mode` and `layout`.
BENCHMARK_CAPTURE(BM_CardFrame, PreviewsHorizontal, Mode::Previews, Layout::Horizontal);
BENCHMARK_CAPTURE(BM_CardFrame, PreviewsVertical, Mode::Previews, Layout::Vertical);
BENCHMARK_CAPTURE(BM_CardFrame, Text, Mode::Text, Layout::Horizontal);

void BM_CardSearchOneLetter(benchmark::State& state) {
    Offered o;
    card::SpawnCard c = card_of(o, Mode::Text, Layout::Horizontal);
    state.counters["kinds"] = static_cast<double>(c.kinds.size());
    // Backspace takes the letter out again, so each iteration begins with the same query. One
    // operation is therefore two key presses, and both the time and the allocation count cover the
    // pair.
    measured(state, [&] {
        c.key(vantel::input::KeyCode::KeyS, U's', {});
        c.key(vantel::input::KeyCode::Backspace, std::nullopt, {});
    });
}
BENCHMARK(BM_CardSearchOneLetter);

}  // namespace
