/*
 * Shows one slot of the Roller with its waveform, playhead and name. The view's service takes over
 * the reading that is heard, then pins or releases the slot by selection; draw resolves the two
 * slot fields through displayed_slot and reads the slot table given at build time. Service must
 * run for the display to follow what plays.
 */
#include "vantel/widgets/roller_display.hpp"

#include <algorithm>
#include <string>

#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/fit.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/sample/data.hpp"

namespace vantel::widgets::roller {

using vantel_dsp::modules::roller::Followed;

std::size_t displayed_slot(std::size_t slots, std::optional<std::uint64_t> followed,
                           std::optional<std::uint64_t> shown) {
    const std::uint64_t wanted = shown ? *shown : followed.value_or(0);
    // Needs at least one slot, as slots - 1 would wrap at zero; draw returns early on an empty
    // table. With 4 slots a wanted 7 becomes 3. The minimum is taken in 64 bits, before the cast
    // could cut a large index.
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, slots - 1));
}

void RollerView::service(const display::ViewServiceCtx& ctx, bool selected) {
    const auto heard = staged.heard(
        ctx.now, ctx.delay, [](const std::optional<Followed>& last, const std::optional<Followed>& next, float f) {
            // Only one voice moving through one slot glides; a new note jumps.
            if (last && next && last->slot == next->slot && last->playhead && next->playhead &&
                last->playhead->serial == next->playhead->serial) {
                // Slot, serial and all else stay those of the last reading; progress from 0.2
                // toward 0.4 with f at 0.5 gives 0.3.
                Followed between = *last;
                between.playhead->progress += (next->playhead->progress - last->playhead->progress) * f;
                return std::optional<Followed>{between};
            }
            return last;
        });
    // The outer optional says whether a reading is due, the inner one whether it names a slot.
    // Without a slot, the display stays on the one followed last.
    if (heard && *heard) {
        followed = (*heard)->slot;
        playhead = (*heard)->playhead ? std::optional<float>{(*heard)->playhead->progress} : std::nullopt;
    }
    // Runs after the reading is taken over, so selecting pins the slot just heard. While selected,
    // later readings change followed but not shown; deselecting lets the display follow again.
    if (!selected)
        shown.reset();
    else if (!shown)
        shown = followed.value_or(0);
}

void RollerDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const auto* view = ctx.view ? std::get_if<RollerView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr, "a Roller draws from a Roller's view");
    const theme::Colors& c = ctx.theme.current;
    const float x = ctx.origin.x, y = ctx.origin.y, w = width, h = height, scale = ctx.g.scale();
    // Comes before the early return, so an empty table shows the drop frame too.
    if (ctx.drop_aim) sampler::draw_drop_frame(ctx.g, x, y, w, h, c.bright_cyan);
    const auto centred = [&](std::string_view text, float size) {
        const auto& t = prompt.get_medium(ctx.fonts, text, size, scale);
        ctx.g.draw_scaled_text(x + (w - t.width()) / 2.0f, y + (h - t.height()) / 2.0f, c.surface_mid, t);
    };
    if (slots.empty()) {
        centred("Drop samples", 12.0f);
        return;
    }
    const std::size_t k = displayed_slot(slots.size(), view->followed, view->shown);
    const SlotDisplayInfo& slot = slots[k];
    if (slot.sample) {
        // The playhead belongs to the followed slot; a pinned other slot shows none.
        const bool playing = view->followed && *view->followed == k && view->playhead;
        // The span points at the view's own playhead, which must stay put until the waveform is
        // drawn.
        const std::span<const float> positions =
            playing ? std::span<const float>(&*view->playhead, 1) : std::span<const float>();
        waveform.draw(ctx.g, x, y, w, h, *slot.sample, positions, c.muted, ctx.theme);
    } else {
        centred("Empty slot", 10.0f);
    }
    const float room = ctx.label_band ? ctx.label_band->room - 8.0f : w;
    // The name starts 32 units in, so that much is taken off its room: a band with room 108 leaves
    // 100, then 68 for the text. The floor at 0 covers narrow panels.
    const std::string name = truncate_to(slot.name, std::max(room - 32.0f, 0.0f), 10.0f);
    const auto& t = label.get_medium(ctx.fonts, name, 10.0f, scale);
    // In a label band the name is centred on the band's offset; otherwise it sits 6 units above
    // the bottom edge.
    const float top = ctx.label_band ? y + ctx.label_band->offset - t.height() / 2.0f : y + h - t.height() - 6.0f;
    ctx.g.draw_scaled_text(x + 32.0f, top, c.foreground, t);
}

}  // namespace vantel::widgets::roller
