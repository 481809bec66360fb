#pragma once
// The Unison kind: `count` detuned copies of every voice on the unison axis, with a pan
// position and an amplitude per copy on their own outputs.
#include <array>
#include <cstdint>
#include <optional>

#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/module/settings.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel_dsp::modules::unison {

using vantel_core::param::ClampedF32;
using vantel_core::param::ClampedU8;
using vantel_core::param::ParamId;

enum class SpreadMode : std::uint8_t { Equal, Alternate, Prime };

struct State final : module::settings::Settings<State> {
    ClampedU8 count = ClampedU8::make(3, 1, 32);
    ClampedF32 detune = ClampedF32::make(0.01f, 0.0f, 0.1f);
    SpreadMode spread = SpreadMode::Equal;

    template <class V>
    void fields(V& v) {
        v.required("count", count);
        v.required("detune", detune);
        v.required("spread", spread);
    }
    template <class V>
    void each_param(V&& v) {
        using namespace module::settings;
        v(0, count);
        v(1, detune);
        v(2, choice<3>(spread));
    }
    bool operator==(const State&) const = default;
};

// 1, then the first 31 primes.
inline constexpr std::array<std::uint16_t, 32> PRIMES{1,  2,  3,  5,  7,   11,  13,  17,  19,  23, 29,
                                                      31, 37, 41, 43, 47,  53,  59,  61,  67,  71, 73,
                                                      79, 83, 89, 97, 101, 103, 107, 109, 113, 127};

// Position, pitch offset and amplitude of every copy, for the first `count` entries.
struct Copies {
    std::array<float, 32> position{};
    std::array<float, 32> offset{};
    std::array<float, 32> amplitude{};
    std::size_t count = 0;

    static Copies of(const State& state) noexcept;
};

struct Unison {
    static constexpr ModuleDiscriminants KIND = ModuleDiscriminants::Unison;
    static constexpr module::Hooks HOOKS{module::Hook::ShapeRule};
    using State = ::vantel_dsp::modules::unison::State;

    State state;

    // Inside feedback loops there are no copies: each lane passes its input through.
    module::processor::Outputs<3> tick(const module::processor::Inputs<1>& in, float) const {
        return {in[0].value_or(0.0f), 0.0f, 1.0f};
    }
    std::optional<std::uint64_t> process_wide(module::io::WideContext<1, 3>& ctx) const;
    std::uint64_t live_voices(const stream::StreamShape&) const { return 0; }
    ::vantel_dsp::shape_rule::ShapeRule shape_rule() const {
        using R = ::vantel_dsp::shape_rule::AxisRule;
        return ::vantel_dsp::shape_rule::ShapeRule{R::Keep{}, R::Keep{}, R::Multiply{state.count.value, ParamId{0}}};
    }
};

}  // namespace vantel_dsp::modules::unison

template <>
struct vantel_core::notation::EnumNames<vantel_dsp::modules::unison::SpreadMode> {
    static constexpr std::string_view name = "SpreadMode";
    static constexpr std::array<std::string_view, 3> variants{"Equal", "Alternate", "Prime"};
};

extern template class VANTEL_PACK_OF(vantel_dsp::modules::unison::Unison);
