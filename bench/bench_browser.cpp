// The module browser's steady costs: the listing of one keystroke in the filter field (the
// query read and every offered kind ranked, then filtered), a Compact packing of all 43 offered
// kinds' tiles, and a frame of those 43 preview tiles drawn into a scene once their panels are
// built; and the same through the browser's body: a keystroke typed into its filter, and a frame
// of the floating card with its tiles.
#include <benchmark/benchmark.h>

#include <vector>

#include "vantel/browser/body.hpp"
#include "vantel/browser/floating.hpp"
#include "vantel/browser/listing.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/fonts/fonts.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/previews/pack.hpp"
#include "vantel/previews/previews.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"

namespace {

namespace offer = vantel::browser::offer;
namespace listing = vantel::browser::listing;
namespace pack = vantel::previews::pack;

void BM_Keystroke(benchmark::State& state) {
    vantel::usage::Usage usage;
    const vantel::keymap::KeyMap keys;
    const offer::Offer o(usage, keys, false);
    // The kinds and candidates are gathered once, ahead of the loop, so an iteration pays only for
    // reading the query and listing against them.
    const auto kinds = o.kinds();
    const auto candidates = o.candidates();
    vantel::widgets::matcher::Searcher searcher;
    // With the All scope and no tags chosen, the query text is what varies the listing from one
    // iteration to the next.
    const listing::Scope scope = listing::All{};
    const std::set<offer::Tag> tags;
    const listing::Filters filters{scope, tags, {}, listing::TagMatch::All};
    // Two words being typed, taken in turn: iteration 0 reads "v", iteration 4 "filt", and
    // iteration 5 starts again at "v". The reported time is therefore a mean over short and longer
    // queries, and the 5 in the index must follow the length of this array.
    const char* queries[] = {"v", "vc", "vca", "fil", "filt"};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto query = vantel::widgets::matcher::Query::read(queries[i++ % 5]);
        auto listed = listing::list(o, filters, query, searcher, kinds, candidates);
        benchmark::DoNotOptimize(listed.data());
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

void BM_CompactPack43(benchmark::State& state) {
    std::vector<pack::Tile> tiles;
    // Made-up sizes rather than the offered kinds' own, so the count is a literal that does not
    // follow a change in the offer. The first size runs from 2 to 6 and the second from 2 to 7:
    // tile 4 is 6 by 6. The pairs repeat after 30 tiles, which gives 30 distinct sizes and 13
    // repeats.
    for (std::uint16_t i = 0; i < 43; ++i)
        tiles.push_back({static_cast<std::uint16_t>(2 + i % 5), static_cast<std::uint16_t>(2 + (i * 7) % 6), false});
    for (auto _ : state) {
        auto at = pack::pack(tiles, 24.0f, 0.25f, pack::Packing::Compact);
        benchmark::DoNotOptimize(at.data());
    }
}
BENCHMARK(BM_CompactPack43)->Unit(benchmark::kMicrosecond);

void BM_FrameOf43Tiles(benchmark::State& state) {
    vantel::usage::Usage usage;
    const vantel::keymap::KeyMap keys;
    const auto kinds = offer::Offer(usage, keys, false).kinds();
    vantel::fonts::Fonts fonts;
    vantel::theme::Theme theme;
    vantel::previews::Previews previews;
    // Asks for every kind's panel before timing starts, so that the loop measures drawing and not
    // the first build.
    for (const auto k : kinds) previews.panel(k, fonts);
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    for (auto _ : state) {
        // Empties the scene before each frame. Without it the commands of earlier frames would
        // pile up and each iteration would start from a longer list.
        scene.reset();
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920.0f, 1080.0f);
        float x = 0.0f;
        for (const auto k : kinds) {
            // Tiles 120 wide are set 40 apart, so neighbours overlap by 80. The last of 43 starts
            // at 1680 and ends at 1800, still inside the 1920 of the surface.
            const vantel::previews::cut::TileShape tile{x, 0.0f, 120.0f, 90.0f, 0.5f, 0.5f, false, true};
            previews.draw(k, g, fonts, theme, tile, 1.0f, 1.0f, 1.0f, 0.5f);
            x += 40.0f;
        }
        benchmark::DoNotOptimize(scene.commands().data());
    }
}
BENCHMARK(BM_FrameOf43Tiles)->Unit(benchmark::kMicrosecond);

void BM_BodyKeystroke(benchmark::State& state) {
    vantel::usage::Usage usage;
    const vantel::keymap::KeyMap keys;
    const offer::Offer o(usage, keys, false);
    // One body serves the whole run, so each key acts on the filter left by the key before it.
    auto body = vantel::browser::body::Browser::open(o, {}, {}, false, 1.0f);
    // Only three entries: the step where `i % 4` is 3 sends Escape and never indexes this array.
    // The letters differ only in the character passed, as the key code is KeyA for all of them.
    const char32_t typed[] = {U'v', U'c', U'a'};
    std::size_t i = 0;
    for (auto _ : state) {
        // Three letters, then Escape clears the filter for the next round.
        if (i % 4 == 3)
            body.key(o, vantel::input::KeyCode::Escape, std::nullopt, {});
        else
            body.key(o, vantel::input::KeyCode::KeyA, typed[i % 4], {});
        ++i;
        benchmark::DoNotOptimize(body.listing.data());
    }
}
BENCHMARK(BM_BodyKeystroke)->Unit(benchmark::kMicrosecond);

void BM_CardFrame(benchmark::State& state) {
    vantel::usage::Usage usage;
    const vantel::keymap::KeyMap keys;
    const offer::Offer o(usage, keys, false);
    vantel::fonts::Fonts fonts;
    vantel::theme::Theme theme;
    // Starts empty, with no panels asked for ahead of the loop as BM_FrameOf43Tiles does, so any
    // that the card's draw has to build count in the measured time.
    vantel::previews::Previews previews;
    // Opened once and drawn again and again, with a fixed sixtieth of a second passed to each
    // draw, so its progress does not depend on how fast the machine runs.
    auto card = vantel::browser::floating::FloatingBrowser::open(o, {}, 1.0f);
    vantel::graphics::Scene scene;
    vantel::elevation::ShadowRenderer shadows;
    for (auto _ : state) {
        scene.reset();
        vantel::surface::ScaledGraphics g(scene, shadows, 1.0f, 1920.0f, 1080.0f);
        vantel::browser::body::DrawContext c{g, fonts, theme, previews, 1.0f, 1.0f};
        benchmark::DoNotOptimize(card.draw(c, o, 1920.0f, 1080.0f, 1.0f / 60.0f, false));
        benchmark::DoNotOptimize(scene.commands().data());
    }
}
BENCHMARK(BM_CardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
