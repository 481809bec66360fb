/*
 * Keeps what a Sampler panel knows of its sample and draws it as a prompt, a progress bar, a
 * waveform or an error. The state changes through set_loading, through module messages and through
 * load progress that service drains from the view's channel. Service also eases the bar and takes
 * over the playhead that is heard; draw then reads the state and playhead without changing them.
 * The waveform drawing keeps its point buffers between calls, and the Roller display uses it and
 * the drop frame as well.
 */
#include "vantel/widgets/sampler.hpp"

#include <algorithm>
#include <cmath>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/scope.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel::widgets::sampler {

namespace {

using Msg = vantel_dsp::modules::sampler::SamplerViewMsg;

std::string trimmed(std::string_view s) {
    // Takes an unsigned char because isspace is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // Text of nothing but spaces gives an empty string.
    return std::string(s);
}

graphics::Color average(graphics::Color a, graphics::Color b) {
    return {(a.r + b.r) / 2.0f, (a.g + b.g) / 2.0f, (a.b + b.b) / 2.0f, (a.a + b.a) / 2.0f};
}

}  // namespace

SamplerView::SamplerView() : progress_(vantel_core::chan::channel<tasks::LoadProgress>()) {}

// A copy is another panel's view: it keeps the state but gets a channel of its own.
SamplerView::SamplerView(const SamplerView& other)
    : progress_(vantel_core::chan::channel<tasks::LoadProgress>()),
      playheads_(other.playheads_),
      state_(other.state_),
      playhead_(other.playhead_) {}

SamplerView& SamplerView::operator=(const SamplerView& other) {
    // The copy constructor makes the fresh channel and move assignment then takes it over; without
    // a move assignment this line would call itself without end. Assigning a view to itself must
    // do nothing, or its queued progress would be lost with the old channel.
    if (this != &other) *this = SamplerView(other);
    return *this;
}

void SamplerView::set_loading(std::string name) {
    // Replacing both ends cuts off an earlier load: progress it has queued or sends later cannot
    // move or fail this one. A sender for this load has to come from the new channel.
    progress_ = vantel_core::chan::channel<tasks::LoadProgress>();
    state_.v = SampleState::Loading{std::move(name), 0.0f, 0.0f};
}

void SamplerView::push_message(Msg&& msg) {
    std::visit(vantel_core::Overload{
                   [&](Msg::SampleLoaded& m) {
                       // The label has to be made before the name is moved into the state.
                       std::string label = trimmed(m.name);
                       state_.v = SampleState::Loaded{std::move(m.name), std::move(label), std::move(m.data)};
                   },
                   [&](Msg::Loading& m) {
                       // Starts the bar from zero again but, unlike set_loading, keeps the
                       // channel.
                       state_.v = SampleState::Loading{std::move(m.name), 0.0f, 0.0f};
                   },
                   [&](Msg::Progress& m) {
                       // Progress only counts while loading; a late fraction must not disturb a
                       // loaded or failed state.
                       if (auto* loading = std::get_if<SampleState::Loading>(&state_.v))
                           loading->target = std::clamp(m.fraction, 0.0f, 1.0f);
                   },
                   [&](Msg::LoadError& m) { state_.v = SampleState::Failed{std::move(m.message)}; },
               },
               msg.v);
}

void SamplerView::service(const display::ViewServiceCtx& ctx) {
    // Empties the queue, so of several waiting fractions the newest sets the target. A failure
    // ends the loading state, and fractions queued behind it are then ignored.
    while (auto got = progress_.second.try_recv()) {
        tasks::LoadProgress& p = *got;
        if (auto* failed = std::get_if<std::string>(&p.v)) {
            state_.v = SampleState::Failed{std::move(*failed)};
        } else if (auto* loading = std::get_if<SampleState::Loading>(&state_.v)) {
            loading->target = std::clamp(std::get<float>(p.v), 0.0f, 1.0f);
        }
    }
    if (auto* loading = std::get_if<SampleState::Loading>(&state_.v)) {
        const float d = loading->target - loading->shown;
        // Each call closes 15 percent of the gap: toward a target of 1 the bar shows 0.15, then
        // 0.2775. The pace therefore follows how often service is called. Once the gap measured
        // before the step is under 0.001 the bar lands on the target, which it would otherwise
        // only approach.
        loading->shown += 0.15f * d;
        if (std::fabs(d) < 0.001f) loading->shown = loading->target;
    }
    const auto heard = playheads_.heard(
        ctx.now, ctx.delay, [](const std::optional<Playhead>& last, const std::optional<Playhead>& next, float f) {
            // The same serial on both sides means one playhead moving on, so its progress glides;
            // with any other pair the last reading holds until the next one is due.
            if (last && next && last->serial == next->serial)
                return std::optional<Playhead>{
                    Playhead{last->progress + (next->progress - last->progress) * f, last->serial}};
            return last;
        });
    // No due reading leaves the playhead alone, while a due reading that is empty clears it.
    if (heard) playhead_ = *heard ? std::optional<float>{(*heard)->progress} : std::nullopt;
}

// Builds a closed outline from the sample's overview, column by column: the upper edge left to
// right, then the lower edge back. A midline and the outline share one brush, which carries the
// glow around the playheads, and the playhead lines go on top.
void WaveformView::draw(surface::ScaledGraphics& g, float x, float y, float width, float height,
                        const vantel_dsp::sample::data::SampleData& sample, std::span<const float> playheads,
                        graphics::Color glow, const theme::Theme& theme) {
    const auto& levels = sample.overview().levels;
    if (levels.empty() || levels.back().size() < 2) return;
    const std::size_t coarsest = levels.back().size();
    // The cap at the last level's size gives each column at least one bucket of its own.
    const std::size_t n = std::min(scope::point_budget(width, g.scale(), g.waveform_detail(), 2), coarsest);
    const std::vector<vantel_dsp::sample::mipmap::MipBucket>* level = &levels.back();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if (it->size() >= n) {
            level = &*it;
            break;
        }
    const std::size_t buckets = level->size();
    const float cw = width / static_cast<float>(n), half = height / 2.0f, cy = y + height / 2.0f;
    const auto range = [&](std::size_t c) {
        // Columns split the buckets without gaps or overlap: 10 buckets over 4 columns give 0 to
        // 2, 2 to 5, 5 to 7 and 7 to 10, each end excluded. The s + 1 keeps a column from being
        // empty.
        const std::size_t s = c * buckets / n;
        const std::size_t e = std::min(buckets, std::max((c + 1) * buckets / n, s + 1));
        float hi = -1.0f, lo = 1.0f;
        bool any = false;
        for (std::size_t i = s; i < e; ++i) {
            const auto& b = (*level)[i];
            // A NaN taken into the running extremes could reach the vertices, so such buckets are
            // skipped. A column with no other bucket becomes a flat point on the centre line.
            if (std::isnan(b.min) || std::isnan(b.max)) continue;
            hi = any ? std::max(hi, b.max) : b.max;
            lo = any ? std::min(lo, b.min) : b.min;
            any = true;
        }
        if (!any) hi = lo = 0.0f;
        return std::pair{std::clamp(hi, -1.0f, 1.0f), std::clamp(lo, -1.0f, 1.0f)};
    };
    outline.clear();
    mid.clear();
    for (std::size_t c = 0; c < n; ++c) {
        const auto [top, bottom] = range(c);
        const float cx = x + static_cast<float>(c) * cw;
        outline.push_back({cx, cy - top * half});
        // Halfway between the column's two edges: with cy and half at 50, a top of 0.8 and a
        // bottom of -0.4 lie at 10 and 70, so the midline is at 40.
        mid.push_back({cx, ((cy - top * half) + (cy - bottom * half)) / 2.0f});
    }
    // A budget of 0 or 1 columns ends here, as no area can be drawn from it.
    if (outline.size() < 2) return;
    const theme::Colors& colours = theme.current;
    const graphics::Color muted = colours.surface_high;
    // A gradient holds at most 8 stops: room for the glow of two playheads.
    std::array<float, 2> kept{};
    std::size_t count = 0;
    // The comparisons also drop NaN. Playheads past the second valid one get neither glow nor
    // line.
    for (const float p : playheads)
        if (p >= 0.0f && p <= 1.0f && count < kept.size()) kept[count++] = p;
    if (count == 2 && kept[1] < kept[0]) std::swap(kept[0], kept[1]);
    graphics::Brush brush = muted;
    if (count > 0) {
        // The glow trails 20 units behind the head, or 0.3 of the width on a narrow display, and
        // fades ahead within a tenth of that. At width 200 a head at 0.5 has stops at 0.4, 0.5 and
        // 0.51.
        const float spread = std::min(20.0f / width, 0.3f);
        const graphics::Color lit = average(glow, muted);
        std::array<graphics::GradientStop, graphics::LinearGradient::kMaxStops> stops{};
        std::size_t s = 0;
        stops[s++] = {0.0f, muted};
        // Glows that overlap give stops out of order, which the sort below mends: with heads at
        // 0.5 and 0.55 and a spread of 0.1, the second glow starts at 0.45.
        for (std::size_t i = 0; i < count; ++i) {
            stops[s++] = {std::max(kept[i] - spread, 0.0f), muted};
            stops[s++] = {kept[i], lit};
            stops[s++] = {std::min(kept[i] + spread / 10.0f, 1.0f), muted};
        }
        stops[s++] = {1.0f, muted};
        // In place and stable: a stable sort would borrow a buffer every frame for eight stops.
        for (std::size_t i = 1; i < s; ++i)
            for (std::size_t j = i; j > 0 && stops[j].offset < stops[j - 1].offset; --j)
                std::swap(stops[j], stops[j - 1]);
        // The gradient spans the waveform's width, so playhead fractions serve as stop offsets
        // unchanged. Only the s stops filled in are passed.
        brush = graphics::LinearGradient({x, 0.0}, {x + width, 0.0}, std::span(stops).first(s));
    }
    // Walking back from the last column closes the polygon without crossing itself. The test comes
    // before the decrement takes effect, so the unsigned counter stops after column 0.
    for (std::size_t c = n; c-- > 0;) outline.push_back({x + static_cast<float>(c) * cw, cy - range(c).second * half});
    g.draw_polygon_brush(outline, 0.0f, 0.0f, brush);
    g.draw_polyline_brush(mid, sample.frames < 4097 ? 1.0f : 0.5f, brush);
    for (std::size_t i = 0; i < count; ++i) {
        const float px = x + kept[i] * width;
        g.draw_line(px, y, px, y + height, 1.5f, colours.foreground);
    }
}

void draw_drop_frame(surface::ScaledGraphics& g, float x, float y, float w, float h, graphics::Color c) {
    g.draw_line(x, y, x + w, y, 2.0f, c);
    g.draw_line(x, y + h, x + w, y + h, 2.0f, c);
    g.draw_line(x, y, x, y + h, 2.0f, c);
    g.draw_line(x + w, y, x + w, y + h, 2.0f, c);
}

void SamplerDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const SamplerView* view = ctx.view ? std::get_if<SamplerView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "a Sampler draws from a Sampler's view");
    const theme::Colors& c = ctx.theme.current;
    const float x = ctx.origin.x, y = ctx.origin.y, w = width, h = height, cy = y + h / 2.0f;
    if (ctx.drop_aim) draw_drop_frame(ctx.g, x, y, w, h, c.bright_cyan);
    const float scale = ctx.g.scale();
    // The visitor has no catch-all, so a new sample state does not compile until it is given a
    // drawing here.
    std::visit(
        vantel_core::Overload{
            [&](const SampleState::Empty&) {
                const auto& t = text.get_medium(ctx.fonts, "Drop sample", 12.0f, scale);
                ctx.g.draw_scaled_text(x + (w - t.width()) / 2.0f, y + (h - t.height()) / 2.0f, c.surface_mid, t);
            },
            [&](const SampleState::Loading& l) {
                const auto& t = text.get_medium(ctx.fonts, l.name, 12.0f, scale);
                ctx.g.draw_scaled_text(x + (w - t.width()) / 2.0f, cy - t.height() / 2.0f - 8.0f, c.surface_mid, t);
                const float bx = x + (w - 80.0f) / 2.0f;
                ctx.g.draw_line(bx, cy + 6.0f, bx + 80.0f, cy + 6.0f, 4.0f, c.surface_low);
                // A bar of half a unit or less is left out, so nothing shows up to a fraction of
                // 0.00625.
                if (80.0f * l.shown > 0.5f)
                    ctx.g.draw_line(bx, cy + 6.0f, bx + 80.0f * l.shown, cy + 6.0f, 4.0f, c.surface_high);
            },
            [&](const SampleState::Loaded& l) {
                // A loaded state may hold no data; the label is then drawn alone.
                if (l.data) {
                    // The span below points into this local, which outlives the draw call.
                    const std::optional<float> p = view->playhead();
                    waveform.draw(ctx.g, x, y, w, h, *l.data,
                                  p ? std::span<const float>(&*p, 1) : std::span<const float>(), c.muted, ctx.theme);
                }
                const auto& t = text.get_medium(ctx.fonts, l.label, 10.0f, scale);
                ctx.g.draw_scaled_text(x + 32.0f, y + h - t.height() - 6.0f, c.foreground, t);
            },
            [&](const SampleState::Failed& f) {
                const auto& t = text.get_medium(ctx.fonts, f.message, 10.0f, scale);
                ctx.g.draw_scaled_text(x + (w - t.width()) / 2.0f, cy - t.height() / 2.0f, c.cursor, t);
            },
        },
        view->state().v);
}

}  // namespace vantel::widgets::sampler
