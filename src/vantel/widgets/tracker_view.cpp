// The engine-fed side of the pattern editor: playhead readings staged until heard, the follow
// modes, and keeping the editor cursor in sight.
#include <algorithm>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/widgets/display.hpp"
#include "vantel/widgets/panel_context.hpp"
#include "vantel/widgets/tracker_pattern.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_core/param.hpp"

namespace vantel::widgets::tracker_pattern {

namespace {

// How far behind the newest reading a staged one may lie before `push_cursor` drops it.
constexpr std::chrono::nanoseconds kKept = std::chrono::milliseconds(500);

}  // namespace

// Reads the follow mode from parameter 0: a byte of 0 is centre, 1 is page, any other value is
// off. A value that is not a byte is fatal.
FollowMode follow_mode_of(const engine::ui_param_store::Settings& settings) {
    const auto& value = settings.param(vantel_core::param::ParamId{0});
    const auto* byte = std::get_if<vantel_core::param::ParamValue::U8>(&value.v);
    if (!byte) vantel_core::fatal("a tracker's follow mode is a byte");
    if (byte->value == 0) return FollowMode::Centre;
    if (byte->value == 1) return FollowMode::Page;
    return FollowMode::Off;
}

// Moves the top row up so that the window ends with the pattern. With 64 rows, 32 visible and a
// top of 40, the result is 32. A pattern shorter than the window gives 0, and one without rows
// leaves the top as it was.
std::uint16_t pulled_back_top(std::uint16_t top_row, std::uint16_t visible_rows, std::uint16_t num_rows) noexcept {
    if (num_rows == 0 || std::uint32_t{top_row} + visible_rows <= num_rows) return top_row;
    return num_rows > visible_rows ? static_cast<std::uint16_t>(num_rows - visible_rows) : std::uint16_t{0};
}

// Stages a reading until `service_at` finds it due. Pruning here bounds the queue's time span even
// if nothing services it: after a reading at 10.0 s, those before 9.5 s at the front are dropped,
// heard or not.
void TrackerView::push_cursor(std::uint8_t lane, std::uint16_t position, std::uint16_t row, bool jumps,
                              std::uint64_t seconds, std::uint32_t nanos) {
    staged.push_back(StagedCursor{seconds, nanos, position, row, static_cast<std::uint8_t>(jumps ? 1 : 0), lane});
    const auto newest = staged.back().instant();
    while (!staged.empty() && staged.front().instant() < newest - kKept) staged.pop_front();
}

// Only parameter 2 with a 16-bit value matters here. Choosing another position starts it from its
// first row.
void TrackerView::on_param(vantel_core::param::ParamId id, const vantel_core::param::ParamValue& value) {
    const auto* u16 = std::get_if<vantel_core::param::ParamValue::U16>(&value.v);
    if (id.value != 2 || !u16) return;
    viewed_position = u16->value;
    top_row = 0;
}

void TrackerView::service(const display::ViewServiceCtx& ctx) {
    const auto* kind = ctx.display;
    const auto* widget = kind ? std::get_if<TrackerPatternWidget>(&kind->v) : nullptr;
    if (!widget) return;
    // Readings become due once they are `delay` old. Their stamps must count from the same epoch
    // as `ctx.now`.
    const auto cut_off = std::chrono::duration_cast<std::chrono::nanoseconds>((ctx.now - ctx.delay).time_since_epoch());
    service_at(cut_off, follow_mode_of(ctx.settings), *widget, ctx.frame ? ctx.frame->tracker : nullptr);
}

// Applies the due readings in order, then scrolls to a moved editor cursor, so the cursor has the
// last word over the follow mode.
void TrackerView::service_at(std::chrono::nanoseconds cut_off, FollowMode follow, const TrackerPatternWidget& widget,
                             const panel_context::TrackerShare* editor) {
    const bool writing = editor && editor->entry.write_mode != 0;
    const std::uint16_t shown = widget.visible_rows;
    while (!staged.empty() && staged.front().instant() <= cut_off) {
        const StagedCursor r = staged.front();
        staged.pop_front();
        if (lanes.size() <= r.lane) lanes.resize(std::size_t{r.lane} + 1);
        lanes[r.lane] = LaneData{r.position, r.row};
        // Each lane keeps its own place, but only lane 0 moves the playhead and the view. In write
        // mode the playhead still advances while the view stays put.
        if (r.lane != 0) continue;
        play_position = r.position;
        play_row = r.row;
        external_jumps = r.external_jumps != 0;
        if (writing) continue;
        switch (follow) {
            case FollowMode::Centre:
                viewed_position = r.position;
                // Keeps the playing row mid-window: with 32 shown, row 20 gives a top of 4, and
                // rows below 16 give 0.
                top_row = r.row >= shown / 2 ? static_cast<std::uint16_t>(r.row - shown / 2) : std::uint16_t{0};
                break;
            case FollowMode::Page:
                viewed_position = r.position;
                // The page holds until the row leaves it, then that row becomes the new top.
                if (r.row < top_row || std::uint32_t{r.row} >= std::uint32_t{top_row} + shown) top_row = r.row;
                break;
            case FollowMode::Off: break;
        }
    }
    const SeenCursor seen = editor && editor->cursor.column < 8
                                ? SeenCursor{editor->cursor.row, editor->cursor.lane, editor->cursor.column}
                                : SeenCursor{};
    // Without a valid cursor the last one is forgotten, so the same cursor counts as moved when it
    // returns. An unmoved cursor does not scroll, which leaves the view free to follow playback.
    if (!seen.sub_col()) {
        last_cursor = SeenCursor{};
    } else if (seen != last_cursor) {
        last_cursor = seen;
        if (const std::uint16_t n = widget.viewed_num_rows(*this); n > 0) {
            const std::uint16_t row = std::min<std::uint16_t>(seen.row, n - 1);
            // Scrolls just far enough: with 32 shown from row 0, a cursor on row 40 gives a top of
            // 9.
            if (row < top_row)
                top_row = row;
            else if (shown > 0 && std::uint32_t{row} >= std::uint32_t{top_row} + shown)
                top_row = static_cast<std::uint16_t>(row - shown + 1);
        }
    }
    // Runs last, since the steps above may leave the window past the pattern's end.
    if (lanes.size() == 1) top_row = pulled_back_top(top_row, shown, widget.viewed_num_rows(*this));
}

}  // namespace vantel::widgets::tracker_pattern
