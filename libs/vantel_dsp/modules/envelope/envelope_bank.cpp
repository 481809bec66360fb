/*
 * Evaluates breakpoint shapes at a tick, gathers the envelopes of sample slots into a bank of
 * distinct shapes, and saves and loads such a bank. Slots refer to shapes by index, and index 0 is
 * the fallback for a slot or number that has no shape, so a bank must keep at least one.
 * Evaluation bisects over the points and therefore relies on ascending ticks. Reading sorts every
 * shape before the bank is handed over; the builders here take the points in the order given.
 */
#include "vantel_dsp/modules/envelope/envelope_bank.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_core/notation/notation.hpp"

namespace vantel_dsp::modules::retro_mseg {

// The points are not sorted here: pass them in ascending ticks or call sort_points before
// value_at. Since the shape is enabled, `value` is what value_at returns only when `points` is
// empty.
EnvelopeData EnvelopeData::moving(std::vector<Point> points, float value) {
    EnvelopeData d;
    d.points = std::move(points);
    d.enabled = true;
    d.disabled_value = value;
    return d;
}

float EnvelopeData::value_at(std::uint16_t tick, bool zero_end) const {
    if (!moves()) return disabled_value;
    const std::size_t n = points.size();
    if (n == 1) return zero_end ? 0.0f : points[0].second;
    // The front is tested before the back, so a tick on the first point gives that point's value
    // even with zero_end. Past both tests the tick lies strictly between the end points, which
    // gives the search a valid bracket.
    if (tick <= points.front().first) return points.front().second;
    if (tick >= points.back().first) return zero_end ? 0.0f : points.back().second;
    // points[lo].tick <= tick < points[hi].tick holds throughout, so both stay inside the list.
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (points[mid].first <= tick) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const Point& a = points[lo];
    const Point& b = points[lo + 1];
    if (a.first == b.first) return a.second;
    // With points (0, 1.0), (10, 0.5), (20, 0.2), tick 15 falls in the last segment: 0.5 + (0.2 -
    // 0.5) * 5 / 10 = 0.35, or 0.25 with zero_end.
    const float target = (zero_end && lo + 1 == n - 1) ? 0.0f : b.second;
    // The bracket gives a.first <= tick < b.first, so neither difference wraps in 16 bits and the
    // span is at least 1.
    const auto done = static_cast<std::uint16_t>(tick - a.first);
    const auto span = static_cast<std::uint16_t>(b.first - a.first);
    return a.second + (target - a.second) * static_cast<float>(done) / static_cast<float>(span);
}

// Sorts a list of indices rather than the points, so that the three point indices can be
// translated too. Ticks 20, 0, 10 give the order 1, 2, 0, and a sustain_point of 0 becomes 2,
// still naming tick 20.
void EnvelopeData::sort_points() {
    if (std::is_sorted(points.begin(), points.end(), [](const Point& x, const Point& y) { return x.first < y.first; }))
        return;
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return points[x].first < points[y].first; });
    // An index that named a point follows that point; one beyond the points stays beyond them.
    auto follow = [&](std::uint8_t index) -> std::uint8_t {
        if (index >= points.size()) return index;
        // order[new] holds the old index, so the place where an old index is found is its new
        // number.
        const auto at = std::find(order.begin(), order.end(), std::size_t{index});
        return static_cast<std::uint8_t>(at - order.begin());
    };
    sustain_point = follow(sustain_point);
    loop_start = follow(loop_start);
    loop_end = follow(loop_end);
    std::vector<Point> sorted;
    sorted.reserve(points.size());
    for (std::size_t i : order) sorted.push_back(points[i]);
    points = std::move(sorted);
}

EnvelopeBank EnvelopeBank::single(EnvelopeData shape) {
    EnvelopeBank b;
    b.shapes = {std::move(shape)};
    b.by_slot = {0};
    return b;
}

// Slots holding A, B, A give the shapes A, B and the map 0, 1, 0. An empty list gives the default
// bank with its one default shape.
EnvelopeBank EnvelopeBank::from_slots(std::vector<EnvelopeData> slots) {
    if (slots.empty()) return EnvelopeBank{};
    EnvelopeBank b;
    // A new bank already holds a default shape and a slot; left in, they would shift every number
    // assigned below.
    b.shapes.clear();
    b.by_slot.clear();
    b.by_slot.reserve(slots.size());
    for (EnvelopeData& e : slots) {
        const auto same = std::find(b.shapes.begin(), b.shapes.end(), e);
        if (same != b.shapes.end()) {
            b.by_slot.push_back(static_cast<ShapeId>(same - b.shapes.begin()));
        } else if (b.shapes.size() > 0xFFFF) {
            // A shape number holds 16 bits; a slot past them plays the first shape.
            b.by_slot.push_back(0);
        } else {
            // The number is the count before the push, so it is taken first. At most 65535 shapes
            // are present here, so the cast loses nothing.
            b.by_slot.push_back(static_cast<ShapeId>(b.shapes.size()));
            b.shapes.push_back(std::move(e));
        }
    }
    return b;
}

ShapeId EnvelopeBank::slot_shape(std::uint64_t slot) const { return slot < by_slot.size() ? by_slot[slot] : 0; }

namespace {

struct Banked {
    std::vector<EnvelopeData> shapes;
    std::vector<ShapeId> by_slot;
    template <class V>
    void fields(V& v) {
        v.required("shapes", shapes);
        v.required("by_slot", by_slot);
    }
};

// Used for reading alone, where either form may turn up; the writer picks its form by the shape
// count.
struct BankRepr : std::variant<Banked, EnvelopeData> {
    using variant::variant;
    static constexpr std::string_view untagged_name = "BankRepr";
};

}  // namespace

}  // namespace vantel_dsp::modules::retro_mseg

namespace vantel_core::notation {

using vantel_dsp::modules::retro_mseg::BankRepr;
using vantel_dsp::modules::retro_mseg::Banked;
using vantel_dsp::modules::retro_mseg::EnvelopeBank;
using vantel_dsp::modules::retro_mseg::EnvelopeData;

// The slot map is not saved with a lone shape: a map of 0, 0, 0 reads back as a single 0, and
// slot_shape still answers 0 for the later slots.
void Codec<EnvelopeBank>::write(Writer& w, const EnvelopeBank& bank) {
    if (bank.shapes.size() == 1) {
        write_value(w, bank.shapes.front());
    } else {
        write_value(w, Banked{bank.shapes, bank.by_slot});
    }
}

void Codec<EnvelopeBank>::read(Reader& r, EnvelopeBank& bank) {
    BankRepr repr;
    read_value(r, repr);
    EnvelopeBank out;
    if (auto* lone = std::get_if<EnvelopeData>(&repr)) {
        out = EnvelopeBank::single(std::move(*lone));
    } else {
        auto& banked = std::get<Banked>(repr);
        // An empty shape list leaves the default bank in `out` and drops the slot map that came
        // with it, so the bank keeps its one shape.
        if (!banked.shapes.empty()) {
            out.shapes = std::move(banked.shapes);
            out.by_slot = std::move(banked.by_slot);
            for (auto& s : out.by_slot)
                if (s >= out.shapes.size()) s = 0;
        }
    }
    // A shape's numbers have no range to bring them back into; one that is not finite would be
    // played as it stands, so the shape is refused.
    for (const EnvelopeData& shape : out.shapes) {
        bool finite = std::isfinite(shape.fadeout_per_tick) && std::isfinite(shape.disabled_value);
        for (const auto& point : shape.points) finite = finite && std::isfinite(point.second);
        if (!finite) r.fail("an envelope holds a number that is not finite");
    }
    // The evaluation bisects over ascending ticks; a file may list them in any order.
    for (EnvelopeData& shape : out.shapes) shape.sort_points();
    bank = std::move(out);
}

}  // namespace vantel_core::notation
