/*
 * Turns an action into its text in the record notation and back. Both directions let payload_of
 * decide whether a value in parentheses follows the name, so a tag's payload type fixes the shape
 * of its text in write_action and read_action_named alike. The two Codec functions at the end hand
 * their work to these functions.
 */
#include "vantel/keymap/action_notation.hpp"

#include <fmt/format.h>

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap::action {

namespace nt = vantel_core::notation;

Action read_action(nt::Reader& r) {
    r.skip_space();
    // Taken after the spaces, so an unknown name is reported where the word begins.
    const std::size_t at = r.offset();
    std::string_view word = r.ident("an action name");
    return read_action_named(r, word, at);
}

Action read_action_named(nt::Reader& r, std::string_view word, std::size_t at) {
    auto tag = tag_from_name(word);
    // The lines below dereference tag, so this relies on fail_at not returning.
    if (!tag) r.fail_at(at, fmt::format("unknown variant `{}` of enum `Action`", word));
    const Payload payload = payload_of(*tag);
    if (payload == Payload::None) return Action(*tag);

    r.open('(', "the action's value");
    std::optional<Action> action;
    switch (payload) {
        case Payload::ModuleKind: {
            vantel_dsp::modules::ModuleDiscriminants kind{};
            nt::read_value(r, kind);
            action = Action::spawn_module(kind);
            break;
        }
        case Payload::Number: action = Action::with_payload(*tag, static_cast<std::uint32_t>(r.read_uint(0xFF))); break;
        case Payload::Character: {
            r.skip_space();
            const std::size_t char_at = r.offset();
            action = Action::with_payload(*tag, static_cast<std::uint32_t>(r.read_char()));
            // with_payload gives nothing for a character it refuses. That is tested before the
            // dereference at the end, and the error points at the character, not at the action's
            // name.
            if (!action) r.fail_at(char_at, "expected a Unicode scalar value");
            break;
        }
        case Payload::None: break;
    }
    r.close(')');
    return *action;
}

void write_action(nt::Writer& w, const Action& action) {
    w.name(name(action.tag()));
    const Payload payload = payload_of(action.tag());
    // An action without a payload is its bare name with no empty parentheses, which is what the
    // reader's early return expects.
    if (payload == Payload::None) return;
    w.begin_tuple();
    w.tuple_item();
    switch (payload) {
        case Payload::ModuleKind: nt::write_value(w, action.kind()); break;
        case Payload::Number: w.write_uint(action.number()); break;
        case Payload::Character: w.write_char(action.character()); break;
        case Payload::None: break;
    }
    w.end_tuple();
}

}  // namespace vantel::keymap::action

void vantel_core::notation::Codec<vantel::keymap::action::Action>::write(Writer& w,
                                                                         const vantel::keymap::action::Action& a) {
    vantel::keymap::action::write_action(w, a);
}

void vantel_core::notation::Codec<vantel::keymap::action::Action>::read(Reader& r, vantel::keymap::action::Action& a) {
    a = vantel::keymap::action::read_action(r);
}
