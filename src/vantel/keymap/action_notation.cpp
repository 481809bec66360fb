#include "vantel/keymap/action_notation.hpp"

#include <fmt/format.h>

#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel::keymap::action {

namespace nt = vantel_core::notation;

Action read_action(nt::Reader& r) {
    r.skip_space();
    const std::size_t at = r.offset();
    std::string_view word = r.ident("an action name");
    auto tag = tag_from_name(word);
    if (!tag) r.fail_at(at, fmt::format("unknown variant `{}` of enum `Action`", word));
    const Payload payload = payload_of(*tag);
    if (payload == Payload::None) return Action(*tag);

    r.open('(', "the action's value");
    std::optional<Action> action;
    switch (payload) {
        case Payload::ModuleKind: {
            r.skip_space();
            const std::size_t kind_at = r.offset();
            std::string_view kind_word = r.ident("a module kind");
            auto kind = vantel_dsp::modules::kind_from_identifier(kind_word);
            if (!kind) r.fail_at(kind_at, fmt::format("unknown variant `{}` of enum `ModuleDiscriminants`", kind_word));
            action = Action::spawn_module(*kind);
            break;
        }
        case Payload::Number: action = Action::with_payload(*tag, static_cast<std::uint32_t>(r.read_uint(0xFF))); break;
        case Payload::Character: {
            r.skip_space();
            const std::size_t char_at = r.offset();
            action = Action::with_payload(*tag, static_cast<std::uint32_t>(r.read_char()));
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
    if (payload == Payload::None) return;
    w.begin_tuple();
    w.tuple_item();
    switch (payload) {
        case Payload::ModuleKind: w.name(vantel_dsp::modules::as_ref(action.kind())); break;
        case Payload::Number: w.write_uint(action.number()); break;
        case Payload::Character: w.write_char(action.character()); break;
        case Payload::None: break;
    }
    w.end_tuple();
}

}  // namespace vantel::keymap::action
