#pragma once
// What the two step sequencers share: the step count, the older saved row, the rising-edge rule
// of their clock and reset inputs, the saved shapes of their settings, and their transport
// (playing position and step lamps).
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vantel_core/notation/notation.hpp"
#include "vantel_core/param.hpp"
#include "vantel_core/result.hpp"
#include "vantel_dsp/module/module_pack.hpp"
#include "vantel_dsp/modules/display/led_tap.hpp"

namespace vantel_dsp::modules::utils {

using vantel_core::param::LayoutParamId;
using vantel_core::param::ParamValue;

inline constexpr std::uint16_t kRowLength = 16;

std::string step_count_out_of_range(std::uint64_t row_length, std::uint16_t count);
std::string old_row_length(std::uint64_t length, std::uint64_t row_length);
[[noreturn]] void step_count_not_u16(const ParamValue& value);
[[noreturn]] void step_count_not_in_row();

// How many steps of a row of N a sequencer plays: 1 to N, and nothing else can be held.
template <std::uint16_t N>
class StepCount {
public:
    // A count of one, so that a record read into can start from something valid.
    StepCount() = default;

    // The panel offers 1..N only: anything else breaks its contract.
    static StepCount make(std::uint16_t n) {
        if (n < 1 || n > N) step_count_not_in_row();
        return StepCount(n);
    }
    static std::optional<StepCount> checked(std::uint16_t n) {
        if (n < 1 || n > N) return std::nullopt;
        return StepCount(n);
    }
    static StepCount from_layout(const ParamValue& value) {
        const auto* u = value.get_if<ParamValue::U16>();
        if (u == nullptr) step_count_not_u16(value);
        if (u->value < 1 || u->value > N) vantel_core::fatal(step_count_out_of_range(N, u->value));
        return StepCount(u->value);
    }

    std::uint16_t get() const { return n_; }
    bool operator==(const StepCount&) const = default;

private:
    explicit StepCount(std::uint16_t n) : n_(n) {}
    std::uint16_t n_ = 1;
};

// A row brought up to its full length, with the count of steps it had.
template <class T, std::uint16_t N>
struct PaddedRow {
    std::array<T, N> steps;
    StepCount<N> count;
};

// The older saved row: a bare list of 1 to N steps.
template <class T>
struct OldStepRow {
    std::vector<T> steps;

    template <std::uint16_t N>
    vantel_core::Result<PaddedRow<T, N>> padded(T fill = T{}) && {
        const std::size_t length = steps.size();
        if (length == 0 || length > N) return vantel_core::err(old_row_length(length, N));
        steps.resize(N, fill);
        PaddedRow<T, N> out{{}, StepCount<N>::make(static_cast<std::uint16_t>(length))};
        for (std::size_t i = 0; i < N; ++i) out.steps[i] = std::move(steps[i]);
        return out;
    }
};

// The rising edge of a clock or reset input: from below 0.5 to above it, both strictly; an
// absent input leaves the detector as it was.
struct RiseDetector {
    float threshold = 0.5f;
    float last = 0.0f;

    bool rises(std::optional<float> v) {
        if (!v) return false;
        const bool rose = *v > threshold && threshold > last;
        last = *v;
        return rose;
    }
};

// The row of steps as saved: a tuple of exactly N (a list of N is read too).
template <class T, std::uint16_t N>
struct RowSteps {
    std::array<T, N> steps{};
};

// The current saved shape of a sequencer's settings.
template <class T, std::uint16_t N>
struct CurrentRow {
    static constexpr std::string_view record_name = "Current";
    RowSteps<T, N> steps;
    StepCount<N> count;
    template <class V>
    void fields(V& v) {
        v.required("steps", steps);
        v.required("count", count);
    }
};

// The shapes a sequencer's saved settings may take, tried in turn.
template <class T, std::uint16_t N>
struct StateFile : std::variant<CurrentRow<T, N>, OldStepRow<T>> {
    using std::variant<CurrentRow<T, N>, OldStepRow<T>>::variant;
    static constexpr std::string_view untagged_name = "StateFile";
};

// A sequencer's settings (`steps` of N steps of T and `count`) as their saved shapes.
template <class S, class T, std::uint16_t N>
struct RowStateCodec {
    static void write(vantel_core::notation::Writer& w, const S& s) {
        CurrentRow<T, N> row{{s.steps}, s.count};
        vantel_core::notation::write_value(w, row);
    }
    static void read(vantel_core::notation::Reader& r, S& s) {
        r.skip_space();
        const std::size_t at = r.offset();
        StateFile<T, N> file;
        vantel_core::notation::read_value(r, file);
        S read = s;
        if (auto* current = std::get_if<CurrentRow<T, N>>(&file)) {
            read.steps = current->steps.steps;
            read.count = current->count;
        } else {
            auto padded = std::move(std::get<OldStepRow<T>>(file)).template padded<N>();
            if (!padded.ok()) r.fail_at(at, padded.error().message);
            read.steps = std::move(padded.value().steps);
            read.count = padded.value().count;
        }
        // A step value is played as it stands; one that is not finite would reach the output.
        if constexpr (std::is_floating_point_v<T>)
            for (const T& step : read.steps)
                if (!std::isfinite(step)) r.fail_at(at, "a step holds a number that is not finite");
        s = std::move(read);
    }
};

// The playing position of a step sequencer and its lamps; one set for the whole module,
// whatever its lane count.
struct StepTransport {
    led_tap::LedTap leds = led_tap::LedTap::lighting(0);
    std::uint64_t position = 0;
    RiseDetector clock;
    RiseDetector reset;

    // The lamp follows a moved position; every lamp lit in a block reaches that block's reading.
    void show(std::uint64_t before) {
        if (position == before) return;
        leds.current = led_tap::LedTap::bit(position);
        leds.accumulated |= leds.current;
    }
    // A shorter row sends a position past its end back to the first step at once.
    void fit(LayoutParamId id, std::uint16_t count) {
        if (id.value != 0 || position < count) return;
        position = 0;
        leds.current = led_tap::LedTap::bit(0);
        leds.accumulated |= leds.current;
    }

    void read_block(const ReadingSpan& span, ViewBufferPool<float>&) { leds.read_block(span); }
    void service_view(std::uint64_t, std::uint32_t, ViewSink& sink) { leds.service(sink); }
    void size_view(const CallbackSize& size) { leds.size(size); }
    module::RetiredReadings reconfigure_view(const CallbackSize& size) { return {leds.reconfigure(size)}; }
    void set_watch(bool unwatched) { leds.set_watch(unwatched); }
};

// Each sequencer's layout parameter 0, on its settings' `count`.
template <class S>
void apply_steps(S& s, const ParamValue& v) {
    s.count = decltype(s.count)::from_layout(v);
}
template <class S>
ParamValue read_steps(const S& s) {
    return ParamValue::U16{s.count.get()};
}

}  // namespace vantel_dsp::modules::utils

namespace vantel_core::notation {

template <std::uint16_t N>
struct Codec<vantel_dsp::modules::utils::StepCount<N>> {
    static void write(Writer& w, const vantel_dsp::modules::utils::StepCount<N>& c) { w.write_uint(c.get()); }
    static void read(Reader& r, vantel_dsp::modules::utils::StepCount<N>& c) {
        r.skip_space();
        const std::size_t at = r.offset();
        const auto n = static_cast<std::uint16_t>(r.read_uint(0xFFFF));
        const auto count = vantel_dsp::modules::utils::StepCount<N>::checked(n);
        if (!count) r.fail_at(at, vantel_dsp::modules::utils::step_count_out_of_range(N, n));
        c = *count;
    }
};

template <class T, std::uint16_t N>
struct Codec<vantel_dsp::modules::utils::RowSteps<T, N>> {
    static void write(Writer& w, const vantel_dsp::modules::utils::RowSteps<T, N>& s) { write_value(w, s.steps); }
    static void read(Reader& r, vantel_dsp::modules::utils::RowSteps<T, N>& s) {
        r.skip_space();
        if (r.peek() != Peek::Bracket) {
            read_value(r, s.steps);
            return;
        }
        const std::size_t at = r.offset();
        std::vector<T> list;
        read_value(r, list);
        if (list.size() != N)
            r.fail_at(at, "a row of " + std::to_string(list.size()) + " steps, where a row holds " + std::to_string(N));
        for (std::size_t i = 0; i < N; ++i) s.steps[i] = std::move(list[i]);
    }
};

namespace step_row_detail {
template <class T>
struct OldRowRecord {
    std::vector<T> steps;
    template <class V>
    void fields(V& v) {
        v.required("steps", steps);
        v.deny_unknown_fields();
    }
};
template <class T>
struct OldRowSequence {
    std::vector<T> steps;
    template <class V>
    void items(V& v) {
        v(steps);
    }
};
}  // namespace step_row_detail

// The older row reads as `(steps: [..])` or as the sequence `([..])`.
template <class T>
struct Codec<vantel_dsp::modules::utils::OldStepRow<T>> {
    static void write(Writer& w, const vantel_dsp::modules::utils::OldStepRow<T>& row) {
        write_value(w, step_row_detail::OldRowRecord<T>{row.steps});
    }
    static void read(Reader& r, vantel_dsp::modules::utils::OldStepRow<T>& row) {
        r.skip_space();
        const std::size_t start = r.offset();
        const int depth = r.depth();
        if (r.peek() == Peek::Paren) {
            r.open('(', "");
            const bool named = r.named_fields_follow();
            r.rewind(start, depth);
            if (!named) {
                step_row_detail::OldRowSequence<T> seq;
                read_value(r, seq);
                row.steps = std::move(seq.steps);
                return;
            }
        }
        step_row_detail::OldRowRecord<T> rec;
        read_value(r, rec);
        row.steps = std::move(rec.steps);
    }
};

}  // namespace vantel_core::notation
