/*
 * Works out a stream's shape from an input shape with one rule for each axis: spatial, voices and
 * unison. Evaluating only reads the rules, while update and update_toggle store new numbers in
 * those rules that listen to the given id. Both answer whether anything really changed, and
 * nothing is evaluated again on its own, so a caller that gets true has to call evaluate for the
 * new shape.
 */
#include "vantel_dsp/shape_rule.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "vantel_core/fatal.hpp"
#include "vantel_core/overload.hpp"

namespace vantel_dsp::shape_rule {

namespace {
using vantel_core::Overload;

// Storing the same number again answers false. In AxisRule::update it stands behind an id test and
// &&, so a foreign parameter never reaches the write.
bool set(std::uint16_t& field, std::uint16_t value) {
    const bool changed = field != value;
    field = value;
    return changed;
}
}  // namespace

// Stricter than count_of: a value of another kind or an index above 2 goes to fatal instead of
// being converted.
StreamAxis axis_of(const ParamValue& value) {
    const auto* u = value.get_if<ParamValue::U8>();
    if (!u) vantel_core::fatal("a stream axis is a U8 index, got " + vantel_core::param::debug_string(value));
    if (u->value > 2) vantel_core::fatal("no stream axis at index " + std::to_string(u->value));
    return static_cast<StreamAxis>(u->value);
}

// Each kind converts in its own way. F32 is clamped and cut to a whole number: 3.9 gives 3, -2
// gives 0, 70000 gives 65535. U64 and I32 keep their low 16 bits: 65537 gives 1, -1 gives 65535.
// Text counts as 0.
std::uint16_t count_of(const ParamValue& value) {
    return std::visit(Overload{
                          [](const ParamValue::F32& f) -> std::uint16_t {
                              // std::clamp passes NaN through, and casting NaN to an integer is
                              // undefined, so it is caught first.
                              if (std::isnan(f.value)) return 0;
                              return static_cast<std::uint16_t>(std::clamp(f.value, 0.0f, 65535.0f));
                          },
                          [](const ParamValue::U8& x) -> std::uint16_t { return x.value; },
                          [](const ParamValue::U16& x) -> std::uint16_t { return x.value; },
                          [](const ParamValue::U64& x) -> std::uint16_t { return static_cast<std::uint16_t>(x.value); },
                          [](const ParamValue::I32& x) -> std::uint16_t {
                              return static_cast<std::uint16_t>(static_cast<std::uint32_t>(x.value));
                          },
                          [](const ParamValue::Str&) -> std::uint16_t { return 0; },
                      },
                      value.v);
}

std::uint16_t AxisRule::evaluate(std::uint16_t x) const noexcept {
    return std::visit(Overload{
                          [&](const Keep&) { return x; },
                          [](const Fixed& r) { return r.count; },
                          [](const Param& r) { return r.count; },
                          [&](const Multiply& r) {
                              // Multiplied in 32 bits, where even 65535 * 65535 fits, then capped:
                              // 300 * 300 = 90000 gives 65535 and does not wrap.
                              const std::uint32_t p = std::uint32_t{x} * r.count;
                              return p > 65535 ? std::uint16_t{65535} : static_cast<std::uint16_t>(p);
                          },
                          [&](const Collapse& r) { return r.collapsed ? std::uint16_t{1} : x; },
                          [&](const AtLeast& r) { return std::max(x, r.count); },
                          [&](const AtLeastListed& r) {
                              // An index past the list counts as 1: with the list {2, 4}, index 1
                              // raises x = 3 to 4, and index 5 leaves it at 3.
                              const std::uint16_t entry = r.index < r.list.size() ? r.list[r.index] : std::uint16_t{1};
                              return std::max(x, entry);
                          },
                          [](const OnAxis& r) { return r.axis == r.selected ? r.count : std::uint16_t{1}; },
                      },
                      v);
}

// Keep and Fixed depend on no parameter, and Collapse follows a toggle through update_toggle, so
// these three answer false.
bool AxisRule::update(ParamId id, const ParamValue& value) {
    return std::visit(Overload{
                          [](Keep&) { return false; },
                          [](Fixed&) { return false; },
                          [](Collapse&) { return false; },
                          [&](Param& r) { return r.param == id && set(r.count, count_of(value)); },
                          [&](Multiply& r) { return r.param == id && set(r.count, count_of(value)); },
                          [&](AtLeast& r) { return r.param == id && set(r.count, count_of(value)); },
                          [&](AtLeastListed& r) { return r.param == id && set(r.index, count_of(value)); },
                          [&](OnAxis& r) {
                              // The axis goes through the strict axis_of and the count through
                              // count_of. The return here means that an id used for both is read
                              // as the axis only.
                              if (r.axis_param == id) {
                                  const StreamAxis a = axis_of(value);
                                  const bool changed = a != r.selected;
                                  r.selected = a;
                                  return changed;
                              }
                              return r.count_param == id && set(r.count, count_of(value));
                          },
                      },
                      v);
}

// Only Collapse listens to toggles; another rule, a foreign id or an unchanged state answers false
// and writes nothing.
bool AxisRule::update_toggle(ToggleId id, bool on) noexcept {
    auto* c = std::get_if<Collapse>(&v);
    if (!c || c->toggle != id || c->collapsed == on) return false;
    c->collapsed = on;
    return true;
}

stream::StreamShape ShapeRule::evaluate(stream::StreamShape input) const noexcept {
    // The spatial count is 8 bits wide in the shape but evaluated in 16, so it is capped: 300
    // becomes 255, where a bare cast would give 44.
    const std::uint16_t s = spatial.evaluate(input.spatial);
    return {static_cast<std::uint8_t>(std::min<std::uint16_t>(s, 255)), voices.evaluate(input.voices),
            unison.evaluate(input.unison)};
}

bool ShapeRule::update(ParamId id, const ParamValue& value) {
    // One parameter may drive several axes, so all three are updated before the results are
    // joined. Chaining the calls with || would stop at the first change and leave later axes
    // stale.
    const bool a = spatial.update(id, value);
    const bool b = voices.update(id, value);
    const bool c = unison.update(id, value);
    return a || b || c;
}

bool ShapeRule::update_toggle(ToggleId id, bool on) noexcept {
    // Held in separate variables for the same reason as in update: one toggle may collapse more
    // than one axis.
    const bool a = spatial.update_toggle(id, on);
    const bool b = voices.update_toggle(id, on);
    const bool c = unison.update_toggle(id, on);
    return a || b || c;
}

}  // namespace vantel_dsp::shape_rule
