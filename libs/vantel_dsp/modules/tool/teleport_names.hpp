#pragma once
// The saved form of the teleport settings, for the two kinds' adaptors: enumerations by name,
// and `spare` written only when it differs from Keep, the setting receivers never use.
#include <array>
#include <string>
#include <string_view>

#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/modules/tool/teleport.hpp"

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::teleport::Thickness> {
    static constexpr std::string_view name = "Thickness";
    static constexpr std::array<std::string_view, 2> variants{"Bare", "Named"};
};

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::teleport::Spare> {
    static constexpr std::string_view name = "Spare";
    static constexpr std::array<std::string_view, 2> variants{"Keep", "None"};
};

namespace vantel_dsp::modules::teleport::saved {
// The record as it is read: the same fields, without the write rule.
struct Read {
    static constexpr std::string_view notation_name = "State";
    static constexpr const char* record_name = "State";
    std::string title;
    Thickness thickness = Thickness::Named;
    Spare spare = Spare::Keep;
    template <class V>
    void fields(V& v) {
        v.required("title", title);
        v("thickness", thickness);
        v("spare", spare);
    }
};
}  // namespace vantel_dsp::modules::teleport::saved

template <>
struct vantel_core::notation::Codec<vantel_dsp::modules::teleport::State> {
    using State = vantel_dsp::modules::teleport::State;
    static void write(Writer& w, const State& s) {
        w.begin_record();
        w.field("title");
        write_value(w, s.title);
        w.field("thickness");
        write_value(w, s.thickness);
        if (s.spare != vantel_dsp::modules::teleport::Spare::Keep) {
            w.field("spare");
            write_value(w, s.spare);
        }
        w.end_record();
    }
    static void read(Reader& r, State& s) {
        vantel_dsp::modules::teleport::saved::Read raw;
        read_value(r, raw);
        s.title = std::move(raw.title);
        s.thickness = raw.thickness;
        s.spare = raw.spare;
    }
};
