/*
 * Turns constant panel declarations into concrete values: a cell count from a parameter's value,
 * copy i of a repeated slot, port or belt item, and the typed value of a menu choice. The three
 * stamp methods share one pattern: copy the template, shift its ids or index by the step's offset,
 * then replace the label or tag if the list reaches that far. They do not check i against the
 * declared count, which is left to the caller.
 */
#include "vantel_panel_decl/decl.hpp"

#include <fmt/format.h>

namespace vantel_panel_decl::decl {

using vantel_core::param::ParamValue;

std::uint16_t cells_from_value(const Cells::FromParam& spec, const ParamValue* value) {
    if (value == nullptr) return spec.min;
    std::uint32_t count;
    if (const auto* x = value->get_if<ParamValue::U8>())
        count = x->value;
    else if (const auto* x = value->get_if<ParamValue::U16>())
        count = x->value;
    else if (const auto* x = value->get_if<ParamValue::I32>())
        count = x->value < 0 ? 0u : static_cast<std::uint32_t>(x->value) & 0xffffu;
    else
        return spec.min;
    // The count is at most 65535 in each branch, so its product with the 16-bit per still fits 32
    // bits before it is capped. With base 2, per 3, max 10 and a value of 4, the product is 12,
    // the total 14 and the result 10.
    const std::uint32_t product = std::min<std::uint32_t>(count * spec.per, 65535u);
    // std::clamp is undefined when its bounds are reversed, so this check has to come before it.
    if (spec.min > spec.max) vantel_core::fatal(fmt::format("min > max. min = {}, max = {}", spec.min, spec.max));
    const std::uint32_t total = std::min<std::uint32_t>(spec.base + product, 65535u);
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(total, spec.min, spec.max));
}

namespace {
template <class Id>
Id moved(Id id, const IdStep& step, std::uint64_t i) {
    // Keeps the id's own type; a None step has offset 0 and leaves the id as it was.
    return Id{id.value + step.offset(i)};
}

// Label i of a repetition's list: none past its end, and an empty text for an entry without one.
std::optional<std::optional<Text>> label_at(std::span<const std::optional<Text>> labels, std::uint64_t i) {
    if (i >= labels.size()) return std::nullopt;
    return labels[i];
}
}  // namespace

SlotDecl SlotRepeat::stamp(std::uint64_t i) const {
    SlotDecl out = slot;
    // The outer optional says whether the list covers this repetition, the inner one whether its
    // entry has a text. A knob list of "A" and an empty entry, stamped three times, gives "A", a
    // blank label, then the template's own label.
    const auto label = label_at(labels, i);
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SlotControl::Knob>) {
                c.param = moved(c.param, step, i);
                if (label) c.label = label->value_or(Text{});
            } else if constexpr (std::is_same_v<T, SlotControl::Button>) {
                c.toggle = moved(c.toggle, step, i);
                // This label is itself optional, so an entry without a text removes it rather than
                // leaving a blank one.
                if (label) c.label = *label;
            } else if constexpr (std::is_same_v<T, SlotControl::CycleSelector>) {
                c.param = moved(c.param, step, i);
                if (label) c.label = label->value_or(Text{});
            } else if constexpr (std::is_same_v<T, SlotControl::Spinner> || std::is_same_v<T, SlotControl::Slider> ||
                                 std::is_same_v<T, SlotControl::Fader>) {
                c.param = moved(c.param, step, i);
            } else if constexpr (std::is_same_v<T, SlotControl::Range>) {
                // Both ends move by the same offset: ids 4 and 5 with a stride of 2 become 6 and 7
                // in repetition 1.
                c.low = moved(c.low, step, i);
                c.high = moved(c.high, step, i);
            } else if constexpr (std::is_same_v<T, SlotControl::TextSlot>) {
                if (label) c.text = label->value_or(Text{});
            } else if constexpr (std::is_same_v<T, SlotControl::Led>) {
                c.led = moved(c.led, step, i);
                // Only repetition 0 may keep the template's mark as the start of a run of lights.
                if (i > 0) c.first = false;
            }
        },
        out.control.v);
    out.at.main = static_cast<std::uint16_t>(out.at.main + position_step[0] * i);
    out.at.cross = static_cast<std::uint16_t>(out.at.cross + position_step[1] * i);
    return out;
}

PortDeclData PortRepeat::stamp(std::uint64_t i) const {
    PortDeclData out = port;
    // Only signal ports are numbered, so a side-channel port keeps its index whatever the step.
    if (out.is_signal()) out.index += step.offset(i);
    if (i < tags.size()) out.tag = tags[i];
    return out;
}

BeltSlot BeltRepeat::stamp(std::uint64_t i) const {
    BeltSlot out = slot;
    // An item without a run stays without one. With run 1 and a run_step of 2 the copies get runs
    // 1, 3 and 5; a run_step of 0 keeps them all in one run.
    if (out.run) out.run = static_cast<std::uint16_t>(*out.run + run_step * i);
    const auto label = label_at(labels, i);
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, BeltSlot::TextItem>) {
                if (label) c.text = label->value_or(Text{});
            } else if constexpr (std::is_same_v<T, BeltSlot::Button>) {
                c.toggle = moved(c.toggle, step, i);
                if (label) c.label = label->value_or(Text{});
            } else if constexpr (std::is_same_v<T, BeltSlot::CycleSelector>) {
                c.param = moved(c.param, step, i);
                // Here the selector's label is the optional one and the button's is plain text,
                // the reverse of the slot controls.
                if (label) c.label = *label;
            } else if constexpr (std::is_same_v<T, BeltSlot::Spinner>) {
                c.param = moved(c.param, step, i);
            } else if constexpr (std::is_same_v<T, BeltSlot::Led>) {
                c.led = moved(c.led, step, i);
                if (i > 0) c.first = false;
            }
        },
        out.item);
    return out;
}

std::optional<ParamValue> MenuDecl::choice_value() const {
    switch (kind) {
        // The value is held as a double whatever the kind, so each case casts it back to the type
        // its builder took.
        case MenuKind::ChoiceF32: return ParamValue::F32{static_cast<float>(value)};
        case MenuKind::ChoiceU8: return ParamValue::U8{static_cast<std::uint8_t>(value)};
        case MenuKind::ChoiceU16: return ParamValue::U16{static_cast<std::uint16_t>(value)};
        case MenuKind::ChoiceI32: return ParamValue::I32{static_cast<std::int32_t>(value)};
        default: return std::nullopt;
    }
}

bool MenuDecl::checked_by(const std::optional<ParamValue>& current) const {
    // Headings, separators and toggles have no choice value and so are never checked; nor is a
    // choice whose parameter has no current value.
    auto mine = choice_value();
    return mine && current && *mine == *current;
}

}  // namespace vantel_panel_decl::decl
