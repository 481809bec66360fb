/*
 * Lays out an AD or ADSR envelope as a plot, finds and moves the handles on it, and draws it
 * together with the voices now sounding. Timeline is the shared geometry: it turns stage times,
 * bends and sustain into positions, and hit testing, dragging and drawing each build one from the
 * current settings, so they agree on where a handle is. A drag works back from a position to a
 * parameter value, returns the writes and moves the grip to where the handle ends up. The sounding
 * voices come from the EnvelopeView, which must have the same form as the display.
 */
#include "vantel/widgets/envelope_display.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vantel/engine/params/ui_param_store.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/theme/theme.hpp"
#include "vantel/widgets/display_view.hpp"
#include "vantel/widgets/plate.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/envelope/core.hpp"

namespace vantel::widgets::envelope_display {

namespace {

using vantel_core::param::ParamId;
using vantel_core::param::ParamValue;
using Part = EnvelopeGrip::Part;
using Family = EnvelopeGrip::Family;
using Writes = std::vector<std::pair<ParamId, ParamValue>>;

// Offsets of the plot's top-left corner. Timeline::of takes 16 off the width and 32 off the
// height, which leaves 8 free on the right and 8 below.
constexpr float kLeft = 8.0f;
constexpr float kTop = 24.0f;
// Below this a stage's rise or fall shows no bend.
constexpr float kUnseen = 1.1920929e-7f;

// Stage widths are proportional to this knob travel, not to seconds, so short times stay visible
// beside long ones. The drag turns travel back into seconds with the same mode and bounds;
// changing them in one place alone would make handles slip from the pointer.
float travel(float seconds) {
    return vantel_core::param::travel_of(vantel_core::param::KnobMode::Log, 0.001f, 5.0f, seconds);
}

const char* stage_name(std::size_t s) {
    static constexpr const char* kNames[] = {"Attack", "Decay", "Release"};
    return kNames[s];
}

// The control of a setting: kind 0 a stage's time, 1 its bend, 2 the sustain level.
ParamId control(std::span<const Handle> controls, std::uint8_t kind, std::size_t stage) {
    // Sustain belongs to no stage, so for kind 2 the stage is not compared. A control that is not
    // found is fatal, so callers can use the id without checking.
    for (const Handle& h : controls)
        if (h.kind == kind && (kind == 2 || h.stage == stage)) return h.param;
    static constexpr const char* kKinds[] = {"Time", "Bend", "Sustain"};
    vantel_core::fatal(fmt::format("{}({}) has no param here", kKinds[kind], kind == 2 ? "Holds" : stage_name(stage)));
}

float shape(float bend, bool falling, float t) {
    return vantel_dsp::modules::envelope::Ramp::of(bend, falling).shape(t);
}

// The order matters to grip_at, which returns the first part with a hit.
std::array<Part, 2> kParts{Part::End, Part::Bend};

}  // namespace

// Places the stages from left to right, each taking up to one unit for a full knob travel. An ADSR
// has three stages and a half-unit plateau, hence 3.5 units: a display 366 wide leaves 350 to plot
// in and a unit of 100. An AD splits its width between two stages. A display smaller than the
// margins gives a width or height of zero, which drag and draw test for.
Timeline Timeline::of(bool adsr, const StageValues& values, float display_width, float display_height) {
    Timeline t;
    t.adsr = adsr;
    t.values = values;
    t.w = std::max(display_width - 16.0f, 0.0f);
    t.h = std::max(display_height - 32.0f, 0.0f);
    t.unit = adsr ? t.w / 3.5f : t.w / 2.0f;
    float x = kLeft;
    for (std::size_t s = 0; s < t.stages(); ++s) {
        // The ADSR's sustain plateau, half a unit, stands between decay and release.
        if (adsr && s == 2) x += 0.5f * t.unit;
        t.start[s] = x;
        t.width[s] = travel(values.time[s]) * t.unit;
        x += t.width[s];
    }
    return t;
}

// Each stage starts at the level where the one before it ends: an ADSR runs 0 to 1, 1 to sustain
// and sustain to 0, an AD 0 to 1 and 1 to 0. A change here needs the matching change in end_level,
// or the curve will jump between stages.
float Timeline::start_level(std::size_t stage) const {
    if (stage == 0) return 0.0f;
    if (stage == 1) return 1.0f;
    return values.sustain;
}

float Timeline::end_level(std::size_t stage) const {
    if (stage == 0) return 1.0f;
    if (stage == 1) return adsr ? values.sustain : 0.0f;
    return 0.0f;
}

// The bend shapes only the level; the horizontal position stays linear in t. A falling stage needs
// no special case here, because the difference between its levels is negative.
graphics::Point Timeline::point(std::size_t stage, float t) const {
    const float from = start_level(stage), to = end_level(stage);
    const float level = from + (to - from) * shape(values.bend[stage], falling(stage), t);
    return {start[stage] + t * width[stage], y_of(level)};
}

// The bend handle sits on the curve halfway through the stage's time, so it moves up or down with
// the bend but never sideways.
graphics::Point Timeline::centre(Part part, std::size_t stage) const {
    if (part == Part::End) return {start[stage] + width[stage], y_of(end_level(stage))};
    return point(stage, 0.5f);
}

// Finds the first stage that ends at or after x. The plateau belongs to no stage, so it is tested
// before the release is considered. To the right of the last stage the level is 0.
float Timeline::level_at(float x) const {
    for (std::size_t s = 0; s < stages(); ++s) {
        if (adsr && s == 2 && x < start[2]) return values.sustain;
        if (x > start[s] + width[s]) continue;
        // A stage of no width counts as finished, which gives its end level and avoids a division
        // by zero.
        const float t = width[s] > 0.0f ? std::clamp((x - start[s]) / width[s], 0.0f, 1.0f) : 1.0f;
        const float from = start_level(s), to = end_level(s);
        return from + (to - from) * shape(values.bend[s], falling(s), t);
    }
    return 0.0f;
}

// Appends to out without clearing it, so callers empty the list first. Each stage adds points from
// i = 1, since its starting point is already there as the last point before it. A stage 25 wide
// with a step of 2 gets 12 segments, and even a stage of no width gets one, so its jump in level
// is still drawn.
void Timeline::trace(float step, graphics::Point origin, std::vector<graphics::Point>& out) const {
    const auto at = [&](graphics::Point p) { out.push_back({origin.x + p.x, origin.y + p.y}); };
    at({kLeft, y_of(0.0f)});
    for (std::size_t s = 0; s < stages(); ++s) {
        // Ends the plateau where the release starts; without this point the release's first
        // segment would slope across the flat part.
        if (adsr && s == 2) at({start[1] + width[1] + 0.5f * unit, y_of(values.sustain)});
        const auto n = static_cast<std::size_t>(std::max(1.0f, std::floor(width[s] / step)));
        for (std::size_t i = 1; i <= n; ++i) at(point(s, static_cast<float>(i) / static_cast<float>(n)));
    }
}

// Copies either family into one common StageValues so that Timeline needs no second version. For
// an AD the sustain keeps its default, and the AD paths of start_level and end_level do not use it
// for their two stages.
StageValues EnvelopeDisplay::read(const engine::ui_param_store::Settings& settings) const {
    const auto value = [&](ParamId p) { return settings.param(p).as_float(); };
    StageValues v;
    if (adsr()) {
        const auto s =
            vantel_dsp::modules::envelope::Stages<vantel_dsp::modules::envelope::Holds>::read(controls, value);
        std::copy(s.time.begin(), s.time.end(), v.time.begin());
        std::copy(s.bend.begin(), s.bend.end(), v.bend.begin());
        v.sustain = s.sustain;
    } else {
        const auto s =
            vantel_dsp::modules::envelope::Stages<vantel_dsp::modules::envelope::Falls>::read(controls, value);
        std::copy(s.time.begin(), s.time.end(), v.time.begin());
        std::copy(s.bend.begin(), s.bend.end(), v.bend.begin());
    }
    return v;
}

// The grip records the handle's centre and not the pressed point, so the handle does not jump when
// the drag starts. It also carries a copy of the controls, which lets neutral find the parameter
// from the grip alone.
std::optional<EnvelopeGrip> EnvelopeDisplay::grip_at(graphics::Point point, graphics::Point origin,
                                                     const engine::ui_param_store::Settings& settings) const {
    const Timeline t = Timeline::of(adsr(), read(settings), width, height);
    const graphics::Point local{point.x - origin.x, point.y - origin.y};
    // End points win over bends wherever both are in reach.
    for (const Part part : kParts) {
        std::array<std::pair<std::uint8_t, graphics::Point>, 3> handles{};
        for (std::size_t s = 0; s < t.stages(); ++s) handles[s] = {static_cast<std::uint8_t>(s), t.centre(part, s)};
        // Only the stages in use are offered; unused entries of the array sit at a default point
        // and could otherwise be hit.
        const auto hit = plate::handle_at<std::uint8_t>(std::span(handles).first(t.stages()), local);
        if (!hit) continue;
        return EnvelopeGrip{adsr() ? Family::Adsr : Family::Ad, part, hit->first, t.centre(part, hit->first), controls};
    }
    return std::nullopt;
}

// Each offset counts from grip.at, which is moved to the handle's new centre at the end. A push
// past a limit is therefore not remembered, and the handle answers as soon as the hand turns back.
Writes EnvelopeDisplay::drag(EnvelopeGrip& grip, const display::GripMotion& motion,
                             const engine::ui_param_store::Settings& settings) const {
    const auto* by = std::get_if<display::GripMotion::By>(&motion.v);
    if (!by) {
        const auto& to = std::get<display::GripMotion::To>(motion.v).point;
        vantel_core::fatal(
            fmt::format("a handle holds the pointer and moves by the hand's travel, not To({}, {})", to.x, to.y));
    }
    if ((grip.family == Family::Adsr) != adsr())
        vantel_core::fatal(
            fmt::format("an envelope carries its own handles, not {}", grip.family == Family::Adsr ? "Adsr" : "Ad"));
    StageValues values = read(settings);
    const Timeline t = Timeline::of(adsr(), values, width, height);
    Writes writes;
    // A plot of no width or height has no place to drag to: nothing reaches a setting.
    if (!(t.w > 0.0f) || !(t.h > 0.0f)) return writes;
    const graphics::Point target{grip.at.x + by->offset.x, grip.at.y + by->offset.y};
    const std::size_t s = grip.stage;
    // Turns a vertical position into a level, with 1 at the top of the plot and 0 at the bottom.
    // In a plot 100 high, a target at y = 49 gives (124 - 49) / 100 = 0.75. It is not clamped
    // here.
    const float level = (kTop + t.h - target.y) / t.h;
    if (grip.part == Part::End) {
        // Travel is measured from the stage's own start: with a start of 8 and a unit of 100, a
        // target at x = 58 gives 0.5.
        const float moved = std::clamp((target.x - t.start[s]) / t.unit, 0.0f, 1.0f);
        const float time = vantel_core::param::value_at(vantel_core::param::KnobMode::Log, 0.001f, 5.0f, moved);
        writes.emplace_back(control(controls, 0, s), ParamValue::F32{time});
        values.time[s] = time;
        // The end of an ADSR's decay is also its sustain level, so this one handle writes two
        // parameters: time from the horizontal position and sustain from the vertical.
        if (adsr() && s == 1) {
            const float sustain = std::clamp(level, 0.001f, 1.0f);
            writes.emplace_back(control(controls, 2, 0), ParamValue::F32{sustain});
            values.sustain = sustain;
        }
    } else {
        const float from = t.start_level(s), to = t.end_level(s);
        // A decay towards a sustain of 1 is flat: no bend would show, and the division below would
        // be by zero. The grip stays where it is.
        if (std::fabs(to - from) < kUnseen) return writes;
        // Expresses the level as progress through the stage, whichever way it runs. For a decay
        // from 1 to 0.5 with the pointer at 0.6, this is -0.4 / -0.5 = 0.8.
        const float through = (level - from) / (to - from);
        const float bend = vantel_dsp::modules::envelope::Ramp::bend_through(through, t.falling(s));
        writes.emplace_back(control(controls, 1, s), ParamValue::F32{bend});
        values.bend[s] = bend;
    }
    // Rebuilt from the new values, because the handle may land short of the target when a value
    // was clamped, and a bend handle follows only the vertical motion.
    grip.at = Timeline::of(adsr(), values, width, height).centre(grip.part, s);
    return writes;
}

std::optional<std::pair<ParamId, ParamValue>> neutral(const EnvelopeGrip& grip, std::span<const Handle> controls) {
    // End points have no neutral position, so only a bend yields a write.
    if (grip.part != Part::Bend) return std::nullopt;
    return std::pair{control(controls, 1, grip.stage), ParamValue{ParamValue::F32{0.0f}}};
}

// Layers are painted back to front: grid lines, the voices' shapes, the settings' curve, the voice
// markers and last the handles. The point lists are members that are cleared and refilled, so
// their storage is reused from frame to frame.
void EnvelopeDisplay::draw(const display::DisplayDrawCtx& ctx) {
    const auto* view = ctx.view ? std::get_if<display::EnvelopeView>(&ctx.view->v) : nullptr;
    VANTEL_ASSERT(view != nullptr && view->form == form, "an envelope draws from its own kind's view");
    const StageValues values = read(ctx.settings);
    const Timeline t = Timeline::of(adsr(), values, width, height);
    if (!(t.w > 0.0f) || !(t.h > 0.0f)) return;
    const theme::Colors& c = ctx.theme.current;
    const graphics::Point o = ctx.origin;
    const float left = o.x + kLeft, right = left + t.w, top = o.y + kTop, bottom = top + t.h;
    ctx.g.draw_line(left, bottom, right, bottom, 1.0f, theme::mix(c.foreground, c.surface, 0.2f));
    ctx.g.draw_line(left, top, right, top, 1.0f, theme::mix(c.foreground, c.surface, 0.2f));
    const graphics::Color boundary = theme::mix(c.foreground, c.surface, 0.1f);
    for (std::size_t s = 0; s < t.stages(); ++s) {
        const float x = o.x + t.start[s] + t.width[s];
        ctx.g.draw_line(x, top, x, bottom, 1.0f, boundary);
    }

    // The voices' own shapes, with the settings' bends.
    markers.clear();
    voices.clear();
    const auto gather = [&](const auto& lanes) {
        for (const auto& report : lanes) {
            if (!report) continue;
            // Starts from the settings, because a report's contour supplies the times and sustain
            // but not the bends.
            StageValues own = values;
            own.time = {report->contour.attack, report->contour.decay, report->contour.release};
            if (adsr()) own.sustain = report->contour.sustain;
            const Timeline& v = voices.emplace_back(Timeline::of(adsr(), own, width, height));
            // A lane without a position still gets its shape drawn, only no marker.
            if (!report->position) continue;
            using vantel_dsp::modules::envelope::Phase;
            const auto& p = *report->position;
            float x = 0.0f;
            switch (p.phase) {
                case Phase::Attack: x = v.start[0] + p.progress * v.width[0]; break;
                case Phase::Decay: x = v.start[1] + p.progress * v.width[1]; break;
                case Phase::Release: x = v.start[2] + p.progress * v.width[2]; break;
                // Sustaining has no progress to show, so the marker rests in the middle of the
                // half-unit plateau.
                case Phase::Sustaining: x = v.start[1] + v.width[1] + 0.25f * v.unit; break;
                // Continues the loop over the lanes, so an idle voice adds no marker although its
                // shape has already been added.
                case Phase::Idle: continue;
            }
            markers.push_back({o.x + x, o.y + t.y_of(p.level)});
        }
    };
    if (adsr())
        gather(view->holds.current());
    else
        gather(view->falls.current());
    const auto faded = [](graphics::Color col, float alpha) {
        col.a *= alpha;
        return col;
    };
    // From nine voices on, separate lines give way to one filled band between the lowest and
    // highest level at each column. A plot 350 wide has 175 columns, so 176 samples along each
    // edge.
    if (voices.size() >= 9) {
        const auto columns = static_cast<std::size_t>(std::max(1.0f, std::floor(t.w / 2.0f)));
        points.clear();
        lower.clear();
        for (std::size_t j = 0; j <= columns; ++j) {
            const float x = kLeft + static_cast<float>(j) * t.w / static_cast<float>(columns);
            // Starts with the range inverted, so the first voice sets both ends.
            float lo = 1.0f, hi = 0.0f;
            for (const Timeline& v : voices) {
                const float level = v.level_at(x);
                lo = std::min(lo, level);
                hi = std::max(hi, level);
            }
            points.push_back({o.x + x, o.y + t.y_of(hi)});
            lower.push_back({o.x + x, o.y + t.y_of(lo)});
        }
        // The lower edge is added from right to left, so the outline runs once around the band
        // instead of crossing itself.
        points.insert(points.end(), lower.rbegin(), lower.rend());
        ctx.g.draw_polygon(points, 0.0f, 0.0f, faded(c.surface, 0.2f));
    } else {
        for (const Timeline& v : voices) {
            points.clear();
            v.trace(2.0f, o, points);
            ctx.g.draw_polyline(points, 1.0f, faded(c.surface, 0.3f));
        }
    }
    points.clear();
    t.trace(1.0f, o, points);
    ctx.g.draw_polyline(points, 1.5f, c.surface);
    for (const Marker& m : markers) {
        ctx.g.draw_line(m.x, bottom, m.x, m.y, 1.0f, faded(c.surface, 0.45f));
        ctx.g.draw_rect(m.x - 2.5f, m.y - 2.5f, m.x + 2.5f, m.y + 2.5f, faded(c.surface, 0.8f));
    }

    // The held handle stays lit wherever the pointer goes; else the one under the pointer.
    std::optional<std::pair<Part, std::size_t>> lit;
    // While something is held the hover is not consulted, even if the grip belongs to another kind
    // or family and so lights nothing here.
    if (ctx.held) {
        if (const auto* e = std::get_if<display::DisplayGrip::Envelope>(&ctx.held->v);
            e && (e->grip.family == Family::Adsr) == adsr())
            lit = std::pair{e->grip.part, std::size_t{e->grip.stage}};
    } else if (ctx.hovered && ctx.hovered->family == 0) {
        // Reverses the cast made in GripHandle::of, where family 0 stores the part as a number and
        // the stage as the index.
        lit = std::pair{static_cast<Part>(ctx.hovered->part), std::size_t{ctx.hovered->index}};
    }
    for (const Part part : kParts)
        for (std::size_t s = 0; s < t.stages(); ++s) {
            const graphics::Point p = t.centre(part, s);
            const bool active = lit && lit->first == part && lit->second == s;
            plate::draw_handle(ctx.g, part == Part::End, o.x + p.x, o.y + p.y, ctx.theme, active);
        }
}

}  // namespace vantel::widgets::envelope_display
